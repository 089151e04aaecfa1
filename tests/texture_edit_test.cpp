// editMainPicture: an edited texture changes only the blocks (or pixels)
// under the edit, at every mip level.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "texture/decode.h"
#include "texture/encode.h"
#include "texture_fixture.h"

namespace {

using texture::EncodeEffort;
using texture::Picture;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

struct EditCase {
  const char* name;
  texture_fixture::DdsFields fields;
};

texture_fixture::DdsFields withMips(texture_fixture::DdsFields fields,
                                    std::uint32_t mips) {
  fields.mips = mips;
  return fields;
}

// 32x16 textures of six levels (32x16 down to 1x1), the old bytes random.
const EditCase kCases[] = {
    {"BC1", withMips(texture_fixture::fourCcFields("DXT1", 32, 16), 6)},
    {"BC3", withMips(texture_fixture::fourCcFields("DXT5", 32, 16), 6)},
    {"BC5", withMips(texture_fixture::fourCcFields("ATI2", 32, 16), 6)},
    {"BC7", withMips(texture_fixture::dx10Fields(98, 32, 16), 6)},
    {"A8R8G8B8",
     withMips(texture_fixture::maskFields(
                  texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32,
                  0xff0000, 0xff00, 0xff, 0xff000000, 32, 16),
              6)},
};

// The (level, unit) pairs whose bytes differ between |a| and |b|, units
// being blocks or pixels of |unitBytes|.
std::set<std::pair<std::uint32_t, std::uint64_t>> changedUnits(
    const texture::DdsInfo& info, const std::string& a, const std::string& b) {
  const std::uint64_t unitBytes = info.format.blockBytes != 0
                                      ? info.format.blockBytes
                                      : info.format.bytesPerPixel;
  std::set<std::pair<std::uint32_t, std::uint64_t>> changed;
  for (std::uint32_t level = 0; level < info.mips; ++level) {
    texture::PictureSpan span;
    std::string err;
    EXPECT_TRUE(texture::locatePicture(info, {0, level, 0}, &span, &err));
    for (std::uint64_t i = 0; i < span.bytes; ++i)
      if (a[span.offset + i] != b[span.offset + i])
        changed.insert({level, i / unitBytes});
  }
  return changed;
}

// The unit of |level| (row-major, blocks or pixels) holding top pixel |x|,
// |y| of a power-of-two texture.
std::uint64_t unitAt(const texture::DdsInfo& info, std::uint32_t level,
                     std::uint32_t x, std::uint32_t y) {
  const std::uint32_t side = info.format.blockBytes != 0 ? 4 : 1;
  const std::uint32_t width = std::max(1u, info.width >> level);
  const std::uint32_t columns = (width + side - 1) / side;
  return std::uint64_t{(y >> level) / side} * columns + (x >> level) / side;
}

// One pixel edited: exactly the unit holding it changes at the top, and at
// each lower level the one unit whose footprint holds it; every other byte
// of the file stays.
TEST(TextureEdit, OnePixelChangesOneUnitAtEachLevel) {
  for (const EditCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string old = texture_fixture::wholeTexture(c.fields, 17);
    texture::DdsInfo info;
    std::string err;
    ASSERT_TRUE(texture::readDds(bytes(old), old.size(), &info, &err)) << err;
    Picture picture;
    ASSERT_TRUE(
        texture::decodeMainPicture(bytes(old), old.size(), &picture, &err));
    const std::uint32_t x = 13, y = 6;
    std::uint8_t* pixel = &picture.rgba[(y * picture.width + x) * 4];
    for (int ch = 0; ch < 3; ++ch)
      pixel[ch] = static_cast<std::uint8_t>(pixel[ch] + 128);
    pixel[3] = 255;  // so that BC1 does not show it transparent black
    std::string out;
    texture::EditCount count;
    ASSERT_TRUE(texture::editMainPicture(bytes(old), old.size(), picture,
                                         EncodeEffort::kBest, false, &out,
                                         &count, &err))
        << err;
    ASSERT_EQ(out.size(), old.size());
    EXPECT_EQ(out.substr(0, info.dataOffset), old.substr(0, info.dataOffset));
    std::set<std::pair<std::uint32_t, std::uint64_t>> expected;
    for (std::uint32_t level = 0; level < info.mips; ++level)
      expected.insert({level, unitAt(info, level, x, y)});
    EXPECT_EQ(changedUnits(info, old, out), expected);
    EXPECT_EQ(count.changed, info.mips);
    const bool blocks = info.format.blockBytes != 0;
    EXPECT_EQ(count.blocks, blocks);
    // 8x4 + 4x2 + 2x1 + 1 + 1 + 1 blocks, or 512 + 128 + 32 + 8 + 2 + 1
    // pixels.
    EXPECT_EQ(count.total, blocks ? 45u : 683u);
    // The changed top unit shows the edit, to the format's precision.
    Picture now;
    ASSERT_TRUE(texture::decodeMainPicture(bytes(out), out.size(), &now, &err));
    const std::uint8_t* shown = &now.rgba[(y * now.width + x) * 4];
    const int tolerance = c.name == std::string("BC1") ? 40 : 24;
    for (int ch = 0; ch < (c.name == std::string("BC5") ? 2 : 3); ++ch)
      EXPECT_NEAR(shown[ch], pixel[ch], tolerance) << "channel " << ch;
  }
}

// A picture whose pixels are those the texture already shows changes
// nothing, whatever its format.
TEST(TextureEdit, ThePictureAlreadyShownChangesNothing) {
  for (const EditCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string old = texture_fixture::wholeTexture(c.fields, 5);
    Picture picture;
    std::string err, out;
    ASSERT_TRUE(
        texture::decodeMainPicture(bytes(old), old.size(), &picture, &err));
    texture::EditCount count;
    ASSERT_TRUE(texture::editMainPicture(bytes(old), old.size(), picture,
                                         EncodeEffort::kFast, false, &out,
                                         &count, &err))
        << err;
    EXPECT_EQ(out, old);
    EXPECT_EQ(count.changed, 0u);
  }
}

// With remakeMips the top level still changes one block, and every lower
// level is the box-filtered picture encoded whole, as replaceMainPicture
// makes it.
TEST(TextureEdit, RemakingMipsRemakesEveryLowerLevel) {
  const texture_fixture::DdsFields fields = kCases[3].fields;  // BC7
  const std::string old = texture_fixture::wholeTexture(fields, 8);
  texture::DdsInfo info;
  std::string err, out, whole;
  ASSERT_TRUE(texture::readDds(bytes(old), old.size(), &info, &err)) << err;
  Picture picture;
  ASSERT_TRUE(
      texture::decodeMainPicture(bytes(old), old.size(), &picture, &err));
  picture.rgba[0] = static_cast<std::uint8_t>(picture.rgba[0] + 100);
  texture::EditCount count;
  ASSERT_TRUE(texture::editMainPicture(bytes(old), old.size(), picture,
                                       EncodeEffort::kFast, true, &out, &count,
                                       &err))
      << err;
  ASSERT_TRUE(texture::replaceMainPicture(bytes(old), old.size(), picture,
                                          EncodeEffort::kFast, &whole, &err));
  texture::PictureSpan top;
  ASSERT_TRUE(texture::locatePicture(info, {0, 0, 0}, &top, &err));
  const std::size_t lower = top.offset + top.bytes;
  EXPECT_EQ(out.substr(lower), whole.substr(lower));
  EXPECT_EQ(out.substr(top.offset + 16, top.bytes - 16),
            old.substr(top.offset + 16, top.bytes - 16));
  EXPECT_EQ(count.changed, 1u + 8u + 2u + 1u + 1u + 1u);
}

}  // namespace
