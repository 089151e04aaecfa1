#include "texture/bc7.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bptc_fixture.h"
#include "oracle.h"
#include "texture/bc6h.h"
#include "texture/decode.h"
#include "texture_fixture.h"

namespace {

using bptc_fixture::Block;
using bptc_fixture::Fields;
using bptc_fixture::packBlock;
using Rgba = std::array<int, 4>;

std::array<std::uint8_t, 64> decode(const Block& block) {
  std::array<std::uint8_t, 64> rgba{};
  texture::decodeBc7Block(block.data(), rgba.data());
  return rgba;
}

Rgba pixel(const std::array<std::uint8_t, 64>& rgba, unsigned texel) {
  return {rgba[4 * texel], rgba[4 * texel + 1], rgba[4 * texel + 2],
          rgba[4 * texel + 3]};
}

// Appends one field of |width| bits per value.
void put(Fields* fields, unsigned width, std::vector<std::uint32_t> values) {
  for (std::uint32_t value : values) fields->push_back({width, value});
}

// Sixteen indices, anchors (|anchors|) one bit narrower.
void putIndices(Fields* fields, unsigned width,
                const std::vector<unsigned>& anchors,
                const std::vector<std::uint32_t>& indices) {
  for (unsigned texel = 0; texel < 16; ++texel) {
    bool anchor = false;
    for (unsigned a : anchors) anchor = anchor || a == texel;
    fields->push_back({anchor ? width - 1 : width, indices[texel]});
  }
}

// Every index its largest value: anchors then sit one weight step short of
// endpoint 1 while the other texels reach it, so a wrong anchor shows.
std::vector<std::uint32_t> allOnes(unsigned width,
                                   const std::vector<unsigned>& anchors) {
  std::vector<std::uint32_t> indices(16, (1u << width) - 1);
  for (unsigned a : anchors) indices[a] = (1u << (width - 1)) - 1;
  return indices;
}

struct KnownBlock {
  const char* name;
  Fields fields;
  std::vector<std::pair<unsigned, Rgba>> expected;  // texel, pixel
};

// Each expected pixel worked out by hand from the format's description:
// endpoints widened with their P-bits, then ((64 - w) e0 + w e1 + 32) >> 6.
std::vector<KnownBlock> knownBlocks() {
  std::vector<KnownBlock> cases;
  {
    // Mode 0, partition 0 of three subsets: anchors at texels 0, 3 and 15.
    // Endpoints RGB 4.4.4 plus a P-bit, widened from 5 bits.
    KnownBlock c{"Mode0ThreeSubsets", {{1, 1}, {4, 0}}, {}};
    put(&c.fields, 4, {1, 15, 4, 7, 10, 0});   // red
    put(&c.fields, 4, {2, 14, 5, 8, 11, 1});   // green
    put(&c.fields, 4, {3, 13, 6, 9, 12, 15});  // blue
    put(&c.fields, 1, {0, 1, 1, 0, 0, 1});     // P-bits
    putIndices(&c.fields, 3, {0, 3, 15}, allOnes(3, {0, 3, 15}));
    c.expected = {{0, {117, 120, 122, 255}}, {1, {255, 239, 222, 255}},
                  {2, {115, 132, 148, 255}}, {3, {91, 108, 124, 255}},
                  {9, {8, 24, 255, 255}},    {12, {8, 24, 255, 255}},
                  {15, {99, 115, 222, 255}}};
    cases.push_back(c);
  }
  {
    // Mode 1, partition 17: subset 1 is texels 1, 2, 3 and 7 with its
    // anchor at texel 2, not at its first texel. One P-bit per subset.
    KnownBlock c{"Mode1SharedPBitsAnchorInsideSubset", {{2, 2}, {6, 17}}, {}};
    put(&c.fields, 6, {0, 32, 40, 63});
    put(&c.fields, 6, {10, 1, 50, 0});
    put(&c.fields, 6, {63, 20, 5, 30});
    put(&c.fields, 1, {1, 0});
    putIndices(&c.fields, 3, {0, 2}, allOnes(3, {0, 2}));
    c.expected = {{0, {56, 27, 182, 255}},
                  {1, {253, 0, 120, 255}},
                  {2, {200, 116, 62, 255}},
                  {4, {131, 6, 82, 255}},
                  {15, {131, 6, 82, 255}}};
    cases.push_back(c);
  }
  {
    // Mode 2, partition 20: anchors at texels 3 and 15. RGB 5.5.5.
    KnownBlock c{"Mode2ThreeSubsetsTwoBitIndices", {{3, 4}, {6, 20}}, {}};
    put(&c.fields, 5, {31, 0, 5, 20, 1, 29});
    put(&c.fields, 5, {0, 31, 10, 25, 2, 27});
    put(&c.fields, 5, {16, 8, 15, 30, 3, 23});
    putIndices(&c.fields, 2, {0, 3, 15}, allOnes(2, {0, 3, 15}));
    c.expected = {{0, {171, 84, 110, 255}},  {1, {165, 206, 247, 255}},
                  {3, {82, 123, 164, 255}},  {4, {0, 255, 66, 255}},
                  {9, {239, 222, 189, 255}}, {15, {84, 84, 78, 255}}};
    cases.push_back(c);
  }
  {
    // Mode 3, partition 0: RGB 7.7.7 plus a P-bit per endpoint, 8 bits.
    KnownBlock c{"Mode3PBitPerEndpoint", {{4, 8}, {6, 0}}, {}};
    put(&c.fields, 7, {100, 50, 1, 127});
    put(&c.fields, 7, {0, 60, 2, 64});
    put(&c.fields, 7, {127, 70, 3, 0});
    put(&c.fields, 1, {1, 0, 1, 0});
    putIndices(&c.fields, 2, {0, 15}, allOnes(2, {0, 15}));
    c.expected = {{0, {168, 40, 217, 255}},
                  {1, {100, 120, 140, 255}},
                  {2, {254, 128, 0, 255}},
                  {15, {85, 45, 5, 255}}};
    cases.push_back(c);
  }
  {
    // Mode 5, rotation 3 (alpha and blue swap): colour indices t % 4,
    // alpha indices (t + 1) % 4 with the anchor's 1 in one bit.
    KnownBlock c{"Mode5SeparateAlphaRotated", {{6, 32}, {2, 3}}, {}};
    put(&c.fields, 7, {0, 127});
    put(&c.fields, 7, {127, 0});
    put(&c.fields, 7, {64, 64});
    put(&c.fields, 8, {10, 200});
    std::vector<std::uint32_t> color, alpha;
    for (unsigned t = 0; t < 16; ++t) {
      color.push_back(t % 4);
      alpha.push_back((t + 1) % 4);
    }
    putIndices(&c.fields, 2, {0}, color);
    putIndices(&c.fields, 2, {0}, alpha);
    c.expected = {{0, {0, 255, 72, 129}},
                  {1, {84, 171, 138, 129}},
                  {2, {171, 84, 200, 129}},
                  {3, {255, 0, 10, 129}}};
    cases.push_back(c);
  }
  {
    // Mode 6: RGBA 7.7.7.7 plus a P-bit per endpoint; texel t has index t,
    // so the texels walk the 4-bit weights.
    KnownBlock c{"Mode6FourBitWeights", {{7, 64}}, {}};
    put(&c.fields, 7, {10, 100});
    put(&c.fields, 7, {20, 0});
    put(&c.fields, 7, {30, 127});
    put(&c.fields, 7, {127, 64});
    put(&c.fields, 1, {1, 0});
    std::vector<std::uint32_t> indices;
    for (unsigned t = 0; t < 16; ++t) indices.push_back(t);
    putIndices(&c.fields, 4, {0}, indices);
    c.expected = {{0, {21, 41, 61, 255}},
                  {1, {32, 38, 73, 247}},
                  {7, {105, 22, 151, 195}},
                  {15, {200, 0, 254, 128}}};
    cases.push_back(c);
  }
  {
    // Mode 7, partition 18: subset 1 is texels 8, 12, 13 and 14, anchor 8.
    // RGBA 5.5.5.5 plus a P-bit per endpoint, widened from 6 bits.
    KnownBlock c{"Mode7TwoSubsetsWithAlpha", {{8, 128}, {6, 18}}, {}};
    put(&c.fields, 5, {31, 0, 16, 2});
    put(&c.fields, 5, {0, 31, 8, 30});
    put(&c.fields, 5, {10, 20, 4, 24});
    put(&c.fields, 5, {31, 0, 16, 12});
    put(&c.fields, 1, {1, 0, 1, 0});
    putIndices(&c.fields, 2, {0, 8}, allOnes(2, {0, 8}));
    c.expected = {{0, {171, 85, 110, 171}},
                  {1, {0, 251, 162, 0}},
                  {8, {95, 126, 88, 122}},
                  {12, {16, 243, 195, 97}},
                  {15, {0, 251, 162, 0}}};
    cases.push_back(c);
  }
  return cases;
}

TEST(Bc7, KnownBlocksDecodeAsWorkedOutByHand) {
  for (const KnownBlock& c : knownBlocks()) {
    const auto rgba = decode(packBlock(c.fields));
    for (const auto& [texel, expected] : c.expected) {
      EXPECT_EQ(pixel(rgba, texel), expected) << c.name << ", texel " << texel;
    }
  }
}

// Mode 4 with black and white endpoints: a channel is then its weight's
// share of 255: 2-bit indices give 0 84 171 255, 3-bit indices
// 0 36 72 108 147 183 219 255. Texel t has primary (2-bit) index t % 4 and
// secondary (3-bit) index t % 8.
TEST(Bc7, Mode4IndexSelectionAndRotationPlaceTheScalarChannel) {
  const int twoBit[4] = {0, 84, 171, 255};
  const int threeBit[8] = {0, 36, 72, 108, 147, 183, 219, 255};
  for (unsigned rotation = 0; rotation < 4; ++rotation) {
    for (unsigned selection = 0; selection < 2; ++selection) {
      Fields fields = {{5, 16}, {2, rotation}, {1, selection}};
      put(&fields, 5, {0, 31, 0, 31, 0, 31});
      put(&fields, 6, {0, 63});
      std::vector<std::uint32_t> primary, secondary;
      for (unsigned t = 0; t < 16; ++t) {
        primary.push_back(t % 4);
        secondary.push_back(t % 8);
      }
      putIndices(&fields, 2, {0}, primary);
      putIndices(&fields, 3, {0}, secondary);
      const auto rgba = decode(packBlock(fields));
      for (unsigned t = 0; t < 16; ++t) {
        // Selection 0: colour from the 2-bit indices, alpha from the 3-bit
        // ones; selection 1 the other way round. Rotation r then swaps
        // alpha with channel r - 1.
        const int color = selection == 0 ? twoBit[t % 4] : threeBit[t % 8];
        const int alpha = selection == 0 ? threeBit[t % 8] : twoBit[t % 4];
        Rgba expected = {color, color, color, alpha};
        if (rotation != 0) std::swap(expected[3], expected[rotation - 1]);
        EXPECT_EQ(pixel(rgba, t), expected)
            << "rotation " << rotation << ", selection " << selection
            << ", texel " << t;
      }
    }
  }
}

TEST(Bc7, ReservedModeDecodesAsTransparentBlack) {
  Block block;
  block.fill(0xff);
  block[0] = 0;
  const auto rgba = decode(block);
  for (unsigned i = 0; i < 64; ++i) EXPECT_EQ(rgba[i], 0) << "byte " << i;
}

// Random blocks of every mode, decoded here and by Pillow, must agree on
// every byte. (Pillow gives the reserved mode an opaque alpha, where the
// format's description asks for all zeros: that mode is left to the test
// above.)
TEST(Bc7, RandomBlocksMatchPillow) {
  const std::string python = bptc_fixture::pythonWithPillow();
  if (python.empty())
    SKIP_WITHOUT_ORACLE("no python3 with Pillow to compare with");

  constexpr std::uint32_t kWidth = 256, kHeight = 128;
  constexpr unsigned kPartitionBits[8] = {4, 6, 6, 6, 0, 0, 0, 6};
  std::mt19937 random(20261207);
  std::vector<Block> blocks;
  for (std::uint32_t i = 0; i < kWidth * kHeight / 16; ++i) {
    Block block;
    for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
    // Every mode in turn, and each partition of it in turn.
    const unsigned mode = i % 8;
    bptc_fixture::setBits(&block, 0, mode + 1, 1u << mode);
    bptc_fixture::setBits(&block, mode + 1, kPartitionBits[mode], i / 8);
    blocks.push_back(block);
  }
  std::string pixels, mode, why;
  ASSERT_TRUE(bptc_fixture::decodeWithPillow(python, 98, kWidth, kHeight,
                                             blocks, &pixels, &mode, &why))
      << why;
  ASSERT_EQ(mode, "RGBA");
  ASSERT_EQ(pixels.size(), std::size_t{kWidth} * kHeight * 4);

  int mismatches = 0;
  for (std::uint32_t i = 0; i < blocks.size() && mismatches < 10; ++i) {
    const auto rgba = decode(blocks[i]);
    const std::uint32_t bx = i % (kWidth / 4), by = i / (kWidth / 4);
    for (unsigned texel = 0; texel < 16; ++texel) {
      const std::size_t at =
          4 * ((4 * by + texel / 4) * std::size_t{kWidth} + 4 * bx + texel % 4);
      for (unsigned c = 0; c < 4; ++c) {
        if (rgba[4 * texel + c] != static_cast<std::uint8_t>(pixels[at + c])) {
          ++mismatches;
          ADD_FAILURE() << "block " << i << " (mode " << i % 8 << "), texel "
                        << texel << ", channel " << c << ": "
                        << int{rgba[4 * texel + c]} << " here, "
                        << int{static_cast<std::uint8_t>(pixels[at + c])}
                        << " by Pillow";
          break;
        }
      }
    }
  }
}

// A BC6H or BC7 texture's picture is its blocks decoded, row of blocks by
// row of blocks, clipped at the right and bottom edges (6 x 5 pixels: four
// blocks, the right and bottom ones partly outside).
TEST(BptcTextures, PicturesAreTheirBlocksDecodedAndClipped) {
  const struct {
    std::uint32_t dxgi;
    const char* name;
    void (*decodeBlock)(const std::uint8_t*, std::uint8_t*);
  } cases[] = {
      {95, "BC6H unsigned",
       [](const std::uint8_t* b, std::uint8_t* p) {
         texture::decodeBc6hBlock(b, false, p);
       }},
      {96, "BC6H signed",
       [](const std::uint8_t* b, std::uint8_t* p) {
         texture::decodeBc6hBlock(b, true, p);
       }},
      {98, "BC7", texture::decodeBc7Block},
      {99, "BC7 sRGB", texture::decodeBc7Block},
  };
  std::mt19937 random(4);
  for (const auto& c : cases) {
    std::string blocks(4 * 16, '\0');
    for (char& byte : blocks) byte = static_cast<char>(random());
    const std::string file =
        texture_fixture::ddsHeader(texture_fixture::dx10Fields(c.dxgi, 6, 5)) +
        blocks;
    texture::Picture picture;
    std::string err;
    ASSERT_TRUE(texture::decodeMainPicture(
        reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
        &picture, &err))
        << c.name << ": " << err;
    ASSERT_EQ(picture.width, 6u);
    ASSERT_EQ(picture.height, 5u);
    ASSERT_EQ(picture.rgba.size(), 6u * 5u * 4u);
    for (std::uint32_t y = 0; y < 5; ++y) {
      for (std::uint32_t x = 0; x < 6; ++x) {
        std::uint8_t texels[64];
        c.decodeBlock(reinterpret_cast<const std::uint8_t*>(blocks.data()) +
                          16 * ((y / 4) * 2 + x / 4),
                      texels);
        const std::uint8_t* expected = texels + 4 * ((y % 4) * 4 + x % 4);
        const std::uint8_t* got = picture.rgba.data() + 4 * (y * 6 + x);
        EXPECT_EQ(Rgba({got[0], got[1], got[2], got[3]}),
                  Rgba({expected[0], expected[1], expected[2], expected[3]}))
            << c.name << " at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
