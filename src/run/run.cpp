#include "run/run.h"

#include <cstdint>
#include <cstdlib>

#include "channels/channels.h"
#include "input/item_reader.h"
#include "input/numeric_text.h"
#include "output/number_format.h"
#include "output/print.h"
#include "numeric/extended.h"
#include "platform/process.h"
#include "run/start_offset.h"

namespace startoffset {
namespace {

constexpr std::int32_t file_channel = 1;
constexpr const char* output_name = "startoffset.txt";

void report_output_failure() {
  write_error_line(std::string("startoffset: cannot write ") + output_name + ": " +
                   last_channel_error());
}

}  // namespace

std::string command_text(std::span<const char* const> arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) text += ' ';
    text += arguments[i];
  }
  const std::size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return trim_leading_blanks(std::move(text));
}

int run_start_offset(std::span<const char* const> arguments) {
  reset_channel_table();
  reset_input_state();
  // Forgotten channels are closed on every normal exit; registered once even
  // when a test or fuzz driver runs the tool many times in one process.
  static const bool closes_at_exit = std::atexit(close_all_channels) == 0;
  static_cast<void>(closes_at_exit);
  // Nothing here depends on the process locale: the number text is read and
  // written with "." by locale-free code, and bytes are never classified by
  // character type, so the locale is left alone (adopting it from the
  // environment costs a third of a run's instructions).

  float user_offset = 0.0F;
  std::int32_t fft_head = 0;
  float fft_stamp = 0.0F;
  float sr_rate = 0.0F;
  std::int32_t sr_size = 0;
  std::int32_t sr_count = 0;

  if (const std::string text = command_text(arguments); !text.empty()) {
    user_offset = Extended::from_double(text_to_double(text)).to_float32();
  }

  // A missing or short parameter file leaves its values at 0; the statuses
  // of these reads are not needed.
  open_channel("fft.txt", ChannelMode::input, file_channel);
  begin_input(file_channel);
  read_int32(fft_head);
  begin_input(file_channel);
  read_float32(fft_stamp);
  close_channel(file_channel);

  open_channel("sr.txt", ChannelMode::input, file_channel);
  begin_input(file_channel);
  read_float32(sr_rate);
  begin_input(file_channel);
  read_int32(sr_size);
  begin_input(file_channel);
  read_int32(sr_count);
  close_channel(file_channel);

  const StartOffsetResult result =
      compute_start_offset(fft_stamp, sr_rate, sr_size, sr_count, user_offset);

  print_float32(0, result.span, print_flag_zone | print_flag_reserved);
  print_float32(0, fft_stamp, print_flag_zone | print_flag_reserved);
  print_float32(0, result.mark, print_flag_zone | print_flag_reserved);
  print_float32(0, result.start_offset, print_flag_line_end | print_flag_reserved);

  // A pipeline must not go on with a stale or missing start offset while the
  // tool reports success: a file that cannot be created or written out ends
  // the run with status 1.
  if (open_channel(output_name, ChannelMode::output, file_channel) != StatusCode::ok) {
    report_output_failure();
    return 1;
  }
  print_text(file_channel, trim_leading_blanks(float32_to_text(result.start_offset)),
             print_flag_reserved);
  if (close_channel(file_channel) != StatusCode::ok) {
    report_output_failure();
    return 1;
  }
  static_cast<void>(fft_head);  // read to keep the file's item order; not used
  return 0;
}

}  // namespace startoffset
