// The BC7 encoder, checked by decoding its blocks with our decoder and with
// Pillow's (bc7_test.cpp first checks that the two decoders agree).
#include "texture/bc7_encode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bptc_fixture.h"
#include "texture/bc7.h"
#include "texture/bptc.h"
#include "texture/decode.h"
#include "texture/encode.h"
#include "texture_fixture.h"

namespace {

using bptc_fixture::Block;
using Texels = std::array<std::uint8_t, 64>;

Block encode(const Texels& texels, const texture::Bc7Settings& settings,
             unsigned mask = 0xffff) {
  Block block{};
  texture::encodeBc7Block(texels.data(), mask, settings, block.data());
  return block;
}

Texels decode(const Block& block) {
  Texels texels{};
  texture::decodeBc7Block(block.data(), texels.data());
  return texels;
}

unsigned modeOf(const Block& block) {
  unsigned mode = 0;
  while (mode < 8 && !((block[0] >> mode) & 1u)) ++mode;
  return mode;
}

// The field of |width| bits at |position| of |block|.
unsigned fieldOf(const Block& block, unsigned position, unsigned width) {
  texture::bptc::BlockBits bits(block.data());
  bits.skipTo(position);
  return bits.read(width);
}

// An endpoint the mode stores exactly: each channel a random stored value
// with the endpoint's P-bit (|p|, or none), widened as the decoder widens.
std::array<int, 4> exactEndpoint(const texture::Bc7Mode& m, int p, bool opaque,
                                 std::mt19937* random) {
  std::array<int, 4> e{};
  const unsigned hasP = p >= 0 ? 1 : 0;
  for (unsigned c = 0; c < 4; ++c) {
    const unsigned bits = c == 3 ? m.alphaBits : m.colorBits;
    if (bits == 0) {
      e[c] = 255;
      continue;
    }
    unsigned q = (*random)() & ((1u << bits) - 1);
    if (c == 3 && opaque) q = (1u << bits) - 1;
    e[c] = texture::widenBc7((q << hasP) | (p >= 0 ? unsigned(p) : 0u),
                             bits + hasP);
  }
  return e;
}

std::uint8_t mix(int e0, int e1, unsigned weight) {
  return static_cast<std::uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >>
                                   6);
}

// Texels that mode |mode| with |partition| (and, for modes 4 and 5,
// |rotation| and |selection|) stores exactly: endpoints it can hold, each
// texel on a palette value of its subset, every subset using both ends.
Texels exactTexels(unsigned mode, unsigned partition, unsigned rotation,
                   unsigned selection, std::mt19937* random) {
  const texture::Bc7Mode& m = texture::kBc7Modes[mode];
  const texture::bptc::Partition part =
      texture::bptc::partitionFor(m.subsets, partition);
  std::array<int, 4> ends[3][2];
  for (unsigned s = 0; s < m.subsets; ++s) {
    const int shared = m.sharedPBits != 0 ? int((*random)() & 1) : -1;
    for (unsigned j = 0; j < 2; ++j) {
      const int p = m.endpointPBits != 0 ? int((*random)() & 1) : shared;
      ends[s][j] = exactEndpoint(m, p, false, random);
    }
  }
  const unsigned colorBits = selection != 0 ? m.index2Bits : m.indexBits;
  const unsigned alphaBits =
      m.index2Bits == 0 ? m.indexBits
                        : (selection != 0 ? m.indexBits : m.index2Bits);
  Texels texels{};
  unsigned seen[3] = {0, 0, 0};
  for (unsigned t = 0; t < 16; ++t) {
    const unsigned s = part.subsetOf(t);
    // Each subset's first two texels take its two ends.
    unsigned color = (*random)() & ((1u << colorBits) - 1);
    unsigned alpha = (*random)() & ((1u << alphaBits) - 1);
    if (seen[s] < 2) {
      color = seen[s] == 0 ? 0 : (1u << colorBits) - 1;
      alpha = seen[s] == 0 ? 0 : (1u << alphaBits) - 1;
    }
    ++seen[s];
    const std::uint8_t* cw = texture::bptc::weightsFor(colorBits);
    const std::uint8_t* aw = texture::bptc::weightsFor(alphaBits);
    for (unsigned c = 0; c < 3; ++c)
      texels[4 * t + c] = mix(ends[s][0][c], ends[s][1][c], cw[color]);
    texels[4 * t + 3] = mix(ends[s][0][3], ends[s][1][3],
                            m.index2Bits == 0 ? cw[color] : aw[alpha]);
    if (rotation != 0)
      std::swap(texels[4 * t + 3], texels[4 * t + rotation - 1]);
  }
  return texels;
}

