# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# The packages' modes never depend on the umask of whoever builds them
# (under umask 000 the staged folders would be 0777). Run by cpack twice:
# - before packing (CPACK_PRE_BUILD_SCRIPTS): every staged folder gets mode
#   0755, every file 0755 when anyone may run it and 0644 otherwise;
# - after packing (CPACK_POST_BUILD_SCRIPTS, CPACK_PACKAGE_FILES set): the
#   members of each .deb's outer ar archive, which cpack writes with the
#   modes its umask gave the files, are marked 0644 as under umask 022.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  foreach(startoffset_modes "-type;d;-exec;chmod;0755" "-type;f;-perm;/111;-exec;chmod;0755"
      "-type;f;!;-perm;/111;-exec;chmod;0644")
    execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${startoffset_modes} {} +
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  return()
endif()

# An ar archive: "!<arch>\n", then each member's 60-byte header (its mode
# the 8 characters at 40, its size in decimal the 10 at 48) and its bytes,
# padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(header 8)
  while(header LESS package_size)
    math(EXPR mode_at "${header} + 40")
    file(READ "${package}" member_size OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${member_size}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    execute_process(COMMAND printf "100644  "
      COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
