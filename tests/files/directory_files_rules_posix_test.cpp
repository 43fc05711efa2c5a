// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The file layer's rules where another user can write the directory: taken
// temporary names, other users' links, special files, attributes, and the
// Windows rules (a system that ignores case and replaces with a call of
// its own) run here through a changed table of calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/directory_files.h"
#include "platform/file_calls.h"
#include "support/platform_features.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr uid_t other_user = 65534;

// What the changed calls saw, in order ("create 600", "set user.a", "mode 640").
std::vector<std::string> events;
// The byte that each random call fills its bytes with, counted up.
unsigned char random_byte = 0;
bool random_fixed = false;  // every call gives the same bytes

ino_t inode_of(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::string names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// A name that random_byte gives a new file beside "startoffset.txt".
std::string temporary_for(unsigned char byte) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string name = ".startoffset.txt.";
  for (int i = 0; i < 8; ++i) {
    name += digits[byte >> 4];
    name += digits[byte & 15];
  }
  return name + ".tmp";
}

class FileRules : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    random_byte = 0;
    random_fixed = false;
    directory_ = testing::scratch_path("rules");
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    outside_ = testing::scratch_path("outside");
    write_file(outside_, "root's own");
    calls_ = system_file_calls();
  }
  void TearDown() override {
    fs::remove_all(directory_);
    fs::remove(outside_);
  }

  DirectoryFiles& files() {
    if (!files_)
      files_ = std::make_unique<DirectoryFiles>(open_directory(directory_, calls_).directory);
    return *files_;
  }

  // Writes the bytes as the run does; what close said, or false when the
  // create failed.
  bool replace_with(const std::string& bytes, const char* name = "startoffset.txt") {
    const std::optional<FileHandle> file = files().create_for_writing(name);
    if (!file) return false;
    files().write(*file, bytes.data(), bytes.size());
    return files().close(*file);
  }

  // The first bytes of the file, or nothing when the open failed.
  std::optional<std::string> read_back(const char* name) {
    const std::optional<FileHandle> file = files().open_for_reading(name);
    if (!file) return std::nullopt;
    char buffer[64] = {};
    const std::ptrdiff_t got = files().read(*file, buffer, sizeof buffer);
    files().close(*file);
    return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  }

  enum class Use : std::uint8_t { read, write, dry_run };

  static const char* use_text(Use use) {
    return use == Use::read ? "read" : use == Use::write ? "written" : "dry run";
  }

  // The link tables' start: the directory and the victim made anew, each
  // holding its own "end.txt", and no file layer yet; the name a link row
  // plants for `use` (a parameter file to read, or the output file).
  std::string fresh_link_rows(const fs::path& victim, Use use) {
    fs::remove_all(directory_);
    fs::remove_all(victim);
    fs::create_directories(directory_);
    fs::create_directories(victim);
    write_file(victim / "end.txt", "root's own");
    write_file(directory_ / "end.txt", "own bytes");
    files_.reset();
    return use == Use::read ? "fft.txt" : "startoffset.txt";
  }

  // What reading, writing or foreseeing the write of `name` gives: the
  // bytes read, what "end.txt" holds after the write, "foreseen ok", or
  // "refused: " and why.
  std::string outcome_of(Use use, const std::string& name) {
    std::optional<std::string> problem;
    std::string result;
    switch (use) {
      case Use::read:
        if (const std::optional<std::string> read = read_back(name.c_str())) return *read;
        problem = files().last_error();
        break;
      case Use::write:
        if (replace_with("1.5", name.c_str())) return read_file(directory_ / "end.txt");
        problem = files().last_error();
        break;
      case Use::dry_run:
        problem = files().write_problem(name.c_str());
        result = "foreseen ok";
        break;
    }
    return problem ? "refused: " + *problem : result;
  }

  void use_counted_random() {
    calls_.random = [](void* bytes, std::size_t count) {
      std::memset(bytes, random_fixed ? random_byte : random_byte++, count);
      return true;
    };
  }

  FileCalls calls_;
  std::unique_ptr<DirectoryFiles> files_;
  fs::path directory_;
  fs::path outside_;
};

// A taken name is passed over for another random one; when every name is
// taken, nothing is written at all, never the file in place.
TEST_F(FileRules, TakenTemporaryNamesAreNeverAReasonToWriteInPlace) {
  use_counted_random();
  const fs::path target = directory_ / "startoffset.txt";
  write_file(target, "old");
  for (unsigned char byte = 0; byte < 3; ++byte) write_file(directory_ / temporary_for(byte), "x");
  const ino_t before = inode_of(target);
  EXPECT_TRUE(replace_with("1.5"));
  EXPECT_EQ(read_file(target), "1.5");
  EXPECT_NE(inode_of(target), before) << "written in place";
  for (unsigned char byte = 0; byte < 3; ++byte) {
    EXPECT_EQ(read_file(directory_ / temporary_for(byte)), "x");
  }

  random_fixed = true;
  random_byte = 0;
  const ino_t replaced = inode_of(target);
  EXPECT_FALSE(replace_with("2.5"));
  EXPECT_EQ(files().last_error(), "File exists");
  EXPECT_EQ(read_file(target), "1.5");
  EXPECT_EQ(inode_of(target), replaced);
}

