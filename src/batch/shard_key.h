// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Which shard a directory belongs to, and the hash that says it: FNV-1a
// of 64 bits (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over
// the bytes of the directory's shard key, modulo the number of shards.
//
// The key depends on the directory alone, never on which others exist, so
// that a directory made or removed while the shards run moves no other
// one: under --recursive the directory's path relative to the root it was
// found under, its names joined by '/' ("." for the root itself); a
// directory named in a --from list, the line as read; one named on the
// command line, its text. The bytes are taken as they are (UTF-8 names on
// every system, never normalised), each as an unsigned byte, so that every
// machine gives every key the same shard.
//
// The same hash checks the bytes of a part against its marker.
#pragma once

#include <cstdint>
#include <string_view>

namespace startoffset {

class Fnv1a64 {
 public:
  static constexpr std::uint64_t offset_basis = 0xcbf29ce484222325U;
  static constexpr std::uint64_t prime = 0x100000001b3U;

  constexpr void add(std::string_view bytes) {
    for (const char byte : bytes) {
      state_ ^= static_cast<unsigned char>(byte);
      state_ *= prime;
    }
  }
  constexpr std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = offset_basis;
};

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  Fnv1a64 hash;
  hash.add(bytes);
  return hash.value();
}

// The shard of a key among `count` (at least 1).
constexpr std::uint64_t shard_of_hash(std::uint64_t hash, std::uint64_t count) {
  return hash % count;
}
constexpr std::uint64_t shard_of(std::string_view key, std::uint64_t count) {
  return shard_of_hash(fnv1a64(key), count);
}

// The key of the root of a walk.
inline constexpr std::string_view root_shard_key = ".";

}  // namespace startoffset
