#include "batch/batch_options.h"

#include <charconv>
#include <string_view>

namespace startoffset {
namespace {

// The value of --jobs: decimal digits only, 1 to max_jobs.
std::optional<std::uint32_t> job_count(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > max_jobs) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

const char* const usage_line =
    "Usage: startoffset-batch [--recursive] [--offset TEXT] [--jobs N] [--dry-run] "
    "[--format csv|jsonl] DIR...";

std::string help_text() {
  return std::string(usage_line) +
         "\n"
         "Computes in each DIR what 'startoffset TEXT' run there computes: reads fft.txt and\n"
         "sr.txt, writes startoffset.txt, and prints one row per directory on standard\n"
         "output: directory, span, clock, mark, start_offset, status (ok, warning, error)\n"
         "and detail.\n"
         "\n"
         "  --recursive      every directory below each DIR (DIR included) that holds\n"
         "                   fft.txt or sr.txt; symbolic links are not followed\n"
         "  --offset TEXT    the offset, read as startoffset reads its command line\n"
         "                   (default 0)\n"
         "  --jobs N         directories at once, 1 to 1024 (default: the number of cores)\n"
         "  --dry-run        compute and report only; no startoffset.txt is written\n"
         "  --format FORMAT  csv (the default) or jsonl\n"
         "  -h, --help       this text (on Windows also /? alone)\n"
         "  -V, --version    the version\n"
         "\n"
         "Exit status: 0 when every startoffset.txt was written, 1 when any could not\n"
         "be (or a directory could not be read), 2 for a bad command line, 130 (128 +\n"
         "the signal) when interrupted.\n"
         "Manual: man startoffset-batch\n";
}

namespace {

// Takes the value of --offset, --jobs or --format; the error, if any.
std::optional<std::string> take_value(BatchOptions& options, std::string_view name,
                                      std::string_view value) {
  if (name == "--offset") {
    options.offset_text = value;
  } else if (name == "--jobs") {
    options.jobs = job_count(value);
    if (!options.jobs) {
      return "--jobs takes a number from 1 to " + std::to_string(max_jobs) + ", not '" +
             std::string(value) + "'";
    }
  } else if (value == "csv") {
    options.format = RowFormat::csv;
  } else if (value == "jsonl") {
    options.format = RowFormat::jsonl;
  } else {
    return "--format takes csv or jsonl, not '" + std::string(value) + "'";
  }
  return std::nullopt;
}

// Takes an option that stands alone; the error, if any.
std::optional<std::string> take_switch(BatchOptions& options, std::string_view name,
                                       bool has_value) {
  if (has_value) return std::string(name) + " takes no value";
  if (name == "--recursive") {
    options.recursive = true;
  } else {
    options.dry_run = true;
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine parse_command_line(std::span<const char* const> arguments) {
  ParsedCommandLine parsed;
  BatchOptions& options = parsed.options;
  std::optional<std::string> error;
  const auto note = [&](std::optional<std::string> message) {
    if (!error) error = std::move(message);
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.directories.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      parsed.action = CommandAction::help;
      return parsed;
    } else if (argument == "--version" || argument == "-V") {
      parsed.action = CommandAction::version;
      return parsed;
    } else {
      const std::size_t equals = argument.find('=');
      const bool has_value = equals != std::string_view::npos;
      const std::string_view name = argument.substr(0, equals);
      if (name == "--recursive" || name == "--dry-run") {
        note(take_switch(options, name, has_value));
      } else if (name != "--offset" && name != "--jobs" && name != "--format") {
        note("unknown option '" + std::string(argument) + "'");
      } else if (has_value) {
        note(take_value(options, name, argument.substr(equals + 1)));
      } else if (i + 1 < arguments.size()) {
        note(take_value(options, name, arguments[++i]));
      } else {
        note(std::string(name) + " needs a value");
      }
    }
  }
  if (!error && options.directories.empty()) error = "no directory given";
  if (error) {
    parsed.action = CommandAction::usage_error;
    parsed.error = *error;
  }
  return parsed;
}

}  // namespace startoffset
