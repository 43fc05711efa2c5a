// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/replacement.h"

#include <algorithm>
#include <utility>

#include "files/last_failure.h"

namespace startoffset {
namespace {

// Whether a rename keeps what the name means: one regular file of the
// program's own user that it may write. (A file that may not be written
// stays so: the in-place open refuses.)
bool replaceable(const FileFacts& old) {
  return old.kind == FileKind::regular && old.links <= 1 && old.own && !old.refuses_create &&
         (old.user_is_administrator || old.mode == 0 || (old.mode & 0200) != 0);
}

}  // namespace

bool syncs_each_new_file(Durability durability, const FileCalls& calls) {
  return durability == Durability::each_file ||
         (durability == Durability::held && calls.sync_file_system == nullptr);
}

WriteWay write_way(const std::string& found, const FileFacts& old) {
  if (old.kind == FileKind::link) return {WriteWay::in_place, found, true};
  return {replaceable(old) ? WriteWay::replace : WriteWay::in_place, found, false};
}

void keep_open_failure(const NameLookup::Followed& opened, const OpenDirectory& directory) {
  if (opened.refusal != nullptr) {
    keep_failure(opened.refusal);
  } else if (opened.error.fault == Fault::no_reader) {
    keep_failure(fifo_without_reader_text);
  } else if (opened.error.fault == Fault::link) {
    keep_failure(other_users_link_text);
  } else {
    keep_failure(directory.calls(), opened.error, &directory);
  }
}

Replacements::Replacements(NameLookup& names, const FileReading& reading, Durability durability,
                           std::vector<HeldReplacement>* held, InPlace in_place)
    : names_(names),
      reading_(reading),
      calls_(names.calls()),
      durability_(durability),
      held_(held),
      in_place_(in_place) {}

// What stands at the name is what holds_exactly saw there, when it looked
// just before; else it is looked up now.
std::optional<FileHandle> Replacements::create(const char* name, const SeenName* seen) {
  const std::optional<NameLookup::Place> place = names_.locate(name);
  if (!place) return std::nullopt;
  const OpenDirectory& where = *place->directory;
  FileFacts old;
  SystemError error;
  std::optional<std::string> found;
  if (seen != nullptr) {
    found = seen->found;
    old = seen->facts;
    error.fault = Fault::missing;
  } else {
    found = names_.find_name(*place, old, error);
  }
  if (!found && error.fault != Fault::missing) return keep_failure(calls_, error, &where);
  const bool exists = found.has_value();
  // As on a system that ignores case: "STARTOFFSET.TXT" is written, not a
  // second file beside it.
  const std::string target = exists ? *found : place->name;
  if (exists) {
    const WriteWay way = write_way(target, old);
    if (way.how == WriteWay::in_place) return open_in_place(where, way.name, way.follow);
  }
  return create_replacement(place->directory, target, exists, old,
                            seen != nullptr ? seen->handle : no_handle, name);
}

// The new file beside the target, under a random name; the target itself
// where no new file can be made there.
std::optional<FileHandle> Replacements::create_replacement(
    const std::shared_ptr<const OpenDirectory>& directory, const std::string& target, bool exists,
    const FileFacts& old, SystemHandle seen, const char* asked) {
  const OpenDirectory& where = *directory;
  SystemError error;
  for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
    std::optional<std::string> temporary = temporary_name(calls_, target);
    if (!temporary) return keep_failure("no random numbers from the system");
    // Until its attributes are copied, only the owner may open the new
    // file; a new name gets the bits a plain create gives.
    const OpenFor purpose = exists ? OpenFor::creating_new : OpenFor::creating_plain;
    const SystemHandle handle =
        names_.open_file(where.handle(), temporary->c_str(), purpose, false, error);
    if (handle == no_handle) {
      if (error.fault == Fault::exists || error.fault == Fault::interrupted) continue;
      // A directory the program may not create files in, or a name too
      // long for the new file: the file itself may still take the bytes.
      if (error.fault == Fault::denied || error.fault == Fault::name_too_long) {
        return open_in_place(where, target, false);
      }
      return keep_failure(calls_, error, &where);
    }
    if (exists && !copy_attributes(where, target, handle, old, seen)) {
      SystemError ignored;
      calls_.close(handle, ignored);
      calls_.remove(where.handle(), temporary->c_str(), ignored);
      return open_in_place(where, target, false);
    }
    // Held until the new file is in place or removed: see files/leftovers.h.
    // A file system without locks leaves the age alone to tell.
    SystemError unlocked;
    if (calls_.lock_file != nullptr) calls_.lock_file(handle, unlocked);
    note_made(asked, *temporary, target);
    const std::lock_guard<std::mutex> lock(mutex_);
    replacements_.push_back(
        Replacement{handle, directory, std::move(*temporary), target, exists, false});
    return handle;
  }
  return keep_failure(calls_, error, &where);
}

