// The PNG writer and reader: what is written reads back, through our reader
// and stb_image, whatever the size, alpha, filter and level; and what is
// damaged is refused with its reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "png_fixture.h"
#include "scratch.h"
#include "texture/png.h"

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

using texture::Picture;
using texture::PngFilter;
using texture::PngLevel;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

template <typename Paint>
Picture pictureOf(std::uint32_t width, std::uint32_t height, Paint paint) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      paint(x, y, &p.rgba[(std::size_t{y} * width + x) * 4]);
  return p;
}

std::uint32_t noise(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ h >> 13;
}

// Ramps, steps and grain, with alpha varying or (|opaque|) all 255.
Picture mixed(std::uint32_t width, std::uint32_t height, bool opaque) {
  return pictureOf(
      width, height, [=](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
        c[0] = static_cast<std::uint8_t>(x * 7 + (noise(x, y, 1) & 7));
        c[1] = static_cast<std::uint8_t>(y * 5 + ((x / 8) % 2) * 90);
        c[2] = static_cast<std::uint8_t>(noise(x / 3, y / 3, 2));
        c[3] = opaque ? 255 : static_cast<std::uint8_t>(255 - x - y);
      });
}

// The filter byte of each row of |png|, written by writePng: its one IDAT
// chunk's data inflated.
std::vector<int> rowFilters(const std::string& png, const Picture& p) {
  const std::size_t length = std::size_t{bytes(png)[33]} << 24 |
                             std::size_t{bytes(png)[34]} << 16 |
                             std::size_t{bytes(png)[35]} << 8 | bytes(png)[36];
  const std::size_t rowBytes = std::size_t{p.width} * 4 + 1;
  std::string rows(rowBytes * p.height, '\0');
  uLongf size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&rows[0]), &size,
                       bytes(png) + 41, static_cast<uLong>(length)),
            Z_OK);
  EXPECT_EQ(size, rows.size());
  std::vector<int> filters;
  for (std::size_t y = 0; y < p.height; ++y)
    filters.push_back(static_cast<unsigned char>(rows[y * rowBytes]));
  return filters;
}

void expectReadsBack(const std::string& png, const Picture& p) {
  Picture back;
  std::string err;
  ASSERT_TRUE(texture::readPng(bytes(png), png.size(), &back, &err)) << err;
  EXPECT_EQ(back.width, p.width);
  EXPECT_EQ(back.height, p.height);
  EXPECT_TRUE(back.rgba == p.rgba);
  int w = 0, h = 0, channels = 0;
  stbi_uc* read = stbi_load_from_memory(
      bytes(png), static_cast<int>(png.size()), &w, &h, &channels, 4);
  ASSERT_NE(read, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, static_cast<int>(p.width));
  EXPECT_EQ(h, static_cast<int>(p.height));
  EXPECT_TRUE(std::equal(p.rgba.begin(), p.rgba.end(), read));
  stbi_image_free(read);
}

// Every size (odd widths, one pixel, one row, one column), alpha or none,
// filter the writer may choose and level reads back pixel for pixel, each
// row carrying the filter asked for.
TEST(PngWriter, EveryFilterAndLevelReadsBack) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {1, 6}, {7, 1}, {13, 9}, {33, 17}};
  for (auto [w, h] : sizes)
    for (bool opaque : {false, true})
      for (PngFilter filter :
           {PngFilter::kSub, PngFilter::kUp, PngFilter::kPaeth})
        for (PngLevel level :
             {PngLevel::kFast, PngLevel::kDefault, PngLevel::kSmall}) {
          SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                       (opaque ? " opaque" : " alpha") + " filter " +
                       std::to_string(static_cast<int>(filter)) + " level " +
                       std::to_string(static_cast<int>(level)));
          const Picture p = mixed(w, h, opaque);
          std::string png, err;
          ASSERT_TRUE(texture::writePngFiltered(p, filter, level, &png, &err))
              << err;
          EXPECT_EQ(rowFilters(png, p),
                    std::vector<int>(h, static_cast<int>(filter)));
          expectReadsBack(png, p);
        }
}

