// Pictures decoded here compared with those of decoders written by others:
// ImageMagick (convert), NVIDIA Texture Tools (nvcompress, nvdecompress)
// and Pillow. A test whose oracle is not installed is skipped, naming it;
// built for Windows, each is skipped (bptc_fixture::kNoOracleOnWindows).
#include <gtest/gtest.h>

#include <cstdlib>

#include "bptc_fixture.h"
#include "oracle.h"
#include "process.h"
#include "scratch.h"
#include "texture/decode.h"
#include "texture/png.h"
#include "texture_fixture.h"

namespace {

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

#ifdef _WIN32
#define EGF_NO_PROGRAM ": " << bptc_fixture::kNoOracleOnWindows
#else
#define EGF_NO_PROGRAM " is not installed"
#endif
#define REQUIRE_PROGRAM(variable, name)                    \
  const std::string variable = fixture::findProgram(name); \
  if (variable.empty()) SKIP_WITHOUT_ORACLE(name << EGF_NO_PROGRAM)

// 13x9 pixels (partial blocks on both edges) of smooth ramps with a few
// hard edges, alpha ramping, so every channel takes many values.
texture::Picture testPicture() {
  texture::Picture picture;
  picture.width = 13;
  picture.height = 9;
  for (std::uint32_t y = 0; y < 9; ++y)
    for (std::uint32_t x = 0; x < 13; ++x) {
      picture.rgba.push_back(static_cast<std::uint8_t>(x * 19));
      picture.rgba.push_back(static_cast<std::uint8_t>(y * 28));
      picture.rgba.push_back(static_cast<std::uint8_t>(x > 6 ? 230 : 40));
      picture.rgba.push_back(static_cast<std::uint8_t>(255 - x * 9 - y * 7));
    }
  return picture;
}

std::string writePngTo(const std::string& path, const texture::Picture& p) {
  std::string png, err;
  if (!texture::writePng(p, &png, &err)) ADD_FAILURE() << err;
  fixture::writeFile(path, png);
  return path;
}

texture::Picture decodeFile(const std::string& path) {
  std::string file = fixture::readFile(path);
  texture::Picture picture;
  std::string err;
  if (!texture::decodeMainPicture(bytes(file), file.size(), &picture, &err))
    ADD_FAILURE() << path << ": " << err;
  return picture;
}

// ImageMagick's reading of |path| as 8-bit RGBA bytes.
std::string imageMagickRgba(const std::string& convert,
                            const std::string& path) {
  fixture::ProcessResult r = fixture::runProcess(
      convert, ".", {{path, "-depth", "8", "rgba:" + path + ".rgba"}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  return r.exitStatus == 0 ? fixture::readFile(path + ".rgba") : "";
}

std::string pillowRgba(const std::string& python, const std::string& path) {
  fixture::ProcessResult r = fixture::runProcess(
      python, ".",
      {{"-c",
        "import sys; from PIL import Image; "
        "open(sys.argv[2], 'wb').write("
        "Image.open(sys.argv[1]).convert('RGBA').tobytes())",
        path, path + ".pil"}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  return r.exitStatus == 0 ? fixture::readFile(path + ".pil") : "";
}

// The largest difference of the channels |channels| lists (0 red .. 3
// alpha) between our picture and the oracle's bytes; 256 when the sizes
// disagree.
int largestDifference(const texture::Picture& ours, const std::string& theirs,
                      std::initializer_list<int> channels) {
  if (theirs.size() != ours.rgba.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < theirs.size(); i += 4)
    for (int c : channels) {
      int d =
          std::abs(ours.rgba[i + c] - static_cast<std::uint8_t>(theirs[i + c]));
      if (d > largest) largest = d;
    }
  return largest;
}

struct CompressedCase {
  const char* flag;                     // nvcompress's
  const char* format;                   // what we name it
  std::initializer_list<int> channels;  // those the oracles agree on
  int tolerance;
};

// BC1's two interpolated colours lie a third of the way between the 8-bit
// endpoints and BC3's interpolated alphas a seventh: libsquish (ours),
// nvdecompress, ImageMagick and Pillow all take the same integer steps, so
// BC1 to BC3 agree exactly. BC4 and BC5 steps are rounded to the nearest
// here and truncated by nvdecompress and Pillow: 1 apart at most.
const CompressedCase kCompressed[] = {
    {"-bc1", "BC1", {0, 1, 2, 3}, 0},
    {"-bc2", "BC2", {0, 1, 2, 3}, 0},
    {"-bc3", "BC3", {0, 1, 2, 3}, 0},
    // nvcompress -bc4 encodes the source's alpha, and nvdecompress puts
    // the channel back in every channel: red and alpha are what both show.
    {"-bc4", "BC4", {0, 3}, 1},
    {"-bc5", "BC5", {0, 1, 2, 3}, 1},
};

class TextureOracle : public testing::TestWithParam<CompressedCase> {};

TEST_P(TextureOracle, NvidiaToolsDecodeAsWeDo) {
  REQUIRE_PROGRAM(nvcompress, "nvcompress");
  REQUIRE_PROGRAM(nvdecompress, "nvdecompress");
  REQUIRE_PROGRAM(convert, "convert");  // reads nvdecompress's TGA
  REQUIRE_PROGRAM(setarch, "setarch");
  const CompressedCase& c = GetParam();
  fixture::ScratchDir scratch;
  writePngTo(scratch.at("in.png"), testPicture());
  // nvcompress's output varies with where it is loaded unless the address
  // space is laid out the same every run.
  fixture::ProcessResult made = fixture::runProcess(
      setarch, scratch.path(),
      {{"x86_64", "-R", nvcompress, c.flag, "-nomips", "in.png", "t.dds"}});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  texture::Picture ours = decodeFile(scratch.at("t.dds"));
  std::string file = fixture::readFile(scratch.at("t.dds"));
  texture::DdsInfo info;
  std::string err;
  ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err)) << err;
  EXPECT_EQ(info.format.name, c.format);
  fixture::ProcessResult back =
      fixture::runProcess(nvdecompress, scratch.path(), {{"t.dds"}});
  ASSERT_EQ(back.exitStatus, 0) << back.err;
  EXPECT_LE(
      largestDifference(ours, imageMagickRgba(convert, scratch.at("t.tga")),
                        c.channels),
      c.tolerance);
}

TEST_P(TextureOracle, ImageMagickAndPillowDecodeAsWeDo) {
  const CompressedCase& c = GetParam();
  REQUIRE_PROGRAM(nvcompress, "nvcompress");
  REQUIRE_PROGRAM(convert, "convert");
  REQUIRE_PROGRAM(setarch, "setarch");
  fixture::ScratchDir scratch;
  writePngTo(scratch.at("in.png"), testPicture());
  fixture::ProcessResult made = fixture::runProcess(
      setarch, scratch.path(),
      {{"x86_64", "-R", nvcompress, c.flag, "-nomips", "in.png", "t.dds"}});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  texture::Picture ours = decodeFile(scratch.at("t.dds"));
  std::string format = c.format;
  // ImageMagick 6.9 reads DXT1, DXT3 and DXT5 but not ATI1 or ATI2.
  if (format == "BC1" || format == "BC2" || format == "BC3") {
    EXPECT_LE(
        largestDifference(ours, imageMagickRgba(convert, scratch.at("t.dds")),
                          c.channels),
        c.tolerance);
  }
  // Pillow 9.4 reads DXT1, DXT3, DXT5 and ATI2 (BC5) but not ATI1.
  const std::string python = fixture::systemPythonWith("PIL.DdsImagePlugin");
  if (python.empty())
    SKIP_WITHOUT_ORACLE("Pillow (python3-pil)" << EGF_NO_PROGRAM);
  if (format != "BC4") {
    EXPECT_LE(largestDifference(ours, pillowRgba(python, scratch.at("t.dds")),
                                c.channels),
              c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureOracle, testing::ValuesIn(kCompressed),
    [](const testing::TestParamInfo<CompressedCase>& info) {
      return std::string(info.param.format);
    });

enum class Oracle { kImageMagick, kPillow };

struct MaskOracleCase {
  const char* name;
  std::uint32_t flags, bits, masks[4];
  Oracle oracle;
  int tolerance;
};

// Each pixel of the test picture stored in the mask layout, by taking the
// top bits of each channel.
std::string maskTexture(const MaskOracleCase& c, const texture::Picture& p) {
  texture_fixture::DdsFields fields =
      texture_fixture::maskFields(c.flags, c.bits, c.masks[0], c.masks[1],
                                  c.masks[2], c.masks[3], p.width, p.height);
  std::string file = texture_fixture::ddsHeader(fields);
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    std::uint32_t pixel = 0;
    for (int ch = 0; ch < 4; ++ch) {
      std::uint32_t mask = c.masks[ch];
      if (mask == 0) continue;
      unsigned shift = 0, width = 0;
      while (!((mask >> shift) & 1)) ++shift;
      while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
      pixel |= (std::uint32_t{p.rgba[i + ch]} >> (8 - std::min(width, 8u)))
               << shift;
    }
    for (std::uint32_t b = 0; b < c.bits / 8; ++b)
      file.push_back(static_cast<char>((pixel >> (8 * b)) & 0xff));
  }
  return file;
}

TEST(TextureOracleMasks, UncompressedLayoutsDecodeAsImageMagickOrPillowDo) {
  REQUIRE_PROGRAM(convert, "convert");
  const std::string python = fixture::systemPythonWith("PIL.DdsImagePlugin");
  const std::uint32_t rgb = 0x40, alpha = 0x1, lum = 0x20000;
  // ImageMagick scales a channel of n bits as v * 255 / max truncated where
  // we round, so 5- and 6-bit channels may be 1 below ours; 4- and 8-bit
  // scales are exact. It swaps red and blue in A8B8G8R8 and does not read
  // luminance with alpha: Pillow judges those.
  const MaskOracleCase cases[] = {
      {"A8R8G8B8",
       rgb | alpha,
       32,
       {0xff0000, 0xff00, 0xff, 0xff000000},
       Oracle::kImageMagick,
       0},
      {"X8R8G8B8",
       rgb,
       32,
       {0xff0000, 0xff00, 0xff, 0},
       Oracle::kImageMagick,
       0},
      {"A8B8G8R8",
       rgb | alpha,
       32,
       {0xff, 0xff00, 0xff0000, 0xff000000},
       Oracle::kPillow,
       0},
      {"R8G8B8", rgb, 24, {0xff0000, 0xff00, 0xff, 0}, Oracle::kImageMagick, 0},
      {"R5G6B5", rgb, 16, {0xf800, 0x07e0, 0x001f, 0}, Oracle::kImageMagick, 1},
      {"A1R5G5B5",
       rgb | alpha,
       16,
       {0x7c00, 0x03e0, 0x001f, 0x8000},
       Oracle::kImageMagick,
       1},
      {"A4R4G4B4",
       rgb | alpha,
       16,
       {0x0f00, 0x00f0, 0x000f, 0xf000},
       Oracle::kImageMagick,
       0},
      {"L8", lum, 8, {0xff, 0, 0, 0}, Oracle::kImageMagick, 0},
      {"A8L8", lum | alpha, 16, {0xff, 0, 0, 0xff00}, Oracle::kPillow, 0},
  };
  const texture::Picture source = testPicture();
  for (const MaskOracleCase& c : cases) {
    fixture::ScratchDir scratch;
    std::string path = scratch.at("t.dds");
    fixture::writeFile(path, maskTexture(c, source));
    texture::Picture ours = decodeFile(path);
    std::string theirs;
    if (c.oracle == Oracle::kImageMagick) {
      theirs = imageMagickRgba(convert, path);
    } else if (python.empty()) {
      fixture::passOver(c.name, "has no Pillow (python3-pil) to judge it");
      continue;
    } else {
      theirs = pillowRgba(python, path);
    }
    EXPECT_LE(largestDifference(ours, theirs, {0, 1, 2, 3}), c.tolerance)
        << c.name;
  }
}

}  // namespace