int worstChannelError(const Texels& a, const Texels& b) {
  int worst = 0;
  for (unsigned i = 0; i < 64; ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

struct Forced {
  unsigned mode, partition, rotation, selection;
};

// Every mode, every partition of the modes with subsets, every rotation
// and index selection of modes 4 and 5.
std::vector<Forced> everyLayout() {
  std::vector<Forced> all;
  for (unsigned mode = 0; mode < 8; ++mode) {
    const texture::Bc7Mode& m = texture::kBc7Modes[mode];
    for (unsigned p = 0; p < (1u << m.partitionBits); ++p)
      for (unsigned r = 0; r < (1u << m.rotationBits); ++r)
        for (unsigned s = 0; s < (1u << m.selectionBits); ++s)
          all.push_back({mode, p, r, s});
  }
  return all;
}

// Texels a layout stores exactly come back exactly when that layout is
// forced, and the block says that layout: its mode, partition, rotation
// and selection fields.
TEST(Bc7Encode, EachForcedLayoutStoresItsOwnTexelsExactly) {
  std::mt19937 random(29);
  for (const Forced& f : everyLayout()) {
    const Texels texels =
        exactTexels(f.mode, f.partition, f.rotation, f.selection, &random);
    texture::Bc7Settings settings;
    settings.mode = static_cast<int>(f.mode);
    settings.partition = static_cast<int>(f.partition);
    settings.rotation = static_cast<int>(f.rotation);
    settings.selection = static_cast<int>(f.selection);
    const Block block = encode(texels, settings);
    const texture::Bc7Mode& m = texture::kBc7Modes[f.mode];
    const std::string where = "mode " + std::to_string(f.mode) + " partition " +
                              std::to_string(f.partition) + " rotation " +
                              std::to_string(f.rotation) + " selection " +
                              std::to_string(f.selection);
    ASSERT_EQ(modeOf(block), f.mode) << where;
    unsigned at = f.mode + 1;
    EXPECT_EQ(fieldOf(block, at, m.partitionBits), f.partition) << where;
    at += m.partitionBits;
    EXPECT_EQ(fieldOf(block, at, m.rotationBits), f.rotation) << where;
    at += m.rotationBits;
    EXPECT_EQ(fieldOf(block, at, m.selectionBits), f.selection) << where;
    EXPECT_EQ(decode(block), texels) << where;
  }
}

// Without a forced mode, texels that a partitioned mode stores exactly are
// found: every partition of two and of three subsets.
TEST(Bc7Encode, SearchFindsEveryPartitionsExactFit) {
  std::mt19937 random(7);
  for (unsigned mode : {3u, 2u}) {
    for (unsigned p = 0; p < 64; ++p) {
      const Texels texels = exactTexels(mode, p, 0, 0, &random);
      const Block block = encode(texels, texture::Bc7Settings{});
      EXPECT_EQ(decode(block), texels)
          << "mode " << mode << " partition " << p << " (encoded as mode "
          << modeOf(block) << ")";
    }
  }
}

// Random texels, every mode forced: what our decoder shows of the blocks is
// near the texels (each mode to its own precision), and Pillow decodes the
// same blocks to the same bytes.
TEST(Bc7Encode, ForcedModesOfRandomBlocksDecodeAlikeInPillow) {
  const std::string python = bptc_fixture::pythonWithPillow();
  if (python.empty()) GTEST_SKIP() << bptc_fixture::kNoOracleOnWindows;
  // The worst channel error each mode may leave on a smooth random block.
  constexpr int kWorst[8] = {40, 32, 40, 24, 40, 24, 16, 40};
  std::mt19937 random(11);
  std::vector<Block> blocks;
  std::vector<Texels> decoded;
  for (unsigned i = 0; i < 8 * 64; ++i) {
    Texels texels{};
    // A gradient with noise: a smooth picture's block.
    int base[4], step[4];
    for (unsigned c = 0; c < 4; ++c) {
      base[c] = 40 + static_cast<int>(random() % 160);
      step[c] = static_cast<int>(random() % 13) - 6;
    }
    for (unsigned t = 0; t < 16; ++t)
      for (unsigned c = 0; c < 4; ++c)
        texels[4 * t + c] = static_cast<std::uint8_t>(std::clamp(
            base[c] + step[c] * int(t % 4 + t / 4) + int(random() % 5) - 2, 0,
            255));
    texture::Bc7Settings settings;
    settings.mode = static_cast<int>(i % 8);
    const Block block = encode(texels, settings);
    ASSERT_EQ(modeOf(block), i % 8);
    const Texels back = decode(block);
    const bool hasAlpha = texture::kBc7Modes[i % 8].alphaBits != 0;
    Texels compared = texels;
    if (!hasAlpha)
      for (unsigned t = 0; t < 16; ++t) compared[4 * t + 3] = 255;
    EXPECT_LE(worstChannelError(back, compared), kWorst[i % 8])
        << "block " << i << ", mode " << i % 8;
    blocks.push_back(block);
    decoded.push_back(back);
  }
  constexpr std::uint32_t kWidth = 128, kHeight = 64;
  std::string pixels, mode, why;
  ASSERT_TRUE(bptc_fixture::decodeWithPillow(python, 98, kWidth, kHeight,
                                             blocks, &pixels, &mode, &why))
      << why;
  ASSERT_EQ(mode, "RGBA");
  for (std::uint32_t i = 0; i < blocks.size(); ++i) {
    const std::uint32_t bx = i % (kWidth / 4), by = i / (kWidth / 4);
    for (unsigned t = 0; t < 16; ++t) {
      const std::size_t at =
          4 * ((4 * by + t / 4) * std::size_t{kWidth} + 4 * bx + t % 4);
      for (unsigned c = 0; c < 4; ++c)
        ASSERT_EQ(decoded[i][4 * t + c],
                  static_cast<std::uint8_t>(pixels[at + c]))
            << "block " << i << " texel " << t << " channel " << c;
    }
  }
}

// A block whose texels are all opaque decodes opaque, in every mode the
// search may pick, on blocks that favour each.
TEST(Bc7Encode, OpaqueBlocksStayExactlyOpaque) {
  std::mt19937 random(3);
  for (int i = 0; i < 400; ++i) {
    Texels texels{};
    for (unsigned t = 0; t < 16; ++t) {
      for (unsigned c = 0; c < 3; ++c)
        texels[4 * t + c] = static_cast<std::uint8_t>(
            i % 2 == 0 ? random() : 100 + (random() % 9) + 10 * c);
      texels[4 * t + 3] = 255;
    }
    for (bool fast : {false, true}) {
      texture::Bc7Settings settings;
      settings.fast = fast;
      const Texels back = decode(encode(texels, settings));
      for (unsigned t = 0; t < 16; ++t)
        ASSERT_EQ(back[4 * t + 3], 255) << "block " << i << " texel " << t;
    }
  }
}

// Texels outside the picture (left out of the mask) do not count: a block
// of two flat colours with noise outside the mask keeps its two colours.
TEST(Bc7Encode, MaskedOutTexelsAreIgnored) {
  Texels texels{};
  std::mt19937 random(5);
  for (unsigned t = 0; t < 16; ++t)
    for (unsigned c = 0; c < 4; ++c)
      texels[4 * t + c] = static_cast<std::uint8_t>(random());
  const unsigned mask = 0x0033;  // the top-left 2x2 texels
  const std::uint8_t colours[2][4] = {{10, 200, 30, 255}, {240, 20, 130, 255}};
  for (unsigned t : {0u, 1u, 4u, 5u})
    for (unsigned c = 0; c < 4; ++c) texels[4 * t + c] = colours[t & 1][c];
  const Texels back = decode(encode(texels, texture::Bc7Settings{}, mask));
  for (unsigned t : {0u, 1u, 4u, 5u})
    for (unsigned c = 0; c < 4; ++c)
      EXPECT_EQ(back[4 * t + c], colours[t & 1][c]) << t << " " << c;
}

texture::Picture photoLike(std::uint32_t width, std::uint32_t height,
                           bool alpha, std::uint32_t seed) {
  std::mt19937 random(seed);
  texture::Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = &p.rgba[(std::size_t{y} * width + x) * 4];
      const double fx = x / 9.0, fy = y / 7.0;
      px[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(fx + fy) +
                                        random() % 9);
      px[1] = static_cast<std::uint8_t>(120 + 90 * std::cos(fx * 0.7 - fy) +
                                        random() % 9);
      px[2] = static_cast<std::uint8_t>(x < width / 2 ? 40 + y : 220 - y);
      px[3] = alpha
                  ? static_cast<std::uint8_t>(255 * (x + y) / (width + height))
                  : 255;
    }
  return p;
}

double psnr(const texture::Picture& a, const texture::Picture& b,
            unsigned channels) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (unsigned c = 0; c < channels; ++c) {
      const double d = a.rgba[i + c] - b.rgba[i + c];
      sum += d * d;
    }
  const double mse = sum / (a.rgba.size() / 4 * channels);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A picture put into BC7 textures, with and without alpha, sRGB and not,
// at both efforts: the decoded picture is near it, an opaque one stays
// opaque, an sRGB texture stores the very blocks of a linear one (its
// values are encoded as stored), and Pillow decodes the blocks as we do.
TEST(Bc7Encode, PicturesRoundTripThroughBc7Textures) {
  const std::string python = bptc_fixture::pythonWithPillow();
  for (bool alpha : {false, true}) {
    const texture::Picture picture = photoLike(62, 38, alpha, alpha ? 1 : 2);
    for (auto effort :
         {texture::EncodeEffort::kBest, texture::EncodeEffort::kFast}) {
      std::string blocks[2];
      for (std::uint32_t dxgi : {98u, 99u}) {
        const std::string old = texture_fixture::wholeTexture(
            texture_fixture::dx10Fields(dxgi, 62, 38), 4);
        std::string replaced, err;
        ASSERT_TRUE(texture::replaceMainPicture(
            reinterpret_cast<const std::uint8_t*>(old.data()), old.size(),
            picture, effort, &replaced, &err))
            << err;
        texture::Picture back;
        ASSERT_TRUE(texture::decodeMainPicture(
            reinterpret_cast<const std::uint8_t*>(replaced.data()),
            replaced.size(), &back, &err))
            << err;
        const bool fast = effort == texture::EncodeEffort::kFast;
        const std::string what = std::string(alpha ? "alpha" : "opaque") +
                                 (dxgi == 99 ? " sRGB" : "") +
                                 (fast ? " fast" : "");
        EXPECT_GE(psnr(picture, back, alpha ? 4 : 3), fast ? 32.0 : 39.0)
            << what;
        if (!alpha) {
          for (std::size_t i = 3; i < back.rgba.size(); i += 4)
            ASSERT_EQ(back.rgba[i], 255) << what;
        }
        blocks[dxgi - 98] = replaced.substr(148);
        if (python.empty() || fast) continue;
        std::vector<Block> list(blocks[dxgi - 98].size() / 16);
        for (std::size_t b = 0; b < list.size(); ++b)
          std::copy_n(blocks[dxgi - 98].begin() + 16 * b, 16, list[b].begin());
        std::string pixels, mode, why;
        ASSERT_TRUE(bptc_fixture::decodeWithPillow(python, dxgi, 64, 40, list,
                                                   &pixels, &mode, &why))
            << why;
        for (std::uint32_t y = 0; y < 38; ++y)
          for (std::uint32_t x = 0; x < 62; ++x)
            for (unsigned c = 0; c < 4; ++c)
              ASSERT_EQ(back.rgba[(y * 62 + x) * 4 + c],
                        static_cast<std::uint8_t>(pixels[(y * 64 + x) * 4 + c]))
                  << what << " at " << x << "," << y;
      }
      EXPECT_EQ(blocks[0], blocks[1]) << (alpha ? "alpha" : "opaque");
    }
  }
}

}  // namespace
