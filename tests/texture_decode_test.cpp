/*
 * Tests that pictures parsed from DDS files decode to 8-bit RGBA and that PNG output round-trips.
 * Each test builds a file with the shared fixture and runs readDds, then decodePicture for one
 * layer, level and slice. It reads pixels back with pixelAt and compares them with values worked
 * out beside the cases: scaled mask channels, tone-mapped half floats, BC4 and BC5 ramps, clipped
 * BC1 edge blocks, and labelled cube faces and volume slices. The PNG tests write a picture, check
 * the chunk layout and CRCs with a local checker, and decode it again through stb_image, built
 * here for PNG only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "texture/decode.h"
#include "texture/half.h"
#include "texture/png.h"
#include "texture_fixture.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using texture_fixture::DdsFields;
using texture_fixture::ddsHeader;
using texture_fixture::dx10Fields;
using texture_fixture::fourCcFields;
using texture_fixture::maskFields;
using Rgba = std::array<int, 4>;

// Views the string's bytes as the unsigned buffer the reader and decoder take.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Parses the file and decodes one picture; the || skips decoding when the header fails. Any
// failure is reported with ADD_FAILURE and the picture is returned as it stands, so a failed
// decode shows up as mismatched pixels rather than ending the test.
texture::Picture decode(const std::string& file,
                        const texture::PictureRef& ref = {}) {
  texture::DdsInfo info;
  texture::Picture picture;
  std::string err;
  if (!texture::readDds(bytes(file), file.size(), &info, &err) ||
      !texture::decodePicture(bytes(file), file.size(), info, ref, &picture,
                              &err))
    ADD_FAILURE() << err;
  return picture;
}

// Reads the four channels at x, y from the row-major RGBA buffer. Positions past the end give all
// -1, which no expected pixel holds.
Rgba pixelAt(const texture::Picture& picture, std::uint32_t x,
             std::uint32_t y) {
  std::size_t at = (std::size_t{y} * picture.width + x) * 4;
  if (at + 4 > picture.rgba.size()) return {-1, -1, -1, -1};
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2],
          picture.rgba[at + 3]};
}

// Emits the low bytes of value, lowest first: 0x1234 with 2 bytes gives 0x34 then 0x12.
std::string littleEndian(std::uint32_t value, unsigned bytes) {
  std::string out;
  for (unsigned i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return out;
}

struct MaskCase {
  DdsFields fields;  // 1x1
  std::uint32_t pixel;
  const char* name;
  Rgba expected;
};

// Builds a 1x1 mask format, the only size the mask cases need.
DdsFields pixelOf(std::uint32_t flags, std::uint32_t bits, std::uint32_t r,
                  std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return maskFields(flags, bits, r, g, b, a, 1, 1);
}

// For example, A4L4 0x3c has luminance 12 of 15, giving (12 × 255 + 7) / 15 = 204, and alpha 3,
// giving (3 × 255 + 7) / 15 = 51. Formats without the alpha flag decode alpha as 255 whatever the
// top bits hold. DX10 B5G5R5A1 gives alpha 0 because the pixel's top bit is clear.
TEST(TextureDecode, EveryMaskLayoutDecodesAKnownPixel) {
  const std::uint32_t rgb = texture_fixture::kRgb,
                      alpha = texture_fixture::kAlphaPixels,
                      lum = texture_fixture::kLuminance,
                      alphaOnly = texture_fixture::kAlphaOnly;
  // Channels of n bits scale as (v * 255 + max / 2) / max, max = 2^n - 1.
  const MaskCase cases[] = {
      {pixelOf(rgb | alpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000),
       0x80112233,
       "A8R8G8B8",
       {0x11, 0x22, 0x33, 0x80}},
      {pixelOf(rgb, 32, 0xff0000, 0xff00, 0xff, 0xff000000),
       0x80112233,
       "X8R8G8B8",
       {0x11, 0x22, 0x33, 255}},
      {pixelOf(rgb | alpha, 32, 0xff, 0xff00, 0xff0000, 0xff000000),
       0x80112233,
       "A8B8G8R8",
       {0x33, 0x22, 0x11, 0x80}},
      {pixelOf(rgb, 32, 0xff, 0xff00, 0xff0000, 0),
       0x80112233,
       "X8B8G8R8",
       {0x33, 0x22, 0x11, 255}},
      {pixelOf(rgb, 24, 0xff0000, 0xff00, 0xff, 0),
       0x112233,
       "R8G8B8",
       {0x11, 0x22, 0x33, 255}},
      // r 16/31, g 32/63, b 8/31
      {pixelOf(rgb, 16, 0xf800, 0x07e0, 0x001f, 0),
       16u << 11 | 32u << 5 | 8,
       "R5G6B5",
       {132, 130, 66, 255}},
      // r 10/31, g 20/31, b 5/31
      {pixelOf(rgb | alpha, 16, 0x7c00, 0x03e0, 0x001f, 0x8000),
       0x8000u | 10u << 10 | 20u << 5 | 5,
       "A1R5G5B5",
       {82, 165, 41, 255}},
      {pixelOf(rgb, 16, 0x7c00, 0x03e0, 0x001f, 0x8000),
       10u << 10 | 20u << 5 | 5,
       "X1R5G5B5",
       {82, 165, 41, 255}},
      {pixelOf(rgb | alpha, 16, 0x0f00, 0x00f0, 0x000f, 0xf000),
       0x1234,
       "A4R4G4B4",
       {34, 51, 68, 17}},
      // r 5/7, g 2/7, b 3/3
      {pixelOf(rgb, 8, 0xe0, 0x1c, 0x03, 0),
       0xab,
       "R3G3B2",
       {182, 73, 255, 255}},
      // r 1023, g 512/1023, b 0, a 1/3
      {pixelOf(rgb | alpha, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000),
       0x400803ffu,
       "A2B10G10R10",
       {255, 128, 0, 85}},
      {pixelOf(rgb | alpha, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000),
       0xc00803ffu,
       "A2R10G10B10",
       {0, 128, 255, 255}},
      {pixelOf(rgb, 32, 0xffff, 0xffff0000, 0, 0),
       0x80000001u,
       "G16R16",
       {0, 128, 0, 255}},
      {pixelOf(lum, 8, 0xff, 0, 0, 0), 0x40, "L8", {0x40, 0x40, 0x40, 255}},
      {pixelOf(lum | alpha, 16, 0xff, 0, 0, 0xff00),
       0x8040,
       "A8L8",
       {0x40, 0x40, 0x40, 0x80}},
      {pixelOf(lum | alpha, 8, 0x0f, 0, 0, 0xf0),
       0x3c,
       "A4L4",
       {204, 204, 204, 51}},
      {pixelOf(lum, 16, 0xffff, 0, 0, 0), 0x8000, "L16", {128, 128, 128, 255}},
      {pixelOf(alphaOnly, 8, 0, 0, 0, 0xff), 0x40, "A8", {0, 0, 0, 0x40}},
      {dx10Fields(28, 1, 1),
       0x80332211,
       "R8G8B8A8_UNORM",
       {0x11, 0x22, 0x33, 0x80}},
      {dx10Fields(87, 1, 1),
       0x80112233,
       "B8G8R8A8_UNORM",
       {0x11, 0x22, 0x33, 0x80}},
      {dx10Fields(88, 1, 1),
       0x80112233,
       "B8G8R8X8_UNORM",
       {0x11, 0x22, 0x33, 255}},
      {dx10Fields(85, 1, 1),
       16u << 11 | 32u << 5 | 8,
       "B5G6R5_UNORM",
       {132, 130, 66, 255}},
      {dx10Fields(86, 1, 1),
       10u << 10 | 20u << 5 | 5,
       "B5G5R5A1_UNORM",
       {82, 165, 41, 0}},
      {dx10Fields(115, 1, 1), 0x1234, "B4G4R4A4_UNORM", {34, 51, 68, 17}},
      {dx10Fields(24, 1, 1),
       0x400803ffu,
       "R10G10B10A2_UNORM",
       {255, 128, 0, 85}},
      {dx10Fields(61, 1, 1), 0x40, "R8_UNORM", {0x40, 0, 0, 255}},
      {dx10Fields(49, 1, 1), 0x4020, "R8G8_UNORM", {0x20, 0x40, 0, 255}},
      {dx10Fields(65, 1, 1), 0x40, "A8_UNORM", {0, 0, 0, 0x40}},
  };
  for (const MaskCase& c : cases) {
    std::string header = ddsHeader(c.fields);
    texture::DdsInfo info;
    std::string err;
    // The pixel takes the format's bytes; the reader knows how many.
    ASSERT_TRUE(texture::readDdsHeader(bytes(header), header.size(),
                                       header.size() + 4, &info, &err))
        << c.name << ": " << err;
    // The name check confirms the masks were recognised as the intended layout before the decoded
    // pixel is judged.
    EXPECT_EQ(info.format.name, c.name);
    std::string file =
        header + littleEndian(c.pixel, info.format.bytesPerPixel);
    EXPECT_EQ(pixelAt(decode(file), 0, 0), c.expected) << c.name;
  }
}

// Half floats map 0 to 1 onto 0 to 255 with rounding and are clamped outside that range. 0.5 gives
// 128, and 0.25 gives 63.75, rounded to 64. 2.0 and infinity give 255, while negatives, negative
// infinity and the NaN 0x7e00 give 0. 2^-8 (0x1c00) gives 0.996, rounded to 1.
TEST(TextureDecode, HalfFloatsAreClampedAndRounded) {
  const struct {
    std::uint16_t half;
    int expected;
  } cases[] = {{0x0000, 0},   {0x3c00, 255}, {0x3800, 128}, {0x3400, 64},
               {0x4000, 255}, {0xbc00, 0},   {0x7c00, 255}, {0xfc00, 0},
               {0x7e00, 0},   {0x0001, 0},   {0x1c00, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(texture::toneMapHalf(c.half), c.expected) << std::hex << c.half;
  // Pixel channels in R, G, B, A order.
  std::string file = ddsHeader(dx10Fields(10, 1, 1)) + littleEndian(0x3c00, 2) +
                     littleEndian(0x3800, 2) + littleEndian(0xbc00, 2) +
                     littleEndian(0x3400, 2);
  // The four halves are 1.0, 0.5, -1.0 and 0.25.
  EXPECT_EQ(pixelAt(decode(file), 0, 0), (Rgba{255, 128, 0, 64}));
}

// A BC4 block: endpoints and the 3-bit codes of its 16 pixels.
std::string bc4Block(std::uint8_t e0, std::uint8_t e1,
                     const std::array<int, 16>& codes) {
  std::string block{static_cast<char>(e0), static_cast<char>(e1)};
  std::uint64_t bits = 0;
  // Shifts from pixel 15 down so that pixel 0 lands in the lowest 3 bits. The 48 bits are written
  // after the endpoints as 4 and then 2 little-endian bytes, 8 bytes per block.
  for (int i = 15; i >= 0; --i) bits = bits << 3 | codes[i];
  return block + littleEndian(static_cast<std::uint32_t>(bits), 4) +
         littleEndian(static_cast<std::uint32_t>(bits >> 32), 2);
}

// Collects every fourth byte from c in pixel order: channel 0 is red and channel 3 is alpha.
std::vector<int> channel(const texture::Picture& picture, int c) {
  std::vector<int> out;
  for (std::size_t i = c; i < picture.rgba.size(); i += 4)
    out.push_back(picture.rgba[i]);
  return out;
}

TEST(TextureDecode, Bc4AndBc5FillRedAndGreenWithRoundedSteps) {
  // Codes 0 to 7 twice, so the top two rows and the bottom two rows of the block see the same
  // eight codes.
  const std::array<int, 16> ramp = {0, 1, 2, 3, 4, 5, 6, 7,
                                    0, 1, 2, 3, 4, 5, 6, 7};
  // Unsigned, eight values: 200, 10, then (k * 200 + (7 - k) * 10) / 7.
  const std::vector<int> eight = {200, 10, 173, 146, 119, 91, 64, 37,
                                  200, 10, 173, 146, 119, 91, 64, 37};
  // Six values plus 0 and 255 when e0 <= e1: 10, 200, 48, 86, 124, 162.
  const std::vector<int> six = {10, 200, 48, 86, 124, 162, 0, 255,
                                10, 200, 48, 86, 124, 162, 0, 255};
  // Signed: 127 is 255, -127 and -128 are 0; (127 + -127) / 2 = 0 is 128.
  const std::vector<int> signedSix = {255, 0, 204, 153, 102, 51, 0, 255,
                                      255, 0, 204, 153, 102, 51, 0, 255};
  std::string bc4u =
      ddsHeader(fourCcFields("ATI1", 4, 4)) + bc4Block(200, 10, ramp);
  texture::Picture picture = decode(bc4u);
  // Code 2 is (6 × 200 + 10) / 7 = 172.9, so the expected 173 shows the values are rounded, not
  // truncated.
  EXPECT_EQ(channel(picture, 0), eight);
  EXPECT_EQ(channel(picture, 1), std::vector<int>(16, 0));
  EXPECT_EQ(channel(picture, 2), std::vector<int>(16, 0));
  // BC4 leaves green and blue at 0 and alpha opaque.
  EXPECT_EQ(channel(picture, 3), std::vector<int>(16, 255));

  std::string bc5u = ddsHeader(fourCcFields("ATI2", 4, 4)) +
                     bc4Block(200, 10, ramp) + bc4Block(10, 200, ramp);
  picture = decode(bc5u);
  EXPECT_EQ(channel(picture, 0), eight);
  EXPECT_EQ(channel(picture, 1), six);
  // Blue stays 0 in BC5.
  EXPECT_EQ(channel(picture, 2), std::vector<int>(16, 0));

  // Signed six-value mode needs e0 <= e1: -128 (read as -127) and 127.
  std::string bc4s =
      ddsHeader(dx10Fields(81, 4, 4)) +
      bc4Block(0x80, 0x7f, {1, 0, 5, 4, 3, 2, 6, 7, 1, 0, 5, 4, 3, 2, 6, 7});
  // The codes are permuted so the decoded order matches signedSix. Codes 1 and 0 give the
  // endpoints 127 and -127, mapped to 255 and 0.
  picture = decode(bc4s);
  EXPECT_EQ(channel(picture, 0), signedSix);
  // Eight values from 0 down to -127: 0 itself is 128, and code 7, six
  // sevenths of the way to -127, is 18.
  std::string middle =
      ddsHeader(fourCcFields("BC4S", 4, 4)) +
      bc4Block(0x00, 0x81, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Endpoints 0 and 0x81, read as -127, make e0 > e1 and so select eight values. The second pixel
  // uses code 0, the endpoint 0 itself.
  picture = decode(middle);
  EXPECT_EQ(pixelAt(picture, 0, 0), (Rgba{18, 0, 0, 255}));
  EXPECT_EQ(pixelAt(picture, 1, 0), (Rgba{128, 0, 0, 255}));
}

// Each block of the picture a distinct solid colour, so that each decoded
// pixel shows which block it came from.
std::uint16_t blockColour(std::uint32_t bx, std::uint32_t by) {
  // Puts the block column in red, the row in green and their sum in blue, packed as R5G6B5.
  return static_cast<std::uint16_t>((bx * 3 + 1) << 11 | (by * 5 + 2) << 5 |
                                    ((bx + by) & 31));
}

// Widens 5- and 6-bit channels by repeating their top bits. Red 16 gives 128 | 4 = 132, the same
// as the rounded scaling of the mask formats.
Rgba expand565(std::uint16_t c) {
  int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
}

TEST(TextureDecode, OddSizesClipTheEdgeBlocks) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {2, 2}, {5, 3}, {256, 1}, {1, 9}, {7, 7}};
  for (auto [w, h] : sizes) {
    std::string file = ddsHeader(fourCcFields("DXT1", w, h));
    // Writes one solid block per 4x4 cell, rounding the grid up: 5x3 needs 2 × 1 blocks and 256x1
    // needs 64 × 1.
    for (std::uint32_t by = 0; by < (h + 3) / 4; ++by)
      for (std::uint32_t bx = 0; bx < (w + 3) / 4; ++bx)
        file += texture_fixture::solidBc1Block(blockColour(bx, by));
    texture::Picture picture = decode(file);
    ASSERT_EQ(picture.width, w);
    ASSERT_EQ(picture.height, h);
    ASSERT_EQ(picture.rgba.size(), std::size_t{w} * h * 4);
    // Every pixel, including those in clipped edge blocks, must come from block (x / 4, y / 4).
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(pixelAt(picture, x, y), expand565(blockColour(x / 4, y / 4)))
            << w << "x" << h << " at " << x << "," << y;
  }
}

// Every picture of a 2x2 A8R8G8B8 texture filled with its own colour:
// 0xff000000 | layer << 16 | level << 8 | slice.
std::string labelledTexture(DdsFields fields, std::uint32_t layers) {
  // Writes pictures layer by layer, each layer's levels in turn and each level's slices, the order
  // the reader locates them in. Under the ARGB masks, red holds the layer, green the level and
  // blue the slice.
  std::string file = ddsHeader(fields);
  for (std::uint32_t layer = 0; layer < layers; ++layer)
    for (std::uint32_t level = 0; level < fields.mips; ++level) {
      // Sides and depths halve with each level; a depth of 0, as in flat textures, still writes
      // one slice.
      std::uint32_t side = fields.width >> level, depth = fields.depth >> level;
      for (std::uint32_t slice = 0; slice < (depth ? depth : 1); ++slice)
        for (std::uint32_t i = 0; i < side * side; ++i)
          file +=
              littleEndian(0xff000000u | layer << 16 | level << 8 | slice, 4);
    }
  return file;
}

DdsFields argb(std::uint32_t side, std::uint32_t mips) {
  DdsFields fields =
      maskFields(texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32,
                 0xff0000, 0xff00, 0xff, 0xff000000, side, side);
  fields.mips = mips;
  return fields;
}

TEST(TextureDecode, EveryCubeFaceAndLevelIsReachable) {
  DdsFields fields = argb(2, 2);
  fields.caps2 = texture_fixture::kCubeAllFaces;
  std::string file = labelledTexture(fields, 6);
  for (std::uint32_t face = 0; face < 6; ++face)
    for (std::uint32_t level = 0; level < 2; ++level) {
      // Face in red and level in green show each of the 12 pictures is read from its own place,
      // with level 1 at half width.
      texture::Picture picture = decode(file, {face, level, 0});
      EXPECT_EQ(picture.width, 2u >> level);
      EXPECT_EQ(
          pixelAt(picture, 0, 0),
          (Rgba{static_cast<int>(face), static_cast<int>(level), 0, 255}));
    }
  texture::Picture main;
  std::string err;
  // decodeMainPicture works from the file alone and must match layer 0, level 0, slice 0.
  ASSERT_TRUE(texture::decodeMainPicture(bytes(file), file.size(), &main, &err))
      << err;
  EXPECT_EQ(main.rgba, decode(file, {0, 0, 0}).rgba);
}

TEST(TextureDecode, VolumeSlicesHalveWithTheLevels) {
  DdsFields fields = argb(4, 3);
  fields.caps2 = texture_fixture::kVolume;
  fields.depth = 4;
  std::string file = labelledTexture(fields, 1);
  // Depth halves with the levels, 4 then 2 then 1, so each ref names the last slice of its level.
  const texture::PictureRef refs[] = {{0, 0, 3}, {0, 1, 1}, {0, 2, 0}};
  for (const texture::PictureRef& ref : refs)
    EXPECT_EQ(pixelAt(decode(file, ref), 0, 0),
              (Rgba{0, static_cast<int>(ref.level), static_cast<int>(ref.slice),
                    255}));
}

TEST(TextureDecode, PremultipliedFormsDecodeAsStored) {
  // Alpha 128 over colour (15, 31, 15) of R5G6B5: un-premultiplying would
  // double the colour; decoded as stored it stays (123, 125, 123).
  std::string blocks = bc4Block(128, 0, {}) +
                       texture_fixture::solidBc1Block(15 << 11 | 31 << 5 | 15);
  // Both files share the same blocks: an alpha block in BC4 layout, with endpoints 128 and 0 and
  // every code 0, ahead of a solid BC1 colour block.
  std::string dxt4 = ddsHeader(fourCcFields("DXT4", 4, 4)) + blocks;
  std::string dxt5 = ddsHeader(fourCcFields("DXT5", 4, 4)) + blocks;
  EXPECT_EQ(pixelAt(decode(dxt4), 3, 3), (Rgba{123, 125, 123, 128}));
  // Identical output from DXT4 and DXT5 shows the premultiplied form changes how the format is
  // named, not how it decodes.
  EXPECT_EQ(decode(dxt4).rgba, decode(dxt5).rgba);
}

TEST(TextureDecode, PictureOutsideTheBytesGivenIsRefused) {
  std::string file = labelledTexture(argb(2, 2), 1);
  texture::DdsInfo info;
  texture::Picture picture;
  std::string err;
  // Reads the header with 148 bytes in hand, which is the whole file: a 128-byte legacy header, a
  // 2x2 level of 16 bytes and a 1x1 level of 4.
  ASSERT_TRUE(
      texture::readDdsHeader(bytes(file), 148, file.size(), &info, &err));
  // Only 143 bytes are offered, one short of where picture 0 ends at 128 + 16 = 144, and the
  // refusal leaves the output picture empty.
  EXPECT_FALSE(texture::decodePicture(bytes(file), 143, info, {0, 0, 0},
                                      &picture, &err));
  EXPECT_EQ(err, "truncated: picture ends at 144, 143 present");
  EXPECT_TRUE(picture.rgba.empty());
  // The texture has a single layer, so layer 1 is refused by index even with the whole file
  // offered.
  EXPECT_FALSE(texture::decodePicture(bytes(file), file.size(), info, {1, 0, 0},
                                      &picture, &err));
  EXPECT_EQ(err, "no picture at layer 1, level 0, slice 0");
}

TEST(TextureDecode, PngHoldsThePicture) {
  texture::Picture picture;
  picture.width = 5;
  picture.height = 3;
  // i × 17 + 3 wraps modulo 256, giving each of the 60 bytes a different value.
  for (int i = 0; i < 5 * 3 * 4; ++i)
    picture.rgba.push_back(static_cast<std::uint8_t>(i * 17 + 3));
  std::string png, err;
  ASSERT_TRUE(texture::writePng(picture, &png, &err)) << err;
  // The eight-byte PNG signature every PNG file begins with.
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  int w = 0, h = 0, channels = 0;
  stbi_uc* read = stbi_load_from_memory(
      bytes(png), static_cast<int>(png.size()), &w, &h, &channels, 4);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(read, read + 60), picture.rgba);
  stbi_image_free(read);
  // With one byte removed, the buffer no longer holds 5 × 3 × 4 bytes, and writePng refuses it.
  picture.rgba.pop_back();
  EXPECT_FALSE(texture::writePng(picture, &png, &err));
}

// The chunks of |png| after its signature, each checked against its CRC:
// their types in order, or "bad" where the layout or a CRC is wrong.
std::vector<std::string> pngChunks(const std::string& png) {
  // Computes CRC-32 as PNG uses it, bit by bit with the reflected polynomial 0xedb88320. 0u - (crc
  // & 1) is all ones only when the low bit is set, so the polynomial is applied only then.
  auto crcOf = [](const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
      crc ^= c;
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xffffffffu;
  };
  // Reads four bytes from at as a big-endian number, the byte order of PNG chunk lengths and CRCs.
  auto bigEndian = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[i]);
    return value;
  };
  std::vector<std::string> types;
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC over type and data, so
  // it spans 12 + size bytes.
  for (std::size_t at = 8; at < png.size();) {
    // Checks there is room for the 12 fixed bytes before reading the length. It then compares the
    // length with what remains by subtraction, which cannot overflow.
    if (png.size() - at < 12 || bigEndian(at) > png.size() - at - 12)
      return {"bad"};
    const std::uint32_t size = bigEndian(at);
    if (crcOf(png.substr(at + 4, 4 + size)) != bigEndian(at + 8 + size))
      return {"bad"};
    types.push_back(png.substr(at + 4, 4));
    at += 12 + size;
  }
  return types;
}

// Pictures whose rows call for every filter come back pixel for pixel
// through stb_image, with sound chunks.
TEST(TextureDecode, PngRowsComeBackWhateverTheirFilter) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {7, 5}, {401, 400}};
  // A fixed seed for the linear congruential generator keeps the noise identical on every run.
  std::uint32_t seed = 12345;
  for (auto [w, h] : sizes) {
    texture::Picture picture;
    picture.width = w;
    picture.height = h;
    // Noise in the lower half (nothing compresses it); gradients, flat
    // runs and steps above, which each filter suits in turn.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (std::uint32_t c = 0; c < 4; ++c) {
          seed = seed * 1103515245u + 12345u;
          // Rows in the lower half take the generator's top byte; rows above cycle through four
          // patterns by y % 4.
          std::uint32_t value = y >= h / 2   ? seed >> 24
                                : y % 4 == 0 ? x * (c + 1)
                                : y % 4 == 1 ? y * 3 + c
                                : y % 4 == 2 ? (x / 8) * 40 + c
                                             : (x + y) * 2;
          picture.rgba.push_back(static_cast<std::uint8_t>(value));
        }
    std::string png, err;
    ASSERT_TRUE(texture::writePng(picture, &png, &err)) << err;
    const std::vector<std::string> chunks = pngChunks(png);
    // Requires at least IHDR, one IDAT and IEND, with nothing but IDAT chunks between them.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i)
      EXPECT_EQ(chunks[i], "IDAT") << i;
    int rw = 0, rh = 0, channels = 0;
    stbi_uc* read = stbi_load_from_memory(
        bytes(png), static_cast<int>(png.size()), &rw, &rh, &channels, 4);
    ASSERT_NE(read, nullptr) << w << "x" << h;
    EXPECT_EQ(rw, static_cast<int>(w));
    EXPECT_EQ(rh, static_cast<int>(h));
    // std::equal reads picture.rgba.size() bytes from stb's buffer, which holds w × h × 4 bytes
    // because 4 channels were requested.
    EXPECT_TRUE(std::equal(picture.rgba.begin(), picture.rgba.end(), read))
        << w << "x" << h;
    stbi_image_free(read);
  }
}

}  // namespace
