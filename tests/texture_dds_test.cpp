/*
 * Tests the DDS reader. readDds parses a whole file into a DdsInfo or fails with a one-line
 * reason, and readDdsHeader does the same from the header bytes plus the entry's full length.
 * locatePicture finds one picture's bytes, and describe summarises the main picture. Files are
 * built from DdsFields by the shared fixture and padded with exactly the data their shape
 * requires, so the test controls any shortfall. Malformed headers run as a parameterised suite,
 * each compared with its exact error text. Format, shape and layout tests trace known sizes and
 * offsets through the parsed info.
 */
#include <gtest/gtest.h>

#include <functional>

#include "scratch.h"
#include "texture/dds.h"
#include "texture_fixture.h"

namespace {

using texture_fixture::DdsFields;
using texture_fixture::ddsHeader;
using texture_fixture::dx10Fields;
using texture_fixture::fourCcFields;
using texture_fixture::maskFields;

// Views the string's bytes as the unsigned buffer the reader takes.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Returns empty when the file parses and the reader's reason otherwise, with a placeholder when no
// reason is given. This makes every expectation a string comparison and keeps a silent refusal
// visible as a failure.
std::string parseError(const std::string& file) {
  texture::DdsInfo info;
  std::string err;
  if (texture::readDds(bytes(file), file.size(), &info, &err)) return "";
  return err.empty() ? "(no reason)" : err;
}

// A header and exactly the data it promises.
std::string withData(const DdsFields& fields, std::size_t dataBytes) {
  // The data is one repeated filler byte, so only its length matters to the reader.
  return ddsHeader(fields) + std::string(dataBytes, '\x5a');
}

// Takes the fields by value and returns the copy with its mip count set, so it can wrap a builder
// call inline.
DdsFields mipmapped(DdsFields fields, std::uint32_t mips) {
  fields.mips = mips;
  return fields;
}

// Small valid files: BC1 8x8 with all 4 levels (32 + 8 + 8 + 8 bytes), and
// a DX10 BC7 array of two 4x4 pictures.
std::string smallLegacy() {
  return withData(mipmapped(fourCcFields("DXT1", 8, 8), 4), 56);
}
std::string smallDx10() {
  // Format 98, which the format test names BC7, packs each 4x4 picture into one 16-byte block; two
  // array elements make 32 bytes.
  DdsFields fields = dx10Fields(98, 4, 4);
  fields.arraySize = 2;
  return withData(fields, 32);
}

// Cutting even one byte of a valid file, or all of it, must be refused. The first assertion proves
// the whole file is valid, so each refusal is due to length alone.
TEST(TextureDds, LessDataNeverParses) {
  for (const std::string& file : {smallLegacy(), smallDx10()}) {
    ASSERT_EQ(parseError(file), "");
    for (std::size_t length = 0; length < file.size(); ++length)
      EXPECT_NE(parseError(file.substr(0, length)), "") << length;
  }
}

TEST(TextureDds, HeaderOnlyReadChecksTheEntrySize) {
  const std::string file = smallLegacy();
  texture::DdsInfo info;
  std::string err;
  // The header bytes and the entry's length are given separately. Here the length is the full 184
  // bytes, 128 of header and 56 of BC1 data, which the reader records as totalBytes.
  EXPECT_TRUE(texture::readDdsHeader(bytes(file), texture::kDdsMaxHeaderBytes,
                                     file.size(), &info, &err))
      << err;
  EXPECT_EQ(info.totalBytes, file.size());
  // A length one byte below what the header implies is refused, even though every header byte is
  // present.
  EXPECT_FALSE(texture::readDdsHeader(bytes(file), texture::kDdsMaxHeaderBytes,
                                      file.size() - 1, &info, &err));
  EXPECT_EQ(err, "truncated: header claims 184 bytes, 183 present");
}

// A malformed file and its exact refusal. The file is built by a function only when its case runs,
// and name becomes the generated test's suffix.
struct HostileCase {
  const char* name;
  std::function<std::string()> file;
  const char* error;
};

// Takes the file by value and writes value over four bytes from at, lowest byte first. For
// example, 100 at offset 4 writes 0x64, 0, 0, 0.
std::string setU32(std::string file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    file[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return file;
}

DdsFields withShape(DdsFields fields, std::uint32_t caps2,
                    std::uint32_t depth) {
  // Sets the caps2 flags and the depth together, for the cube and volume cases.
  fields.caps2 = caps2;
  fields.depth = depth;
  return fields;
}

const std::uint32_t kArgb[] = {0xff0000, 0xff00, 0xff, 0xff000000};
// Uses 32-bit pixels with red in the third byte and alpha in the top byte. An 8x8 picture of them
// is 256 bytes, the data size several cases pass.
const DdsFields kArgb8x8 =
    maskFields(texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32,
               kArgb[0], kArgb[1], kArgb[2], kArgb[3], 8, 8);

// The offsets setU32 writes follow the error texts: magic at 0, header size at 4, height at 12,
// width at 16 and pixel format size at 76.
const HostileCase kHostile[] = {
    {"BadMagic", [] { return setU32(smallLegacy(), 0, 0x20534444 ^ 1); },
     "bad magic"},
    {"HeaderSize", [] { return setU32(smallLegacy(), 4, 100); },
     "header size 100, not 124"},
    {"PixelFormatSize", [] { return setU32(smallLegacy(), 76, 0); },
     "pixel format size 0, not 32"},
    {"ZeroWidth", [] { return setU32(smallLegacy(), 16, 0); }, "zero width"},
    {"ZeroHeight", [] { return setU32(smallLegacy(), 12, 0); }, "zero height"},
    {"ZeroDepth",
     [] {
       // A volume flag with depth 0 is refused even though 256 bytes, one 8x8 slice, follow.
       return withData(withShape(kArgb8x8, texture_fixture::kVolume, 0), 256);
     },
     "zero depth"},
    {"MipsBeyondDimensions",
     [] {
       // A 256x256 texture has at most 9 levels, 256 down to 1. A full megabyte of data is
       // supplied so that only the count is at fault.
       return withData(mipmapped(fourCcFields("DXT1", 256, 256), 20), 1 << 20);
     },
     "mip count 20 exceeds 9 for 256x256"},
    {"MipsBeyondOddDimensions",
     [] { return withData(mipmapped(fourCcFields("DXT5", 5, 3), 4), 64); },
     "mip count 4 exceeds 3 for 5x3"},
    {"HugeTextureInATinyFile",
     [] {
       // Sixteen levels are allowed for 65535, which halves down to 1. Level 0 alone is 16384 by
       // 16384 blocks of 8 bytes, 2147483648 bytes. All sixteen levels come to 2863311536, and the
       // 128-byte header brings the claim to 2863311664, against 128 + 72 bytes present.
       return ddsHeader(mipmapped(fourCcFields("DXT1", 65535, 65535), 16))
           .append(200 - 128, '\0');
     },
     "truncated: header claims 2863311664 bytes, 200 present"},
    {"SizeBeyond32Bits",
     [] {
       // 65536 squared pixels of 4 bytes come to 17179869184, plus the header 17179869312. The sum
       // passes 32 bits and is still reported whole, against 128 + 64 bytes present.
       DdsFields fields = kArgb8x8;
       fields.width = fields.height = 65536;
       return withData(fields, 64);
     },
     "truncated: header claims 17179869312 bytes, 192 present"},
    {"SizeBeyond64Bits",
     [] {
       // Format 10, named R16G16B16A16_FLOAT in the format test, has 8-byte pixels. Multiplied by
       // a width, height and element count of 0xffffffff each, the size overflows even 64 bits,
       // and the reader reports this instead of a wrapped size.
       DdsFields fields = dx10Fields(10, 0xffffffff, 0xffffffff);
       fields.arraySize = 0xffffffff;
       return withData(fields, 64);
     },
     "size overflows 64 bits"},
    {"TooManyCubeFaces",
     [] {
       // miscFlag 4 makes each element a cube, counted as six layers as in the cube-array case, so
       // 0x80000000 elements ask for 3 × 2^32 layers.
       DdsFields fields = dx10Fields(71, 4, 4);
       fields.miscFlag = 4;
       fields.arraySize = 0x80000000;
       return withData(fields, 8);
     },
     "too many layers"},
    {"OneByteShort", [] { return smallLegacy().substr(0, 183); },
     "truncated: header claims 184 bytes, 183 present"},
    {"Dx10HeaderMissing", [] { return ddsHeader(fourCcFields("DX10", 4, 4)); },
     "truncated DX10 header: 128 of 148 bytes"},
    {"UnknownDxgiFormat", [] { return withData(dx10Fields(200, 4, 4), 64); },
     "unknown DXGI format 200"},
    {"UnknownDimension",
     [] {
       // A dimension value the reader does not know, with otherwise valid 4x4 data.
       DdsFields fields = dx10Fields(71, 4, 4);
       fields.dimension = 9;
       return withData(fields, 8);
     },
     "unknown resource dimension 9"},
    {"ZeroArraySize",
     [] {
       // An array size of zero is refused rather than read as one element.
       DdsFields fields = dx10Fields(71, 4, 4);
       fields.arraySize = 0;
       return withData(fields, 8);
     },
     "zero array size"},
    {"UnknownFourCc", [] { return withData(fourCcFields("ABCD", 4, 4), 16); },
     "unknown four-character code 0x44434241"},
    {"CubeWithoutFaces",
     [] { return withData(withShape(kArgb8x8, 0x200, 0), 256); },
     "cube map without faces"},
    {"CubeVolume",
     [] {
       // Cube bits combined with a volume flag and a depth of 1 are refused.
       return withData(
           withShape(kArgb8x8, 0x200 | 0x400 | texture_fixture::kVolume, 1),
           256);
     },
     "a volume cannot be a cube map or an array"},
    {"OddBitCount",
     [] {
       // Flag 0x40 marks masked RGB; 12 bits per pixel is not one of the accepted widths.
       return withData(maskFields(0x40, 12, 0xf00, 0xf0, 0xf, 0, 4, 4), 32);
     },
     "bits per pixel 12 not 8, 16, 24 or 32"},
    {"MaskBeyondPixel",
     [] {
       // The red mask 0x1f0000 reaches bit 20, beyond a 16-bit pixel.
       return withData(maskFields(0x40, 16, 0x1f0000, 0x7e0, 0x1f, 0, 4, 4),
                       32);
     },
     "mask 0x1f0000 exceeds 16 bits per pixel"},
    {"SplitMask",
     [] {
       // The red mask 0xf00f has two runs, bits 0 to 3 and 12 to 15, so no single shift and width
       // describe it.
       return withData(maskFields(0x40, 16, 0xf00f, 0x7e0, 0x10, 0, 4, 4), 32);
     },
     "mask 0xf00f is not one run of bits"},
    {"OverlappingMasks",
     [] {
       // Flag 0x41 adds alpha to RGB, so the alpha mask counts, and 0xffff covers the green and
       // blue masks.
       return withData(
           maskFields(0x41, 32, 0xff0000, 0xff00, 0xff, 0xffff, 4, 4), 64);
     },
     "channel masks overlap"},
    {"NoChannel",
     [] { return withData(maskFields(0x40, 32, 0, 0, 0, 0, 4, 4), 64); },
     "pixel format has no channel"},
    {"BumpFormat",
     [] {
       // Flag 0x80000 is refused by its value even though the masks themselves are well formed.
       return withData(maskFields(0x80000, 16, 0xff, 0xff00, 0, 0, 4, 4), 32);
     },
     "unsupported pixel format flags 0x80000"},
};

class TextureDdsHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(TextureDdsHostile, IsRefusedWithItsReason) {
  EXPECT_EQ(parseError(GetParam().file()), GetParam().error);
}

// Each hostile case becomes its own test, named from its name field by the generator below.
INSTANTIATE_TEST_SUITE_P(Cases, TextureDdsHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

// What one format must parse to: its name, its encoding and three flags.
struct FormatCase {
  DdsFields fields;
  const char* name;
  texture::Encoding encoding;
  bool srgb, isSigned, premultiplied;
};

// Builds an empty four-character code and then sets the raw number directly, for codes that are
// numbers rather than letters; 113 is read as R16G16B16A16_FLOAT.
DdsFields numbered(std::uint32_t number) {
  DdsFields fields = fourCcFields("", 4, 4);
  fields.fourCcNumber = number;
  return fields;
}

TEST(TextureDds, FormatsAreNamedAndClassified) {
  using texture::Encoding;
  const std::uint32_t rgb = texture_fixture::kRgb,
                      alpha = texture_fixture::kAlphaPixels;
  // DXT2 and DXT4 are the premultiplied forms of BC2 and BC3. sRGB or signed DX10 formats keep the
  // base name, and the flags carry the difference.
  const FormatCase cases[] = {
      {fourCcFields("DXT1", 4, 4), "BC1", Encoding::kBc1, false, false, false},
      {fourCcFields("DXT2", 4, 4), "BC2", Encoding::kBc2, false, false, true},
      {fourCcFields("DXT3", 4, 4), "BC2", Encoding::kBc2, false, false, false},
      {fourCcFields("DXT4", 4, 4), "BC3", Encoding::kBc3, false, false, true},
      {fourCcFields("DXT5", 4, 4), "BC3", Encoding::kBc3, false, false, false},
      {fourCcFields("ATI1", 4, 4), "BC4", Encoding::kBc4, false, false, false},
      {fourCcFields("BC4S", 4, 4), "BC4", Encoding::kBc4, false, true, false},
      {fourCcFields("ATI2", 4, 4), "BC5", Encoding::kBc5, false, false, false},
      {fourCcFields("BC5S", 4, 4), "BC5", Encoding::kBc5, false, true, false},
      {numbered(113), "R16G16B16A16_FLOAT", Encoding::kHalfRgba, false, false,
       false},
      {dx10Fields(72, 4, 4), "BC1", Encoding::kBc1, true, false, false},
      {dx10Fields(81, 4, 4), "BC4", Encoding::kBc4, false, true, false},
      {dx10Fields(84, 4, 4), "BC5", Encoding::kBc5, false, true, false},
      {dx10Fields(95, 4, 4), "BC6H", Encoding::kBc6h, false, false, false},
      {dx10Fields(96, 4, 4), "BC6H", Encoding::kBc6h, false, true, false},
      {dx10Fields(98, 4, 4), "BC7", Encoding::kBc7, false, false, false},
      {dx10Fields(99, 4, 4), "BC7", Encoding::kBc7, true, false, false},
      {dx10Fields(29, 4, 4), "R8G8B8A8_UNORM_SRGB", Encoding::kMasks, true,
       false, false},
      {dx10Fields(91, 4, 4), "B8G8R8A8_UNORM_SRGB", Encoding::kMasks, true,
       false, false},
      {dx10Fields(10, 4, 4), "R16G16B16A16_FLOAT", Encoding::kHalfRgba, false,
       false, false},
      {maskFields(rgb | alpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 4, 4),
       "A8R8G8B8", Encoding::kMasks, false, false, false},
      {maskFields(rgb, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 4, 4),
       "X8R8G8B8", Encoding::kMasks, false, false, false},
  };
  for (const FormatCase& c : cases) {
    // 128 bytes covers any 4x4 picture here; the largest is 16 pixels of 8 bytes for the
    // half-float format. The test passing shows that data beyond what the header needs is
    // accepted.
    std::string file = withData(c.fields, 128);
    texture::DdsInfo info;
    std::string err;
    ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err))
        << c.name << ": " << err;
    EXPECT_EQ(info.format.name, c.name);
    EXPECT_EQ(info.format.encoding, c.encoding) << c.name;
    EXPECT_EQ(info.format.srgb, c.srgb) << c.name;
    EXPECT_EQ(info.format.isSigned, c.isSigned) << c.name;
    EXPECT_EQ(info.format.premultiplied, c.premultiplied) << c.name;
  }
}

// The layer, level and slice counts a file must parse to, with the data that shape requires.
struct ShapeCase {
  const char* name;
  DdsFields fields;
  std::uint32_t layers, mips, depth;
  std::uint64_t dataBytes;  // every picture
};

// An 8x8, two-level cube array of format 71. Each element gives six layers, and the data sizes
// used show 32 bytes for level 0 and 8 for level 1 of each layer.
DdsFields cubeArray(std::uint32_t elements) {
  DdsFields fields = mipmapped(dx10Fields(71, 8, 8), 2);
  fields.miscFlag = 4;
  fields.arraySize = elements;
  return fields;
}

TEST(TextureDds, LayersLevelsAndSlicesAreCounted) {
  // MipCountZero reads as one level. UncompressedRowsUnpadded sums 3x3 pixels at 3 bytes, 27, with
  // 1x1, 3, and no row padding. LegacyPartialCube counts one layer per face bit set, here 3.
  const ShapeCase cases[] = {
      // BC1 5x3: 2x1 blocks, then 2x1 pixels in one block.
      {"OddBc1", mipmapped(fourCcFields("DXT1", 5, 3), 3), 1, 3, 1, 16 + 8 + 8},
      {"MipCountZero", mipmapped(fourCcFields("DXT1", 8, 8), 0), 1, 1, 1, 32},
      {"UncompressedRowsUnpadded",
       mipmapped(maskFields(0x40, 24, 0xff0000, 0xff00, 0xff, 0, 3, 3), 2), 1,
       2, 1, 27 + 3},
      {"LegacyCube", withShape(kArgb8x8, texture_fixture::kCubeAllFaces, 0), 6,
       1, 1, 6 * 256},
      {"LegacyPartialCube",
       withShape(kArgb8x8, 0x200 | 0x400 | 0x1000 | 0x4000, 0), 3, 1, 1,
       3 * 256},
      {"Dx10CubeArray", cubeArray(2), 12, 2, 1, 12 * (32 + 8)},
      // 8x8x4 volume: 8x8x4, 4x4x2, 2x2x1, 1x1x1 pixels of 4 bytes.
      {"Volume", mipmapped(withShape(kArgb8x8, texture_fixture::kVolume, 4), 4),
       1, 4, 4, 4 * (256 + 32 + 4 + 1)},
  };
  for (const ShapeCase& c : cases) {
    std::string file = withData(c.fields, c.dataBytes);
    texture::DdsInfo info;
    std::string err;
    ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err))
        << c.name << ": " << err;
    EXPECT_EQ(info.layers, c.layers) << c.name;
    EXPECT_EQ(info.mips, c.mips) << c.name;
    EXPECT_EQ(info.depth, c.depth) << c.name;
    EXPECT_EQ(info.totalBytes, file.size()) << c.name;
    // One byte fewer must fail, so totalBytes is the exact size rather than a lower bound.
    EXPECT_NE(parseError(file.substr(0, file.size() - 1)), "") << c.name;
  }
}

