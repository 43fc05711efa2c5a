// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A console device that records what it is given, with chosen start
// values. Header-only, so that fuzz targets can use it without the test
// library.
#pragma once

#include <cstddef>
#include <string>

#include "console/console_device.h"

namespace startoffset::testing {

class RecordingConsole final : public ConsoleDevice {
 public:
  // The start values of redirected output unless others are chosen.
  explicit RecordingConsole(ConsoleStart start = {-1, 80}) : start(start) {}

  ConsoleStart start;
  int set_ups = 0;
  std::string written;

  ConsoleStart set_up() override {
    ++set_ups;
    return start;
  }
  void write(const char* bytes, std::size_t count) noexcept override {
    written.append(bytes, count);
  }
};

}  // namespace startoffset::testing
