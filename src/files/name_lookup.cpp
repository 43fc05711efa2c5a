// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "files/name_lookup.h"

#include <algorithm>
#include <utility>

#include "files/last_failure.h"

namespace startoffset {
namespace {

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

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

NameLookup::NameLookup(std::shared_ptr<const OpenDirectory> directory, NameCase names)
    : directory_(std::move(directory)), calls_(directory_->calls()), names_(names) {}

// An open that a signal interrupted is made again.
SystemHandle NameLookup::open_file(DirectoryHandle directory, const char* name, OpenFor purpose,
                                   bool follow, SystemError& error) const {
  for (;;) {
    const SystemHandle handle = calls_.open(directory, name, purpose, follow, error);
    if (handle != no_handle || error.fault != Fault::interrupted) return handle;
  }
}

// A name with a directory part ("sub/fft.txt") is found in that directory,
// opened once as the system finds it; a plain name in the lookup's own.
std::optional<NameLookup::Place> NameLookup::locate(const char* name) const {
  const std::string_view text = name;
  const std::size_t end = last_separator(text, calls_.separators);
  if (end == std::string_view::npos) return Place{directory_, std::string(text)};
  std::string part(text.substr(0, end + 1));
  SystemError error;
  const DirectoryHandle handle =
      calls_.open_directory(directory_->handle(), part.c_str(), /*follow=*/true, error);
  if (handle == no_handle) {
    keep_failure(calls_, error);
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
std::optional<std::string> NameLookup::find_name(const Place& place, FileFacts& facts,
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

// The first link of a name judged, its path left to the system: where the
// system cannot enter a directory without following. The path is the one
// the link held when its owner was looked at, where the system reads both
// through the link itself; else the link is opened by its name.
NameLookup::Followed NameLookup::open_by_system(DirectoryHandle directory, const std::string& name,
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
NameLookup::LinkStep NameLookup::look_at_link(DirectoryHandle at, const std::string& part,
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
NameLookup::PartStep NameLookup::take_part(DirectoryHandle at, const std::string& part, bool last,
                                           OpenFor purpose, DirectoryHandle& entered,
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
NameLookup::Followed NameLookup::open_following(DirectoryHandle directory, const std::string& name,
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
NameLookup::Followed NameLookup::open_as(DirectoryHandle directory, const std::string& name,
                                         OpenFor purpose, bool follow) const {
  if (follow) return open_following(directory, name, purpose);
  Followed result;
  result.handle = open_file(directory, name.c_str(), purpose, false, result.error);
  return result;
}

void NameLookup::keep_listing(Listing listing) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keeps_listing_ = true;
  listing_ = listing;
}

void NameLookup::use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keeps_listing_ = true;
  entries_ = std::move(entries);
}

// The entries of the place's directory (`listed`): the lookup's own
// directory's as kept for the run, listed now where none are kept yet;
// another directory's listed into `entries`, through the handle its
// place holds where `other` says so. False, with `error`, when the
// directory cannot be read.
bool NameLookup::list_place(const Place& place, Listing other, std::vector<DirectoryEntry>& entries,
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
}  // namespace startoffset
