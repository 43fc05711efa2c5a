# The packages, built with `cmake --build BUILD --target package` (or cpack):
#   Linux:   startoffset_VERSION_ARCH.deb (tool, man page, Debian docs)
#            startoffset-VERSION-linux-PROCESSOR.tar.gz (tool, man page, README.md)
#   Windows: startoffset-VERSION-win32.zip or -win64.zip (startoffset.exe, README.txt)
# packaging/cpack_project.cmake picks the components for each generator;
# packaging/fixed_times.cmake gives every packaged file the commit's time.
set(CPACK_PACKAGE_NAME startoffset)
set(CPACK_PACKAGE_VENDOR "startoffset maintainers")
set(CPACK_PACKAGE_CONTACT "startoffset maintainers <maintainers@users.noreply.c-seed-5fa06572.example>")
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
  # Debian's name for the target's architecture.
  set(startoffset_deb_arch_x86_64 amd64)
  set(startoffset_deb_arch_aarch64 arm64)
  set(startoffset_deb_arch_arm armhf)
  set(startoffset_deb_arch_s390x s390x)
  set(startoffset_deb_arch_i686 i386)
  if(DEFINED startoffset_deb_arch_${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${startoffset_deb_arch_${CMAKE_SYSTEM_PROCESSOR}})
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
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/fixed_times.cmake)
include(CPack)
