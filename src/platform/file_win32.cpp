// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/file_calls.h"

namespace startoffset {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A directory is its path: Windows names files by path, joined by one rule.
const std::string current_path;

const std::string& path_of(DirectoryHandle directory) {
  return *reinterpret_cast<const std::string*>(directory);
}

// A name inside the directory at `path`. "C:" names the drive's current
// directory ("C:fft.txt" is a file in it); a "\\?\" path is taken by the
// system as it stands, so only "\\" separates there; elsewhere "/", which
// every other form takes and which rows have always shown.
std::string join(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  const char last = path.back();
  if (last == '/' || last == '\\' || (path.size() == 2 && last == ':')) return path + name;
  return path + (path.starts_with("\\\\?\\") ? '\\' : '/') + name;
}

// The full path of a name: the system's replace call takes no other.
std::string full_path(const std::string& name) {
  char buffer[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) return name;
  return std::string(buffer, length);
}

std::string full_name(DirectoryHandle directory, const char* name) {
  return join(path_of(directory), name);
}

HANDLE to_handle(SystemHandle file) { return reinterpret_cast<HANDLE>(file); }

// The system's codes behind each fault of the file rules.
struct FaultCodes {
  Fault fault;
  std::initializer_list<DWORD> codes;
};
const FaultCodes fault_codes[] = {
    {Fault::missing, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
    {Fault::exists, {ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS}},
    {Fault::denied, {ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT}},
    {Fault::busy,
     {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED,
      ERROR_UNABLE_TO_MOVE_REPLACEMENT}},
    {Fault::name_too_long, {ERROR_FILENAME_EXCED_RANGE}},
    {Fault::no_reader, {ERROR_PIPE_BUSY, ERROR_PIPE_NOT_CONNECTED}},
};

SystemError error_of(DWORD code) {
  for (const FaultCodes& entry : fault_codes) {
    if (std::find(entry.codes.begin(), entry.codes.end(), code) != entry.codes.end()) {
      return {entry.fault, static_cast<int>(code)};
    }
  }
  return {Fault::other, static_cast<int>(code)};
}

bool failed(SystemError& error) {
  error = error_of(GetLastError());
  return false;
}

// Whether the file belongs to the program's user, to the administrators or
// to the system.
bool trusted_owner(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                      IsWellKnownSid(owner, WinLocalSystemSid));
  HANDLE token = nullptr;
  if (!trusted && owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid) != 0;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return trusted;
}

bool describe(HANDLE file, FileFacts& facts, SystemError& error) {
  facts = FileFacts{};
  facts.own = true;
  facts.trusted_owner = true;
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE) {
    facts.kind = FileKind::fifo;
    return true;
  }
  if (type != FILE_TYPE_DISK) {
    facts.kind = FileKind::device;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return failed(error);
  const DWORD attributes = info.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts.kind = FileKind::link;
    facts.trusted_owner = trusted_owner(file);
    facts.own = facts.trusted_owner;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = FileKind::directory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    facts.kind = FileKind::device;
  } else {
    facts.kind = FileKind::regular;
  }
  facts.links = info.nNumberOfLinks;
  facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts.device = info.dwVolumeSerialNumber;
  facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // A plain create refuses these, and so does the write in place.
  facts.refuses_create =
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  return true;
}