// Another user's link is neither read nor written through, under its exact
// name or a case variant; the program's own (root's) links still are.
TEST_F(FileRules, AnotherUsersLinkIsNotFollowed) {
  struct Row {
    const char* link;
    uid_t owner;
    bool followed;
  };
  const Row rows[] = {
      {"fft.txt", other_user, false},
      {"FFT.TXT", other_user, false},
      {"fft.txt", 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.link) + " of user " + std::to_string(row.owner));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    files_.reset();
    fs::create_symlink(outside_, directory_ / row.link);
    if (::lchown((directory_ / row.link).c_str(), row.owner, row.owner) != 0) {
      GTEST_SKIP() << "links cannot be given to another user here";
    }
    const std::optional<std::string> read = read_back("fft.txt");
    if (row.followed) {
      EXPECT_EQ(read, "root's own");
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(files().last_error(), other_users_link_text);
      EXPECT_FALSE(files().last_failure_was_missing());
    }
  }
  for (const char* link : {"startoffset.txt", "STARTOFFSET.TXT"}) {
    SCOPED_TRACE(link);
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    files_.reset();
    fs::create_symlink(outside_, directory_ / link);
    ASSERT_EQ(::lchown((directory_ / link).c_str(), other_user, other_user), 0);
    EXPECT_FALSE(replace_with("293.387"));
    EXPECT_EQ(files().last_error(), other_users_link_text);
    EXPECT_EQ(read_file(outside_), "root's own");
    EXPECT_EQ(names_in(directory_), std::string(link) + " ");
  }
}

// Where another user swaps the link for one of their own just before the
// open (after the link was checked), in a directory they may write.
std::string swapped_link;
std::string swapped_to;

// A link of the user's own is followed to where it led when its owner was
// checked: another user who swaps it for a link of their own between the
// check and the open steers neither a read, nor a write, nor a dry run's
// foresight.
TEST_F(FileRules, AnOwnLinkSwappedAfterItsCheckLeadsWhereItLedWhenChecked) {
  calls_.open = [](DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                   SystemError& error) {
    // The link's target opened, after the link was looked at.
    if (!swapped_link.empty() && fs::path(swapped_link).filename() != name) {
      fs::remove(swapped_link);
      fs::create_symlink(swapped_to, swapped_link);
      (void)::lchown(swapped_link.c_str(), other_user, other_user);
      swapped_link.clear();
    }
    return system_file_calls().open(directory, name, purpose, follow, error);
  };
  const auto arm = [&](const char* name) {
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    files_.reset();
    write_file(directory_ / "mine.txt", "mine");
    fs::create_symlink("mine.txt", directory_ / name);
    swapped_link = (directory_ / name).string();
    swapped_to = outside_.string();
  };
  arm("fft.txt");
  EXPECT_EQ(read_back("fft.txt"), "mine");
  arm("startoffset.txt");
  EXPECT_TRUE(replace_with("1.5")) << files().last_error();
  EXPECT_EQ(read_file(directory_ / "mine.txt"), "1.5");
  arm("startoffset.txt");
  write_file(outside_, "root's own");
  EXPECT_EQ(files().write_problem("startoffset.txt"), std::nullopt);
  EXPECT_EQ(read_file(outside_), "root's own");
  swapped_link.clear();
}

// The program's user in the rows below: neither root nor other_user.
constexpr uid_t own_user = 1000;

