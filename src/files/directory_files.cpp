// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/directory_files.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace startoffset {
namespace {

// The last failure on this thread: one file system serves many threads.
struct Failure {
  std::string text;
  bool missing = false;
};
thread_local Failure last_failure;

std::string reason(const FileCalls& calls, const SystemError& error) {
  return calls.error_text(error.code);
}

// A new file's name beside `target`: ".NAME.RANDOM.tmp", 64 random bits.
std::optional<std::string> temporary_name(const FileCalls& calls, const std::string& target) {
  unsigned char bits[8];
  if (!calls.random(bits, sizeof bits)) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string name = "." + target + ".";
  for (const unsigned char byte : bits) {
    name += digits[byte >> 4];
    name += digits[byte & 15];
  }
  name += ".tmp";
  return name;
}

// Whether `entry` is a new file's name for `target` as temporary_name
// makes them (the target's spelling whatever its case, with `any_case`).
bool is_temporary_of(std::string_view entry, std::string_view target, bool any_case) {
  constexpr std::string_view end = ".tmp";
  constexpr std::size_t digits = 16;
  if (entry.size() != target.size() + 2 + digits + end.size() || entry.front() != '.' ||
      !entry.ends_with(end) || entry[1 + target.size()] != '.') {
    return false;
  }
  const std::string_view spelled = entry.substr(1, target.size());
  if (any_case ? !equal_ignoring_ascii_case(spelled, target) : spelled != target) return false;
  const std::string_view random = entry.substr(2 + target.size(), digits);
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether a rename keeps what the name means: one regular file of the
// program's own user that it may write. (A file that may not be written
// stays so: the in-place open refuses.)
bool replaceable(const FileFacts& old) {
  return old.kind == FileKind::regular && old.links <= 1 && old.own && !old.refuses_create &&
         (old.user_is_administrator || old.mode == 0 || (old.mode & 0200) != 0);
}

// Where the last of the separators stands in `text` (npos: nowhere), each
// byte compared with the few separators in place: a name is looked up for
// every file a run opens.
std::size_t last_separator(std::string_view text, const char* separators) {
  for (std::size_t at = text.size(); at-- > 0;) {
    for (const char* separator = separators; *separator != '\0'; ++separator) {
      if (text[at] == *separator) return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

// --- Directories -------------------------------------------------------------

OpenDirectory::OpenDirectory(const FileCalls& calls, DirectoryHandle handle, std::string path,
                             bool owned, bool current)
    : calls_(calls),
      handle_(handle),
      path_(std::move(path)),
      owned_(owned),
      // The system's own name for the current directory is no handle of
      // the program's.
      current_(current || !owned) {}

OpenDirectory::OpenDirectory(std::shared_ptr<const OpenDirectory> same, std::string path)
    : calls_(same->calls()),
      handle_(same->handle()),
      path_(std::move(path)),
      owned_(false),
      current_(same->is_current()),
      same_(std::move(same)) {}

OpenDirectory::~OpenDirectory() {
  if (owned_) calls_.close_directory(handle_);
}

DirectoryOpening open_directory(const std::string& path, const FileCalls& calls) {
  if (path.empty() || path == ".") {
    return {std::make_shared<OpenDirectory>(calls, calls.current_directory, path, false), {}};
  }
  SystemError error;
  const DirectoryHandle handle = calls.open_directory(calls.current_directory, path.c_str(),
                                                      /*follow=*/true, error);
  if (handle == no_handle) return {nullptr, reason(calls, error)};
  return {std::make_shared<OpenDirectory>(calls, handle, path, true), {}};
}

// Only where a directory is synced through a handle: elsewhere the
// system's name for the current directory serves every call as well.
DirectoryOpening open_current_directory(const FileCalls& calls) {
  if (calls.sync_directory == nullptr) return open_directory("", calls);
  SystemError error;
  const DirectoryHandle handle =
      calls.open_directory(calls.current_directory, ".", /*follow=*/true, error);
  if (handle == no_handle) return open_directory("", calls);
  return {std::make_shared<OpenDirectory>(calls, handle, std::string(), true, true), {}};
}

DirectoryOpening open_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name) {
  const FileCalls& calls = parent->calls();
  const std::string path = join_path(parent->path(), name, calls);
  SystemError error;
  const DirectoryHandle handle =
      calls.open_directory(parent->handle(), name.c_str(), /*follow=*/false, error);
  if (handle == no_handle) return {nullptr, reason(calls, error)};
  return {std::make_shared<OpenDirectory>(calls, handle, path, true), {}};
}

std::string join_path(const std::string& path, const std::string& name, const FileCalls& calls) {
  return calls.join_name(path, name);
}

namespace {

DirectoryListing list_opened(DirectoryOpening opening) {
  DirectoryListing listing;
  if (!opening.directory) {
    listing.problem = std::move(opening.problem);
    return listing;
  }
  // Opened just now and nobody else's yet: listed through its own handle.
  const OpenDirectory& directory = *opening.directory;
  SystemError error;
  if (!directory.calls().list_opened(directory.handle(), listing.entries, error)) {
    listing.problem = reason(directory.calls(), error);
  }
  listing.directory = std::move(opening.directory);
  return listing;
}

}  // namespace

DirectoryListing list_directory(const std::string& path) {
  return list_opened(open_directory(path));
}

DirectoryListing list_below(const std::shared_ptr<const OpenDirectory>& parent,
                            const std::string& name) {
  return list_opened(open_below(parent, name));
}

// --- Files of a directory -----------------------------------------------------

DirectoryFiles::DirectoryFiles(std::shared_ptr<const OpenDirectory> directory,
                               Durability durability, std::vector<HeldReplacement>* held,
                               NameCase names, InPlace in_place)
    : directory_(std::move(directory)),
      calls_(directory_->calls()),
      // Nowhere to hold a new file: each is synced as it is closed.
      durability_(durability == Durability::held && held == nullptr ? Durability::each_file
                                                                    : durability),
      held_(held),
      names_(names),
      in_place_(in_place) {}

DirectoryFiles::~DirectoryFiles() { forget_seen(); }

// An open that a signal interrupted is made again.
SystemHandle DirectoryFiles::open_file(DirectoryHandle directory, const char* name, OpenFor purpose,
                                       bool follow, SystemError& error) const {
  for (;;) {
    const SystemHandle handle = calls_.open(directory, name, purpose, follow, error);
    if (handle != no_handle || error.fault != Fault::interrupted) return handle;
  }
}

std::optional<FileHandle> DirectoryFiles::fail(const SystemError& error,
                                               const OpenDirectory* in_directory) {
  last_failure.missing = error.fault == Fault::missing;
  if (in_directory != nullptr && error.fault == Fault::missing &&
      calls_.directory_removed(in_directory->handle())) {
    last_failure.text = in_directory->is_current()
                            ? std::string("the current directory no longer exists")
                            : "the directory " + in_directory->path() + " no longer exists";
    return std::nullopt;
  }
  last_failure.text = reason(calls_, error);
  return std::nullopt;
}

std::optional<FileHandle> DirectoryFiles::fail_with(const char* text) {
  last_failure.missing = false;
  last_failure.text = text;
  return std::nullopt;
}

std::string DirectoryFiles::last_error() { return last_failure.text; }

bool DirectoryFiles::last_failure_was_missing() { return last_failure.missing; }

// A name with a directory part ("sub/fft.txt") is found in that directory,
// opened once as the system finds it; a plain name in the files' own.
std::optional<DirectoryFiles::Place> DirectoryFiles::locate(const char* name) {
  const std::string_view text = name;
  const std::size_t end = last_separator(text, calls_.separators);
  if (end == std::string_view::npos) return Place{directory_, std::string(text)};
  std::string part(text.substr(0, end + 1));
  SystemError error;
  const DirectoryHandle handle =
      calls_.open_directory(directory_->handle(), part.c_str(), /*follow=*/true, error);
  if (handle == no_handle) {
    fail(error);
    return std::nullopt;
  }
  // Named without its last separator, as a user names a directory
  // (except a root, "/", which is nothing without it).
  if (part.size() > 1 && (part.back() == '/' || part.back() == '\\')) part.pop_back();
  return Place{std::make_shared<OpenDirectory>(calls_, handle,
                                               join_path(directory_->path(), part, calls_), true),
               std::string(text.substr(end + 1))};
}

// The name as it stands in the directory, with what stands there; nothing
// (and `error`) when neither the name nor a case variant of it exists.
std::optional<std::string> DirectoryFiles::find_name(const Place& place, FileFacts& facts,
                                                     SystemError& error) {
  const DirectoryHandle directory = place.directory->handle();
  const char* name = place.name.c_str();
  if (calls_.status(directory, name, facts, error)) {
    return facts.spelling.empty() ? place.name : facts.spelling;
  }
  if (error.fault != Fault::missing || calls_.names_ignore_case || names_ == NameCase::exact) {
    return std::nullopt;
  }
  std::vector<DirectoryEntry> entries;
  const std::vector<DirectoryEntry>* listed = nullptr;
  SystemError listing_error;
  if (!list_place(place, Listing::shared_handle, entries, listed, listing_error)) {
    return std::nullopt;
  }
  const std::string* best = nullptr;
  for (const DirectoryEntry& entry : *listed) {
    if (!equal_ignoring_ascii_case(entry.name, place.name)) continue;
    // std::string compares bytes as unsigned char: byte order.
    if (best == nullptr || entry.name < *best) best = &entry.name;
  }
  if (best == nullptr) return std::nullopt;
  std::string found = *best;
  if (!calls_.status(directory, found.c_str(), facts, error)) return std::nullopt;
  return found;
}

namespace {

// The parts of a link's path, put in front of those still to go (the next
// one last); true when the path is absolute.
bool put_path_parts(std::vector<std::string>& parts, std::string_view path,
                    const char* separators) {
  std::vector<std::string> steps;
  for (std::size_t begin = 0;;) {
    const std::size_t separator = path.find_first_of(separators, begin);
    steps.emplace_back(path.substr(begin, separator - begin));
    if (separator == std::string_view::npos) break;
    begin = separator + 1;
  }
  parts.insert(parts.end(), steps.rbegin(), steps.rend());
  return steps.size() > 1 && steps.front().empty();
}

}  // namespace

// The first link of a name judged, its path left to the system: where the
// system cannot enter a directory without following. The path is the one
// the link held when its owner was looked at, where the system reads both
// through the link itself; else the link is opened by its name.
DirectoryFiles::Followed DirectoryFiles::open_by_system(DirectoryHandle directory,
                                                        const std::string& name,
                                                        OpenFor purpose) const {
  Followed result;
  FileFacts facts;
  std::string path;
  const bool looked = calls_.read_link != nullptr
                          ? calls_.read_link(directory, name.c_str(), facts, path, result.error)
                          : calls_.status(directory, name.c_str(), facts, result.error);
  if (!looked) return result;
  result.through_link = facts.kind == FileKind::link;
  if (result.through_link && !facts.trusted_owner) {
    result.refusal = other_users_link_text;
    return result;
  }
  // No longer a link: the name is taken as it stands.
  if (!result.through_link || calls_.read_link == nullptr) path = name;
  result.handle = open_file(directory, path.c_str(), purpose, result.through_link, result.error);
  return result;
}

// What a part that could not be opened as it stands is, when the open met
// a link there (or was denied, as a create through a link in a sticky
// folder is): the link judged, with the path it holds in `target`.
DirectoryFiles::LinkStep DirectoryFiles::look_at_link(DirectoryHandle at, const std::string& part,
                                                      int& looks, std::string& target,
                                                      Followed& result) const {
  const SystemError failure = result.error;
  FileFacts facts;
  const bool looked = calls_.read_link(at, part.c_str(), facts, target, result.error);
  const bool link = looked && facts.kind == FileKind::link;
  if (!link && failure.fault != Fault::link) {
    result.error = failure;  // no link there: the open's own failure
    return LinkStep::stop;
  }
  if (!looked) return LinkStep::stop;
  if (++looks > link_limit) {
    result.refusal = too_many_links_text;
    return LinkStep::stop;
  }
  if (!link) return LinkStep::again;  // no longer a link: looked at again
  if (!facts.trusted_owner) {
    result.refusal = other_users_link_text;
    return LinkStep::stop;
  }
  result.through_link = true;
  return LinkStep::follow;
}

// One part of a path taken as it stands, without following a link: the
// last one opened for `purpose`, one before it entered as a directory
// (`entered`). A link where the part stands is left to look_at_link.
DirectoryFiles::PartStep DirectoryFiles::take_part(DirectoryHandle at, const std::string& part,
                                                   bool last, OpenFor purpose,
                                                   DirectoryHandle& entered,
                                                   Followed& result) const {
  const Fault& fault = result.error.fault;
  if (!last) {
    entered = calls_.enter_directory(at, part.c_str(), result.error);
    if (entered != no_handle) return PartStep::entered;
    return fault == Fault::link ? PartStep::link : PartStep::done;
  }
  result.handle = open_file(at, part.c_str(), purpose, false, result.error);
  if (result.handle != no_handle) return PartStep::done;
  // A create that meets another user's link in a sticky folder is denied
  // by the system itself: the link is looked at all the same.
  return fault == Fault::link || fault == Fault::denied ? PartStep::link : PartStep::done;
}

// Opens the name for `purpose`, following the links on the way one step
// at a time. Every link met, the first as each one behind it, is followed
// only when it belongs to the program's user or to root, and to the path
// it held when its owner was looked at (both read through the link
// itself); every directory on the way is entered without following a
// link. So another user's link behind a trusted one, or another user's
// directory on its path swapped for a link, steers nothing. A chain is
// followed for at most link_limit links, as the system does.
DirectoryFiles::Followed DirectoryFiles::open_following(DirectoryHandle directory,
                                                        const std::string& name,
                                                        OpenFor purpose) const {
  if (calls_.read_link == nullptr || calls_.enter_directory == nullptr) {
    return open_by_system(directory, name, purpose);
  }
  Followed result;
  SystemError& error = result.error;
  DirectoryHandle at = directory;
  const auto move_to = [&](DirectoryHandle next) {
    if (at != directory) calls_.close_directory(at);
    at = next;
  };
  std::vector<std::string> parts{name};  // the parts still to go, the next one last
  int looks = 0;
  for (bool going = true; going && !parts.empty();) {
    std::string part = std::move(parts.back());
    parts.pop_back();
    const bool last = parts.empty();
    if (!last && (part.empty() || part == ".")) continue;
    if (part.empty()) part = ".";  // a path ending in a separator: the directory itself
    DirectoryHandle entered = no_handle;
    const PartStep step = take_part(at, part, last, purpose, entered, result);
    if (step == PartStep::done) break;
    if (step == PartStep::entered) {
      move_to(entered);
      continue;
    }
    std::string target;
    switch (look_at_link(at, part, looks, target, result)) {
      case LinkStep::again:
        parts.push_back(std::move(part));
        break;
      case LinkStep::follow:
        // An absolute path starts at the root.
        if (put_path_parts(parts, target, calls_.separators)) {
          const DirectoryHandle root = calls_.enter_directory(at, "/", error);
          going = root != no_handle;
          if (going) move_to(root);
        }
        break;
      case LinkStep::stop:
        going = false;
        break;
    }
  }
  move_to(directory);
  return result;
}

// A name opened where it stands, or through a link that may be followed.
DirectoryFiles::Followed DirectoryFiles::open_as(DirectoryHandle directory, const std::string& name,
                                                 OpenFor purpose, bool follow) const {
  if (follow) return open_following(directory, name, purpose);
  Followed result;
  result.handle = open_file(directory, name.c_str(), purpose, false, result.error);
  return result;
}

// How the existing file `found` is written, by what stands there: a
// regular file of the user's own is replaced, anything else is written in
// place, a link through to where it leads (where it may be followed).
DirectoryFiles::WriteWay DirectoryFiles::write_way(const std::string& found, const FileFacts& old) {
  if (old.kind == FileKind::link) return {WriteWay::in_place, found, true};
  return {replaceable(old) ? WriteWay::replace : WriteWay::in_place, found, false};
}

// Opens the file at the place for reading, through a link of the user's
// own or root's; nothing (and the failure) when that fails. `missing_here`
// tells that nothing stands at the name itself (nor at a case variant).
std::optional<DirectoryFiles::Reading> DirectoryFiles::open_reading(const Place& place,
                                                                    bool& missing_here) {
  missing_here = false;
  const DirectoryHandle directory = place.directory->handle();
  SystemError error;
  Reading file;
  file.found = place.name;
  file.handle = open_file(directory, file.found.c_str(), OpenFor::reading, false, error);
  if (file.handle == no_handle && error.fault == Fault::missing && !calls_.names_ignore_case) {
    FileFacts facts;
    const std::optional<std::string> other = find_name(place, facts, error);
    if (!other) {
      missing_here = error.fault == Fault::missing;
      fail(error);
      return std::nullopt;
    }
    file.found = *other;
    file.handle = open_file(directory, file.found.c_str(), OpenFor::reading, false, error);
  }
  if (file.handle == no_handle && error.fault == Fault::link) {
    Followed followed = open_following(directory, file.found, OpenFor::reading);
    if (followed.refusal != nullptr) {
      fail_with(followed.refusal);
      return std::nullopt;
    }
    file.through_link = followed.through_link;
    file.handle = followed.handle;
    error = followed.error;
  }
  if (file.handle == no_handle) {
    fail(error);
    return std::nullopt;
  }
  if (!calls_.handle_status(file.handle, file.facts, error)) {
    SystemError ignored;
    calls_.close(file.handle, ignored);
    fail(error);
    return std::nullopt;
  }
  return file;
}

std::optional<FileHandle> DirectoryFiles::open_for_reading(const char* name) {
  const std::optional<Place> place = locate(name);
  if (!place) return std::nullopt;
  bool missing_here = false;
  const std::optional<Reading> file = open_reading(*place, missing_here);
  if (!file) return std::nullopt;
  // A directory is let through: its read fails and says so, as it always did.
  if (file->facts.kind != FileKind::regular && file->facts.kind != FileKind::directory) {
    SystemError ignored;
    calls_.close(file->handle, ignored);
    return fail_with(not_regular_text);
  }
  return file->handle;
}

bool DirectoryFiles::holds_exactly(const char* name, std::string_view bytes) {
  forget_seen();
  const std::optional<Place> place = locate(name);
  if (!place) return false;
  // What is seen of a plain name stands for it until the write; where the
  // system ignores case, the name's spelling is looked up again.
  const bool keep = place->directory == directory_ && !calls_.names_ignore_case;
  bool missing_here = false;
  std::optional<Reading> file = open_reading(*place, missing_here);
  if (!file) {
    if (missing_here && keep) remember_seen(Seen{name, std::nullopt, FileFacts{}, no_handle});
    return false;
  }
  const bool regular = file->facts.kind == FileKind::regular;
  const bool same = regular && file->facts.size == bytes.size() && reads_as(file->handle, bytes);
  if (same && durability_ != Durability::none) return keep_durably(*place, *file);
  // Only a regular file is kept open: a FIFO held open for reading would
  // be a reader of the write that follows.
  if (same || !keep || !regular || file->through_link) {
    SystemError ignored;
    calls_.close(file->handle, ignored);
    return same;
  }
  remember_seen(Seen{name, std::move(file->found), file->facts, file->handle});
  return false;
}

// A file found to hold its bytes, made durable as it stands (holds_exactly).
bool DirectoryFiles::keep_durably(const Place& place, const Reading& file) {
  SystemError error;
  const bool by_itself =
      durability_ == Durability::each_file || file.through_link || syncs_each_new_file();
  if (!by_itself) {
    HeldReplacement held{place.directory, {}, file.found, true, false};
    held.handle = file.handle;
    held.unchanged = true;
    held_->push_back(std::move(held));
    return true;
  }
  bool synced = calls_.sync(file.handle, error);
  SystemError ignored;
  calls_.close(file.handle, ignored);
  if (synced && durability_ == Durability::each_file && calls_.sync_directory != nullptr) {
    synced = calls_.sync_directory(place.directory->handle(), error);
  }
  if (!synced) {
    fail(error);
    return false;
  }
  if (durability_ == Durability::held) {
    HeldReplacement held{place.directory, {}, file.found, true, true};
    held.unchanged = true;
    held_->push_back(std::move(held));
  }
  return true;
}

// Whether the open file, `bytes.size()` long by its size, reads as exactly
// those bytes. It is read until that many have come, one byte more asked
// for: a file that grew meanwhile shows it and differs.
bool DirectoryFiles::reads_as(SystemHandle file, std::string_view bytes) {
  std::string held(bytes.size() + 1, '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::ptrdiff_t got = read(file, held.data() + total, held.size() - total);
    if (got <= 0) return false;
    total += static_cast<std::size_t>(got);
  }
  return total == bytes.size() && held.compare(0, total, bytes) == 0;
}

void DirectoryFiles::remember_seen(Seen seen) {
  const std::lock_guard<std::mutex> lock(mutex_);
  seen_ = std::move(seen);
}

std::optional<DirectoryFiles::Seen> DirectoryFiles::take_seen(const char* name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!seen_ || seen_->name != name) return std::nullopt;
  std::optional<Seen> seen = std::move(seen_);
  seen_.reset();
  return seen;
}

void DirectoryFiles::forget_seen() {
  std::optional<Seen> seen;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    seen.swap(seen_);
  }
  if (seen && seen->handle != no_handle) {
    SystemError ignored;
    calls_.close(seen->handle, ignored);
  }
}

// Emptied and written where it stands, as a plain create does.
std::optional<FileHandle> DirectoryFiles::open_in_place(const OpenDirectory& directory,
                                                        const std::string& name, bool follow) {
  if (in_place_ == InPlace::streams_only) return open_stream(directory, name, follow);
  const Followed opened = open_as(directory.handle(), name, OpenFor::writing, follow);
  if (opened.handle != no_handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written_in_place_.push_back(opened.handle);
    return opened.handle;
  }
  if (opened.refusal != nullptr) return fail_with(opened.refusal);
  if (opened.error.fault == Fault::no_reader) return fail_with(fifo_without_reader_text);
  if (opened.error.fault == Fault::link) return fail_with(other_users_link_text);
  return fail(opened.error, &directory);
}

// Where only streams are written in place: the file is opened without
// being emptied, and written as it comes when it is no regular file (a
// FIFO, a device, whose handle stays one that does not block: a write
// waits for the reader, and gives up once an interrupt has come and the
// reader still does not read). A regular file is closed again, untouched.
std::optional<FileHandle> DirectoryFiles::open_stream(const OpenDirectory& directory,
                                                      const std::string& name, bool follow) {
  const Followed opened = open_as(directory.handle(), name, OpenFor::probing, follow);
  if (opened.handle == no_handle) {
    if (opened.refusal != nullptr) return fail_with(opened.refusal);
    if (opened.error.fault == Fault::no_reader) return fail_with(fifo_without_reader_text);
    if (opened.error.fault == Fault::link) return fail_with(other_users_link_text);
    return fail(opened.error, &directory);
  }
  FileFacts facts;
  SystemError error;
  const bool known = calls_.handle_status != nullptr &&
                     calls_.handle_status(opened.handle, facts, error);
  if (known && facts.kind != FileKind::regular) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written_in_place_.push_back(opened.handle);
    return opened.handle;
  }
  calls_.close(opened.handle, error);
  if (opened.through_link || follow) return fail_with(not_whole_through_link_text);
  if (known && facts.links > 1) return fail_with(not_whole_linked_text);
  if (known && !facts.own) return fail_with(not_whole_other_user_text);
  return fail_with(not_whole_text);
}

bool DirectoryFiles::written_in_place(FileHandle file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::find(written_in_place_.begin(), written_in_place_.end(), file) !=
         written_in_place_.end();
}

// Gives the new file what the old one has besides its bytes: the group,
// the extended attributes, then the permission bits (the new file, made
// private, opens up only at the end). False when any of them cannot be
// copied: the new file would differ in who may do what.
bool DirectoryFiles::copy_attributes(const OpenDirectory& directory, const std::string& target,
                                     SystemHandle to, const FileFacts& old, SystemHandle seen) {
  SystemError error;
  const SystemHandle from = seen != no_handle ? seen
                                              : open_file(directory.handle(), target.c_str(),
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

std::optional<FileHandle> DirectoryFiles::create_for_writing(const char* name) {
  std::optional<Seen> seen = take_seen(name);
  std::optional<FileHandle> file = create(name, seen ? &*seen : nullptr);
  if (seen && seen->handle != no_handle) {
    SystemError ignored;
    calls_.close(seen->handle, ignored);
  }
  return file;
}

// What stands at the name is what holds_exactly saw there, when it looked
// just before; else it is looked up now.
std::optional<FileHandle> DirectoryFiles::create(const char* name, const Seen* seen) {
  const std::optional<Place> place = locate(name);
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
    found = find_name(*place, old, error);
  }
  if (!found && error.fault != Fault::missing) return fail(error, &where);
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
std::optional<FileHandle> DirectoryFiles::create_replacement(
    const std::shared_ptr<const OpenDirectory>& directory, const std::string& target, bool exists,
    const FileFacts& old, SystemHandle seen, const char* asked) {
  const OpenDirectory& where = *directory;
  SystemError error;
  for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
    std::optional<std::string> temporary = temporary_name(calls_, target);
    if (!temporary) return fail_with("no random numbers from the system");
    // Until its attributes are copied, only the owner may open the new
    // file; a new name gets the bits a plain create gives.
    const OpenFor purpose = exists ? OpenFor::creating_new : OpenFor::creating_plain;
    const SystemHandle handle =
        open_file(where.handle(), temporary->c_str(), purpose, false, error);
    if (handle == no_handle) {
      if (error.fault == Fault::exists || error.fault == Fault::interrupted) continue;
      // A directory the program may not create files in, or a name too
      // long for the new file: the file itself may still take the bytes.
      if (error.fault == Fault::denied || error.fault == Fault::name_too_long) {
        return open_in_place(where, target, false);
      }
      return fail(error, &where);
    }
    if (exists && !copy_attributes(where, target, handle, old, seen)) {
      SystemError ignored;
      calls_.close(handle, ignored);
      calls_.remove(where.handle(), temporary->c_str(), ignored);
      return open_in_place(where, target, false);
    }
    // Held until the new file is in place or removed: see remove_leftovers.
    // A file system without locks leaves the age alone to tell.
    SystemError unlocked;
    if (calls_.lock_file != nullptr) calls_.lock_file(handle, unlocked);
    note_made(asked, handle, *temporary);
    const std::lock_guard<std::mutex> lock(mutex_);
    replacements_.push_back(
        Replacement{handle, directory, std::move(*temporary), target, exists, false});
    return handle;
  }
  return fail(error, &where);
}

// The file system's time of a new file just made, read through its
// handle before anything is written to it: the file system's own clock
// now, whichever machine's clock set it (a network file system's server,
// a FUSE daemon). A file system that keeps no time leaves no record, and
// leftovers of the name stay.
void DirectoryFiles::note_made(const char* asked, SystemHandle handle,
                               const std::string& temporary) {
  FileFacts facts;
  SystemError error;
  if (calls_.handle_status == nullptr || !calls_.handle_status(handle, facts, error) ||
      facts.modified == 0) {
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto same = std::find_if(made_.begin(), made_.end(),
                                 [&](const Made& made) { return made.asked == asked; });
  if (same != made_.end()) {
    *same = Made{asked, temporary, facts.modified};
  } else {
    made_.push_back(Made{asked, temporary, facts.modified});
  }
}

std::optional<std::string> DirectoryFiles::probe_problem(const OpenDirectory& directory,
                                                         const std::string& name, bool follow) {
  Followed opened = open_as(directory.handle(), name, OpenFor::probing, follow);
  if (opened.handle != no_handle) {
    calls_.close(opened.handle, opened.error);
    return std::nullopt;
  }
  if (opened.refusal != nullptr) return opened.refusal;
  if (opened.error.fault == Fault::no_reader) return fifo_without_reader_text;
  if (opened.error.fault == Fault::link) return other_users_link_text;
  fail(opened.error, &directory);
  return last_failure.text;
}

std::optional<std::string> DirectoryFiles::write_problem(const char* name) {
  const std::optional<Place> place = locate(name);
  if (!place) return last_failure.text;
  const OpenDirectory& where = *place->directory;
  FileFacts old;
  SystemError error;
  const std::optional<std::string> found = find_name(*place, old, error);
  if (!found && error.fault != Fault::missing) {
    fail(error, &where);
    return last_failure.text;
  }
  const bool exists = found.has_value();
  if (exists) {
    const WriteWay way = write_way(*found, old);
    if (way.how == WriteWay::in_place) return probe_problem(where, way.name, way.follow);
  }
  if (calls_.may_create(where.handle(), error)) return std::nullopt;
  // The write in place that a directory closed to new files leads to.
  if (exists) return probe_problem(where, *found, false);
  fail(error, &where);
  return last_failure.text;
}

std::ptrdiff_t DirectoryFiles::read(FileHandle file, char* buffer, std::size_t count) {
  for (;;) {
    SystemError error;
    const std::ptrdiff_t got = calls_.read(file, buffer, count, error);
    if (got >= 0) return got;
    if (error.fault == Fault::interrupted) continue;
    fail(error);
    return -1;
  }
}

std::size_t DirectoryFiles::write(FileHandle file, const char* bytes, std::size_t count) {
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
    fail(error);
    mark_failed(file);
    break;
  }
  return taken;
}

bool DirectoryFiles::close(FileHandle file) {
  if (const std::optional<Replacement> replacement = take_replacement(file)) {
    return close_replacement(file, *replacement);
  }
  if (take_written_in_place(file)) {
    return close_written_in_place(file, durability_ != Durability::none);
  }
  SystemError error;
  const bool closed = calls_.close(file, error);
  if (!closed) fail(error);
  return closed;
}

bool DirectoryFiles::syncs_each_new_file() const {
  return durability_ == Durability::each_file ||
         (durability_ == Durability::held && calls_.sync_file_system == nullptr);
}

// The new file's bytes reach the disk before its name does: a rename that
// a power loss keeps, over bytes that it does not, leaves an empty file.
// Then the directory, so that the rename itself is kept. The reason is the
// first failure's. A held new file stays open, its lock held, until it is
// placed or removed.
bool DirectoryFiles::close_replacement(SystemHandle file, const Replacement& replacement) {
  SystemError error;
  bool kept = !replacement.failed;
  if (kept && syncs_each_new_file() && !calls_.sync(file, error)) {
    fail(error);
    kept = false;
  }
  if (kept && durability_ == Durability::held) {
    HeldReplacement held{replacement.directory, replacement.temporary, replacement.target,
                         replacement.target_exists, syncs_each_new_file()};
    held.handle = file;
    held_->push_back(std::move(held));
    return true;
  }
  if (!calls_.close(file, error) && kept) {
    fail(error);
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
    fail(error);
    return false;
  }
  return true;
}

// A file written in place was emptied first: it is on the disk before it
// is closed (with `sync`), or a power loss can leave it empty.
bool DirectoryFiles::close_written_in_place(SystemHandle file, bool sync) {
  SystemError error;
  const bool synced = !sync || calls_.sync(file, error);
  if (!synced) fail(error);
  if (!calls_.close(file, error)) {
    if (synced) fail(error);
    return false;
  }
  return synced;
}

// A held file is placed as part of a durable block, whatever the files'
// own durability: a copy in place is not covered by the block's syncs of
// the new files, so it is synced itself. Its handle is closed first (a
// failed close keeps the old file), as a system that cannot move an open
// file needs.
bool DirectoryFiles::place_held(const HeldReplacement& held) {
  SystemError error;
  const bool closed = held.handle == no_handle || calls_.close(held.handle, error);
  if (held.unchanged) return true;
  const Replacement replacement{no_handle,   held.directory,     held.temporary,
                                held.target, held.target_exists, false};
  if (!closed) {
    fail(error);
  } else if (put_in_place(replacement, true)) {
    return true;
  }
  SystemError ignored;
  calls_.remove(held.directory->handle(), held.temporary.c_str(), ignored);
  return false;
}

void DirectoryFiles::discard_held(const HeldReplacement& held) const {
  SystemError ignored;
  if (held.handle != no_handle) calls_.close(held.handle, ignored);
  if (!held.unchanged) calls_.remove(held.directory->handle(), held.temporary.c_str(), ignored);
}

// Only names of the program's own pattern for `name`, of regular files of
// its own user with no other link that were last written long enough ago
// (by this machine's clock and by the file system's: neither clock alone
// makes a live file look old) and whose lock nobody holds (a run that
// still writes or holds back its new file holds it, however old the file
// looks); each looked at by its name without following a link, then opened (without following a
// link, without blocking on a FIFO) and looked at again through that
// handle, and removed only while the name still names the file the handle
// holds. The handle keeps the file's inode from being given to another
// file meanwhile, so that the same device and inode mean the same file.
// POSIX has no removal by handle: what is left is the moment between that
// last look at the name and the removal, in which a file swapped in under
// the name would be removed instead; a swap before it (another user's
// file, a link, a FIFO) is seen and left alone.
std::size_t DirectoryFiles::remove_leftovers(const char* name) {
  // The file system's clock is read off the new file this run made for
  // the name: without one, nothing tells the file system's time.
  std::optional<Made> reference;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto made =
        std::find_if(made_.begin(), made_.end(), [&](const Made& m) { return m.asked == name; });
    if (made != made_.end()) reference = *made;
  }
  if (!reference) return 0;
  const std::optional<Place> place = locate(name);
  if (!place) return 0;
  const DirectoryHandle directory = place->directory->handle();
  std::vector<DirectoryEntry> entries;
  const std::vector<DirectoryEntry>* listed = nullptr;
  SystemError error;
  // A directory of a name's own ("sub/startoffset.txt") was opened just
  // now for this call: listed through that handle.
  if (!list_place(*place, Listing::own_handle, entries, listed, error)) return 0;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const std::int64_t written = reference->modified;
  // One with a second link is another name of a file someone keeps.
  const auto is_leftover = [now, written](const FileFacts& facts) {
    return facts.kind == FileKind::regular && facts.own && facts.links <= 1 &&
           facts.modified != 0 && now - facts.modified >= leftover_seconds &&
           written - facts.modified >= leftover_seconds;
  };
  std::size_t removed = 0;
  for (const DirectoryEntry& entry : *listed) {
    // This run's own new file, where it is still held there, is no one's leftover.
    if (entry.is_directory || entry.name == reference->temporary ||
        !is_temporary_of(entry.name, place->name, names_ == NameCase::any)) {
      continue;
    }
    const char* leftover = entry.name.c_str();
    FileFacts named;
    if (!calls_.status(directory, leftover, named, error) || !is_leftover(named)) continue;
    const SystemHandle file = calls_.open(directory, leftover, OpenFor::reading, false, error);
    if (file == no_handle) continue;
    FileFacts held;
    FileFacts again;
    // A run still going on holds the lock of its new file; where the file
    // system has no locks, the age alone tells.
    if (calls_.handle_status(file, held, error) && is_leftover(held) &&
        (calls_.lock_file == nullptr || calls_.lock_file(file, error) ||
         error.fault == Fault::unsupported) &&
        calls_.status(directory, leftover, again, error) && again.device == held.device &&
        again.inode == held.inode && calls_.remove(directory, leftover, error)) {
      ++removed;
    }
    calls_.close(file, error);
  }
  return removed;
}

void DirectoryFiles::keep_listing(Listing listing) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keeps_listing_ = true;
  listing_ = listing;
}