// The writer's choice follows the picture: each filter is the one chosen
// for a picture it suits best, and writePng uses it.
TEST(PngWriter, TheFilterChosenIsTheOneThePictureSuits) {
  const struct {
    const char* what;
    Picture picture;
    PngFilter filter;
  } cases[] = {
      // Ramps of one slope, each row starting at a value of its own: the
      // left neighbour predicts (Sub); where the row above wraps past 255,
      // Paeth takes the wrong neighbour.
      {"ramps starting anywhere",
       pictureOf(64, 64,
                 [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
                   for (int i = 0; i < 4; ++i)
                     c[i] = static_cast<std::uint8_t>(x * 5 + noise(0, y, i));
                 }),
       PngFilter::kSub},
      // One row of grain repeated, brighter row by row: the pixel above
      // predicts (Up).
      {"grain repeated down the picture",
       pictureOf(64, 64,
                 [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
                   for (int i = 0; i < 4; ++i)
                     c[i] = static_cast<std::uint8_t>(noise(x, 0, i) + y);
                 }),
       PngFilter::kUp},
      // Flat tiles of random colours: edges across and down, which only
      // Paeth predicts both of.
      {"tiles",
       pictureOf(64, 64,
                 [](std::uint32_t x, std::uint32_t y, std::uint8_t* c) {
                   for (int i = 0; i < 4; ++i)
                     c[i] = static_cast<std::uint8_t>(noise(x / 8, y / 8, i));
                 }),
       PngFilter::kPaeth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texture::choosePngFilter(c.picture, PngLevel::kDefault),
              c.filter);
    std::string png, err;
    ASSERT_TRUE(texture::writePng(c.picture, &png, &err)) << err;
    EXPECT_EQ(rowFilters(png, c.picture),
              std::vector<int>(c.picture.height, static_cast<int>(c.filter)));
    expectReadsBack(png, c.picture);
  }
}

// A smaller level never gives a larger file.
TEST(PngWriter, EachLevelIsAtMostAsLargeAsTheFasterOne) {
  const Picture p = mixed(200, 150, false);
  std::string fast, normal, small, err;
  ASSERT_TRUE(texture::writePng(p, &fast, &err, PngLevel::kFast)) << err;
  ASSERT_TRUE(texture::writePng(p, &normal, &err, PngLevel::kDefault)) << err;
  ASSERT_TRUE(texture::writePng(p, &small, &err, PngLevel::kSmall)) << err;
  EXPECT_LT(normal.size(), fast.size());
  EXPECT_LE(small.size(), normal.size());
}

TEST(PngWriter, LevelsAreNamedAsTheOptionTakesThem) {
  const std::pair<const char*, PngLevel> names[] = {
      {"fast", PngLevel::kFast},
      {"default", PngLevel::kDefault},
      {"small", PngLevel::kSmall}};
  for (const auto& [name, level] : names) {
    PngLevel got = PngLevel::kFast;
    if (level == PngLevel::kFast) got = PngLevel::kSmall;
    EXPECT_TRUE(texture::pngLevelNamed(name, &got)) << name;
    EXPECT_EQ(got, level) << name;
  }
  PngLevel untouched = PngLevel::kDefault;
  EXPECT_FALSE(texture::pngLevelNamed("Fast", &untouched));
  EXPECT_FALSE(texture::pngLevelNamed("9", &untouched));
}

TEST(PngReader, DamagedPngsAreRefusedWithTheirReason) {
  for (const png_fixture::DamagedPng& c : png_fixture::damagedPngs()) {
    SCOPED_TRACE(c.name);
    Picture out;
    std::string err;
    EXPECT_FALSE(texture::readPng(bytes(c.bytes), c.bytes.size(), &out, &err));
    EXPECT_EQ(err, c.reason);
  }
}

// The fuzz target starts from the damaged cases: each committed seed named
// after one is still refused for its reason (make_png_seeds writes them).
TEST(PngReader, TheFuzzSeedsHoldTheDamagedCases) {
  for (const png_fixture::DamagedPng& c : png_fixture::damagedPngs()) {
    SCOPED_TRACE(c.name);
    const std::string seed =
        fixture::readFile(std::string(PNG_FUZZ_SEEDS) + "/" + c.name + ".png");
    EXPECT_EQ(seed, c.bytes)
        << "regenerate them with: build/make_png_seeds fuzz/seeds_png";
  }
}

