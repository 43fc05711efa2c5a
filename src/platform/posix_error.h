// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The system's text for an error number (used only by the POSIX platform
// files): every reason the programs show on a POSIX system comes from here.
#pragma once

#include <string.h>  // NOLINT(modernize-deprecated-headers): strerror_r is POSIX

#include <string>

namespace startoffset {
namespace posix_error_detail {

// strerror_r comes in two forms (GNU's returns the text, XSI's fills the
// buffer); either way the text is the thread's own.
[[maybe_unused]] inline const char* text_of(int /*result*/, const char* buffer) { return buffer; }
[[maybe_unused]] inline const char* text_of(const char* result, const char* /*buffer*/) {
  return result;
}

}  // namespace posix_error_detail

// The text of errno value `code`, as strerror gives it, safe on any thread.
inline std::string error_text(int code) {
  char buffer[256] = {};
  return {posix_error_detail::text_of(::strerror_r(code, buffer, sizeof buffer), buffer)};
}

}  // namespace startoffset
