# Read by cpack for each generator: which install components go into which
# package. The library and its headers (component dev) are for
# `cmake --install` only.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(startoffset_components tool man debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(startoffset_components tool man archive)
else()
  set(startoffset_components archive)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN LISTS startoffset_components)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_STARTOFFSET_BINARY_DIR}" startoffset ${component} /)
endforeach()

# cpack's own time stamps (the .deb's ar members and control files) follow
# SOURCE_DATE_EPOCH: without one in the environment, the commit's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_STARTOFFSET_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_STARTOFFSET_SOURCE_DATE_EPOCH}")
endif()
