// What BC7 and BC6H share (the two formats of the BPTC family): a reader of
// a block's bits, the interpolation weights, and the partition and anchor
// tables that split a 4x4 block into two or three subsets.
//
// Texels are numbered 0..15 row by row (texel = 4 * y + x), the order in
// which both formats store their indices.
#ifndef EXTRACTGAMEFILE_TEXTURE_BPTC_H_
#define EXTRACTGAMEFILE_TEXTURE_BPTC_H_

#include <cstdint>

namespace texture {
namespace bptc {

// Reads a 16-byte block as one 128-bit little-endian number, lowest bit
// first. The block is held as two 64-bit halves so that a field that crosses
// byte 8 needs no special case; reading past bit 128 yields zero bits.
class BlockBits {
 public:
  explicit BlockBits(const std::uint8_t block[16]);

  // The next `count` bits (0..32) as an unsigned number, the first bit read
  // being its lowest.
  std::uint32_t read(unsigned count) {
    std::uint64_t window;
    if (position_ >= 128) {
      window = 0;
    } else if (position_ >= 64) {
      window = high_ >> (position_ - 64);
    } else if (position_ == 0) {
      window = low_;
    } else {
      window = (low_ >> position_) | (high_ << (64 - position_));
    }
    position_ += count;
    return static_cast<std::uint32_t>(window &
                                      ((std::uint64_t{1} << count) - 1));
  }

  void skipTo(unsigned position) { position_ = position; }
  unsigned position() const { return position_; }

 private:
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
  unsigned position_ = 0;
};

inline BlockBits::BlockBits(const std::uint8_t block[16]) {
  for (int i = 7; i >= 0; --i) {
    low_ = (low_ << 8) | block[i];
    high_ = (high_ << 8) | block[8 + i];
  }
}

// Interpolation weights out of 64 for 2-, 3- and 4-bit indices: a value is
// ((64 - w) * e0 + w * e1 + 32) >> 6.
inline constexpr std::uint8_t kWeights2[4] = {0, 21, 43, 64};
inline constexpr std::uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr std::uint8_t kWeights4[16] = {0,  4,  9,  13, 17, 21, 26, 30,
                                               34, 38, 43, 47, 51, 55, 60, 64};

inline const std::uint8_t* weightsFor(unsigned indexBits) {
  return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}

// Each partition's subset of every texel, two bits per texel (texel 0 in the
// lowest bits). Two subsets: 64 partitions (BC6H uses the first 32). Three
// subsets: 64 partitions.
inline constexpr std::uint32_t kTwoSubsetPartitions[64] = {
    0x50505050, 0x40404040, 0x54545454, 0x54505040, 0x50404000, 0x55545450,
    0x55545040, 0x54504000, 0x50400000, 0x55555450, 0x55544000, 0x54400000,
    0x55555440, 0x55550000, 0x55555500, 0x55000000, 0x55150100, 0x00004054,
    0x15010000, 0x00405054, 0x00004050, 0x15050100, 0x05010000, 0x40505054,
    0x00404050, 0x05010100, 0x14141414, 0x05141450, 0x01155440, 0x00555500,
    0x15014054, 0x05414150, 0x44444444, 0x55005500, 0x11441144, 0x05055050,
    0x05500550, 0x11114444, 0x41144114, 0x44111144, 0x15055054, 0x01055040,
    0x05041050, 0x05455150, 0x14414114, 0x50050550, 0x41411414, 0x00141400,
    0x00041504, 0x00105410, 0x10541000, 0x04150400, 0x50410514, 0x41051450,
    0x05415014, 0x14054150, 0x41050514, 0x41505014, 0x40011554, 0x54150140,
    0x50505500, 0x00555050, 0x15151010, 0x54540404};
inline constexpr std::uint32_t kThreeSubsetPartitions[64] = {
    0xaa685050, 0x6a5a5040, 0x5a5a4200, 0x5450a0a8, 0xa5a50000, 0xa0a05050,
    0x5555a0a0, 0x5a5a5050, 0xaa550000, 0xaa555500, 0xaaaa5500, 0x90909090,
    0x94949494, 0xa4a4a4a4, 0xa9a59450, 0x2a0a4250, 0xa5945040, 0x0a425054,
    0xa5a5a500, 0x55a0a0a0, 0xa8a85454, 0x6a6a4040, 0xa4a45000, 0x1a1a0500,
    0x0050a4a4, 0xaaa59090, 0x14696914, 0x69691400, 0xa08585a0, 0xaa821414,
    0x50a4a450, 0x6a5a0200, 0xa9a58000, 0x5090a0a8, 0xa8a09050, 0x24242424,
    0x00aa5500, 0x24924924, 0x24499224, 0x50a50a50, 0x500aa550, 0xaaaa4444,
    0x66660000, 0xa5a0a5a0, 0x50a050a0, 0x69286928, 0x44aaaa44, 0x66666600,
    0xaa444444, 0x54a854a8, 0x95809580, 0x96969600, 0xa85454a8, 0x80959580,
    0xaa141414, 0x96960000, 0xaaaa1414, 0xa05050a0, 0xa0a5a5a0, 0x96000000,
    0x40804080, 0xa9a8a9a8, 0xaaaaaa44, 0x2a4a5254};

// The anchor texel of subset 1 (two subsets), and of subsets 1 and 2 (three
// subsets), per partition. Subset 0's anchor is always texel 0. An anchor's
// index is stored with one bit fewer: its top bit is zero by construction.
inline constexpr std::uint8_t kTwoSubsetAnchor1[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
inline constexpr std::uint8_t kThreeSubsetAnchor1[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
    3, 3,  8,  15, 3, 3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
    3, 15, 5,  5,  5, 8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3};
inline constexpr std::uint8_t kThreeSubsetAnchor2[64] = {
    15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
    15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
    15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// The subsets of one block: which subset each texel is in and which texels
// are anchors. `subsets` is 1, 2 or 3; `partition` < 64.
struct Partition {
  std::uint32_t subsetBits;  // two bits per texel, as in the tables above
  std::uint16_t anchorMask;  // bit t set when texel t is an anchor

  unsigned subsetOf(unsigned texel) const {
    return (subsetBits >> (2 * texel)) & 3u;
  }
  bool isAnchor(unsigned texel) const { return (anchorMask >> texel) & 1u; }
};

inline Partition partitionFor(unsigned subsets, unsigned partition) {
  if (subsets == 2) {
    return {
        kTwoSubsetPartitions[partition],
        static_cast<std::uint16_t>(1u | (1u << kTwoSubsetAnchor1[partition]))};
  }
  if (subsets == 3) {
    return {
        kThreeSubsetPartitions[partition],
        static_cast<std::uint16_t>(1u | (1u << kThreeSubsetAnchor1[partition]) |
                                   (1u << kThreeSubsetAnchor2[partition]))};
  }
  return {0, 1};
}

// Reads one index per texel, `indexBits` wide, anchors one bit narrower;
// with `indexBits` 0 (a set the mode lacks) reads nothing and yields zeros.
inline void readIndices(BlockBits& bits, const Partition& partition,
                        unsigned indexBits, std::uint8_t indices[16]) {
  for (unsigned texel = 0; texel < 16; ++texel) {
    if (indexBits == 0) {
      indices[texel] = 0;
      continue;
    }
    const unsigned width = indexBits - (partition.isAnchor(texel) ? 1u : 0u);
    indices[texel] = static_cast<std::uint8_t>(bits.read(width));
  }
}

}  // namespace bptc
}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_BPTC_H_
