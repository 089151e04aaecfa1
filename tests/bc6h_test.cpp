#include "texture/bc6h.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bptc_fixture.h"
#include "oracle.h"

namespace {

using bptc_fixture::Block;
using bptc_fixture::Fields;
using bptc_fixture::packBlock;
using Rgb = std::array<std::uint16_t, 3>;

std::array<std::uint16_t, 48> decodeHalf(const Block& block, bool isSigned) {
  std::array<std::uint16_t, 48> halves{};
  texture::decodeBc6hBlockHalf(block.data(), isSigned, halves.data());
  return halves;
}

Rgb texelOf(const std::array<std::uint16_t, 48>& halves, unsigned texel) {
  return {halves[3 * texel], halves[3 * texel + 1], halves[3 * texel + 2]};
}

// Mode 3 (the block's low five bits 00011): one region, both endpoints
// stored whole in 10 bits, 4-bit indices (texel 0's in 3 bits); texel t has
// index t. Red runs 0 to 1023, green stays 512, blue runs 1 to 100.
Block singleRegionBlock() {
  Fields fields = {{5, 3},     {10, 0},   {10, 512}, {10, 1},
                   {10, 1023}, {10, 512}, {10, 100}};
  fields.push_back({3, 0});
  for (std::uint32_t t = 1; t < 16; ++t) fields.push_back({4, t});
  return packBlock(fields);
}

// Each expected half worked out by hand from the format's description:
// unquantize, interpolate with ((64 - w) a + w b + 32) >> 6, then scale by
// 31/64 (unsigned) or 31/32 of the magnitude (signed).
TEST(Bc6h, UntransformedSingleRegionDecodesAsWorkedOutByHand) {
  // Unsigned: 0 -> 0, 1023 (all ones) -> 0xFFFF, 512 -> 32800, 1 -> 96,
  // 100 -> 6432.
  const auto unsignedHalves = decodeHalf(singleRegionBlock(), false);
  EXPECT_EQ(texelOf(unsignedHalves, 0), (Rgb{0x0000, 0x3E0F, 0x002E}));
  EXPECT_EQ(texelOf(unsignedHalves, 7), (Rgb{0x3A20, 0x3E0F, 0x05CD}));
  EXPECT_EQ(texelOf(unsignedHalves, 15), (Rgb{0x7BFF, 0x3E0F, 0x0C2B}));

  // Signed, the same bits: 1023 is -1 -> -96, 512 is -512 -> -0x7FFF.
  const auto signedHalves = decodeHalf(singleRegionBlock(), true);
  EXPECT_EQ(texelOf(signedHalves, 0), (Rgb{0x0000, 0xFBFF, 0x005D}));
  EXPECT_EQ(texelOf(signedHalves, 15), (Rgb{0x805D, 0xFBFF, 0x1857}));
}

// The 8-bit pixels are the halves tone-mapped, alpha opaque: texel 0 is
// (0, 1.515, 0.0000027), texel 7 (0.7656, 1.515, 0.0000885).
TEST(Bc6h, PixelsAreTheToneMappedHalvesWithOpaqueAlpha) {
  std::array<std::uint8_t, 64> rgba{};
  texture::decodeBc6hBlock(singleRegionBlock().data(), false, rgba.data());
  const std::array<std::uint8_t, 4> texel0 = {rgba[0], rgba[1], rgba[2],
                                              rgba[3]};
  const std::array<std::uint8_t, 4> texel7 = {rgba[28], rgba[29], rgba[30],
                                              rgba[31]};
  EXPECT_EQ(texel0, (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(texel7, (std::array<std::uint8_t, 4>{195, 255, 0, 255}));
}

// Mode 0 (low two bits 00): two regions, a 10-bit base and 5-bit signed
// deltas, its fields scattered as the mode lays them out. Partition 13:
// texels 8..15 form region 1, whose anchor is texel 15. Base (1020, 200,
// 300); deltas red +10 +15 -2, green -1 -5 +1, blue -16 0 +3. The red sums
// wrap at 10 bits to 6, 11 and 1018; signed, 1020 and 1018 read as -4 and
// -6.
Block transformedTwoRegionBlock() {
  const std::uint32_t r1 = 10, g1 = 31, b1 = 16;
  const std::uint32_t r2 = 15, g2 = 27, b2 = 0;
  const std::uint32_t r3 = 30, g3 = 1, b3 = 3;
  auto bit = [](std::uint32_t v, unsigned b) { return (v >> b) & 1u; };
  Fields fields = {{2, 0},          {1, bit(g2, 4)}, {1, bit(b2, 4)},
                   {1, bit(b3, 4)}, {10, 1020},      {10, 200},
                   {10, 300},       {5, r1},         {1, bit(g3, 4)},
                   {4, g2 & 15},    {5, g1},         {1, bit(b3, 0)},
                   {4, g3 & 15},    {5, b1},         {1, bit(b3, 1)},
                   {4, b2 & 15},    {5, r2},         {1, bit(b3, 2)},
                   {5, r3},         {1, bit(b3, 3)}, {5, 13}};
  // Texel 1 has index 1, texels 7 and 9 take endpoint 1 and 3 (index 7),
  // texel 15 (an anchor, 2 bits) its largest index 3; the rest index 0.
  for (unsigned t = 0; t < 16; ++t) {
    const std::uint32_t index = t == 1    ? 1
                                : t == 7  ? 7
                                : t == 9  ? 7
                                : t == 15 ? 3
                                          : 0;
    fields.push_back({t == 0 || t == 15 ? 2u : 3u, index});
  }
  return packBlock(fields);
}

TEST(Bc6h, TransformedTwoRegionsAddDeltasToTheBase) {
  const struct {
    bool isSigned;
    unsigned texel;
    Rgb expected;
  } cases[] = {
      {false, 0, {0x7B93, 0x1847, 0x2463}},
      {false, 1, {0x6A4F, 0x1843, 0x241D}},
      {false, 7, {0x00C9, 0x1828, 0x2273}},
      {false, 8, {0x0164, 0x17AC, 0x2463}},
      {false, 9, {0x7B55, 0x1866, 0x24C0}},
      {false, 15, {0x34D6, 0x17FA, 0x248A}},
      // Signed: the wrapped sums are sign-extended again, and the negative
      // interpolation of texel 1 (-12064 / 64) rounds down to -189.
      {true, 0, {0x8117, 0x308F, 0x48C7}},
      {true, 1, {0x80B7, 0x3086, 0x483B}},
      {true, 7, {0x0193, 0x3051, 0x44E7}},
      {true, 8, {0x02C9, 0x2F59, 0x48C7}},
      {true, 9, {0x8193, 0x30CD, 0x4981}},
      {true, 15, {0x00F2, 0x2FF5, 0x4915}},
  };
  for (const auto& c : cases) {
    const auto halves = decodeHalf(transformedTwoRegionBlock(), c.isSigned);
    EXPECT_EQ(texelOf(halves, c.texel), c.expected)
        << (c.isSigned ? "signed" : "unsigned") << ", texel " << c.texel;
  }
}

TEST(Bc6h, ReservedModesDecodeAsBlack) {
  for (std::uint8_t mode : {19, 23, 27, 31}) {
    for (bool isSigned : {false, true}) {
      Block block;
      block.fill(0xa5);
      block[0] = static_cast<std::uint8_t>(0xa0 | mode);
      for (std::uint16_t half : decodeHalf(block, isSigned)) {
        EXPECT_EQ(half, 0) << "mode " << int{mode};
      }
      std::array<std::uint8_t, 64> rgba{};
      texture::decodeBc6hBlock(block.data(), isSigned, rgba.data());
      for (unsigned i = 0; i < 64; ++i) {
        EXPECT_EQ(rgba[i], i % 4 == 3 ? 255 : 0)
            << "mode " << int{mode} << ", byte " << i;
      }
    }
  }
}

// The half nearest to byte / 255, found by walking every half in [0, 1].
std::uint16_t nearestHalf(int byte) {
  auto value = [](std::uint16_t half) {
    const int exponent = half >> 10, mantissa = half & 0x3FF;
    return exponent == 0 ? std::ldexp(mantissa, -24)
                         : std::ldexp(1024 + mantissa, exponent - 25);
  };
  const double target = byte / 255.0;
  std::uint16_t best = 0;
  for (std::uint16_t half = 0; half <= 0x3C00; ++half) {
    if (std::abs(value(half) - target) < std::abs(value(best) - target)) {
      best = half;
    }
  }
  return best;
}

// The tone map (half.h) is why BC6H pictures of LDR content look right.
TEST(Bc6h, ToneMapGivesBackEveryByteStoredAsAHalf) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(texture::toneMapHalf(nearestHalf(byte)), byte) << byte;
  }
}

double halfValue(std::uint16_t half) {
  const int exponent = (half >> 10) & 31, mantissa = half & 0x3FF;
  const double magnitude = exponent == 0
                               ? std::ldexp(mantissa, -24)
                               : std::ldexp(1024 + mantissa, exponent - 25);
  return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

// Pillow shows a half as floor(v * 255) clamped to [0, 255]: it truncates
// where toneMapHalf rounds. Comparing through that rule checks the
// half-float decoding, to 8 bits in [0, 1].
int truncatedByte(std::uint16_t half) {
  const double value = halfValue(half);
  return value <= 0 ? 0 : value >= 1 ? 255 : static_cast<int>(value * 255);
}

// Whether Pillow's byte fits our half |half|. Pillow 9.4 interpolates
// without the rounding term (the + 32 before the shift by 6), so its half
// is at times one step below ours.
bool pillowAgrees(std::uint16_t half, int theirs) {
  if (theirs == truncatedByte(half)) return true;
  const bool positive = (half & 0x8000) == 0 && half != 0;
  return positive &&
         theirs == truncatedByte(static_cast<std::uint16_t>(half - 1));
}

// Random blocks of each of |modes| (by mode value), each two-region block
// with the next partition, decoded here and by Pillow, must agree.
void expectRandomBlocksMatchPillow(bool isSigned,
                                   const std::vector<unsigned>& modes) {
  const std::string python = bptc_fixture::pythonWithPillow();
  if (python.empty())
    SKIP_WITHOUT_ORACLE("no python3 with Pillow to compare with");

  constexpr std::uint32_t kWidth = 256, kHeight = 128;
  std::mt19937 random(isSigned ? 6 : 16);
  std::vector<Block> blocks;
  for (std::uint32_t i = 0; i < kWidth * kHeight / 16; ++i) {
    Block block;
    for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
    const unsigned mode = modes[i % modes.size()];
    bptc_fixture::setBits(&block, 0, mode < 2 ? 2 : 5, mode);
    bptc_fixture::setBits(&block, 77, 5, (i / modes.size()) % 32);
    blocks.push_back(block);
  }
  std::string pixels, layout, why;
  ASSERT_TRUE(bptc_fixture::decodeWithPillow(python, isSigned ? 96 : 95, kWidth,
                                             kHeight, blocks, &pixels, &layout,
                                             &why))
      << why;
  ASSERT_EQ(layout, "RGB");
  ASSERT_EQ(pixels.size(), std::size_t{kWidth} * kHeight * 3);

  int mismatches = 0;
  for (std::uint32_t i = 0; i < blocks.size() && mismatches < 10; ++i) {
    const auto halves = decodeHalf(blocks[i], isSigned);
    const std::uint32_t bx = i % (kWidth / 4), by = i / (kWidth / 4);
    for (unsigned texel = 0; texel < 16; ++texel) {
      const std::size_t at =
          3 * ((4 * by + texel / 4) * std::size_t{kWidth} + 4 * bx + texel % 4);
      for (unsigned c = 0; c < 3; ++c) {
        const std::uint16_t half = halves[3 * texel + c];
        const int theirs = static_cast<std::uint8_t>(pixels[at + c]);
        if (!pillowAgrees(half, theirs)) {
          ++mismatches;
          ADD_FAILURE() << "block " << i << " (mode " << modes[i % modes.size()]
                        << "), texel " << texel << ", channel " << c
                        << ": half " << half << " here (" << truncatedByte(half)
                        << "), " << theirs << " by Pillow";
          break;
        }
      }
    }
  }
}

TEST(Bc6h, RandomUnsignedBlocksMatchPillow) {
  expectRandomBlocksMatchPillow(
      false, {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15});
}

// Pillow 9.4 leaves the endpoints of the signed modes that store deltas
// unextended once the deltas are added, where the format's description
// sign-extends them again; the two modes without deltas are compared, and
// the worked-out transformed block above covers the others.
TEST(Bc6h, RandomSignedBlocksOfModesWithoutDeltasMatchPillow) {
  expectRandomBlocksMatchPillow(true, {3, 30});
}

}  // namespace
