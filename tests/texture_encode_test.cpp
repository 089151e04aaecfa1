// Encoding pictures into DDS formats, checked by decoding them again with
// decode.h, and the main picture of a texture replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "texture/decode.h"
#include "texture/encode.h"
#include "texture/png.h"
#include "texture_fixture.h"

namespace {

using texture::EncodeEffort;
using texture::Picture;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A picture of |width| x |height| whose pixels |pixel(x, y, rgba)| fills.
template <typename Fill>
Picture pictureOf(std::uint32_t width, std::uint32_t height, Fill fill) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      fill(x, y, &p.rgba[(std::size_t{y} * width + x) * 4]);
  return p;
}

// Smooth ramps with a hard edge and ramping alpha, 13x9 so that the edge
// blocks are partial.
Picture ramps() {
  return pictureOf(13, 9,
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
                     c[0] = static_cast<std::uint8_t>(x * 19);
                     c[1] = static_cast<std::uint8_t>(y * 28);
                     c[2] = static_cast<std::uint8_t>(x > 6 ? 230 : 40);
                     c[3] = static_cast<std::uint8_t>(255 - x * 9 - y * 7);
                   });
}

// Gentle ramps in two directions, as in a photograph or a painted texture,
// 17x9 so that the edge blocks are partial.
Picture gentle() {
  return pictureOf(17, 9,
                   [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
                     c[0] = static_cast<std::uint8_t>(40 + x * 6);
                     c[1] = static_cast<std::uint8_t>(200 - y * 9);
                     c[2] = static_cast<std::uint8_t>(90 + x * 2 + y * 3);
                     c[3] = static_cast<std::uint8_t>(255 - x * 5 - y * 4);
                   });
}

// Every 8-bit value in every channel (each channel shifted, so that no two
// carry the same value in a pixel), 256x1.
Picture everyValue() {
  return pictureOf(256, 1, [](std::uint32_t x, std::uint32_t, std::uint8_t* c) {
    for (int ch = 0; ch < 4; ++ch)
      c[ch] = static_cast<std::uint8_t>(x + 64 * ch);
  });
}

texture::Format formatOf(const texture_fixture::DdsFields& fields) {
  const std::string header = texture_fixture::ddsHeader(fields);
  texture::DdsInfo info;
  std::string err;
  EXPECT_TRUE(texture::readDdsHeader(bytes(header), header.size(), UINT64_MAX,
                                     &info, &err))
      << err;
  return info.format;
}

// Encodes |p| as one slice of |fields|' format and decodes it again.
Picture roundTrip(const texture_fixture::DdsFields& fields, const Picture& p,
                  EncodeEffort effort = EncodeEffort::kBest) {
  texture_fixture::DdsFields f = fields;
  f.width = p.width;
  f.height = p.height;
  std::string file = texture_fixture::ddsHeader(f);
  std::string slice;
  texture::encodeSlice(formatOf(f), p, effort, &slice);
  file += slice;
  Picture back;
  std::string err;
  EXPECT_TRUE(texture::decodeMainPicture(bytes(file), file.size(), &back, &err))
      << err;
  return back;
}

double psnr(const Picture& a, const Picture& b,
            std::initializer_list<int> channels) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (int c : channels) {
      const double d = a.rgba[i + c] - b.rgba[i + c];
      sum += d * d;
      ++n;
    }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

constexpr std::uint32_t kRgb = texture_fixture::kRgb,
                        kAlpha = texture_fixture::kAlphaPixels,
                        kLum = texture_fixture::kLuminance;

struct MaskCase {
  const char* name;
  texture_fixture::DdsFields fields;
  int bits[4];  // each channel's width; 0 for one the format lacks
};

texture_fixture::DdsFields masks(std::uint32_t flags, std::uint32_t bits,
                                 std::uint32_t r, std::uint32_t g,
                                 std::uint32_t b, std::uint32_t a) {
  return texture_fixture::maskFields(flags, bits, r, g, b, a, 1, 1);
}