void make_link(const fs::path& at, const std::string& target, uid_t owner) {
  fs::create_symlink(target, at);
  ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

// `head` and then links named "l2", "l3" ..., `count` of the user's links
// in all, the last to "end.txt".
void make_chain(const fs::path& directory, const std::string& head, int count) {
  for (int i = count; i >= 1; --i) {
    make_link(directory / (i == 1 ? head : "l" + std::to_string(i)),
              i == count ? "end.txt" : "l" + std::to_string(i + 1), own_user);
  }
}

// A directory on a link's way that another user swaps for a link of
// their own once the first link has been read.
std::string swapped_directory;
std::string swapped_directory_to;

// A link read as the system reads it, owned as if the program ran as
// own_user; the directory to be swapped is swapped after the read.
bool read_link_as_own_user(DirectoryHandle directory, const char* name, FileFacts& facts,
                           std::string& target, SystemError& error) {
  if (!system_file_calls().read_link(directory, name, facts, target, error)) return false;
  struct stat status {};
  if (::fstatat(static_cast<int>(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  facts.own = status.st_uid == own_user;
  facts.trusted_owner = facts.own || status.st_uid == 0;
  if (!swapped_directory.empty()) {
    fs::remove_all(swapped_directory);
    fs::create_symlink(swapped_directory_to, swapped_directory);
    (void)::lchown(swapped_directory.c_str(), other_user, other_user);
    swapped_directory.clear();
  }
  return true;
}

// The links behind a trusted link are judged as the first: a chain of the
// user's own and root's links is followed to its end, through absolute and
// relative paths and "..", while a chain that meets another user's link,
// on its end or in place of a directory on its way, is refused for the
// read, the write and the dry run's foresight, and so is a chain longer
// than the system would follow. The program runs here as own_user: a
// link's owner is taken as the system gives it, with own_user's links as
// the program's own.
TEST_F(FileRules, LinksAreFollowedOneStepAtATime) {
  calls_.read_link = read_link_as_own_user;
  const fs::path victim = testing::scratch_path("victim");
  using Make = void (*)(const fs::path& directory, const fs::path& victim, const std::string& head);
  struct Row {
    const char* what;
    Make make;
    const char* refusal;  // nothing: followed to "end.txt"
    bool swap = false;    // "shared/sub" is swapped for a link to the victim's folder
  };
  const Row rows[] = {
      {"root's link to another user's link in a sticky folder, relative",
       [](const fs::path& directory, const fs::path& victim, const std::string& head) {
         fs::create_directory(directory / "shared");
         fs::permissions(directory / "shared", fs::perms::all | fs::perms::sticky_bit);
         make_link(directory / "shared/out", (victim / "end.txt").string(), other_user);
         make_link(directory / head, "shared/out", 0);
       },
       other_users_link_text},
      {"root's link to another user's link, absolute",
       [](const fs::path& directory, const fs::path& victim, const std::string& head) {
         fs::create_directory(directory / "shared");
         make_link(directory / "shared/out", "../../" / victim.filename() / "end.txt", other_user);
         make_link(directory / head, (directory / "shared/out").string(), 0);
       },
       other_users_link_text},
      {"the user's link to a name another user planted",
       [](const fs::path& directory, const fs::path& victim, const std::string& head) {
         make_link(directory / "x", (victim / "end.txt").string(), other_user);
         make_link(directory / head, "x", own_user);
       },
       other_users_link_text},
      {"root's link through a directory swapped for another user's link",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         fs::create_directories(directory / "shared/sub");
         write_file(directory / "shared/sub/end.txt", "own bytes");
         make_link(directory / head, "shared/sub/end.txt", 0);
       },
       other_users_link_text, true},
      {"a chain of 41 of the user's links",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_chain(directory, head, 41);
       },
       too_many_links_text},
      {"a chain of 40 of the user's links",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_chain(directory, head, 40);
       },
       nullptr},
      {"a chain of the user's and root's links, absolute, relative and through ..",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         fs::create_directories(directory / "sub/deeper");
         make_link(directory / "sub/deeper/mine", "../../end.txt", own_user);
         make_link(directory / "sub/roots", (directory / "sub/deeper/mine").string(), 0);
         make_link(directory / head, "./sub//roots", own_user);
       },
       nullptr},
      {"the user's link to the user's link",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_link(directory / "mine", "end.txt", own_user);
         make_link(directory / head, "mine", own_user);
       },
       nullptr},
  };
  const char* const followed_outcomes[] = {"own bytes", "1.5", "foreseen ok"};
  for (const Row& row : rows) {
    for (const Use use : {Use::read, Use::write, Use::dry_run}) {
      SCOPED_TRACE(std::string(row.what) + ", " + use_text(use));
      const std::string head = fresh_link_rows(victim, use);
      row.make(directory_, victim, head);
      if (::testing::Test::HasFatalFailure()) return;
      if (row.swap) {
        swapped_directory = (directory_ / "shared/sub").string();
        swapped_directory_to = victim.string();
      }
      const std::string outcome = outcome_of(use, head);
      EXPECT_EQ(outcome, row.refusal == nullptr ? followed_outcomes[static_cast<int>(use)]
                                                : std::string("refused: ") + row.refusal);
      EXPECT_EQ(read_file(directory_ / "end.txt"),
                use == Use::write && row.refusal == nullptr ? "1.5" : "own bytes");
      EXPECT_EQ(read_file(victim / "end.txt"), "root's own");
      swapped_directory.clear();
    }
  }
  fs::remove_all(victim);
}

// The directory that "hop", a link on the way, becomes just before it is
// looked at: the open met a link there, the look finds a directory.
fs::path link_becoming_directory;

