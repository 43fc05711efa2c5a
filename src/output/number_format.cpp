#include "output/number_format.h"

#include <charconv>
#include <cstring>

namespace startoffset {
namespace {

// The count of places given to the print form's conversion: the text and
// its terminating zero must fit, so at most 14 characters are accepted.
constexpr std::size_t print_conversion_places = float32_precision + 8;

// "%.7g" of the widened value into [first, last); returns the number of
// characters that the conversion needs, or 0 when it gave nothing.
std::size_t convert_general(double value, char* first, char* last) {
  const auto [end, error] =
      std::to_chars(first, last, value, std::chars_format::general, float32_precision);
  if (error != std::errc{}) return 0;
  return static_cast<std::size_t>(end - first);
}

}  // namespace

std::optional<std::string_view> format_float32(float value, char (&buffer)[print_buffer_size]) {
  char* const places = buffer + 1;
  // The conversion writes no terminating zero; keep one place for it, as the
  // fixed count of 15 places does.
  std::size_t length =
      convert_general(static_cast<double>(value), places, places + print_conversion_places - 1);
  if (length < 1 || length > print_conversion_places - 1) {
    buffer[0] = '\0';
    return std::nullopt;
  }
  places[length] = '\0';
  if (places[length - 1] == '.') places[--length] = '\0';
  if (places[0] == '-') return std::string_view(places, length);
  buffer[0] = ' ';
  return std::string_view(buffer, length + 1);
}

std::string float32_to_text(float value) {
  // Room for the blank, the longest float32 conversion (14 characters) and
  // a terminating zero.
  char text[print_conversion_places + 1];
  text[0] = ' ';
  std::size_t length = convert_general(static_cast<double>(value), text + 1, text + sizeof text);
  if (length == 0) return {};
  const bool has_sign = text[1] == '-' || text[1] == '+';
  const char* first = has_sign ? text + 1 : text;
  std::size_t size = has_sign ? length : length + 1;
  if (size != 0 && first[size - 1] == '.') --size;
  return {first, size};
}

std::string trim_leading_blanks(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(0, first);
  return text;
}

}  // namespace startoffset