// The new file made for a name, whose time tells the file system's clock
// to the leftovers of the name (only once one is found: no call more for
// a run without them).
void Replacements::note_made(const char* asked, const std::string& temporary,
                             const std::string& target) {
  NewFileMade made{temporary, target};
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto same = std::find_if(made_.begin(), made_.end(),
                                 [&](const auto& entry) { return entry.first == asked; });
  if (same != made_.end()) {
    same->second = std::move(made);
  } else {
    made_.emplace_back(asked, std::move(made));
  }
}

// Emptied and written where it stands, as a plain create does.
std::optional<FileHandle> Replacements::open_in_place(const OpenDirectory& directory,
                                                      const std::string& name, bool follow) {
  if (in_place_ == InPlace::streams_only) return open_stream(directory, name, follow);
  const NameLookup::Followed opened =
      names_.open_as(directory.handle(), name, OpenFor::writing, follow);
  if (opened.handle != no_handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written_in_place_.push_back(opened.handle);
    return opened.handle;
  }
  keep_open_failure(opened, directory);
  return std::nullopt;
}

// Where only streams are written in place: the file is opened without
// being emptied, and written as it comes when it is no regular file (a
// FIFO, a device, whose handle stays one that does not block: a write
// waits for the reader, and gives up once an interrupt has come and the
// reader still does not read). A regular file is closed again, untouched.
std::optional<FileHandle> Replacements::open_stream(const OpenDirectory& directory,
                                                    const std::string& name, bool follow) {
  const NameLookup::Followed opened =
      names_.open_as(directory.handle(), name, OpenFor::probing, follow);
  if (opened.handle == no_handle) {
    keep_open_failure(opened, directory);
    return std::nullopt;
  }
  FileFacts facts;
  SystemError error;
  const bool known =
      calls_.handle_status != nullptr && calls_.handle_status(opened.handle, facts, error);
  if (known && facts.kind != FileKind::regular) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written_in_place_.push_back(opened.handle);
    return opened.handle;
  }
  calls_.close(opened.handle, error);
  if (opened.through_link || follow) return keep_failure(not_whole_through_link_text);
  if (known && facts.links > 1) return keep_failure(not_whole_linked_text);
  if (known && !facts.own) return keep_failure(not_whole_other_user_text);
  return keep_failure(not_whole_text);
}

bool Replacements::written_in_place(FileHandle file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::find(written_in_place_.begin(), written_in_place_.end(), file) !=
         written_in_place_.end();
}

// Gives the new file what the old one has besides its bytes: the group,
// the extended attributes, then the permission bits (the new file, made
// private, opens up only at the end). False when any of them cannot be
// copied: the new file would differ in who may do what.
bool Replacements::copy_attributes(const OpenDirectory& directory, const std::string& target,
                                   SystemHandle to, const FileFacts& old, SystemHandle seen) {
  SystemError error;
  const SystemHandle from = seen != no_handle ? seen
                                              : names_.open_file(directory.handle(), target.c_str(),
                                                                 OpenFor::reading, false, error);
  if (from == no_handle) return false;
  std::vector<std::string> names;
  bool copied = calls_.list_attributes(from, names, error);
  std::string value;
  for (std::size_t i = 0; copied && i < names.size(); ++i) {
    copied = calls_.get_attribute(from, names[i].c_str(), value, error) &&
             calls_.set_attribute(to, names[i].c_str(), value, error);
  }
  if (from != seen) calls_.close(from, error);
  return copied && calls_.take_over_mode(to, old, error);
}