bool read_link_after_it_became_a_directory(DirectoryHandle directory, const char* name,
                                           FileFacts& facts, std::string& target,
                                           SystemError& error) {
  if (std::string_view(name) == "hop" && !link_becoming_directory.empty()) {
    fs::remove(link_becoming_directory);
    fs::create_directory(link_becoming_directory);
    write_file(link_becoming_directory / "end.txt", "hop's bytes");
    link_becoming_directory.clear();
  }
  return read_link_as_own_user(directory, name, facts, target, error);
}

// A link on a link's way that becomes a directory between the open that
// met it and the look at it is looked at again and entered as the
// directory it now is: the file inside it is read and written, and what
// the link led to is left alone.
TEST_F(FileRules, ALinkOnTheWayThatBecomesADirectoryIsTakenAsItNowStands) {
  calls_.read_link = read_link_after_it_became_a_directory;
  const char* const outcomes[] = {"hop's bytes", "1.5", "foreseen ok"};
  for (const Use use : {Use::read, Use::write, Use::dry_run}) {
    SCOPED_TRACE(static_cast<int>(use));
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "sub");
    write_file(directory_ / "end.txt", "own bytes");
    write_file(directory_ / "sub/end.txt", "sub's bytes");
    files_.reset();
    const std::string head = use == Use::read ? "fft.txt" : "startoffset.txt";
    make_link(directory_ / "hop", "sub", own_user);
    make_link(directory_ / head, "hop/end.txt", own_user);
    if (::testing::Test::HasFatalFailure()) return;
    link_becoming_directory = directory_ / "hop";
    const std::string outcome = outcome_of(use, head);
    if (use == Use::write) {
      EXPECT_EQ(read_file(directory_ / "hop/end.txt"), "1.5");
    } else {
      EXPECT_EQ(outcome, outcomes[static_cast<int>(use)]);
    }
    EXPECT_EQ(read_file(directory_ / "sub/end.txt"), "sub's bytes");
    EXPECT_EQ(read_file(directory_ / "end.txt"), "own bytes");
    EXPECT_TRUE(fs::is_symlink(directory_ / head));
    link_becoming_directory.clear();
  }
}

// The same rules where the system cannot enter a directory without
// following (Windows, whose table has no enter_directory): the first link
// of the name is judged and its path left to the system, so another user's
// link there is refused and a trusted one is followed to its end.
TEST_F(FileRules, LinksTakenWhereNoDirectoryCanBeEntered) {
  calls_.read_link = read_link_as_own_user;
  calls_.enter_directory = nullptr;
  const fs::path victim = testing::scratch_path("victim");
  using Make = void (*)(const fs::path& directory, const fs::path& victim, const std::string& head);
  const struct {
    const char* what;
    Make make;
    const char* refusal;  // nothing: followed to "end.txt"
  } rows[] = {
      {"another user's link",
       [](const fs::path& directory, const fs::path& victim, const std::string& head) {
         make_link(directory / head, (victim / "end.txt").string(), other_user);
       },
       other_users_link_text},
      {"root's link, absolute",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_link(directory / head, (directory / "end.txt").string(), 0);
       },
       nullptr},
      {"the user's link to the user's link",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_link(directory / "mine", "end.txt", own_user);
         make_link(directory / head, "mine", own_user);
       },
       nullptr},
      {"the user's link through a directory and ..",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         fs::create_directory(directory / "sub");
         make_link(directory / head, "./sub/../end.txt", own_user);
       },
       nullptr},
      {"a chain of 40 of the user's links",
       [](const fs::path& directory, const fs::path&, const std::string& head) {
         make_chain(directory, head, 40);
       },
       nullptr},
  };
  const char* const followed_outcomes[] = {"own bytes", "1.5", "foreseen ok"};
  for (const auto& row : rows) {
    for (const Use use : {Use::read, Use::write, Use::dry_run}) {
      SCOPED_TRACE(std::string(row.what) + ", " + use_text(use));
      const std::string head = fresh_link_rows(victim, use);
      row.make(directory_, victim, head);
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_EQ(outcome_of(use, head), row.refusal == nullptr
                                           ? followed_outcomes[static_cast<int>(use)]
                                           : std::string("refused: ") + row.refusal);
      EXPECT_EQ(read_file(directory_ / "end.txt"),
                use == Use::write && row.refusal == nullptr ? "1.5" : "own bytes");
      EXPECT_EQ(read_file(victim / "end.txt"), "root's own");
    }
  }
  fs::remove_all(victim);
}

