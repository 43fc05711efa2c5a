# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The packages, built with `cmake --build BUILD --target package` (or cpack):
#   Linux:   startoffset_VERSION_ARCH.deb (the programs, man pages, completion)
#            libstartoffset-dev_VERSION_ARCH.deb (the library, headers, CMake
#              package, pkg-config file)
#            startoffset-VERSION-linux-PROCESSOR.tar.gz (the programs, man pages,
#              completion, recipes, README.md, LICENSE and the documents)
#   Windows: startoffset-VERSION-win32.zip or -win64.zip (the programs,
#            README.txt, LICENSE.txt and the documents)
# packaging/cpack_project.cmake picks the components for each generator;
# packaging/fixed_times.cmake gives every packaged file the commit's time,
# packaging/fixed_modes.cmake the modes 0755 and 0644 whatever the umask.
set(CPACK_PACKAGE_NAME startoffset)
set(CPACK_PACKAGE_VENDOR "startoffset maintainers")
# Who maintains the packages, "Name <address>", and their home page: set by
# the packager (-DSTARTOFFSET_MAINTAINER=..., -DSTARTOFFSET_HOMEPAGE=...);
# the maintainer's default is Debian's DEBFULLNAME and DEBEMAIL, taken at
# the first configure whose environment has them, also in a build folder
# configured before without them (whose maintainer was left empty). The
# .debs are not built without a maintainer.
set(STARTOFFSET_MAINTAINER "" CACHE STRING
  "the packages' maintainer, as Name <address> (default: $DEBFULLNAME <$DEBEMAIL>)")