const MaskCase kMaskCases[] = {
    {"A8R8G8B8",
     masks(kRgb | kAlpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000),
     {8, 8, 8, 8}},
    {"X8R8G8B8", masks(kRgb, 32, 0xff0000, 0xff00, 0xff, 0), {8, 8, 8, 0}},
    {"A8B8G8R8",
     masks(kRgb | kAlpha, 32, 0xff, 0xff00, 0xff0000, 0xff000000),
     {8, 8, 8, 8}},
    {"R8G8B8", masks(kRgb, 24, 0xff0000, 0xff00, 0xff, 0), {8, 8, 8, 0}},
    {"R5G6B5", masks(kRgb, 16, 0xf800, 0x07e0, 0x001f, 0), {5, 6, 5, 0}},
    {"A1R5G5B5",
     masks(kRgb | kAlpha, 16, 0x7c00, 0x03e0, 0x001f, 0x8000),
     {5, 5, 5, 1}},
    {"A4R4G4B4",
     masks(kRgb | kAlpha, 16, 0x0f00, 0x00f0, 0x000f, 0xf000),
     {4, 4, 4, 4}},
    {"A2B10G10R10",
     masks(kRgb | kAlpha, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000),
     {10, 10, 10, 2}},
    {"R8G8_UNORM", texture_fixture::dx10Fields(49, 1, 1), {8, 8, 0, 0}},
    {"R8_UNORM", texture_fixture::dx10Fields(61, 1, 1), {8, 0, 0, 0}},
    {"A8_UNORM", texture_fixture::dx10Fields(65, 1, 1), {0, 0, 0, 8}},
    {"B5G5R5A1_UNORM", texture_fixture::dx10Fields(86, 1, 1), {5, 5, 5, 1}},
    {"B8G8R8X8_UNORM", texture_fixture::dx10Fields(88, 1, 1), {8, 8, 8, 0}},
    {"R8G8B8A8_UNORM_SRGB",
     texture_fixture::dx10Fields(29, 1, 1),
     {8, 8, 8, 8}},
};

// Each value comes back as the channel's nearest step: exactly for 8 bits
// or more; within half a step below that. A channel the format lacks
// decodes to its fixed value.
TEST(TextureEncode, MaskLayoutsStoreEachChannelToItsNearestStep) {
  const Picture source = everyValue();
  for (const MaskCase& c : kMaskCases) {
    const Picture back = roundTrip(c.fields, source);
    ASSERT_EQ(back.rgba.size(), source.rgba.size()) << c.name;
    for (int ch = 0; ch < 4; ++ch) {
      const int bits = c.bits[ch];
      if (bits == 0) {
        const int fixed = ch == 3 ? 255 : 0;
        for (std::size_t i = ch; i < back.rgba.size(); i += 4)
          ASSERT_EQ(back.rgba[i], fixed) << c.name << " channel " << ch;
        continue;
      }
      const double max = (1 << bits) - 1;
      for (std::size_t i = ch; i < back.rgba.size(); i += 4) {
        const int v = source.rgba[i];
        // The nearest step's decoding, as decode.h rounds it.
        const long q = std::lround(v * max / 255.0);
        const int nearest = static_cast<int>(
            (q * 255 + static_cast<long>(max) / 2) / static_cast<long>(max));
        ASSERT_LE(std::abs(back.rgba[i] - v), std::abs(nearest - v))
            << c.name << " channel " << ch << " value " << v;
        if (bits >= 8) {
          ASSERT_EQ(back.rgba[i], v) << c.name << " channel " << ch;
        }
      }
    }
  }
}

TEST(TextureEncode, LuminanceStoresLumaAndGreyComesBackExactly) {
  const auto l8 = masks(kLum, 8, 0xff, 0, 0, 0);
  const auto a8l8 = masks(kLum | kAlpha, 16, 0xff, 0, 0, 0xff00);
  const Picture grey =
      pictureOf(256, 1, [](std::uint32_t x, std::uint32_t, std::uint8_t* c) {
        c[0] = c[1] = c[2] = static_cast<std::uint8_t>(x);
        c[3] = static_cast<std::uint8_t>(255 - x);
      });
  EXPECT_EQ(roundTrip(a8l8, grey).rgba, grey.rgba);
  const Picture colour =
      pictureOf(1, 1, [](std::uint32_t, std::uint32_t, std::uint8_t* c) {
        c[0] = 200;
        c[1] = 100;
        c[2] = 50;
        c[3] = 255;
      });
  // (299 * 200 + 587 * 100 + 114 * 50 + 500) / 1000 = 124
  const Picture back = roundTrip(l8, colour);
  EXPECT_EQ(back.rgba, (std::vector<std::uint8_t>{124, 124, 124, 255}));
}

