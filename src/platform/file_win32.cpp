// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_calls.h"
#include "platform/win32_names.h"

namespace startoffset {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open directory is its full path in the form that takes any name as
// it stands and at any length ("\\?\C:\..."), built by the program and
// never resolved by the system: a directory the walk found is its parent's
// path and the name it was listed under, exactly; one that a user named is
// that name joined to the current directory's full path. The current
// directory has no path of its own: its full path is asked of the system
// at each call.
struct Directory {
  std::wstring path;  // empty: the current directory
};
const Directory current_directory;

const Directory& directory_of(DirectoryHandle directory) {
  return *reinterpret_cast<const Directory*>(directory);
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

std::wstring join_wide(const std::wstring& path, const std::wstring& name) {
  return path.ends_with(L'\\') ? path + name : path + L'\\' + name;
}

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

// The path that the system's call is given for `name` inside the
// directory, built by the program from the directory's full path (the
// current directory's asked of the system at the call); nothing (and the
// error) when the name is not UTF-8 or names nothing that a folder can
// hold.
std::optional<std::wstring> system_path(DirectoryHandle directory, std::string_view name,
                                        SystemError& error) {
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    error = error_of(ERROR_NO_UNICODE_TRANSLATION);
    return std::nullopt;
  }
  const std::wstring& path = directory_of(directory).path;
  const bool here = path.empty();
  BuiltPath built = joined_path(here ? current_folder() : path, *wide, here);
  if (built.problem != 0) {
    error = error_of(built.problem);
    return std::nullopt;
  }
  return std::move(built.path);
}

// The directory's own path, for a listing or a look at it.
std::wstring directory_path(DirectoryHandle directory) {
  const std::wstring& path = directory_of(directory).path;
  return path.empty() ? current_folder() : path;
}

HANDLE to_handle(SystemHandle file) { return reinterpret_cast<HANDLE>(file); }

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

// A time of the system's (100-nanosecond steps since 1601) in seconds since
// 1970; 0, "not known", for a time the file system did not keep.
std::int64_t unix_seconds(const FILETIME& time) {
  const std::uint64_t steps =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (steps == 0) return 0;
  constexpr std::int64_t steps_per_second = 10000000;
  constexpr std::int64_t seconds_from_1601_to_1970 = 11644473600;
  return static_cast<std::int64_t>(steps / steps_per_second) - seconds_from_1601_to_1970;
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
  facts.modified = unix_seconds(info.ftLastWriteTime);
  facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts.device = info.dwVolumeSerialNumber;
  facts.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // A plain create refuses these, and so does the write in place.
  facts.refuses_create =
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  return true;
}

// The path a symbolic link or junction holds, read through its own handle;
// empty for a reparse point of another kind, which has none. "\??\C:\x"
// becomes "\\?\C:\x", which the calls take; a relative link's path is
// relative to the link's directory, as the calls read it.
std::wstring link_target(HANDLE link) {
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    return {};
  }
  // The tag, then the offset and length of the substitute name (the path
  // itself) within the path buffer, which starts after a symbolic link's
  // flags and right after a junction's offsets.
  const auto field = [&](std::size_t at) {
    std::uint16_t value = 0;
    if (at + sizeof value <= got) std::memcpy(&value, buffer.data() + at, sizeof value);
    return value;
  };
  DWORD tag = 0;
  if (got >= sizeof tag) std::memcpy(&tag, buffer.data(), sizeof tag);
  std::size_t names = 0;
  if (tag == IO_REPARSE_TAG_SYMLINK) {
    names = 20;
  } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
    names = 16;
  } else {
    return {};
  }
  const std::size_t offset = names + field(8);
  const std::size_t length = field(10);
  if (offset + length > got) return {};
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + offset, target.size() * sizeof(wchar_t));
  if (target.starts_with(L"\\??\\")) target[1] = L'\\';
  return target;
}

