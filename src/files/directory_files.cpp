// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/directory_files.h"

#include <utility>

#include "files/last_failure.h"

namespace startoffset {
namespace {

// Nowhere to hold a new file: each is synced as it is closed.
Durability durability_with(Durability durability, const std::vector<HeldReplacement>* held) {
  // Only a null `held` together with Durability::held is changed; any other durability passes
  // through as given, whether or not there is a list.
  return durability == Durability::held && held == nullptr ? Durability::each_file : durability;
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here: names_ has to
// stay declared first, and reading_ before replacements_ and unchanged_, because each is handed to
// the ones after it. Both users of `held` get the same adjusted durability, so they agree on
// whether a file is synced at once or left to the caller.
DirectoryFiles::DirectoryFiles(std::shared_ptr<const OpenDirectory> directory,
                               Durability durability, std::vector<HeldReplacement>* held,
                               NameCase names, InPlace in_place)
    : names_(std::move(directory), names),
      reading_(names_),
      replacements_(names_, reading_, durability_with(durability, held), held, in_place),
      unchanged_(names_, reading_, durability_with(durability, held), held),
      probe_(names_),
      leftovers_(names_) {}

DirectoryFiles::~DirectoryFiles() = default;

std::optional<FileHandle> DirectoryFiles::open_for_reading(const char* name) {
  return reading_.open_for_reading(name);
}

// What holds_exactly saw at the name just before stands for it.
std::optional<FileHandle> DirectoryFiles::create_for_writing(const char* name) {
  // Taking what was seen also takes over its open handle, which this method then has to close.
  // With nothing seen, create gets a null pointer.
  std::optional<SeenName> seen = unchanged_.take_seen(name);
  std::optional<FileHandle> file = replacements_.create(name, seen ? &*seen : nullptr);
  // Closed only after create has returned, since create is given the handle through `seen`, and
  // closed whether or not create succeeded. A failure to close goes into a local error and does
  // not change the result.
  if (seen && seen->handle != no_handle) {
    SystemError ignored;
    names_.calls().close(seen->handle, ignored);
  }
  return file;
}

std::ptrdiff_t DirectoryFiles::read(FileHandle file, char* buffer, std::size_t count) {
  return reading_.read(file, buffer, count);
}

std::size_t DirectoryFiles::write(FileHandle file, const char* bytes, std::size_t count) {
  return replacements_.write(file, bytes, count);
}

// Files from open_for_reading are closed through here too, so replacements_ is handed both kinds
// of handle.
bool DirectoryFiles::close(FileHandle file) { return replacements_.close(file); }

void DirectoryFiles::abandon(FileHandle file) { replacements_.abandon(file); }

// The failure is kept per thread: ask on the thread whose call failed, before another failure
// there replaces it.
std::string DirectoryFiles::last_error() { return last_failure_text(); }

bool DirectoryFiles::last_failure_was_missing() { return last_failure_was_missing_file(); }

bool DirectoryFiles::written_in_place(FileHandle file) {
  return replacements_.written_in_place(file);
}

// The file system's clock is read off the new file this run made for the
// name: without one, nothing tells the file system's time.
std::size_t DirectoryFiles::remove_leftovers(const char* name) {
  const std::optional<NewFileMade> made = replacements_.made_for(name);
  return made ? leftovers_.remove(name, *made) : 0;
}

// The name exactly as given: a case variant beside it is another file.
bool DirectoryFiles::remove(const char* name) {
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return false;
  const FileCalls& calls = names_.calls();
  SystemError error;
  // A name that is already gone counts as removed, so removing the same file twice gives true both
  // times and records no failure.
  if (calls.remove(place->directory->handle(), place->name.c_str(), error) ||
      error.fault == Fault::missing) {
    return true;
  }
  keep_failure(calls, error, place->directory.get());
  return false;
}

void DirectoryFiles::keep_listing(Listing listing) { names_.keep_listing(listing); }

void DirectoryFiles::use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries) {
  names_.use_listing(std::move(entries));
}

bool DirectoryFiles::place_held(const HeldReplacement& held) {
  return replacements_.place_held(held);
}

void DirectoryFiles::discard_held(const HeldReplacement& held) const {
  replacements_.discard_held(held);
}

bool DirectoryFiles::holds_exactly(const char* name, std::string_view bytes) {
  return unchanged_.holds_exactly(name, bytes);
}

std::optional<std::string> DirectoryFiles::write_problem(const char* name) {
  return probe_.write_problem(name);
}

FileSystem& platform_file_system() {
  // Built once, on the first call, even when several threads make it together; later callers share
  // the same object and its open directory.
  static DirectoryFiles files(open_directory("").directory);
  return files;
}

FileSystem& platform_exact_file_system() {
  // A separate object from platform_file_system's, with its own names_: a listing kept in one is
  // not kept in the other.
  static DirectoryFiles files(open_directory("").directory, Durability::each_file, nullptr,
                              NameCase::exact, InPlace::streams_only);
  return files;
}

}  // namespace startoffset
