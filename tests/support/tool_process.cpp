/*
 * Reads and writes whole files as raw bytes, so line endings reach a test unchanged; a file that
 * cannot be opened reads as an empty string.
 */
#include "support/tool_process.h"

#include <fstream>
#include <iterator>

namespace startoffset::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace startoffset::testing
