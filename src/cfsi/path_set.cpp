/*
 * Computes a keyed 64-bit SipHash-2-4 of byte strings and keeps hashed paths in an open-addressing
 * table with a value beside each. KeyedHash draws its 128-bit key once, at construction, so every
 * PathSet hashes under its own key. PathSet hashes a path once, turns a hash of 0 into 1 so that 0
 * can mark a free slot, and probes linearly from the hash modulo the table size. insert, assign
 * and find all go through slotOf, so a path always reaches the same slot, and no slot is ever
 * freed.
 */
#include "cfsi/path_set.h"

#include <cstring>
#include <random>

namespace {

// Called only with b of 13, 16, 17, 21 or 32, so neither shift is by 0 or 64.
std::uint64_t rotate(std::uint64_t x, int b) { return x << b | x >> (64 - b); }

void sipRound(std::uint64_t v[4]) {
  v[0] += v[1];
  v[1] = rotate(v[1], 13) ^ v[0];
  v[0] = rotate(v[0], 32);
  v[2] += v[3];
  v[3] = rotate(v[3], 16) ^ v[2];
  v[0] += v[3];
  v[3] = rotate(v[3], 21) ^ v[0];
  v[2] += v[1];
  v[1] = rotate(v[1], 17) ^ v[2];
  v[2] = rotate(v[2], 32);
}

// Reads n bytes (at most 8) as a little-endian number whatever the host's byte order: from the
// last byte down, each shift makes room for the byte before it, so bytes 01 02 give 0x0201 and n =
// 0 gives 0.
std::uint64_t littleEndian64(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = n; i-- > 0;) value = value << 8 | p[i];
  return value;
}

std::uint64_t sipHash24(const std::uint64_t key[2], std::string_view text) {
  std::uint64_t v[4] = {
      key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL,
      key[0] ^ 0x6c7967656e657261ULL, key[1] ^ 0x7465646279746573ULL};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The length rounded down to a multiple of 8, so 13 bytes give 8 here; the 0 to 7 bytes left go
  // into the last word, with the length's low byte in its top byte.
  const std::size_t whole = text.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    const std::uint64_t m = littleEndian64(bytes + at, 8);
    v[3] ^= m;
    sipRound(v);
    sipRound(v);
    v[0] ^= m;
  }
  const std::uint64_t last =
      littleEndian64(bytes + whole, text.size() - whole) |
      static_cast<std::uint64_t>(text.size() & 0xff) << 56;
  v[3] ^= last;
  sipRound(v);
  sipRound(v);
  v[0] ^= last;
  v[2] ^= 0xff;
  for (int i = 0; i < 4; ++i) sipRound(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace

KeyedHash::KeyedHash() {
  // Each half of the key is made of two draws, one shifted into the high 32 bits.
  std::random_device random;
  for (std::uint64_t& part : key_)
    part = static_cast<std::uint64_t>(random()) << 32 | random();
}

std::uint64_t KeyedHash::operator()(std::string_view bytes) const {
  return sipHash24(key_, bytes);
}

// 1.5 slots per path of room, so 1,000 paths take 1,501 slots of 8 + 4 bytes, which is the 18
// bytes a path the header states.
PathSet::PathSet(std::size_t capacity)
    : hashes_(capacity + capacity / 2 + 1, 0),
      values_(hashes_.size(), 0),
      capacity_(capacity) {}

std::uint64_t PathSet::hash(const std::string& path) const {
  const std::uint64_t h = keyed_(path);
  return h == 0 ? 1 : h;  // 0 marks a free slot
}

std::size_t PathSet::slotOf(std::uint64_t h) const {
  // A third of the slots stay free, so the probe ends soon.
  std::size_t slot = h % hashes_.size();
  // Ends because size_ never passes capacity_, which is below the slot count, so at least one slot
  // stays free; the probe wraps from the last slot to slot 0.
  while (hashes_[slot] != 0 && hashes_[slot] != h)
    slot = slot + 1 == hashes_.size() ? 0 : slot + 1;
  return slot;
}

bool PathSet::insert(const std::string& path, std::uint32_t value,
                     std::uint32_t* first) {
  const std::uint64_t h = hash(path);
  const std::size_t slot = slotOf(h);
  if (hashes_[slot] == h) {
    *first = values_[slot];
    return false;
  }
  // Checked only after the lookup, so a path already present is still reported as present (with
  // |*first|) when the set is full.
  if (size_ == capacity_) {
    full_ = true;
    return false;
  }
  hashes_[slot] = h;
  values_[slot] = value;
  ++size_;
  return true;
}

bool PathSet::assign(const std::string& path, std::uint32_t value) {
  const std::uint64_t h = hash(path);
  const std::size_t slot = slotOf(h);
  // A path already present keeps its slot and count and only has its value replaced.
  if (hashes_[slot] != h) {
    if (size_ == capacity_) {
      full_ = true;
      return false;
    }
    hashes_[slot] = h;
    ++size_;
  }
  values_[slot] = value;
  return true;
}

bool PathSet::find(const std::string& path, std::uint32_t* value) const {
  const std::size_t slot = slotOf(hash(path));
  // slotOf stops at a free slot when the path is absent.
  if (hashes_[slot] == 0) return false;
  *value = values_[slot];
  return true;
}