// A FIFO is never waited on: as a parameter file it is no regular file; as
// the output it is written when someone reads it, refused when nobody does.
TEST_F(FileRules, FifosDoNotBlock) {
  ASSERT_EQ(::mkfifo((directory_ / "fft.txt").c_str(), 0644), 0);
  EXPECT_FALSE(read_back("fft.txt"));
  EXPECT_EQ(files().last_error(), not_regular_text);

  const fs::path fifo = directory_ / "startoffset.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(replace_with("1.5"));
  EXPECT_EQ(files().last_error(), fifo_without_reader_text);

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(replace_with("1.5"));
  char buffer[8] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "1.5");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// The old file's extended attributes and access list go over to the new
// file before it takes the name; the new file is created private and opened
// up to the old bits only after them.
TEST_F(FileRules, AttributesAndAccessListAreKept) {
  const fs::path target = directory_ / "startoffset.txt";
  write_file(target, "old");
  ::chmod(target.c_str(), 0640);
  if (::setxattr(target.c_str(), "user.origin", "lab 3", 5, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
  }
  const std::string acl_command = "setfacl -m u:65534:rw- '" + target.string() + "' 2>/dev/null";
  if (std::system(acl_command.c_str()) != 0) GTEST_SKIP() << "no access lists on this file system";
  const std::string getfacl =
      "getfacl -cp '" + target.string() + "' > '" + directory_.string() + ".acl' 2>/dev/null";
  ASSERT_EQ(std::system(getfacl.c_str()), 0);
  const std::string acl_before = read_file(directory_.string() + ".acl");

  calls_.open = [](DirectoryHandle directory, const char* name, OpenFor purpose, bool follow,
                   SystemError& error) {
    const SystemHandle handle = system_file_calls().open(directory, name, purpose, follow, error);
    struct stat status {};
    if (purpose == OpenFor::creating_new && ::fstat(static_cast<int>(handle), &status) == 0) {
      events.push_back("create " + std::to_string(status.st_mode & 0777));
    }
    return handle;
  };
  calls_.set_attribute = [](SystemHandle file, const char* name, const std::string& value,
                            SystemError& error) {
    events.push_back(std::string("set ") + name);
    return system_file_calls().set_attribute(file, name, value, error);
  };
  calls_.take_over_mode = [](SystemHandle file, const FileFacts& old, SystemError& error) {
    events.push_back("mode " + std::to_string(old.mode));
    return system_file_calls().take_over_mode(file, old, error);
  };
  struct stat old {};
  ASSERT_EQ(::stat(target.c_str(), &old), 0);  // the access list's mask in the group bits
  const ino_t before = inode_of(target);
  EXPECT_TRUE(replace_with("1.5"));
  EXPECT_NE(inode_of(target), before);
  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events.front(), "create 384");  // 0600
  EXPECT_EQ(events.back(), "mode " + std::to_string(old.st_mode & 07777));
  char value[16] = {};
  EXPECT_EQ(::getxattr(target.c_str(), "user.origin", value, sizeof value), 5);
  EXPECT_EQ(std::string(value), "lab 3");
  ASSERT_EQ(std::system(getfacl.c_str()), 0);
  EXPECT_EQ(read_file(directory_.string() + ".acl"), acl_before);
  fs::remove(directory_.string() + ".acl");
}

// An attribute that cannot be set on the new file, or read from the old one
// (the system's own read of an attribute that went away after the list):
// the old one is written in place, so that nothing about its access changes.
TEST_F(FileRules, AnAttributeThatCannotBeCopiedMeansInPlace) {
  const fs::path target = directory_ / "startoffset.txt";
  write_file(target, "old");
  const bool attributes = ::setxattr(target.c_str(), "user.origin", "lab 3", 5, 0) == 0;
  const FileCalls system = system_file_calls();
  for (const bool set_fails : {true, false}) {
    SCOPED_TRACE(set_fails ? "the set fails" : "the system's get fails");
    if (set_fails && !attributes) continue;  // no user attributes on this file system
    calls_ = system;
    if (set_fails) {
      calls_.set_attribute = [](SystemHandle, const char*, const std::string&, SystemError& error) {
        error = {Fault::denied, EPERM};
        return false;
      };
    } else {
      calls_.list_attributes = [](SystemHandle, std::vector<std::string>& names, SystemError&) {
        names = {"user.gone"};
        return true;
      };
    }
    files_.reset();
    write_file(target, "old");
    const ino_t before = inode_of(target);
    EXPECT_TRUE(replace_with("1.5")) << files().last_error();
    EXPECT_EQ(inode_of(target), before);
    EXPECT_EQ(read_file(target), "1.5");
    EXPECT_EQ(names_in(directory_), "startoffset.txt ");
  }
  // The system's get of an attribute that is not there says so.
  const int descriptor = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  std::string value = "before";
  SystemError error;
  EXPECT_FALSE(system.get_attribute(descriptor, "user.gone", value, error));
  EXPECT_NE(error.code, 0);
  ::close(descriptor);
}