// Bits of no channel are written as ones; the channels beside them keep
// their values.
TEST(TextureEncode, UnusedBitsAreOnes) {
  const auto x8 = masks(kRgb, 32, 0xff0000, 0xff00, 0xff, 0);
  const Picture one =
      pictureOf(1, 1, [](std::uint32_t, std::uint32_t, std::uint8_t* c) {
        c[0] = 1;
        c[1] = 2;
        c[2] = 3;
        c[3] = 4;
      });
  std::string slice;
  texture::encodeSlice(formatOf(x8), one, EncodeEffort::kBest, &slice);
  EXPECT_EQ(slice, std::string("\x03\x02\x01\xff", 4));
}

TEST(TextureEncode, HalfFloatsComeBackExactly) {
  const Picture source = everyValue();
  EXPECT_EQ(roundTrip(texture_fixture::dx10Fields(10, 1, 1), source).rgba,
            source.rgba);
}

struct BlockCase {
  const char* name;
  texture_fixture::DdsFields fields;
  std::initializer_list<int> channels;  // those the format stores
  double bestPsnr;  // what gentle ramps reach at least, with kBest
};

const BlockCase kBlockCases[] = {
    // BC1 stores no partial alpha: the ramps are made opaque for it.
    {"BC1", texture_fixture::fourCcFields("DXT1", 1, 1), {0, 1, 2}, 34},
    {"BC2", texture_fixture::fourCcFields("DXT3", 1, 1), {0, 1, 2, 3}, 34},
    {"BC3", texture_fixture::fourCcFields("DXT5", 1, 1), {0, 1, 2, 3}, 35},
    {"BC4", texture_fixture::fourCcFields("ATI1", 1, 1), {0}, 45},
    {"BC4S", texture_fixture::fourCcFields("BC4S", 1, 1), {0}, 45},
    {"BC5", texture_fixture::fourCcFields("ATI2", 1, 1), {0, 1}, 45},
    {"BC5S", texture_fixture::fourCcFields("BC5S", 1, 1), {0, 1}, 45},
    {"BC3 (DX10)", texture_fixture::dx10Fields(77, 1, 1), {0, 1, 2, 3}, 35},
    {"BC5S (DX10)", texture_fixture::dx10Fields(84, 1, 1), {0, 1}, 45},
};

TEST(TextureEncode, BlockFormatsKeepRampsWithinTheirError) {
  Picture source = gentle();
  for (const BlockCase& c : kBlockCases) {
    Picture p = source;
    if (std::string(c.name) == "BC1")
      for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
    const double best = psnr(p, roundTrip(c.fields, p), c.channels);
    const double fast =
        psnr(p, roundTrip(c.fields, p, EncodeEffort::kFast), c.channels);
    EXPECT_GE(best, c.bestPsnr) << c.name;
    EXPECT_GE(best, fast) << c.name;
  }
}

// A 4x4 block of one value is one BC4 endpoint: every value comes back
// exactly, unsigned, and signed but for 127, which no signed step shows
// (-1..1 over 255 steps onto 256 values): it comes back 1 away.
TEST(TextureEncode, Bc4FlatBlocksComeBackExactlySignedOrNot) {
  const Picture flat =
      pictureOf(1024, 4, [](std::uint32_t x, std::uint32_t, std::uint8_t* c) {
        c[0] = c[1] = static_cast<std::uint8_t>(x / 4);
        c[2] = 0;
        c[3] = 255;
      });
  for (const char* code : {"ATI1", "BC4S", "ATI2", "BC5S"}) {
    const Picture back =
        roundTrip(texture_fixture::fourCcFields(code, 1, 1), flat);
    ASSERT_EQ(back.rgba.size(), flat.rgba.size());
    const bool twoChannels = code[2] != 'I' ? code[2] == '5' : code[3] == '2';
    for (std::size_t i = 0; i < flat.rgba.size(); i += 4)
      for (int ch = 0; ch < (twoChannels ? 2 : 1); ++ch) {
        const int v = flat.rgba[i + ch];
        const bool isSigned = code[3] == 'S';
        ASSERT_LE(std::abs(back.rgba[i + ch] - v), isSigned && v == 127 ? 1 : 0)
            << code << " value " << v << " channel " << ch;
      }
  }
}

