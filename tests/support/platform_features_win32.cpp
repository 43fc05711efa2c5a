#include "support/platform_features.h"

namespace startoffset::testing {

std::optional<std::string> full_device() { return std::nullopt; }

// No device files, and no symbolic links without privileges.
bool has_device_files_and_symlinks() { return false; }

bool takes_long_command_lines() { return false; }

bool runtime_expands_wildcards() { return true; }

}  // namespace startoffset::testing