// A file that shrinks after its size was looked at (another process empties
// or cuts it) is not the bytes, and is read only to its end: the look
// neither reads on at its end nor takes it for the bytes.
std::uint64_t reported_size = 0;
int reads_made = 0;

TEST_F(FileRules, AFileThatShrinksAfterItsSizeWasSeenIsNotTheBytes) {
  calls_.handle_status = [](SystemHandle file, FileFacts& facts, SystemError& error) {
    if (!system_file_calls().handle_status(file, facts, error)) return false;
    facts.size = reported_size;
    return true;
  };
  calls_.read = [](SystemHandle file, char* buffer, std::size_t count,
                   SystemError& error) -> std::ptrdiff_t {
    // A look that would read on for ever is ended here, to fail below.
    if (++reads_made > 100) {
      error = {Fault::other, EIO};
      return -1;
    }
    return system_file_calls().read(file, buffer, count, error);
  };
  const struct {
    const char* held;  // what the file holds when it is read
    const char* bytes;
  } rows[] = {{"", "1.5"}, {"1", "1.5"}, {"1.", "1.5"}, {"1.5", "1.50"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.held + "\" for \"" + row.bytes + "\"");
    write_file(directory_ / "startoffset.txt", row.held);
    reported_size = std::strlen(row.bytes);
    reads_made = 0;
    files_.reset();
    EXPECT_FALSE(files().holds_exactly("startoffset.txt", row.bytes));
    EXPECT_LE(reads_made, 3);
    EXPECT_TRUE(replace_with(row.bytes)) << files().last_error();
    EXPECT_EQ(read_file(directory_ / "startoffset.txt"), row.bytes);
  }
}

// Where the rename is refused (the target held by another program), the new
// bytes are copied into the target in place: the copy follows no link put
// at the target or in the new file's place meanwhile, and closes what it
// opened.
enum class Meanwhile : std::uint8_t { nothing, link_at_target, link_for_new_file };
Meanwhile meanwhile = Meanwhile::nothing;
std::string meanwhile_outside;

TEST_F(FileRules, TheCopyAfterARefusedRenameFollowsNoLinkAndClosesItsFiles) {
  calls_.rename = [](DirectoryHandle directory, const char* from, const char* to,
                     SystemError& error) {
    if (meanwhile == Meanwhile::link_at_target) {
      ::unlinkat(static_cast<int>(directory), to, 0);
      ::symlinkat(meanwhile_outside.c_str(), static_cast<int>(directory), to);
    } else if (meanwhile == Meanwhile::link_for_new_file) {
      ::unlinkat(static_cast<int>(directory), from, 0);
      ::symlinkat(meanwhile_outside.c_str(), static_cast<int>(directory), from);
    }
    error = {Fault::busy, EBUSY};
    return false;
  };
  meanwhile_outside = outside_.string();
  const struct {
    Meanwhile what;
    bool written;
    const char* target;  // what startoffset.txt reads as afterwards
  } rows[] = {
      {Meanwhile::nothing, true, "1.5"},
      {Meanwhile::link_at_target, false, "root's own"},  // read through the link
      {Meanwhile::link_for_new_file, false, "old"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.what));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    write_file(directory_ / "startoffset.txt", "old");
    write_file(outside_, "root's own");
    files_.reset();
    files();
    meanwhile = row.what;
    const std::optional<std::size_t> descriptors = testing::open_descriptors();
    EXPECT_EQ(replace_with("1.5"), row.written) << files().last_error();
    EXPECT_EQ(testing::open_descriptors(), descriptors);
    EXPECT_EQ(read_file(outside_), "root's own");
    EXPECT_EQ(read_file(directory_ / "startoffset.txt"), row.target);
    EXPECT_EQ(names_in(directory_), "startoffset.txt ");
  }
  meanwhile = Meanwhile::nothing;
}

// A chain of the user's own links leads to the file at its end, for a
// read, a write and a dry run's foresight alike.
TEST_F(FileRules, AChainOfOwnLinksIsFollowedToItsEnd) {
  write_file(directory_ / "real-fft.txt", "7 143512");
  write_file(directory_ / "real.txt", "old");
  fs::create_symlink("real-fft.txt", directory_ / "middle-fft.txt");
  fs::create_symlink("middle-fft.txt", directory_ / "fft.txt");
  fs::create_symlink("real.txt", directory_ / "middle.txt");
  fs::create_symlink("middle.txt", directory_ / "startoffset.txt");
  EXPECT_EQ(read_back("fft.txt"), "7 143512");
  EXPECT_EQ(files().write_problem("startoffset.txt"), std::nullopt);
  EXPECT_TRUE(replace_with("1.5")) << files().last_error();
  EXPECT_EQ(read_file(directory_ / "real.txt"), "1.5");
  EXPECT_TRUE(fs::is_symlink(directory_ / "startoffset.txt"));
  EXPECT_TRUE(fs::is_symlink(directory_ / "middle.txt"));
}

