// Number text from the command line: the arguments (the input split at NUL
// bytes) joined into the command text and converted, and the same bytes as a
// parameter-file token through both item conversions.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input/numeric_text.h"
#include "run/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(bytes.substr(start, end - start));
  }
  words.push_back(bytes.substr(start));
  std::vector<const char*> arguments;
  for (const auto& word : words) arguments.push_back(word.c_str());
  const std::string text = startoffset::command_text(arguments);
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
  const double offset = startoffset::text_to_double(text);

  // Plain decimal and hexadecimal text must read as the GNU C library reads
  // it in the C locale, to the last bit (that library rounds correctly; the
  // check is left out on other systems).
  constexpr bool compare_with_c_library =
#if defined(__GLIBC__)
      true;
#else
      false;
#endif
  if (compare_with_c_library && text.find_first_of("&DdNn") == std::string::npos &&
      text.size() < 400) {
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::bit_cast<std::uint64_t>(expected) !=
                                   std::bit_cast<std::uint64_t>(offset)) {
      std::abort();
    }
  }

  if (size <= 67) {
    const std::string_view token(bytes);
    for (const bool fractional : {false, true}) {
      static_cast<void>(startoffset::token_to_int32(token, fractional));
      static_cast<void>(startoffset::token_to_float32(token, fractional));
    }
  }
  return 0;
}
