# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT
"""The extension startoffset._core, built by the project's CMake build.

Everything else of the package is in pyproject.toml. The build configures
the project without its tests for the interpreter that runs this, builds
the module's target and puts the module where setuptools packs it.
"""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        source = os.path.dirname(os.path.abspath(__file__))
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DSTARTOFFSET_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = str(self.parallel or os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", build, "--target", "startoffset_python", "-j", jobs],
                       check=True)
        (built,) = glob.glob(os.path.join(build, "python", "startoffset", "_core*.so"))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own build folder beside the CMake one of the README (build/).
setup(ext_modules=[Extension("startoffset._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-python"}})
