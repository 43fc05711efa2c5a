#include <windows.h>

#include "platform/directory_list.h"

namespace startoffset {
namespace {

// The system's text for an error code, as the file calls give theirs: without
// the line end, "system error N" when the system has none.
std::string reason(DWORD error) {
  char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     0, text, sizeof text, nullptr);
  std::string message(text, length);
  message.erase(message.find_last_not_of("\r\n ") + 1);
  return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace

DirectoryListing list_directory(const std::string& path) {
  DirectoryListing listing;
  std::string pattern = path;
  if (!pattern.empty() && !ends_in_separator(pattern)) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    listing.problem = reason(GetLastError());
    return listing;
  }
  do {
    const std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    // A reparse point (a symbolic link or a junction) is not followed.
    const bool is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    listing.entries.push_back({std::string(name), is_directory});
  } while (FindNextFileA(search, &found) != 0);
  const DWORD last = GetLastError();
  if (last != ERROR_NO_MORE_FILES) listing.problem = reason(last);
  FindClose(search);
  return listing;
}

std::optional<std::string> directory_problem(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return reason(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return reason(ERROR_DIRECTORY);
  return std::nullopt;
}

bool ends_in_separator(std::string_view path) {
  if (path.empty()) return false;
  const char last = path.back();
  return last == '/' || last == '\\' || (path.size() == 2 && last == ':');
}

}  // namespace startoffset