// Whether a file holds its bytes already is asked first in a batch run; a
// file that does not is then replaced exactly as it would have been
// without the look: what stands at the name decides how, and the old
// file's bits and attributes go over. A look that finds the bytes says so,
// through the user's own link too.
TEST_F(FileRules, ALookAtTheOldBytesFirstChangesNothingAboutTheWrite) {
  struct Row {
    const char* what;  // what stands at "startoffset.txt"
    void (*make)(const fs::path& directory);
    const char* written;  // the file that then holds the bytes
    bool in_place;        // the old file itself was written
  };
  const Row rows[] = {
      {"nothing", [](const fs::path&) {}, "startoffset.txt", false},
      {"a file 0640 with an attribute",
       [](const fs::path& directory) {
         write_file(directory / "startoffset.txt", "old");
         ::chmod((directory / "startoffset.txt").c_str(), 0640);
         ::setxattr((directory / "startoffset.txt").c_str(), "user.origin", "lab 3", 5, 0);
       },
       "startoffset.txt", false},
      {"a file of the same length",
       [](const fs::path& directory) { write_file(directory / "startoffset.txt", "1.6"); },
       "startoffset.txt", false},
      {"a file that begins with the bytes",
       [](const fs::path& directory) { write_file(directory / "startoffset.txt", "1.55"); },
       "startoffset.txt", false},
      {"a case variant",
       [](const fs::path& directory) { write_file(directory / "STARTOFFSET.TXT", "old"); },
       "STARTOFFSET.TXT", false},
      {"the user's own link",
       [](const fs::path& directory) {
         write_file(directory / "real.txt", "old");
         fs::create_symlink("real.txt", directory / "startoffset.txt");
       },
       "real.txt", true},
      {"a second hard link",
       [](const fs::path& directory) {
         write_file(directory / "real.txt", "old");
         fs::create_hard_link(directory / "real.txt", directory / "startoffset.txt");
       },
       "real.txt", true},
  };
  const auto attribute_of = [](const fs::path& path) {
    char value[16] = {};
    const ssize_t got = ::getxattr(path.c_str(), "user.origin", value, sizeof value);
    return got < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(got));
  };
  for (const Row& row : rows) {
    std::string without_look;
    for (const bool look : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (look ? ", looked at first" : ""));
      fs::remove_all(directory_);
      fs::create_directories(directory_);
      row.make(directory_);
      files_.reset();
      const fs::path written = directory_ / row.written;
      const ino_t before = inode_of(written);
      files();
      const std::optional<std::size_t> descriptors = testing::open_descriptors();
      if (look) {
        EXPECT_FALSE(files().holds_exactly("startoffset.txt", "1.5"));
      }
      EXPECT_TRUE(replace_with("1.5")) << files().last_error();
      // Whatever the look kept open for the write is closed after it.
      EXPECT_EQ(testing::open_descriptors(), descriptors);
      EXPECT_EQ(read_file(written), "1.5");
      if (before != 0) {
        EXPECT_EQ(inode_of(written) == before, row.in_place);
      }
      struct stat status {};
      ASSERT_EQ(::lstat(written.c_str(), &status), 0);
      const std::string outcome = names_in(directory_) + std::to_string(status.st_mode & 07777) +
                                  " " + attribute_of(written);
      if (!look) without_look = outcome;
      EXPECT_EQ(outcome, without_look);
      EXPECT_TRUE(files().holds_exactly("startoffset.txt", "1.5"));
      EXPECT_FALSE(files().holds_exactly("startoffset.txt", "1.50"));
    }
  }
}

// With standard input closed a file opens as descriptor 0, which is a file
// like any other.
TEST_F(FileRules, DescriptorZeroIsAFile) {
  write_file(directory_ / "fft.txt", "7 143512");
  files();  // the directory opened while standard input is still there
  const int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  const std::optional<std::string> read = read_back("fft.txt");
  const bool replaced = replace_with("1.5");
  const std::string reason = files().last_error();
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(read, "7 143512");
  EXPECT_TRUE(replaced) << reason;
  EXPECT_EQ(read_file(directory_ / "startoffset.txt"), "1.5");
}