// Signed BC4 endpoints are stored as signed bytes: the darkest value is
// step -127 (0x81), the brightest 127 (0x7f), the middle 0.
TEST(TextureEncode, SignedBc4StoresSignedEndpoints) {
  const texture::Format bc4s =
      formatOf(texture_fixture::fourCcFields("BC4S", 4, 4));
  for (const auto& [value, step] :
       {std::make_pair(0, 0x81), std::make_pair(255, 0x7f),
        std::make_pair(128, 0x00)}) {
    const Picture p = pictureOf(
        4, 4, [v = value](std::uint32_t, std::uint32_t, std::uint8_t* c) {
          c[0] = static_cast<std::uint8_t>(v);
          c[1] = c[2] = 0;
          c[3] = 255;
        });
    std::string block;
    texture::encodeSlice(bc4s, p, EncodeEffort::kBest, &block);
    ASSERT_EQ(block.size(), 8u);
    EXPECT_TRUE(static_cast<std::uint8_t>(block[0]) == step ||
                static_cast<std::uint8_t>(block[1]) == step)
        << value;
  }
}

// The smallest squared error any unsigned BC4 block can have on the 16
// values |target|: every pair of endpoints tried, each pixel given its
// nearest palette value as the decoder shows them.
int bestPossibleBc4Error(const int target[16]) {
  std::string unused;
  const texture::BlockDecoder decoder = texture::blockDecoderFor(
      formatOf(texture_fixture::fourCcFields("ATI1", 4, 4)), &unused);
  // Codes 0..7 in the first eight pixels show the block's palette.
  std::uint8_t block[8] = {0, 0, 0x88, 0xc6, 0xfa, 0, 0, 0};
  std::uint8_t rgba[64];
  int best = 1 << 30;
  for (int e0 = 0; e0 < 256; ++e0)
    for (int e1 = 0; e1 < 256; ++e1) {
      block[0] = static_cast<std::uint8_t>(e0);
      block[1] = static_cast<std::uint8_t>(e1);
      decoder(block, rgba);
      int error = 0;
      for (int pixel = 0; pixel < 16 && error < best; ++pixel) {
        int nearest = 1 << 30;
        for (int code = 0; code < 8; ++code) {
          const int d = rgba[code * 4] - target[pixel];
          nearest = std::min(nearest, d * d);
        }
        error += nearest;
      }
      best = std::min(best, error);
    }
  return best;
}

// Blocks of sharp edges between a few grey levels with a little noise, as
// in drawings and text, are where a decoder's rounded palette and the
// block's own extremes matter most: kBest comes within an eighth of the best
// error any endpoints give.
TEST(TextureEncode, Bc4BestComesNearTheBestPossibleBlock) {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  long long ours = 0, possible = 0;
  for (int b = 0; b < 24; ++b) {
    int levels[3];
    for (int& level : levels) level = static_cast<int>(next() % 256);
    int target[16];
    for (int& t : target)
      t = std::clamp(levels[next() % 3] + static_cast<int>(next() % 7) - 3, 0,
                     255);
    const Picture p =
        pictureOf(4, 4, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
          c[0] = static_cast<std::uint8_t>(target[y * 4 + x]);
          c[1] = c[2] = 0;
          c[3] = 255;
        });
    const Picture back = roundTrip(texture_fixture::fourCcFields("ATI1", 4, 4),
                                   p, EncodeEffort::kBest);
    for (int pixel = 0; pixel < 16; ++pixel) {
      const int d = back.rgba[pixel * 4] - target[pixel];
      ours += d * d;
    }
    possible += bestPossibleBc4Error(target);
  }
  EXPECT_LE(ours * 8, possible * 9)
      << "squared error " << ours << ", best possible " << possible;
}

TEST(TextureEncode, Bc1AlphaBelowHalfBecomesTransparent) {
  const Picture p =
      pictureOf(8, 4, [](std::uint32_t x, std::uint32_t, std::uint8_t* c) {
        c[0] = 200;
        c[1] = 60;
        c[2] = 30;
        c[3] = static_cast<std::uint8_t>(x < 4 ? 127 : 128);
      });
  const Picture back =
      roundTrip(texture_fixture::fourCcFields("DXT1", 1, 1), p);
  for (std::uint32_t x = 0; x < 8; ++x)
    EXPECT_EQ(back.rgba[x * 4 + 3], x < 4 ? 0 : 255) << x;
}

TEST(TextureEncode, BoxFilterAveragesTheAreaEachPixelCovers) {
  // 5x3 onto 2x1: columns 0-1 and 2-4, all three rows.
  const Picture top =
      pictureOf(5, 3, [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
        c[0] = static_cast<std::uint8_t>(x * 10 + y);
        c[1] = 0;
        c[2] = 255;
        c[3] = static_cast<std::uint8_t>(x == 0 ? 0 : 255);
      });
  const Picture level = texture::boxFiltered(top, 2, 1, false);
  // Left: red (0+1+2+10+11+12)/6 = 6, alpha 3*255/6 = 127.5 -> 128.
  // Right: red (20..22 + 30..32 + 40..42)/9 = 31, alpha 255.
  EXPECT_EQ(level.rgba,
            (std::vector<std::uint8_t>{6, 0, 255, 128, 31, 0, 255, 255}));
}