std::size_t Replacements::write(FileHandle file, const char* bytes, std::size_t count) {
  std::size_t taken = 0;
  while (taken < count) {
    SystemError error;
    const std::ptrdiff_t put = calls_.write(file, bytes + taken, count - taken, error);
    if (put > 0) {
      taken += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && error.fault == Fault::interrupted) continue;
    // A write that takes nothing and names no error: the device is full.
    if (put == 0) error = SystemError{Fault::other, calls_.no_space_code};
    keep_failure(calls_, error);
    mark_failed(file);
    break;
  }
  return taken;
}

bool Replacements::close(FileHandle file) {
  if (const std::optional<Replacement> replacement = take_replacement(file)) {
    return close_replacement(file, *replacement);
  }
  if (take_written_in_place(file)) {
    return close_written_in_place(file, durability_ != Durability::none);
  }
  SystemError error;
  const bool closed = calls_.close(file, error);
  if (!closed) keep_failure(calls_, error);
  return closed;
}

// The new file's bytes reach the disk before its name does: a rename that
// a power loss keeps, over bytes that it does not, leaves an empty file.
// Then the directory, so that the rename itself is kept. The reason is the
// first failure's. A held new file stays open, its lock held, until it is
// placed or removed.
bool Replacements::close_replacement(SystemHandle file, const Replacement& replacement) {
  SystemError error;
  bool kept = !replacement.failed;
  if (kept && syncs_each_new_file(durability_, calls_) && !calls_.sync(file, error)) {
    keep_failure(calls_, error);
    kept = false;
  }
  if (kept && durability_ == Durability::held) {
    HeldReplacement held{replacement.directory, replacement.temporary, replacement.target,
                         replacement.target_exists, syncs_each_new_file(durability_, calls_)};
    held.handle = file;
    held_->push_back(std::move(held));
    return true;
  }
  if (!calls_.close(file, error) && kept) {
    keep_failure(calls_, error);
    kept = false;
  }
  const DirectoryHandle directory = replacement.directory->handle();
  if (!kept || !put_in_place(replacement, durability_ != Durability::none)) {
    SystemError ignored;
    calls_.remove(directory, replacement.temporary.c_str(), ignored);
    return false;
  }
  if (durability_ == Durability::each_file && calls_.sync_directory != nullptr &&
      !calls_.sync_directory(directory, error)) {
    keep_failure(calls_, error);
    return false;
  }
  return true;
}

// A file written in place was emptied first: it is on the disk before it
// is closed (with `sync`), or a power loss can leave it empty.
bool Replacements::close_written_in_place(SystemHandle file, bool sync) {
  SystemError error;
  const bool synced = !sync || calls_.sync(file, error);
  if (!synced) keep_failure(calls_, error);
  if (!calls_.close(file, error)) {
    if (synced) keep_failure(calls_, error);
    return false;
  }
  return synced;
}

// A held file is placed as part of a durable block, whatever the files'
// own durability: a copy in place is not covered by the block's syncs of
// the new files, so it is synced itself. Its handle is closed first (a
// failed close keeps the old file), as a system that cannot move an open
// file needs.
bool Replacements::place_held(const HeldReplacement& held) {
  SystemError error;
  const bool closed = held.handle == no_handle || calls_.close(held.handle, error);
  if (held.unchanged) return true;
  const Replacement replacement{no_handle,   held.directory,     held.temporary,
                                held.target, held.target_exists, false};
  if (!closed) {
    keep_failure(calls_, error);
  } else if (put_in_place(replacement, true)) {
    return true;
  }
  SystemError ignored;
  calls_.remove(held.directory->handle(), held.temporary.c_str(), ignored);
  return false;
}