TEST(TextureDds, AMipCountWithoutItsFlagIsReadAsDirect3DReadsIt) {
  // BC1 16x16 with 5 levels: 16, 4, 1, 1 and 1 blocks of 8 bytes.
  std::string file =
      withData(mipmapped(fourCcFields("DXT1", 16, 16), 5), 8 * (16 + 4 + 3));
  // Flags are the little-endian field at offset 8, so 0x20000 is bit 0x02 of its third byte, byte
  // 10.
  const std::size_t flagsByte = 10;  // MIPMAPCOUNT is 0x20000 of the flags
  ASSERT_EQ(file[flagsByte] & 0x02, 0x02);
  file[flagsByte] = static_cast<char>(file[flagsByte] & ~0x02);
  texture::DdsInfo info;
  std::string err;
  // Clearing the flag must not change the reading: 5 levels, and 128 + 184 = 312 bytes in all.
  ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err)) << err;
  EXPECT_EQ(info.mips, 5u);
  EXPECT_EQ(info.totalBytes, file.size());
  // The levels the count names must all be there, flag or not.
  EXPECT_EQ(parseError(file.substr(0, file.size() - 1)),
            "truncated: header claims 312 bytes, 311 present");
}

TEST(TextureDds, PicturesAreLocatedLayerByLayer) {
  std::string file = withData(cubeArray(2), 12 * 40);
  texture::DdsInfo info;
  std::string err;
  ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err)) << err;
  texture::PictureSpan span;
  // PictureRef is layer, level, slice. Layer 7 starts 7 × 40 bytes after the 148-byte header, and
  // level 1 skips level 0's 32 bytes. That gives offset 460 and one 8-byte block holding a picture
  // 4 pixels wide.
  ASSERT_TRUE(texture::locatePicture(info, {7, 1, 0}, &span, &err)) << err;
  EXPECT_EQ(span.offset, 148u + 7 * 40 + 32);
  EXPECT_EQ(span.bytes, 8u);
  EXPECT_EQ(span.width, 4u);
  // Layer 12, level 2 and slice 1 are each one past the last index of this 12-layer, 2-level
  // texture with one slice.
  EXPECT_FALSE(texture::locatePicture(info, {12, 0, 0}, &span, &err));
  EXPECT_FALSE(texture::locatePicture(info, {0, 2, 0}, &span, &err));
  EXPECT_FALSE(texture::locatePicture(info, {0, 0, 1}, &span, &err));
}