// What a write would fail with, told without writing: as the write says it.
TEST_F(FileRules, WriteProblemsAreForeseen) {
  EXPECT_EQ(files().write_problem("startoffset.txt"), std::nullopt);
  calls_.may_create = [](DirectoryHandle, SystemError& error) {
    error = {Fault::denied, EACCES};
    return false;
  };
  files_.reset();
  EXPECT_EQ(files().write_problem("startoffset.txt"), "Permission denied");
  write_file(directory_ / "startoffset.txt", "old");  // written in place, then
  EXPECT_EQ(files().write_problem("startoffset.txt"), std::nullopt);
  fs::remove(directory_ / "startoffset.txt");
  fs::create_directory(directory_ / "startoffset.txt");
  EXPECT_EQ(files().write_problem("startoffset.txt"), "Is a directory");
  EXPECT_EQ(names_in(directory_), "startoffset.txt ");
}

// The user's own link that cannot be looked at through itself (its open or
// the read of its path fails): no write is foreseen to succeed, and the
// write fails with the same reason.
TEST_F(FileRules, ALinkThatCannotBeLookedAtIsNoWrite) {
  write_file(directory_ / "real.txt", "old");
  fs::create_symlink("real.txt", directory_ / "startoffset.txt");
  calls_.read_link = [](DirectoryHandle, const char*, FileFacts&, std::string&,
                        SystemError& error) {
    error = {Fault::other, EIO};
    return false;
  };
  EXPECT_EQ(files().write_problem("startoffset.txt"), "Input/output error");
  EXPECT_FALSE(replace_with("1.5"));
  EXPECT_EQ(files().last_error(), "Input/output error");
  EXPECT_EQ(read_file(directory_ / "real.txt"), "old");
}

// A name whose directory part cannot be opened gives that failure's own
// reason, whatever failed before it.
TEST_F(FileRules, ADirectoryPartThatCannotBeOpenedGivesItsOwnReason) {
  write_file(directory_ / "plain", "x");
  fs::create_directory(directory_ / "startoffset.txt");
  const struct {
    const char* name;
    const char* reason;
  } rows[] = {
      {"missing/startoffset.txt", "No such file or directory"},
      {"plain/startoffset.txt", "Not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto fail_before = [&] {
      EXPECT_FALSE(replace_with("1.5"));  // "Is a directory"
      EXPECT_EQ(files().last_error(), "Is a directory");
    };
    fail_before();
    EXPECT_EQ(files().write_problem(row.name), row.reason);
    fail_before();
    EXPECT_FALSE(files().create_for_writing(row.name));
    EXPECT_EQ(files().last_error(), row.reason);
    fail_before();
    EXPECT_FALSE(files().open_for_reading(row.name));
    EXPECT_EQ(files().last_error(), row.reason);
    fail_before();
    EXPECT_FALSE(files().holds_exactly(row.name, "1.5"));
    EXPECT_EQ(files().last_error(), row.reason);
  }
}

// Windows' rules on this system: the system finds names whatever their
// case and spells them as the directory does, and an existing file is
// replaced by the system's own call; one held open is written in place.
TEST_F(FileRules, WindowsRules) {
  calls_.names_ignore_case = true;
  calls_.status = [](DirectoryHandle directory, const char* name, FileFacts& facts,
                     SystemError& error) {
    if (system_file_calls().status(directory, name, facts, error)) return true;
    // As Windows finds "STARTOFFSET.TXT" for "startoffset.txt".
    if (std::string(name) != "startoffset.txt") return false;
    if (!system_file_calls().status(directory, "STARTOFFSET.TXT", facts, error)) return false;
    facts.spelling = "STARTOFFSET.TXT";
    return true;
  };
  calls_.replace = [](DirectoryHandle directory, const char* from, const char* to,
                      SystemError& error) {
    events.push_back(std::string("replace ") + to);
    if (random_fixed) {
      error = {Fault::busy, EBUSY};
      return false;
    }
    return system_file_calls().rename(directory, from, to, error);
  };
  EXPECT_TRUE(replace_with("1.5"));  // a new name: renamed, nothing to keep
  EXPECT_EQ(events, std::vector<std::string>{});
  fs::rename(directory_ / "startoffset.txt", directory_ / "STARTOFFSET.TXT");
  EXPECT_TRUE(replace_with("2.5"));
  EXPECT_EQ(events, std::vector<std::string>{"replace STARTOFFSET.TXT"});
  EXPECT_EQ(names_in(directory_), "STARTOFFSET.TXT ");

  random_fixed = true;  // the target is held open: the replace fails
  const ino_t before = inode_of(directory_ / "STARTOFFSET.TXT");
  EXPECT_TRUE(replace_with("3.5"));
  EXPECT_EQ(read_file(directory_ / "STARTOFFSET.TXT"), "3.5");
  EXPECT_EQ(inode_of(directory_ / "STARTOFFSET.TXT"), before);
  EXPECT_EQ(names_in(directory_), "STARTOFFSET.TXT ");
}

}  // namespace
}  // namespace startoffset