void Replacements::discard_held(const HeldReplacement& held) const {
  SystemError ignored;
  if (held.handle != no_handle) calls_.close(held.handle, ignored);
  if (!held.unchanged) calls_.remove(held.directory->handle(), held.temporary.c_str(), ignored);
}

void Replacements::abandon(FileHandle file) {
  const std::optional<Replacement> replacement = take_replacement(file);
  take_written_in_place(file);
  SystemError ignored;
  calls_.close(file, ignored);
  if (replacement) {
    calls_.remove(replacement->directory->handle(), replacement->temporary.c_str(), ignored);
  }
}

// Puts the new file in the target's place. A target that another program
// holds open without letting it be replaced (an editor, a viewer) can
// still be written: the new bytes are copied into it in place, as a plain
// create would have written them (and synced, with `sync_copy`).
bool Replacements::put_in_place(const Replacement& replacement, bool sync_copy) {
  const DirectoryHandle directory = replacement.directory->handle();
  const char* from = replacement.temporary.c_str();
  const char* to = replacement.target.c_str();
  SystemError error;
  bool placed = false;
  if (replacement.target_exists && calls_.replace != nullptr) {
    placed = calls_.replace(directory, from, to, error);
    // Gone meanwhile: nothing is left to keep.
    if (!placed && error.fault == Fault::missing)
      placed = calls_.rename(directory, from, to, error);
  } else {
    placed = calls_.rename(directory, from, to, error);
  }
  if (placed) return true;
  if (error.fault != Fault::busy && error.fault != Fault::denied) {
    keep_failure(calls_, error, replacement.directory.get());
    return false;
  }
  keep_failure(calls_, error);
  const bool copied = copy_in_place(replacement, sync_copy);
  SystemError ignored;
  calls_.remove(directory, from, ignored);
  return copied;
}

bool Replacements::copy_in_place(const Replacement& replacement, bool sync) {
  const OpenDirectory& directory = *replacement.directory;
  SystemError error;
  const SystemHandle from = names_.open_file(directory.handle(), replacement.temporary.c_str(),
                                             OpenFor::reading, false, error);
  if (from == no_handle) return false;
  const std::optional<FileHandle> to = open_in_place(directory, replacement.target, false);
  if (!to) {
    calls_.close(from, error);
    return false;
  }
  bool complete = true;
  char buffer[4096];
  for (std::ptrdiff_t got; complete && (got = reading_.read(from, buffer, sizeof buffer)) != 0;) {
    complete = got > 0 &&
               write(*to, buffer, static_cast<std::size_t>(got)) == static_cast<std::size_t>(got);
  }
  calls_.close(from, error);
  take_written_in_place(*to);
  if (!complete) {
    calls_.close(*to, error);
    return false;
  }
  return close_written_in_place(*to, sync);
}

void Replacements::mark_failed(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Replacement& replacement : replacements_) {
    if (replacement.handle == handle) replacement.failed = true;
  }
}

bool Replacements::take_written_in_place(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(written_in_place_.begin(), written_in_place_.end(), handle);
  if (found == written_in_place_.end()) return false;
  written_in_place_.erase(found);
  return true;
}

std::optional<Replacements::Replacement> Replacements::take_replacement(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(replacements_.begin(), replacements_.end(),
                                  [&](const Replacement& r) { return r.handle == handle; });
  if (found == replacements_.end()) return std::nullopt;
  Replacement replacement = std::move(*found);
  replacements_.erase(found);
  return replacement;
}

std::optional<NewFileMade> Replacements::made_for(const char* asked) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto made = std::find_if(made_.begin(), made_.end(),
                                 [&](const auto& entry) { return entry.first == asked; });
  if (made == made_.end()) return std::nullopt;
  return made->second;
}

}  // namespace startoffset