// Opens what stands at the path to look at it, a link itself and not its
// target.
HANDLE open_to_look(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

const FileCalls calls = [] {
  FileCalls table;
  table.names_ignore_case = true;
  table.current_directory = reinterpret_cast<DirectoryHandle>(&current_directory);
  table.separators = "\\/:";
  table.no_space_code = ERROR_DISK_FULL;
  table.open_directory = [](DirectoryHandle parent, const char* name, bool follow,
                            SystemError& error) -> DirectoryHandle {
    std::optional<std::wstring> path = system_path(parent, name, error);
    if (!path) return no_handle;
    const DWORD attributes = GetFileAttributesW(path->c_str());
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
    return reinterpret_cast<DirectoryHandle>(new Directory{std::move(*path)});
  };
  table.close_directory = [](DirectoryHandle directory) {
    if (&directory_of(directory) != &current_directory) delete &directory_of(directory);
  };
  table.list = [](DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                  SystemError& error) {
    const std::wstring pattern = join_wide(directory_path(directory), L"*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return failed(error);
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      // A reparse point (a symbolic link or a junction) is not followed.
      const bool is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
      entries.push_back({utf8_name(name), is_directory});
    } while (FindNextFileW(search, &found) != 0);
    const DWORD last = GetLastError();
    FindClose(search);
    if (last != ERROR_NO_MORE_FILES) {
      error = error_of(last);
      return false;
    }
    return true;
  };
  table.directory_status = [](DirectoryHandle directory, FileFacts& facts, SystemError& error) {
    const HANDLE query =
        CreateFileW(directory_path(directory).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (query == INVALID_HANDLE_VALUE) return failed(error);
    const bool described = describe(query, facts, error);
    CloseHandle(query);
    return described;
  };
  table.list_opened = table.list;  // a listing holds no position of the directory's
  table.status = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                    SystemError& error) {
    const std::optional<std::wstring> path = system_path(directory, name, error);
    if (!path) return false;
    const HANDLE query = open_to_look(*path);
    if (query == INVALID_HANDLE_VALUE) return failed(error);
    const bool described = describe(query, facts, error);
    CloseHandle(query);
    if (!described) return false;
    // The name as the directory spells it ("STARTOFFSET.TXT" stays so).
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(path->c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      facts.spelling = utf8_name(found.cFileName);
      FindClose(search);
    }
    return true;
  };
  // A link is looked at and read through one handle to the link itself:
  // the link whose owner is checked is the link whose path is followed.
  table.read_link = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                       std::string& target, SystemError& error) {
    const std::optional<std::wstring> path = system_path(directory, name, error);
    if (!path) return false;
    const HANDLE link = open_to_look(*path);
    if (link == INVALID_HANDLE_VALUE) return failed(error);
    const bool looked = describe(link, facts, error);
    target.clear();
    if (looked && facts.kind == FileKind::link) {
      const std::wstring held = link_target(link);
      // A reparse point that holds no path is opened by its name.
      target = held.empty() ? std::string(name) : utf8_name(held);
    }
    CloseHandle(link);
    return looked;
  };
  // Access lists decide it, and only the create itself tells.
  table.may_create = [](DirectoryHandle, SystemError&) { return true; };
  table.directory_removed = [](DirectoryHandle) { return false; };
  table.open = [](DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                  SystemError& error) -> SystemHandle {
    const std::optional<std::wstring> path = system_path(directory, name, error);
    if (!path) return no_handle;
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
        CreateFileW(path->c_str(), access, share, nullptr, disposition, flags, nullptr);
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
  // A handle opened for reading cannot flush: the file is opened again
  // through it for writing, for the flush alone.
  table.sync = [](SystemHandle file, SystemError& error) {
    const HANDLE handle = to_handle(file);
    if (GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle) != 0) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return failed(error);
    const HANDLE writable = ReOpenFile(handle, GENERIC_WRITE, share_all, 0);
    if (writable == INVALID_HANDLE_VALUE) return failed(error);
    const bool flushed = FlushFileBuffers(writable) != 0 || failed(error);
    CloseHandle(writable);
    return flushed;
  };
  // A move is written through (MOVEFILE_WRITE_THROUGH); the system has no
  // sync of a whole volume that a program without rights may call.
  table.sync_directory = nullptr;
  table.sync_file_system = nullptr;
  // One byte far past any data: reads and writes of the file go on, and
  // another handle that asks for the same byte is refused
  // (ERROR_LOCK_VIOLATION).
  table.lock_file = [](SystemHandle file, SystemError& error) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFFU;
    at.OffsetHigh = 0x7FFFFFFFU;
    return LockFileEx(to_handle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                      0, &at) != 0 ||
           failed(error);
  };
  table.rename = [](DirectoryHandle directory, const char* from, const char* to,
                    SystemError& error) {
    const std::optional<std::wstring> old_path = system_path(directory, from, error);
    const std::optional<std::wstring> new_path = system_path(directory, to, error);
    if (!old_path || !new_path) return false;
    return MoveFileExW(old_path->c_str(), new_path->c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
           failed(error);
  };
  // A target held open by a concurrent run is free again in a moment: a
  // few tries before it counts as held. The paths are full ones, which
  // the system's replace call takes and no other.
  table.replace = [](DirectoryHandle directory, const char* from, const char* to,
                     SystemError& error) {
    const std::optional<std::wstring> replacement = system_path(directory, from, error);
    const std::optional<std::wstring> replaced = system_path(directory, to, error);
    if (!replacement || !replaced) return false;
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
      // A target that cannot be opened for deleting cannot be replaced
      // either; asked first, so that a failed replace leaves nothing behind
      // on systems whose replace moves the old file aside first.
      const HANDLE probe = CreateFileW(replaced->c_str(), DELETE, share_all, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (probe == INVALID_HANDLE_VALUE) {
        failed(error);
      } else {
        CloseHandle(probe);
      }
      if (probe != INVALID_HANDLE_VALUE &&
          ReplaceFileW(replaced->c_str(), replacement->c_str(), nullptr,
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
    const std::optional<std::wstring> path = system_path(directory, name, error);
    if (!path) return false;
    return DeleteFileW(path->c_str()) != 0 || failed(error);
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
  table.error_text = [](int code) { return system_error_text(static_cast<DWORD>(code)); };
  table.join_name = [](const std::string& path, const std::string& name) {
    return join(path, name);
  };
  return table;
}();

}  // namespace

const FileCalls& system_file_calls() { return calls; }

}  // namespace startoffset
