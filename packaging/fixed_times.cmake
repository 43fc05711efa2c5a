# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Run by cpack after the files are staged and before they are packed: every
# staged file and folder gets one time stamp, the commit's, so that two
# builds of one commit give the same package bytes.
if(CPACK_STARTOFFSET_SOURCE_DATE_EPOCH)
  execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec
      touch -h -d "@${CPACK_STARTOFFSET_SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
