#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace startoffset {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How many names a new file beside the target tries before giving up on
// the replacement (each taken by a file left from a killed run).
constexpr int temporary_name_attempts = 16;

// The last failure on this thread: one file system serves many threads.
thread_local DWORD failure_code = 0;

LONG temporary_counter = 0;

HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// "dir\sub/name" -> "dir\sub/"; "C:name" -> "C:"; "name" -> "".
std::string_view directory_part(std::string_view path) {
  const std::size_t end = path.find_last_of("\\/:");
  return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

// What a file being replaced needs at close: the new file's name and the
// name it takes.
struct Replacement {
  HANDLE handle;
  std::string temporary;
  std::string target;
  bool failed;  // a write failed: the new file is not kept
};

// What stands at a name, for the choice between a replacement and a write
// in place.
struct Existing {
  bool replaceable;
  DWORD attributes;
  std::string name;  // as the directory spells it
};

class Win32FileSystem final : public FileSystem {
 public:
  std::optional<FileHandle> open_for_reading(const char* name) override {
    return open_file(name, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  }

  std::optional<FileHandle> create_for_writing(const char* name) override {
    std::optional<Existing> old;
    const HANDLE query =
        CreateFileA(name, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (query == INVALID_HANDLE_VALUE) {
      // Anything but a plain absence: the in-place create meets it as it
      // always did (and tells it).
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return open_in_place(name);
    } else {
      old = describe(query, name);
      CloseHandle(query);
      if (!old->replaceable) return open_in_place(name);
    }
    const std::string target = old ? old->name : std::string(name);
    const std::string directory(directory_part(target));
    const std::string base = target.substr(directory.size());
    // The old file's archive and indexing marks go over to the new one.
    DWORD attributes =
        old ? old->attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) : 0;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0;; ++attempt) {
      std::string temporary = directory + "." + base + "." + std::to_string(GetCurrentProcessId()) +
                              "." + std::to_string(InterlockedIncrement(&temporary_counter)) +
                              ".tmp";
      const HANDLE handle =
          CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_NEW, attributes, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS && attempt + 1 < temporary_name_attempts) continue;
        // A directory the tool may not create files in, or a name too long
        // for the new file: the file itself may still take the bytes.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
            error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_FILE_EXISTS) {
          return open_in_place(target.c_str());
        }
        failure_code = error;
        return std::nullopt;
      }
      AcquireSRWLockExclusive(&lock_);
      replacements_.push_back(Replacement{handle, std::move(temporary), target, false});
      ReleaseSRWLockExclusive(&lock_);
      return reinterpret_cast<FileHandle>(handle);
    }
  }

  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    DWORD got = 0;
    if (!ReadFile(to_handle(file), buffer, static_cast<DWORD>(count), &got, nullptr)) {
      failure_code = GetLastError();
      return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
  }

  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    std::size_t taken = 0;
    while (taken < count) {
      DWORD put = 0;
      if (!WriteFile(to_handle(file), bytes + taken, static_cast<DWORD>(count - taken), &put,
                     nullptr)) {
        failure_code = GetLastError();
        mark_failed(to_handle(file));
        break;
      }
      if (put == 0) {
        failure_code = ERROR_DISK_FULL;
        mark_failed(to_handle(file));
        break;
      }
      taken += put;
    }
    return taken;
  }

  bool close(FileHandle file) override {
    const std::optional<Replacement> replacement = take_replacement(to_handle(file));
    const bool closed = CloseHandle(to_handle(file)) != 0;
    if (!closed) failure_code = GetLastError();
    if (!replacement) return closed;
    if (!closed || replacement->failed) {
      DeleteFileA(replacement->temporary.c_str());
      return false;
    }
    const bool placed = move_into_place(*replacement);
    DeleteFileA(replacement->temporary.c_str());
    return placed;
  }

  void abandon(FileHandle file) override {
    const std::optional<Replacement> replacement = take_replacement(to_handle(file));
    CloseHandle(to_handle(file));
    if (replacement) DeleteFileA(replacement->temporary.c_str());
  }

  std::string last_error() override {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, failure_code, 0, text, sizeof text, nullptr);
    // The system's texts end in ".\r\n"; the line end is the caller's business.
    while (length > 0 &&
           (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
      --length;
    }
    if (length == 0) return "system error " + std::to_string(failure_code);
    return std::string(text, length);
  }

 private:
  std::optional<FileHandle> open_file(const char* name, DWORD access, DWORD disposition,
                                      DWORD attributes) {
    const HANDLE handle =
        CreateFileA(name, access, share_all, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      failure_code = GetLastError();
      return std::nullopt;
    }
    return reinterpret_cast<FileHandle>(handle);
  }

  // Emptied and written where it stands, as a plain create does.
  std::optional<FileHandle> open_in_place(const char* name) {
    return open_file(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  }

  // A rename keeps what the name means only for one plain file on a disk
  // that may be written: not a device (NUL), a directory, a link, a file
  // with a second name, nor one marked read-only, hidden or system (which
  // a plain create refuses, and so does the write in place).
  static Existing describe(HANDLE query, const char* name) {
    Existing old{false, 0, name};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(query) != FILE_TYPE_DISK || !GetFileInformationByHandle(query, &info)) {
      return old;
    }
    old.attributes = info.dwFileAttributes;
    constexpr DWORD in_place = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    old.replaceable = (info.dwFileAttributes & in_place) == 0 && info.nNumberOfLinks == 1;
    // The new file takes the name as the directory spells it
    // ("STARTOFFSET.TXT" stays so).
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
      old.name = std::string(directory_part(name)) + found.cFileName;
      FindClose(search);
    }
    return old;
  }

  // Renames the new file over the target. A target that another program
  // holds open without letting it be deleted (an editor, a viewer) cannot
  // be renamed over, though it can be written: after a few tries (a
  // concurrent run's rename passes in a moment) the new bytes are copied
  // into it in place, as a plain create would have written them.
  bool move_into_place(const Replacement& replacement) {
    constexpr int rename_attempts = 5;
    for (int attempt = 1;; ++attempt) {
      if (MoveFileExA(replacement.temporary.c_str(), replacement.target.c_str(),
                      MOVEFILE_REPLACE_EXISTING)) {
        return true;
      }
      failure_code = GetLastError();
      if (failure_code != ERROR_ACCESS_DENIED && failure_code != ERROR_SHARING_VIOLATION) {
        return false;
      }
      if (attempt == rename_attempts) break;
      Sleep(static_cast<DWORD>(attempt));
    }
    return copy_in_place(replacement);
  }

  bool copy_in_place(const Replacement& replacement) {
    const DWORD rename_failure = failure_code;
    const std::optional<FileHandle> from = open_file(replacement.temporary.c_str(), GENERIC_READ,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (!from) return false;
    const std::optional<FileHandle> to = open_in_place(replacement.target.c_str());
    if (!to) {
      CloseHandle(to_handle(*from));
      failure_code = rename_failure;
      return false;
    }
    bool complete = true;
    char buffer[4096];
    for (std::ptrdiff_t got; complete && (got = read(*from, buffer, sizeof buffer)) != 0;) {
      complete = got > 0 &&
                 write(*to, buffer, static_cast<std::size_t>(got)) == static_cast<std::size_t>(got);
    }
    CloseHandle(to_handle(*from));
    if (!CloseHandle(to_handle(*to)) && complete) {
      failure_code = GetLastError();
      complete = false;
    }
    return complete;
  }

  void mark_failed(HANDLE handle) {
    AcquireSRWLockExclusive(&lock_);
    for (Replacement& replacement : replacements_) {
      if (replacement.handle == handle) replacement.failed = true;
    }
    ReleaseSRWLockExclusive(&lock_);
  }

  std::optional<Replacement> take_replacement(HANDLE handle) {
    std::optional<Replacement> taken;
    AcquireSRWLockExclusive(&lock_);
    const auto found = std::find_if(replacements_.begin(), replacements_.end(),
                                    [&](const Replacement& r) { return r.handle == handle; });
    if (found != replacements_.end()) {
      taken = std::move(*found);
      replacements_.erase(found);
    }
    ReleaseSRWLockExclusive(&lock_);
    return taken;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<Replacement> replacements_;  // the files being replaced, by handle
};

Win32FileSystem win32_file_system;

}  // namespace

FileSystem& platform_file_system() { return win32_file_system; }

}  // namespace startoffset