const FileCalls calls = [] {
  FileCalls table;
  table.names_ignore_case = true;
  table.current_directory = reinterpret_cast<DirectoryHandle>(&current_path);
  table.separators = "\\/:";
  table.no_space_code = ERROR_DISK_FULL;
  table.open_directory = [](DirectoryHandle parent, const char* name, bool follow,
                            SystemError& error) -> DirectoryHandle {
    std::string path = full_name(parent, name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      failed(error);
      return no_handle;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = error_of(ERROR_DIRECTORY);
      return no_handle;
    }
    if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = {Fault::link, ERROR_CANT_ACCESS_FILE};
      return no_handle;
    }
    return reinterpret_cast<DirectoryHandle>(new std::string(std::move(path)));
  };
  table.close_directory = [](DirectoryHandle directory) {
    if (&path_of(directory) != &current_path) delete &path_of(directory);
  };
  table.list = [](DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                  SystemError& error) {
    const std::string pattern = join(path_of(directory), "*");
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return failed(error);
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      // A reparse point (a symbolic link or a junction) is not followed.
      const bool is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
      entries.push_back({name, is_directory});
    } while (FindNextFileA(search, &found) != 0);
    const DWORD last = GetLastError();
    FindClose(search);
    if (last != ERROR_NO_MORE_FILES) {
      error = error_of(last);
      return false;
    }
    return true;
  };
  table.directory_status = [](DirectoryHandle directory, FileFacts& facts, SystemError& error) {
    const std::string& path = path_of(directory);
    const HANDLE query = CreateFileA(path.empty() ? "." : path.c_str(), FILE_READ_ATTRIBUTES,
                                     share_all, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (query == INVALID_HANDLE_VALUE) return failed(error);
    const bool described = describe(query, facts, error);
    CloseHandle(query);
    return described;
  };
  table.list_opened = table.list;  // a listing holds no position of the directory's
  table.status = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                    SystemError& error) {
    const std::string path = full_name(directory, name);
    const HANDLE query = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (query == INVALID_HANDLE_VALUE) return failed(error);
    const bool described = describe(query, facts, error);
    CloseHandle(query);
    if (!described) return false;
    // The name as the directory spells it ("STARTOFFSET.TXT" stays so).
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      facts.spelling = found.cFileName;
      FindClose(search);
    }
    return true;
  };
  // Access lists decide it, and only the create itself tells.
  table.may_create = [](DirectoryHandle, SystemError&) { return true; };
  table.directory_removed = [](DirectoryHandle) { return false; };
  table.open = [](DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                  SystemError& error) -> SystemHandle {
    const std::string path = full_name(directory, name);
    DWORD access = GENERIC_WRITE;
    DWORD share = share_all;
    DWORD disposition = CREATE_NEW;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (purpose) {
      case OpenFor::reading:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        break;
      case OpenFor::writing:
        disposition = CREATE_ALWAYS;
        break;
      case OpenFor::creating_new:
      case OpenFor::creating_plain:
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
      case OpenFor::probing:
        disposition = OPEN_EXISTING;
        break;
    }
    const HANDLE handle =
        CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      failed(error);
      return no_handle;
    }
    if (purpose == OpenFor::reading && !follow) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(handle);
        error = {Fault::link, ERROR_CANT_ACCESS_FILE};
        return no_handle;
      }
    }
    return reinterpret_cast<SystemHandle>(handle);
  };
  table.handle_status = [](SystemHandle file, FileFacts& facts, SystemError& error) {
    return describe(to_handle(file), facts, error);
  };
  table.read = [](SystemHandle file, char* buffer, std::size_t count,
                  SystemError& error) -> std::ptrdiff_t {
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (!ReadFile(to_handle(file), buffer, asked, &got, nullptr)) {
      // The writer of a pipe closed it: the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      failed(error);
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  };
  table.write = [](SystemHandle file, const char* bytes, std::size_t count,
                   SystemError& error) -> std::ptrdiff_t {
    DWORD put = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (!WriteFile(to_handle(file), bytes, asked, &put, nullptr)) {
      failed(error);
      return -1;
    }
    return static_cast<std::ptrdiff_t>(put);
  };
  table.close = [](SystemHandle file, SystemError& error) {
    return CloseHandle(to_handle(file)) != 0 || failed(error);
  };
  // The system's replace keeps the old file's attributes, access list and
  // streams: nothing to copy by hand.
  table.take_over_mode = [](SystemHandle, const FileFacts&, SystemError&) { return true; };
  table.list_attributes = [](SystemHandle, std::vector<std::string>&, SystemError&) {
    return true;
  };
  table.get_attribute = [](SystemHandle, const char*, std::string&, SystemError& error) {
    error = error_of(ERROR_NOT_SUPPORTED);
    return false;
  };
  table.set_attribute = [](SystemHandle, const char*, const std::string&, SystemError& error) {
    error = error_of(ERROR_NOT_SUPPORTED);
    return false;
  };
  // A device (a console, NUL) has nothing to keep.
  table.sync = [](SystemHandle file, SystemError& error) {
    return GetFileType(to_handle(file)) != FILE_TYPE_DISK ||
           FlushFileBuffers(to_handle(file)) != 0 || failed(error);
  };
  // A move is written through (MOVEFILE_WRITE_THROUGH); the system has no
  // sync of a whole volume that a program without rights may call.
  table.sync_directory = nullptr;
  table.sync_file_system = nullptr;
  table.rename = [](DirectoryHandle directory, const char* from, const char* to,
                    SystemError& error) {
    return MoveFileExA(full_name(directory, from).c_str(), full_name(directory, to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
           failed(error);
  };
  // A target held open by a concurrent run is free again in a moment: a
  // few tries before it counts as held.
  table.replace = [](DirectoryHandle directory, const char* from, const char* to,
                     SystemError& error) {
    const std::string replacement = full_path(full_name(directory, from));
    const std::string replaced = full_path(full_name(directory, to));
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
      // A target that cannot be opened for deleting cannot be replaced
      // either; asked first, so that a failed replace leaves nothing behind
      // on systems whose replace moves the old file aside first.
      const HANDLE probe = CreateFileA(replaced.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (probe == INVALID_HANDLE_VALUE) {
        failed(error);
      } else {
        CloseHandle(probe);
      }
      if (probe != INVALID_HANDLE_VALUE &&
          ReplaceFileA(replaced.c_str(), replacement.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
      }
      if (probe != INVALID_HANDLE_VALUE) failed(error);
      if (error.fault != Fault::busy && error.fault != Fault::denied) return false;
      if (attempt == attempts) return false;
      Sleep(static_cast<DWORD>(attempt));
    }
  };
  table.remove = [](DirectoryHandle directory, const char* name, SystemError& error) {
    return DeleteFileA(full_name(directory, name).c_str()) != 0 || failed(error);
  };
  table.random = [](void* bytes, std::size_t count) {
    auto* at = static_cast<unsigned char*>(bytes);
    while (count > 0) {
      unsigned int value = 0;
      if (rand_s(&value) != 0) return false;
      const std::size_t part = std::min(count, sizeof value);
      for (std::size_t i = 0; i < part; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
      at += part;
      count -= part;
    }
    return true;
  };
  table.error_text = [](int code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    // The system's texts end in ".\r\n"; the line end is the caller's business.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
      --length;
    }
    if (length == 0) return "system error " + std::to_string(code);
    return std::string(text, length);
  };
  table.join_name = [](const std::string& path, const std::string& name) {
    return join(path, name);
  };
  return table;
}();

}  // namespace

const FileCalls& system_file_calls() { return calls; }

}  // namespace startoffset