TEST(TextureEncode, SrgbLevelsAverageInLinearLight) {
  const Picture top =
      pictureOf(2, 1, [](std::uint32_t x, std::uint32_t, std::uint8_t* c) {
        c[0] = c[1] = c[2] = c[3] = static_cast<std::uint8_t>(x ? 255 : 0);
      });
  // Half of white in linear light is sRGB 0.735 (188); alpha is averaged
  // as stored.
  EXPECT_EQ(texture::boxFiltered(top, 1, 1, true).rgba,
            (std::vector<std::uint8_t>{188, 188, 188, 128}));
  EXPECT_EQ(texture::boxFiltered(top, 1, 1, false).rgba,
            (std::vector<std::uint8_t>{128, 128, 128, 128}));
}

// Scattered leaves: three pixels in ten opaque. Box-filtered, alpha falls
// to about 77, which a cut at 128 would make vanish; coverage keeps about
// three pixels in ten opaque, as near as the level's pixel count allows.
TEST(TextureEncode, OneBitAlphaLevelsKeepTheirCoverage) {
  std::uint32_t state = 12345;
  const Picture top = pictureOf(
      32, 32, [&state](std::uint32_t, std::uint32_t, std::uint8_t* c) {
        state = state * 1103515245u + 12345u;
        c[0] = c[1] = c[2] = 90;
        c[3] = static_cast<std::uint8_t>((state >> 16) % 10 < 3 ? 255 : 0);
      });
  const double opaque = texture::opaqueShare(top);
  EXPECT_NEAR(opaque, 0.3, 0.05);
  for (std::uint32_t size : {8u, 4u}) {
    Picture level = texture::boxFiltered(top, size, size, false);
    EXPECT_LT(texture::opaqueShare(level), 0.2) << size;  // a cut at 128
    texture::keepCoverage(&level, opaque);
    EXPECT_NEAR(texture::opaqueShare(level), opaque, 0.06) << size;
    for (std::size_t i = 3; i < level.rgba.size(); i += 4)
      EXPECT_TRUE(level.rgba[i] == 0 || level.rgba[i] == 255);
  }
}

TEST(TextureEncode, OneBitAlphaFormatsAreKnown) {
  EXPECT_TRUE(texture::hasOneBitAlpha(
      formatOf(texture_fixture::fourCcFields("DXT1", 4, 4))));
  EXPECT_TRUE(texture::hasOneBitAlpha(formatOf(kMaskCases[5].fields)));
  EXPECT_TRUE(texture::hasOneBitAlpha(formatOf(kMaskCases[11].fields)));
  EXPECT_FALSE(texture::hasOneBitAlpha(
      formatOf(texture_fixture::fourCcFields("DXT5", 4, 4))));
  EXPECT_FALSE(texture::hasOneBitAlpha(formatOf(kMaskCases[6].fields)));
}

TEST(TextureEncode, Bc6hAloneIsRefused) {
  EXPECT_EQ(
      texture::encodeRefusal(formatOf(texture_fixture::dx10Fields(98, 4, 4))),
      "");
  EXPECT_EQ(
      texture::encodeRefusal(formatOf(texture_fixture::dx10Fields(95, 4, 4))),
      "BC6H is not encoded by this build");
  EXPECT_EQ(texture::encodeRefusal(
                formatOf(texture_fixture::fourCcFields("DXT5", 4, 4))),
            "");
}

Picture decodeAt(const std::string& file, std::uint32_t layer,
                 std::uint32_t level) {
  texture::DdsInfo info;
  std::string err;
  Picture p;
  EXPECT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err)) << err;
  EXPECT_TRUE(texture::decodePicture(bytes(file), file.size(), info,
                                     texture::PictureRef{layer, level, 0}, &p,
                                     &err))
      << err;
  return p;
}