void DirectoryFiles::use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keeps_listing_ = true;
  entries_ = std::move(entries);
}

// The entries of the place's directory (`listed`): the files' own
// directory's as kept for the run, listed now where none are kept yet;
// another directory's listed into `entries`, through the handle its
// place holds where `other` says so. False, with `error`, when the
// directory cannot be read.
bool DirectoryFiles::list_place(const Place& place, Listing other,
                                std::vector<DirectoryEntry>& entries,
                                const std::vector<DirectoryEntry>*& listed, SystemError& error) {
  const DirectoryHandle directory = place.directory->handle();
  if (place.directory == directory_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (keeps_listing_) {
      if (!entries_) {
        std::vector<DirectoryEntry> made;
        const bool read = listing_ == Listing::own_handle
                              ? calls_.list_opened(directory, made, error)
                              : calls_.list(directory, made, error);
        if (!read) return false;
        entries_ = std::make_shared<const std::vector<DirectoryEntry>>(std::move(made));
      }
      listed = entries_.get();
      return true;
    }
    other = Listing::shared_handle;
  }
  const bool read = other == Listing::own_handle ? calls_.list_opened(directory, entries, error)
                                                 : calls_.list(directory, entries, error);
  listed = &entries;
  return read;
}

// The name exactly as given: a case variant beside it is another file.
bool DirectoryFiles::remove(const char* name) {
  const std::optional<Place> place = locate(name);
  if (!place) return false;
  SystemError error;
  if (calls_.remove(place->directory->handle(), place->name.c_str(), error) ||
      error.fault == Fault::missing) {
    return true;
  }
  fail(error, place->directory.get());
  return false;
}