// The damage lies in what the checks look at: the same file mended reads.
TEST(PngReader, TheSoundFileTheDamagedOnesComeFromReads) {
  const std::string png = png_fixture::soundRgba();
  Picture out;
  std::string err;
  ASSERT_TRUE(texture::readPng(bytes(png), png.size(), &out, &err)) << err;
  ASSERT_EQ(out.rgba.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(out.rgba[i], i * 4);
}

// A picture larger than a texture it is meant for is known by its header
// alone, however little data follows.
TEST(PngReader, TheSizeComesFromTheHeaderAlone) {
  const std::string png = png_fixture::header(30000, 30000, 8, 6);
  std::uint32_t w = 0, h = 0;
  std::string err;
  ASSERT_TRUE(texture::pngSize(bytes(png), png.size(), &w, &h, &err)) << err;
  EXPECT_EQ(w, 30000u);
  EXPECT_EQ(h, 30000u);
}

// Palette pictures of every bit depth, with and without transparency and
// interlacing, give their palette's colours.
TEST(PngReader, PalettePicturesGiveTheirColours) {
  const std::string palette("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0",
                            12);
  const std::string alphas("\x00\x7F", 2);
  for (std::uint8_t depth : {1, 2, 4, 8})
    for (bool transparent : {false, true})
      for (std::uint8_t interlace : {0, 1}) {
        SCOPED_TRACE("depth " + std::to_string(depth) +
                     (transparent ? " tRNS" : "") +
                     (interlace ? " interlaced" : ""));
        const std::uint32_t w = 11, h = 7;
        const unsigned colours = depth == 1 ? 2 : 4;
        std::vector<std::uint8_t> indexes;
        std::vector<std::uint8_t> want;
        for (std::uint32_t y = 0; y < h; ++y)
          for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t index =
                static_cast<std::uint8_t>(noise(x, y, depth) % colours);
            indexes.push_back(index);
            for (int c = 0; c < 3; ++c)
              want.push_back(static_cast<std::uint8_t>(palette[index * 3 + c]));
            want.push_back(transparent && index < 2
                               ? static_cast<std::uint8_t>(alphas[index])
                               : 255);
          }
        const std::string rows =
            interlace ? png_fixture::adam7Rows(indexes, w, h, depth)
                      : png_fixture::unfilteredRows(
                            png_fixture::packRows(indexes, w, depth),
                            (w * depth + 7) / 8);
        const std::string png =
            png_fixture::header(w, h, depth, 3, interlace) +
            png_fixture::chunk("PLTE", palette.substr(0, colours * 3)) +
            (transparent ? png_fixture::chunk("tRNS", alphas) : "") +
            png_fixture::chunk("IDAT", png_fixture::zlibOf(rows)) +
            png_fixture::chunk("IEND", "");
        Picture out;
        std::string err;
        ASSERT_TRUE(texture::readPng(bytes(png), png.size(), &out, &err))
            << err;
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_TRUE(out.rgba == want);
      }
}

// A picture without alpha reads as opaque; grey fills the three colours.
TEST(PngReader, PicturesWithoutAlphaAreOpaque) {
  const std::string rgb("\x01\x02\x03\x04\x05\x06", 6);
  const std::string grey("\x09\xF0", 2);
  const struct {
    const char* what;
    std::string png;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {"RGB",
       png_fixture::header(2, 1, 8, 2) +
           png_fixture::chunk(
               "IDAT",
               png_fixture::zlibOf(png_fixture::unfilteredRows(rgb, 6))) +
           png_fixture::chunk("IEND", ""),
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"grey",
       png_fixture::header(2, 1, 8, 0) +
           png_fixture::chunk(
               "IDAT",
               png_fixture::zlibOf(png_fixture::unfilteredRows(grey, 2))) +
           png_fixture::chunk("IEND", ""),
       {9, 9, 9, 255, 240, 240, 240, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture out;
    std::string err;
    ASSERT_TRUE(texture::readPng(bytes(c.png), c.png.size(), &out, &err))
        << err;
    EXPECT_EQ(out.rgba, c.want);
  }
}

}  // namespace
