// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The paths that the program builds for the Windows calls: each part of a
// name joined as it stands, "." and ".." resolved here, a root of the
// name's own taken, and the names that no folder holds refused.
#include "platform/win32_names.h"

#include <gtest/gtest.h>

#include <string>

namespace startoffset {
namespace {

TEST(Win32Paths, NamesAreJoinedAsTheyStand) {
  const std::wstring base = L"\\\\?\\C:\\work\\T";
  const struct {
    const wchar_t* name;
    bool drives;  // the name is given in the current directory
    const wchar_t* path;
    DWORD problem;
  } rows[] = {
      // Trailing dots and spaces and device names stay.
      {L"x.", false, L"\\\\?\\C:\\work\\T\\x.", 0},
      {L"x ", true, L"\\\\?\\C:\\work\\T\\x ", 0},
      {L"sub/CON\\x..", true, L"\\\\?\\C:\\work\\T\\sub\\CON\\x..", 0},
      {L"./x./", true, L"\\\\?\\C:\\work\\T\\x.", 0},
      {L".", true, L"\\\\?\\C:\\work\\T", 0},
      // ".." takes off the part before it, never the root.
      {L"a/../b", false, L"\\\\?\\C:\\work\\T\\b", 0},
      {L"../../../..", true, L"\\\\?\\C:\\", 0},
      // A root of the name's own.
      {L"\\x.", true, L"\\\\?\\C:\\x.", 0},
      {L"D:/y/../z ", false, L"\\\\?\\D:\\z ", 0},
      {L"\\\\server\\share\\..\\x.", true, L"\\\\?\\UNC\\server\\share\\x.", 0},
      {L"//server/share", true, L"\\\\?\\UNC\\server\\share\\", 0},
      {L"\\\\server", true, L"", ERROR_BAD_PATHNAME},
      // A path in the long form, or a device's, as it is.
      {L"\\\\?\\C:\\a\\..\\b.", true, L"\\\\?\\C:\\a\\..\\b.", 0},
      {L"\\\\.\\pipe\\x", false, L"\\\\.\\pipe\\x", 0},
      // A ":" past a drive would name a stream.
      {L"a:b", false, L"", ERROR_INVALID_NAME},
      {L"C:x", false, L"", ERROR_INVALID_NAME},
      {L"sub/C:x", true, L"", ERROR_INVALID_NAME},
      {L"x:", false, L"", ERROR_INVALID_NAME},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8_name(row.name) + (row.drives ? " (here)" : ""));
    const BuiltPath built = joined_path(base, row.name, row.drives);
    EXPECT_EQ(built.problem, row.problem);
    EXPECT_EQ(utf8_name(built.path), utf8_name(row.path));
  }
  // Below a share, ".." stops at the share.
  EXPECT_EQ(utf8_name(joined_path(L"\\\\?\\UNC\\s\\share\\d", L"..\\..\\x", false).path),
            "\\\\?\\UNC\\s\\share\\x");
}

TEST(Win32Paths, NamesTooLongForTheSystemAreRefused) {
  const std::wstring base = L"\\\\?\\C:\\T";
  EXPECT_EQ(joined_path(base, std::wstring(255, L'a'), false).problem, 0U);
  EXPECT_EQ(joined_path(base, std::wstring(256, L'a'), false).problem,
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  std::wstring deep;
  while (deep.size() < 32767) deep += std::wstring(200, L'b') + L"\\";
  EXPECT_EQ(joined_path(base, deep, false).problem,
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // The path that is built counts, after ".." has taken parts off again.
  std::wstring back;
  for (std::size_t part = 0; part < deep.size() / 201; ++part) back += L"..\\";
  const BuiltPath again = joined_path(base, deep + back + L"x", false);
  EXPECT_EQ(again.problem, 0U);
  EXPECT_EQ(utf8_name(again.path), "\\\\?\\C:\\T\\x");
}

}  // namespace
}  // namespace startoffset