void DirectoryFiles::abandon(FileHandle file) {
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
bool DirectoryFiles::put_in_place(const Replacement& replacement, bool sync_copy) {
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
    fail(error, replacement.directory.get());
    return false;
  }
  fail(error);
  const bool copied = copy_in_place(replacement, sync_copy);
  SystemError ignored;
  calls_.remove(directory, from, ignored);
  return copied;
}

bool DirectoryFiles::copy_in_place(const Replacement& replacement, bool sync) {
  const OpenDirectory& directory = *replacement.directory;
  SystemError error;
  const SystemHandle from =
      open_file(directory.handle(), replacement.temporary.c_str(), OpenFor::reading, false, error);
  if (from == no_handle) return false;
  const std::optional<FileHandle> to = open_in_place(directory, replacement.target, false);
  if (!to) {
    calls_.close(from, error);
    return false;
  }
  bool complete = true;
  char buffer[4096];
  for (std::ptrdiff_t got; complete && (got = read(from, buffer, sizeof buffer)) != 0;) {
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

void DirectoryFiles::mark_failed(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Replacement& replacement : replacements_) {
    if (replacement.handle == handle) replacement.failed = true;
  }
}

bool DirectoryFiles::take_written_in_place(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(written_in_place_.begin(), written_in_place_.end(), handle);
  if (found == written_in_place_.end()) return false;
  written_in_place_.erase(found);
  return true;
}

std::optional<DirectoryFiles::Replacement> DirectoryFiles::take_replacement(SystemHandle handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find_if(replacements_.begin(), replacements_.end(),
                                  [&](const Replacement& r) { return r.handle == handle; });
  if (found == replacements_.end()) return std::nullopt;
  Replacement replacement = std::move(*found);
  replacements_.erase(found);
  return replacement;
}

FileSystem& platform_file_system() {
  static DirectoryFiles files(open_directory("").directory);
  return files;
}

FileSystem& platform_exact_file_system() {
  static DirectoryFiles files(open_directory("").directory, Durability::each_file, nullptr,
                              NameCase::exact, InPlace::streams_only);
  return files;
}

}  // namespace startoffset
