// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace startoffset {
namespace {

// The value of --jobs: decimal digits only, 1 to max_jobs.
std::optional<std::uint32_t> job_count(std::string_view text) {
  // value starts at 0 and from_chars leaves it alone when it fails, so the range test below works
  // on a defined number even for text that holds no digits.
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The end test refuses trailing text: "12x" parses as 12 but stops at the x. A number too large
  // for 32 bits comes back as an error, not as a wrapped value that might fall in range.
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > max_jobs) {
    return std::nullopt;
  }
  return value;
}

// The names of the row formats, in their order, joined by `separator`;
// `after_default` follows the first.
std::string format_names(std::string_view separator, std::string_view after_default = "") {
  std::string names;
  for (const RowFormatEntry& format : row_formats) {
    if (!names.empty()) names += separator;
    names += format.name;
    // The default is whichever format stands first in row_formats, so reordering that table also
    // moves the mark in the help text.
    if (format.format == row_formats[0].format) names += after_default;
  }
  return names;
}

// A count in decimal digits, at least 1.
bool count_of(std::string_view digits, std::uint64_t& value) {
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // At least 1 is asked here because a merge of zero parts has nothing to join; "0", "", "3x" and
  // a number beyond 64 bits are all refused. A refused "3x" has already stored 3 in value, so
  // callers must go by the result.
  return !digits.empty() && digits[0] != '-' && error == std::errc() && stop == end && value >= 1;
}

}  // namespace

bool is_run_id(std::string_view text) {
  // The empty test is needed because all_of is true for an empty range. The character ranges are
  // spelled out so that the locale has no say in what counts as a letter.
  return !text.empty() && text.size() <= max_run_id &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
         });
}

// Ends without a newline; help_text adds it. The format names come from row_formats, so a new
// format shows up here by itself.
std::string usage_line() {
  return "Usage: startoffset-batch [-r] [-o TEXT] [-j N] [-n] [--no-sync] [-f " +
         format_names("|") +
         "] [-q] "
         "[--shard K/N] [--from FILE [-0]] [--output FILE | --output-stem STEM] [--run-id ID] "
         "[--] [DIR...]";
}

// The seven leading spaces match the width of "Usage: ", so this form lines up below the one of
// usage_line.
std::string merge_usage_line() {
  return "       startoffset-batch --merge OUTDIR --shards N [--run-id ID] [--output FILE] [-q]";
}

// The format names are built from the table, but the limits 1024 for --jobs and 64 for --run-id
// are written out in the text. A change of max_jobs or max_run_id has to be made here too.
std::string help_text() {
  return usage_line() + "\n" + merge_usage_line() +
         "\n"
         "Computes in each DIR what 'startoffset TEXT' run there computes: reads fft.txt and\n"
         "sr.txt, writes startoffset.txt, and prints one row per directory on standard\n"
         "output: directory, span, clock, mark, start_offset, status (ok, warning, error)\n"
         "and detail.\n"
         "\n"
         "  -r, --recursive      every directory below each DIR (DIR included) that holds\n"
         "                       fft.txt or sr.txt; symbolic links to directories below a\n"
         "                       DIR are not followed; a DIR that is one is followed\n"
         "  -o, --offset TEXT    the offset, read as startoffset reads its command line\n"
         "                       (default 0)\n"
         "  -j, --jobs N         directories at once, 1 to 1024 (default: the number of\n"
         "                       processors this process may run on)\n"
         "  -n, --dry-run        compute and report only; no startoffset.txt is written\n"
         "      --no-sync        do not wait for the files to reach the disk: faster, but\n"
         "                       after a power loss a file may hold the old value or none\n"
         "  -f, --format FORMAT  " +
         format_names(" or ", " (the default)") +
         "\n"
         "  -q, --quiet          no progress line and no summary on standard error\n"
         "      --shard K/N      only the directories whose name hashes to K modulo N\n"
         "                       (0 <= K < N): FNV-1a of 64 bits over the path below its\n"
         "                       root with -r ('.' for the root), else over the DIR or the\n"
         "                       line as given; shards differ in size\n"
         "      --from FILE      the directories (the roots with -r) listed in FILE, one a\n"
         "                       line, after any DIR; - is standard input\n"
         "  -0, --null           the list of --from is separated by NUL bytes\n"
         "      --output FILE    the rows into FILE in place of standard output, replaced\n"
         "                       whole as startoffset.txt is (- is standard output)\n"
         "      --output-stem STEM\n"
         "                       the same into STEM.csv, or STEM.jsonl with -f jsonl;\n"
         "                       STEM.done is removed first, and written once the run\n"
         "                       ended whole: the part's marker, for --merge\n"
         "      --run-id ID      the run's identity in the marker (1 to 64 of A-Z a-z 0-9\n"
         "                       . _ -); with --merge, the one every part must carry\n"
         "      --merge OUTDIR   checks the parts part-K.csv or part-K.jsonl and their\n"
         "                       markers part-K.done in OUTDIR for K < N (--shards N) and\n"
         "                       writes them as one report (to --output FILE) only when\n"
         "                       every part is whole, of one run and of the same options\n"
         "  -h, --help           this text (on Windows also /? alone)\n"
         "  -V, --version        the version\n"
         "\n"
         "Exit status: 0 when every startoffset.txt was written, 1 when any could not\n"
         "be (or a directory could not be read), 2 for a bad command line, 128 + the\n"
         "signal when interrupted (130 for SIGINT, 143 for SIGTERM).\n"
         "Manual: man startoffset-batch\n";
}

