// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names inside an open directory: where a name is, how it is spelled
// there, and the rules for the symbolic links on its way.
//
// Names are found whatever their case. Where the system does not do that
// itself, the exact name is tried first (it always wins and costs nothing
// more); when it does not exist, the one name in the directory that equals
// it ignoring ASCII case is taken ("FFT.TXT" for "fft.txt"), of several the
// first in byte order ("FFT.TXT" before "Fft.txt").
//
// Links: a symbolic link is followed only when it belongs to the program's
// user or to root. Another user's link reads as unreadable and is not
// written: "a symbolic link of another user, not followed". A link that
// may be followed is followed to the path it held when its owner was
// looked at (both read through the link itself where the system can), so
// that a link swapped after the look steers nothing; that path is then
// taken one part at a time, every link on it judged by the same rule and
// every directory on it entered without following, for at most 40 links
// ("too many levels of symbolic links").
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/open_directory.h"
#include "platform/file_calls.h"

namespace startoffset {

inline constexpr const char* other_users_link_text =
    "a symbolic link of another user, not followed";
inline constexpr const char* too_many_links_text = "too many levels of symbolic links";

// Whether a name is found whatever its case (the parameter files and
// startoffset.txt), or only as it is spelled (a file the user names).
enum class NameCase : std::uint8_t { any, exact };

// The one rule of case for names: equal when the bytes are, with the ASCII
// letters taken whatever their case ("FFT.TXT" and "fft.txt"); every other
// byte as it is.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The names of one open directory. Failures are kept as the thread's last
// (files/last_failure.h). Safe to use from many threads at once.
class NameLookup {
 public:
  NameLookup(std::shared_ptr<const OpenDirectory> directory, NameCase names);

  const std::shared_ptr<const OpenDirectory>& directory() const noexcept { return directory_; }
  const FileCalls& calls() const noexcept { return calls_; }
  NameCase names() const noexcept { return names_; }

  // Where a name is: its directory and its last part.
  struct Place {
    std::shared_ptr<const OpenDirectory> directory;
    std::string name;
  };
  // A name with a directory part ("sub/fft.txt") is in that directory,
  // opened now as the system finds it; a plain name in the lookup's own.
  std::optional<Place> locate(const char* name) const;
  // The name as it stands in the place's directory, with what stands
  // there; nothing (and `error`) when neither the name nor a case variant
  // of it exists.
  std::optional<std::string> find_name(const Place& place, FileFacts& facts, SystemError& error);

  // How the directory is listed, for the leftovers and the names in
  // another case: through a descriptor of its own each time (a handle that
  // others may be listing too, such as the current directory's), the
  // default; or, with keep_listing, once and its entries kept for every
  // lookup that follows, through a descriptor of its own (shared_handle)
  // or, for a handle that only the caller's thread uses, through that
  // handle: two calls fewer.
  enum class Listing : std::uint8_t { shared_handle, own_handle };
  void keep_listing(Listing listing);
  // The directory's entries as its caller already listed them: kept, as
  // keep_listing keeps its own.
  void use_listing(std::shared_ptr<const std::vector<DirectoryEntry>> entries);
  // The entries of the place's directory (`listed`): the lookup's own
  // directory's as kept, listed now where none are kept yet; another
  // directory's listed into `entries`, through the handle its place holds
  // where `other` says so. False, with `error`, when it cannot be read.
  bool list_place(const Place& place, Listing other, std::vector<DirectoryEntry>& entries,
                  const std::vector<DirectoryEntry>*& listed, SystemError& error);

  // What a name opened through the links on its way gave.
  struct Followed {
    SystemHandle handle = no_handle;
    SystemError error;              // what failed, when nothing was opened
    const char* refusal = nullptr;  // the rule that refused a link on the way
    bool through_link = false;      // a link was followed
  };
  // A name opened where it stands, or through the links on its way that
  // may be followed (`follow`).
  Followed open_as(DirectoryHandle directory, const std::string& name, OpenFor purpose,
                   bool follow) const;
  Followed open_following(DirectoryHandle directory, const std::string& name,
                          OpenFor purpose) const;
  // An open that a signal interrupted is made again.
  SystemHandle open_file(DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                         SystemError& error) const;

  // The longest chain of links followed, as the system bounds its own.
  static constexpr int link_limit = 40;

 private:
  enum class PartStep : std::uint8_t { done, entered, link };
  enum class LinkStep : std::uint8_t { again, follow, stop };
  PartStep take_part(DirectoryHandle at, const std::string& part, bool last, OpenFor purpose,
                     DirectoryHandle& entered, Followed& result) const;
  Followed open_by_system(DirectoryHandle directory, const std::string& name,
                          OpenFor purpose) const;
  LinkStep look_at_link(DirectoryHandle at, const std::string& part, int& looks,
                        std::string& target, Followed& result) const;

  std::shared_ptr<const OpenDirectory> directory_;
  const FileCalls& calls_;
  NameCase names_;
  std::mutex mutex_;
  // The directory's own entries, once listed (keep_listing).
  bool keeps_listing_ = false;
  Listing listing_ = Listing::shared_handle;
  std::shared_ptr<const std::vector<DirectoryEntry>> entries_;
};

}  // namespace startoffset