if(STARTOFFSET_MAINTAINER STREQUAL "" AND DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set_property(CACHE STARTOFFSET_MAINTAINER PROPERTY VALUE "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(STARTOFFSET_HOMEPAGE "" CACHE STRING "the packages' home page (none when empty)")
if(STARTOFFSET_MAINTAINER AND NOT STARTOFFSET_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "STARTOFFSET_MAINTAINER is '${STARTOFFSET_MAINTAINER}', not Name <address>")
endif()
set(CPACK_PACKAGE_CONTACT "${STARTOFFSET_MAINTAINER}")
if(STARTOFFSET_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${STARTOFFSET_HOMEPAGE}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compute a recording's start offset from fft.txt and sr.txt")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "startoffset reads a clock reading from fft.txt and a rate, a block size"
  "and a block count from sr.txt, both in the current directory, and prints"
  "the span, the clock reading, the mark and the start offset of a recording,"
  "in seconds, plus an optional offset from the command line. It writes the"
  "start offset into startoffset.txt."
  ""
  "Every step is evaluated in an exact software model of the 80-bit extended"
  "format and rounded to single precision where a quantity is stored, so the"
  "numbers are the same to the last bit on every processor.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME startoffset-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME startoffset-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" startoffset_system)
  set(CPACK_PACKAGE_FILE_NAME startoffset-${PROJECT_VERSION}-${startoffset_system})
  # Debian's name for the target's architecture, from the processor the
  # build is for (a cross build cannot ask dpkg on the build machine). 32-bit
  # ARM is armhf with a hard-float compiler, armel otherwise.
  set(startoffset_deb_arch_x86_64 amd64)
  set(startoffset_deb_arch_amd64 amd64)
  set(startoffset_deb_arch_aarch64 arm64)
  set(startoffset_deb_arch_arm64 arm64)
  set(startoffset_deb_arch_s390x s390x)
  set(startoffset_deb_arch_riscv64 riscv64)
  set(startoffset_deb_arch_ppc64le ppc64el)
  set(startoffset_deb_arch_i386 i386)
  set(startoffset_deb_arch_i486 i386)
  set(startoffset_deb_arch_i586 i386)
  set(startoffset_deb_arch_i686 i386)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    if(CMAKE_CXX_COMPILER MATCHES "gnueabihf" OR CMAKE_LIBRARY_ARCHITECTURE MATCHES "gnueabihf$")
      set(startoffset_deb_arch armhf)
    else()
      set(startoffset_deb_arch armel)
    endif()
  elseif(DEFINED startoffset_deb_arch_${CMAKE_SYSTEM_PROCESSOR})
    set(startoffset_deb_arch ${startoffset_deb_arch_${CMAKE_SYSTEM_PROCESSOR}})
  elseif(NOT CMAKE_CROSSCOMPILING)
    find_program(STARTOFFSET_DPKG dpkg)
    if(STARTOFFSET_DPKG)
      execute_process(COMMAND ${STARTOFFSET_DPKG} --print-architecture
        OUTPUT_VARIABLE startoffset_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(startoffset_deb_arch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${startoffset_deb_arch})
  else()
    message(WARNING "No Debian architecture is known for processor ${CMAKE_SYSTEM_PROCESSOR}: "
      "the packages are the .tar.gz alone")
    set(CPACK_GENERATOR TGZ)
  endif()

  # Two packages, as Debian splits a program and its library:
  # libstartoffset-dev holds the components dev and debian_dev, startoffset
  # every other one (tool, man, debian and any added later). The .tar.gz
  # holds what startoffset holds, with archive in place of debian.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  get_cmake_property(startoffset_components COMPONENTS)
  set(CPACK_STARTOFFSET_DEB_COMPONENTS)
  set(CPACK_STARTOFFSET_TGZ_COMPONENTS)
  foreach(component IN LISTS startoffset_components)
    string(TOUPPER ${component} name)
    if(component MATCHES "^(dev|debian_dev)$")
      set(CPACK_COMPONENT_${name}_GROUP library)
    elseif(component MATCHES "^(python|debian_python)$")
      set(CPACK_COMPONENT_${name}_GROUP python)
    elseif(NOT component STREQUAL "archive")
      set(CPACK_COMPONENT_${name}_GROUP programs)
    endif()
    if(NOT component STREQUAL "archive")
      list(APPEND CPACK_STARTOFFSET_DEB_COMPONENTS ${component})
    endif()
    if(NOT component MATCHES "^(dev|debian|debian_dev|python|debian_python)$")
      list(APPEND CPACK_STARTOFFSET_TGZ_COMPONENTS ${component})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_SOURCE startoffset)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME startoffset)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
  # The batch's completion is read only where bash-completion is installed.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS bash-completion)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libstartoffset-dev)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
  string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "exact start-offset arithmetic of startoffset, as a C++20 library"
    "The static library libstartoffset_core and its headers: the start-offset"
    "arithmetic of startoffset in an exact software model of the 80-bit"
    "extended format, the conversions of number text to double, int32 and"
    "float32, and the text form of a float32 number, with the same bits on"
    "every processor."
    ""
    "It comes with a CMake package (find_package(startoffset CONFIG) gives"
    "startoffset::core) and a pkg-config file (startoffset).")
  # python3-startoffset (python/CMakeLists.txt), where the module is built:
  # the interpreter's version it was built for and the libraries it links.
  if(TARGET startoffset_python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-startoffset)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    math(EXPR startoffset_python_next "${STARTOFFSET_PYTHON_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${STARTOFFSET_PYTHON_VERSION}~), python3 (<< ${STARTOFFSET_PYTHON_VERSION_MAJOR}.${startoffset_python_next})")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-pandas)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_SOURCE_DIR}/packaging/python3-startoffset/prerm)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
      "startoffset's computation and batch as a Python module"
      "The module startoffset computes what the startoffset tool computes from"
      "the texts of fft.txt and sr.txt, with the same bits (the tool's exact"
      "float32 values, its console line, its startoffset.txt and its notes),"
      "and runs startoffset-batch's directories, yielding its rows as Python"
      "objects as they are made, with pandas DataFrames where pandas is"
      "installed.")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  # A static tool needs nothing; a dynamic one gets its libraries' packages.
  if(NOT STARTOFFSET_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

# The time stamp of every packaged file: SOURCE_DATE_EPOCH as given, or else
# the time of the commit being built.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_STARTOFFSET_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE CPACK_STARTOFFSET_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()
set(CPACK_STARTOFFSET_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/fixed_modes.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/packaging/fixed_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/fixed_modes.cmake)
include(CPack)
