# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Read by cpack for each generator: which install components go into which
# package. The .deb generator makes one package per group of components
# (cmake/startoffset_package.cmake); the archives take their components as
# one tree.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGE_CONTACT)
  # The maintainer is settled when the build folder is configured: the
  # environment of cpack counts for nothing here.
  message(FATAL_ERROR "The .debs need a maintainer: configure this build folder again with "
    "-DSTARTOFFSET_MAINTAINER=\"Name <address>\", or with DEBFULLNAME and DEBEMAIL set "
    "in the environment")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL ${CPACK_STARTOFFSET_DEB_COMPONENTS})
  # Each package's description begins with its own synopsis line; the
  # project's summary would be put before both.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_STARTOFFSET_BINARY_DIR}" startoffset ALL /)
else()
  if(CPACK_GENERATOR STREQUAL "TGZ")
    set(startoffset_components ${CPACK_STARTOFFSET_TGZ_COMPONENTS})
  else()
    set(startoffset_components archive)
  endif()
  foreach(component IN LISTS startoffset_components)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_STARTOFFSET_BINARY_DIR}" startoffset ${component} /)
  endforeach()
endif()

# cpack's own time stamps (the .deb's ar members and control files) follow
# SOURCE_DATE_EPOCH: without one in the environment, the commit's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_STARTOFFSET_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_STARTOFFSET_SOURCE_DATE_EPOCH}")
endif()