// A cube map of three levels, with bytes after its last picture: the first
// face's levels are remade from the edit, every other byte stays.
TEST(TextureEncode, ReplacingTheMainPictureOfACubeKeepsEverythingElse) {
  texture_fixture::DdsFields fields =
      texture_fixture::fourCcFields("DXT5", 16, 8);
  fields.mips = 3;
  fields.caps2 = texture_fixture::kCubeAllFaces;
  const std::string old = texture_fixture::wholeTexture(fields, 7) + "tail";
  const Picture edit =
      pictureOf(16, 8, [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
        c[0] = static_cast<std::uint8_t>(60 + x * 4);
        c[1] = static_cast<std::uint8_t>(200 - y * 8);
        c[2] = 128;
        c[3] = 255;
      });
  std::string replaced, err;
  ASSERT_TRUE(texture::replaceMainPicture(bytes(old), old.size(), edit,
                                          EncodeEffort::kBest, &replaced, &err))
      << err;
  ASSERT_EQ(replaced.size(), old.size());
  texture::DdsInfo info;
  ASSERT_TRUE(texture::readDds(bytes(old), old.size(), &info, &err));
  texture::PictureSpan last;
  ASSERT_TRUE(texture::locatePicture(info, {0, 2, 0}, &last, &err));
  const std::size_t firstLayerEnd = last.offset + last.bytes;
  EXPECT_EQ(replaced.substr(0, 128), old.substr(0, 128));
  EXPECT_EQ(replaced.substr(firstLayerEnd), old.substr(firstLayerEnd));
  EXPECT_NE(replaced.substr(128, firstLayerEnd - 128),
            old.substr(128, firstLayerEnd - 128));
  EXPECT_GE(psnr(edit, decodeAt(replaced, 0, 0), {0, 1, 2, 3}), 38);
  // Each lower level is the box-filtered edit, encoded.
  for (std::uint32_t level = 1; level < 3; ++level) {
    texture::PictureSpan span;
    ASSERT_TRUE(texture::locatePicture(info, {0, level, 0}, &span, &err));
    std::string expected;
    texture::encodeSlice(
        info.format, texture::boxFiltered(edit, span.width, span.height, false),
        EncodeEffort::kBest, &expected);
    EXPECT_EQ(replaced.substr(span.offset, span.bytes), expected) << level;
  }
}

TEST(TextureEncode, ReplacingIsRefusedWithTheReason) {
  const Picture four = pictureOf(
      4, 4, [](std::uint32_t, std::uint32_t, std::uint8_t* c) { c[3] = 255; });
  texture_fixture::DdsFields volume =
      texture_fixture::fourCcFields("DXT1", 4, 4);
  volume.depth = 4;
  volume.mips = 2;
  volume.caps2 = texture_fixture::kVolume;
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {texture_fixture::wholeTexture(texture_fixture::dx10Fields(95, 4, 4), 1),
       "BC6H is not encoded by this build"},
      {texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("DXT1", 8, 4), 1),
       "the picture is 4x4, the texture 8x4"},
      {texture_fixture::wholeTexture(volume, 1),
       "a volume texture's lower levels mix its slices"},
      {"DDS nothing", "truncated header: 11 of 128 bytes"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_FALSE(texture::replaceMainPicture(bytes(c.file), c.file.size(), four,
                                             EncodeEffort::kFast, &out, &err));
    EXPECT_EQ(err, c.reason);
  }
}

TEST(TexturePng, WhatWritePngWritesReadPngReadsBack) {
  const Picture p = ramps();
  std::string png, err;
  ASSERT_TRUE(texture::writePng(p, &png, &err)) << err;
  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(texture::pngSize(bytes(png), png.size(), &width, &height, &err));
  EXPECT_EQ(width, 13u);
  EXPECT_EQ(height, 9u);
  Picture back;
  ASSERT_TRUE(texture::readPng(bytes(png), png.size(), &back, &err)) << err;
  EXPECT_EQ(back.width, 13u);
  EXPECT_EQ(back.height, 9u);
  EXPECT_EQ(back.rgba, p.rgba);
}

TEST(TexturePng, APngCutShortOrNoPngIsRefused) {
  std::string png, err;
  ASSERT_TRUE(texture::writePng(ramps(), &png, &err)) << err;
  const std::pair<std::string, const char*> cases[] = {
      {png.substr(0, png.size() / 2),
       "damaged PNG: the file ends before its end chunk (IEND)"},
      {"GIF89a not a png", "not a PNG (no PNG signature)"},
      {"", "not a PNG (no PNG signature)"}};
  for (const auto& [bad, reason] : cases) {
    Picture out;
    err.clear();
    EXPECT_FALSE(texture::readPng(bytes(bad), bad.size(), &out, &err));
    EXPECT_EQ(err, reason);
  }
}

}  // namespace
