// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The hash of the shard keys: the same values and shards on every machine
// (a char that is signed or not, either byte order), since the shards of
// one run may run on several.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "batch/shard_key.h"

namespace startoffset {
namespace {

TEST(ShardKey, KnownKeysHashToTheirValuesAndShards) {
  const struct {
    std::string_view key;
    std::uint64_t hash;
    std::uint64_t shard_of_8;
  } cases[] = {
      {"", 0xcbf29ce484222325U, 5},
      {"a", 0xaf63dc4c8601ec8cU, 4},
      {".", 0xaf63a34c86018bb1U, 1},
      {"2026/rec-0042", 0x065feb1210070cc3U, 3},
      // Bytes above 0x7F count as unsigned: "café/b" in UTF-8.
      {"caf\xc3\xa9/b", 0x638f22d1d4ad0150U, 0},
      {"x y", 0xbeccb1197f2b3af4U, 4},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(fnv1a64(row.key), row.hash) << row.key;
    EXPECT_EQ(shard_of(row.key, 8), row.shard_of_8) << row.key;
    EXPECT_EQ(shard_of(row.key, 1), 0U) << row.key;
  }
  // Fed in pieces, as the walk feeds a path's names.
  Fnv1a64 pieces;
  pieces.add("2026");
  pieces.add("/");
  pieces.add("rec-0042");
  EXPECT_EQ(pieces.value(), 0x065feb1210070cc3U);
}

}  // namespace
}  // namespace startoffset