TEST(TextureDds, FactsDescribeTheMainPicture) {
  DdsFields fields = cubeArray(1);
  // Switching the cube array to format 72, BC1 sRGB in the format test, keeps the sizes: one
  // element, six faces of 32 + 8 bytes.
  fields.dxgi = 72;
  std::string file = withData(fields, 6 * 40);
  texture::DdsInfo info;
  std::string err;
  ASSERT_TRUE(texture::readDds(bytes(file), file.size(), &info, &err)) << err;
  texture::DdsFacts facts = texture::describe(info);
  EXPECT_EQ(facts.format, "BC1");
  EXPECT_TRUE(facts.srgb);
  EXPECT_TRUE(facts.cube);
  EXPECT_EQ(facts.faces, 6u);
  EXPECT_EQ(facts.mips, 2u);
  EXPECT_EQ(facts.width, 8u);
  EXPECT_EQ(facts.height, 8u);
  // The main picture is layer 0, level 0, starting right after the 148-byte header that includes
  // the DX10 extension.
  EXPECT_EQ(facts.main.offset, 148u);
  EXPECT_EQ(facts.main.bytes, 32u);
}

// The fuzz target starts from these; a seed the reader refuses would only
// explore the refusals.
TEST(TextureDds, CommittedFuzzSeedsAreAccepted) {
  // TEXTURE_FUZZ_SEEDS names the seed directory. At least ten seeds are expected, so an emptied
  // directory also fails.
  const std::vector<std::string> names = fixture::namesIn(TEXTURE_FUZZ_SEEDS);
  EXPECT_GE(names.size(), 10u);
  for (const std::string& name : names)
    EXPECT_EQ(parseError(fixture::readFile(std::string(TEXTURE_FUZZ_SEEDS) +
                                           "/" + name)),
              "")
        << name;
}

}  // namespace