namespace {

// The value of --shard: "K/N" in decimal digits, 0 <= K < N.
bool take_shard(BatchOptions& options, std::string_view text) {
  // Splits at the first slash. In "1/3/2" the second part is then "3/2", whose parse stops short
  // of its end, so the whole value is refused.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  // Unlike count_of this lets 0 through, since K counts from 0.
  const auto number = [](std::string_view digits, std::uint64_t& value) {
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return !digits.empty() && digits[0] != '-' && error == std::errc() && stop == end;
  };
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  // index >= count also rules out N = 0, as no index is below it: "0/0" is refused, while "2/3"
  // gives index 2 of 3. Both numbers are parsed into locals first, so a refused value leaves the
  // options as they were.
  if (!number(text.substr(0, slash), index) || !number(text.substr(slash + 1), count) ||
      index >= count) {
    return false;
  }
  options.shard_index = index;
  options.shard_count = count;
  return true;
}

// Takes the value of an option that has one; the error, if any.
std::optional<std::string> take_value(BatchOptions& options, std::string_view name,
                                      std::string_view value) {
  // Builds the refusal in one shape, for example "--jobs takes a number from 1 to ..., not 'x'".
  // The name is the long one even when the user typed the short letter, because take_value_of
  // passes long_name.
  const auto refused = [&](const char* wanted) {
    return std::string(name) + " takes " + wanted + ", not '" + std::string(value) + "'";
  };
  // An empty result means the value was taken. --output and --output-stem don't come here:
  // take_value_of keeps them aside. The last branch stands for --format by elimination, so a new
  // option with a value needs its own branch before it.
  if (name == "--offset") {
    // Taken as it is, even when empty or not a number; this parser sets no rule for the offset's
    // text.
    options.offset_text = value;
  } else if (name == "--jobs") {
    options.jobs = job_count(value);
    // The joined string is a temporary that lives until the end of this return statement, which is
    // long enough for refused to copy the characters.
    if (!options.jobs) return refused(("a number from 1 to " + std::to_string(max_jobs)).c_str());
  } else if (name == "--shard") {
    if (!take_shard(options, value)) return refused("K/N with 0 <= K < N");
  } else if (name == "--from") {
    if (value.empty()) return refused("a file name or -");
    options.list_file = std::string(value);
  } else if (name == "--run-id") {
    if (!is_run_id(value)) return refused("1 to 64 of the characters A-Z a-z 0-9 . _ -");
    options.run_id = std::string(value);
  } else if (name == "--merge") {
    if (value.empty()) return refused("a directory");
    options.merge_directory = std::string(value);
  } else if (name == "--shards") {
    if (!count_of(value, options.merge_shards)) return refused("a number of at least 1");
  } else {
    // --format
    for (const RowFormatEntry& format : row_formats) {
      if (value == format.name) {
        options.format = format.format;
        return std::nullopt;
      }
    }
    return refused(format_names(" or ").c_str());
  }
  return std::nullopt;
}

// has_value decides how the parser goes on: an option with a value uses up the rest of its
// argument or the next argument, a switch uses up neither.
struct OptionName {
  const char* long_name;
  char short_name;  // 0: none
  bool has_value;
};

// The long name is an option's identity: a short letter is turned into it before anything is
// recorded or compared. --help and --version are absent because Parser answers them before any
// lookup. A new switch also needs a branch in take_switch, a new option with a value one in
// take_value or take_value_of.
constexpr OptionName option_names[] = {
    {"--recursive", 'r', false}, {"--dry-run", 'n', false}, {"--quiet", 'q', false},
    {"--null", '0', false},      {"--offset", 'o', true},   {"--jobs", 'j', true},
    {"--format", 'f', true},     {"--shard", 0, true},      {"--from", 0, true},
    {"--output", 0, true},       {"--output-stem", 0, true}, {"--no-sync", 0, false},
    {"--run-id", 0, true},       {"--merge", 0, true},       {"--shards", 0, true},
};

// What a merge takes besides --merge itself.
constexpr std::string_view merge_option_names[] = {"--shards", "--run-id", "--output", "--quiet"};

// Matches the whole name, so an abbreviation such as "--rec" is unknown. The pointer leads into
// the constant table and stays valid; null means no such option.
const OptionName* find_long(std::string_view name) {
  for (const OptionName& option : option_names) {
    if (name == option.long_name) return &option;
  }
  return nullptr;
}

const OptionName* find_short(char name) {
  for (const OptionName& option : option_names) {
    // 0 marks a row without a letter and must not match; it differs from the character '0', which
    // is the letter of --null.
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

void take_switch(BatchOptions& options, std::string_view name) {
  if (name == "--recursive") {
    options.recursive = true;
  } else if (name == "--dry-run") {
    options.dry_run = true;
  } else if (name == "--quiet") {
    options.quiet = true;
  } else if (name == "--no-sync") {
    options.sync = false;
  } else {
    // Reached for --null by elimination, so a new switch without a branch above would turn this on
    // instead.
    options.null_separated = true;
  }
}

// One pass over the arguments; the first fault is the one reported.
class Parser {
 public:
  // Holds a view of the caller's arguments, which must outlive the parser. One parser serves one
  // parse, since parse moves the result out.
  explicit Parser(std::span<const char* const> arguments) : arguments_(arguments) {}

  ParsedCommandLine parse() {
    bool options_ended = false;
    // at_ is a member because take_value_of moves it past an argument it used as a value; the loop
    // then goes on after that one.
    for (; at_ < arguments_.size() && !answered_; ++at_) {
      const std::string_view argument = arguments_[at_];
      // A lone "-" and an empty argument are shorter than two characters and count as directories,
      // as does everything after "--", a second "--" included.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        options().directories.emplace_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (argument == "--help") {
        answer(CommandAction::help);
      } else if (argument == "--version") {
        answer(CommandAction::version);
      } else if (argument[1] == '-') {
        long_option(argument);
      } else {
        short_options(argument);
      }
    }
    // Returns before the faults are looked at, so "--bogus --help" still gives the help. Arguments
    // after the help or version request are not read.
    if (answered_) return std::move(parsed_);
    // The checks between options wait until the whole line is read, so the order in which options
    // are given makes no difference to them.
    if (given("--merge")) {
      check_merge();
    } else {
      check_run();
    }
    if (error_) {
      // Replaces the merge action that check_merge may have set, so a faulty merge line is not
      // carried out.
      parsed_.action = CommandAction::usage_error;
      parsed_.error = *error_;
    }
    return std::move(parsed_);
  }

 private:
  bool given(std::string_view name) const {
    return std::find(given_.begin(), given_.end(), name) != given_.end();
  }

  // A merge joins the parts of a run: nothing of a run is given with it.
  void check_merge() {
    parsed_.action = CommandAction::merge;
    for (const std::string_view name : given_) {
      if (name != "--merge" &&
          std::find(std::begin(merge_option_names), std::end(merge_option_names), name) ==
              std::end(merge_option_names)) {
        // Names appear in long form in the order given: "-r --merge out" reports "--merge takes no
        // --recursive".
        note("--merge takes no " + std::string(name));
      }
    }
    if (!options().directories.empty()) note("--merge takes no DIR");
    if (!given("--shards")) note("--merge needs --shards N");
    // "-" means standard output and leaves output_file unset by this line.
    if (output_file_ && *output_file_ != "-") options().output_file = *output_file_;
  }

  void check_run() {
    if (given("--shards")) note("--shards needs --merge");
    if (options().null_separated && !options().list_file) note("--null needs --from");
    if (options().directories.empty() && !options().list_file) note("no directory given");
    // Once this is noted the parse ends as a usage error, so it does not matter that the branch
    // below still prefers the stem.
    if (output_file_ && output_stem_) note("--output and --output-stem name one file: give one");
    if (output_stem_) {
      // The extension is the format's as the whole command line sets it.
      options().output_file =
          *output_stem_ + "." + std::string(row_format_entry(options().format).extension);
      // With the stem "out/part-0" the marker is "out/part-0.done", beside the rows' file. A stem
      // of "-" has no special meaning, unlike a name given to --output.
      options().marker_file = *output_stem_ + ".done";
    } else if (output_file_ && *output_file_ != "-") {
      options().output_file = *output_file_;
    }
  }

  BatchOptions& options() { return parsed_.options; }

  void answer(CommandAction action) {
    parsed_.action = action;
    answered_ = true;
  }

  void note(std::optional<std::string> message) {
    // Keeps the first message. An empty one changes nothing, so the result of take_value can be
    // passed straight in whether it succeeded or not.
    if (!error_) error_ = std::move(message);
  }

  // The value of an option: `attached` when given in the same argument,
  // else the next argument.
  void take_value_of(const OptionName& option, std::optional<std::string_view> attached,
                     std::string_view spelled) {
    // Recorded before the value is looked at, so that the later checks know the option was given
    // even if its value is missing or refused.
    given_.emplace_back(option.long_name);
    // The next argument is taken whatever it looks like: "-o -5" sets the offset text to "-5", and
    // "-j --help" tries "--help" as a number and refuses it.
    if (!attached && at_ + 1 < arguments_.size()) attached = arguments_[++at_];
    if (!attached) {
      note(std::string(spelled) + " needs a value");
    } else if (option.long_name == std::string_view("--output")) {
      take_output(output_file_, option.long_name, *attached);
    } else if (option.long_name == std::string_view("--output-stem")) {
      take_output(output_stem_, option.long_name, *attached);
    } else {
      note(take_value(options(), option.long_name, *attached));
    }
  }

  // The output's name, made into a path once every option is read.
  void take_output(std::optional<std::string>& name, std::string_view option,
                   std::string_view value) {
    if (value.empty()) {
      note(std::string(option) + " takes a file name, not ''");
    } else {
      // A repeated option replaces the earlier name, so the last one counts.
      name = std::string(value);
    }
  }

  void long_option(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    // Without an equals sign the position is npos and the name is the whole argument. With
    // several, the first one splits: "--output=a=b" gives the file name "a=b".
    const std::string_view name = argument.substr(0, equals);
    const OptionName* option = find_long(name);
    if (option == nullptr) {
      note("unknown option '" + std::string(argument) + "'");
    } else if (!option->has_value) {
      if (equals != std::string_view::npos) note(std::string(name) + " takes no value");
      given_.emplace_back(option->long_name);
      take_switch(options(), name);
    } else if (equals == std::string_view::npos) {
      take_value_of(*option, std::nullopt, name);
    } else {
      // "--offset=" passes an empty value, which is not the same as none: the next argument is
      // then left alone.
      take_value_of(*option, argument.substr(equals + 1), name);
    }
  }

  // Short options, one letter each; one that takes a value ends them.
  void short_options(std::string_view argument) {
    // Letters can be grouped: "-rnj4" sets two switches and then gives --jobs the rest, "4". An
    // equals sign is not skipped, so "-j=4" offers "=4" and is refused.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const char letter = argument[at];
      if (letter == 'h' || letter == 'V') {
        answer(letter == 'h' ? CommandAction::help : CommandAction::version);
        return;
      }
      const OptionName* option = find_short(letter);
      if (option == nullptr) {
        note("unknown option '-" + std::string(1, letter) + "'");
        // The rest of this argument is dropped, since an unknown letter leaves it open whether
        // what follows is a value; the arguments after it are still read.
        return;
      }
      if (!option->has_value) {
        given_.emplace_back(option->long_name);
        take_switch(options(), option->long_name);
        continue;
      }
      const std::string spelled = std::string("-") + letter;
      if (at + 1 < argument.size()) {
        take_value_of(*option, argument.substr(at + 1), spelled);
      } else {
        take_value_of(*option, std::nullopt, spelled);
      }
      return;
    }
  }

  std::span<const char* const> arguments_;
  std::size_t at_ = 0;
  ParsedCommandLine parsed_;
  std::optional<std::string> error_;
  // This name and the stem are kept apart from the options until check_merge or check_run, because
  // the final path depends on the mode and, for a stem, on the format.
  std::optional<std::string> output_file_;
  std::optional<std::string> output_stem_;
  // The views point at the long names in option_names, not into the caller's arguments.
  std::vector<std::string_view> given_;  // the options given, by long name
  bool answered_ = false;
};

}  // namespace

ParsedCommandLine parse_command_line(std::span<const char* const> arguments) {
  return Parser(arguments).parse();
}

}  // namespace startoffset
