# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# What `cmake --install` puts in place, by component:
#   tool     bin/startoffset and bin/startoffset-batch (and the batch's bash
#            completion under share/bash-completion/completions/, its cluster
#            recipes under share/startoffset/)
#   man      share/man/man1/*.1.gz (not for Windows)
#   dev      lib/libstartoffset_core.a, include/startoffset/ (the public headers
#            and every project header they include), lib/cmake/startoffset/
#            (find_package(startoffset CONFIG) gives startoffset::core) and
#            lib/pkgconfig/startoffset.pc
# and, for the packages only (left out of a plain install):
#   debian      share/doc/startoffset/copyright and changelog.gz, and the
#               lintian overrides of the startoffset package
#   debian_dev  share/doc/libstartoffset-dev/copyright and changelog.gz
#   archive     the .tar.gz's share/doc/startoffset/: README.md, LICENSE and the
#               documents (doc/*.md, contrib/cluster.md, bench/performance.md,
#               each in its folder there); the
#               .zip's whole content: the programs, README.txt and LICENSE.txt
#               (CR LF line ends) side by side, the documents (CR LF too)
#               in their folders beside them
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The folders an install makes are 0755 whatever the umask of whoever
# installs (the files are 0644, the programs 0755, by install's defaults).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Reproducible binaries: no build or source folder is embedded in the code
# (__FILE__, debug information), so two folders give the same bytes.
target_compile_options(startoffset_options INTERFACE
  -ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
if(WIN32)
  # No link time in the executable's header.
  target_link_options(startoffset_options INTERFACE -Wl,--no-insert-timestamp)
endif()

set(startoffset_programs startoffset)
if(TARGET startoffset-batch)
  list(APPEND startoffset_programs startoffset-batch)
endif()
install(TARGETS ${startoffset_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# bash completion for the batch program's options and directories.
if(TARGET startoffset-batch AND NOT WIN32)
  install(FILES contrib/completion/startoffset-batch
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
endif()
# The recipes that split a tree over the machines of a cluster (a Slurm job
# array and its merge job, GNU parallel over ssh), run from where they are
# installed.
if(TARGET startoffset-batch AND NOT WIN32)
  install(PROGRAMS contrib/slurm/startoffset-batch.sbatch contrib/slurm/startoffset-merge.sbatch
    contrib/parallel/startoffset-shards.sh
    DESTINATION ${CMAKE_INSTALL_DATADIR}/startoffset COMPONENT tool)
endif()

# Man pages, compressed without name or time stamp so that the bytes depend
# on the page alone.
if(NOT WIN32)
  find_program(STARTOFFSET_GZIP gzip REQUIRED)
  # A page added to doc/ is picked up at the next build.
  set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/doc)
  set(startoffset_man_pages)
  foreach(program ${startoffset_programs})
    set(page ${CMAKE_CURRENT_SOURCE_DIR}/doc/${program}.1)
    if(EXISTS ${page})
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${STARTOFFSET_GZIP} -9 -n -c ${page} > ${CMAKE_BINARY_DIR}/man/${program}.1.gz
        DEPENDS ${page} VERBATIM)
      list(APPEND startoffset_man_pages ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    endif()
  endforeach()
  if(startoffset_man_pages)
    add_custom_target(startoffset_man_pages ALL DEPENDS ${startoffset_man_pages})
    install(FILES ${startoffset_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)
  endif()
endif()

# The public headers: the start-offset arithmetic, the number text
# conversions and the float32 text form, with every project header that they
# include, found by following their #include "..." lines (relative to src/).
function(startoffset_header_closure out)
  set(pending ${ARGN})
  set(found)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/src/${header})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "public header ${header} not found under src/")
    endif()
    list(APPEND found ${header})
    set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
startoffset_header_closure(startoffset_public_headers
  run/start_offset.h input/numeric_text.h output/number_format.h)
# They form the library's file set, installed under include/startoffset/
# with their folders.
list(TRANSFORM startoffset_public_headers PREPEND src/ OUTPUT_VARIABLE startoffset_public_header_files)
target_sources(startoffset_core PUBLIC FILE_SET HEADERS BASE_DIRS src
  FILES ${startoffset_public_header_files})
set(startoffset_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/startoffset)

# The library and its CMake package: startoffset::core carries the include
# folder and C++20; the warning options stay with this build.
set_target_properties(startoffset_core PROPERTIES EXPORT_NAME core)
install(TARGETS startoffset_core EXPORT startoffset_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  FILE_SET HEADERS DESTINATION ${startoffset_include_dir} COMPONENT dev)
set(startoffset_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/startoffset)
install(EXPORT startoffset_targets NAMESPACE startoffset:: FILE startoffset-targets.cmake
  DESTINATION ${startoffset_cmake_dir} COMPONENT dev)
configure_package_config_file(packaging/startoffset-config.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/startoffset-config.cmake INSTALL_DESTINATION ${startoffset_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/startoffset-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/startoffset-config.cmake
  ${CMAKE_BINARY_DIR}/packaging/startoffset-config-version.cmake
  DESTINATION ${startoffset_cmake_dir} COMPONENT dev)

# pkg-config: the prefix is found from the file's own place, so the installed
# tree can be moved (or installed with --prefix) as a whole.
file(RELATIVE_PATH startoffset_pc_prefix
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" startoffset_pc_prefix "${startoffset_pc_prefix}")
configure_file(packaging/startoffset.pc.in ${CMAKE_BINARY_DIR}/packaging/startoffset.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/startoffset.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# For the packages: the Debian documentation (the changelog's newest entry
# must name this version) and the README.
if(NOT WIN32)
  file(STRINGS packaging/changelog startoffset_changelog_top LIMIT_COUNT 1)
  if(NOT startoffset_changelog_top MATCHES "^startoffset \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
  endif()
  set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${STARTOFFSET_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
      > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS packaging/changelog VERBATIM)
  add_custom_target(startoffset_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  # Each Debian package has its copyright and changelog in its own folder.
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/startoffset COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libstartoffset-dev COMPONENT debian_dev
    EXCLUDE_FROM_ALL)
  if(STARTOFFSET_STATIC)
    # The static programs are so on purpose (start-up cost); lintian is told.
    file(READ packaging/lintian-overrides startoffset_overrides)
    foreach(program ${startoffset_programs})
      get_target_property(options ${program} LINK_OPTIONS)
      if("-static" IN_LIST options)
        string(APPEND startoffset_overrides
          "startoffset: statically-linked-binary [usr/${CMAKE_INSTALL_BINDIR}/${program}]\n")
      endif()
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/lintian-overrides "${startoffset_overrides}")
    install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME startoffset COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/startoffset
    COMPONENT archive EXCLUDE_FROM_ALL)
  # The documents keep their places beside README.md, so that its links
  # and theirs hold in the installed folder too.
  file(GLOB startoffset_documents CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/doc/*.md)
  list(SORT startoffset_documents)
  install(FILES ${startoffset_documents} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/startoffset/doc
    COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES contrib/cluster.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/startoffset/contrib
    COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES bench/performance.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/startoffset/bench
    COMPONENT archive EXCLUDE_FROM_ALL)
else()
  # The .zip: the programs, README.txt and LICENSE.txt (CR LF line ends) side
  # by side.
  foreach(text README.md LICENSE)
    file(READ ${text} startoffset_text)
    string(REPLACE "\n" "\r\n" startoffset_text "${startoffset_text}")
    get_filename_component(name ${text} NAME_WE)
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/${name}.txt "${startoffset_text}")
    set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${text})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
    DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  # The documents that README.txt links to, CR LF likewise, each in its
  # folder beside it under its own name.
  file(GLOB startoffset_documents CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/doc/*.md)
  list(SORT startoffset_documents)
  foreach(document ${startoffset_documents} contrib/cluster.md bench/performance.md)
    file(READ ${document} startoffset_text)
    string(REPLACE "\n" "\r\n" startoffset_text "${startoffset_text}")
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/documents/${document} "${startoffset_text}")
    set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${document})
    get_filename_component(folder ${document} DIRECTORY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/documents/${document} DESTINATION ${folder}
      COMPONENT archive EXCLUDE_FROM_ALL)
  endforeach()
  install(TARGETS ${startoffset_programs} RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
