// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names as the programs hold them, UTF-8 bytes, and as Windows takes them,
// UTF-16 code units. Windows lets a name hold a surrogate without its other
// half, which is no character and so has no UTF-8; such a name is held in
// the generalised form of UTF-8 (WTF-8): the surrogate as the three bytes
// its number would take in UTF-8, so that every name the system lists
// converts back to the same units and can be opened again. A pair of
// surrogates is always one character of four bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

// The UTF-16 of `text`; nothing when the bytes are not UTF-8 in that
// generalised form: a byte that begins no sequence or one cut short, an
// overlong sequence (a character written with more bytes than it needs),
// a number above U+10FFFF, or a surrogate pair written as two three-byte
// sequences in place of one of four.
std::optional<std::u16string> utf16_from_utf8(std::string_view text);

// The bytes of `text` in the generalised UTF-8: a character as UTF-8, a
// surrogate without its other half as its three bytes.
std::string utf8_from_utf16(std::u16string_view text);

// The UTF-16 of `text` for a screen: what utf16_from_utf8 takes, with each
// byte that it would refuse (and each lone surrogate) shown as U+FFFD.
std::u16string utf16_for_display(std::string_view text);

}  // namespace startoffset
