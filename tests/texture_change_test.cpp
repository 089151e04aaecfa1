// The note cfsi diff gives a changed texture, from its two headers.
#include "cfsi/texture_change.h"

#include <gtest/gtest.h>

#include "texture_fixture.h"

namespace {

using texture_fixture::DdsFields;

// Builds a square DXT5 texture with the given side and mip count; the notes below call this format
// BC3.
DdsFields bc3(std::uint32_t size, std::uint32_t mips) {
  DdsFields fields = texture_fixture::fourCcFields("DXT5", size, size);
  fields.mips = mips;
  return fields;
}

// One expected note: a label for failures, the two whole files to compare, and the note
// textureChange must return. The note is empty when either side cannot be read as a texture.
struct NoteCase {
  const char* what;
  std::string oldFile, newFile;
  const char* note;
};

TEST(TextureChange, SaysWhetherOnlyPixelsChangedOrWhatElse) {
  // A full cube: 64x64 with 7 levels, from 64 down to 1, on all six faces.
  DdsFields cube = bc3(64, 7);
  cube.caps2 = texture_fixture::kCubeAllFaces;
  DdsFields array = texture_fixture::dx10Fields(29, 32, 16);
  array.arraySize = 4;
  DdsFields pitch = bc3(256, 9);
  // Uses the same fields as bc3File but a second wholeTexture argument of 2, which the pixels-only
  // case shows changes only the data. Byte 20 is also altered, so both the header and the data
  // differ.
  const std::string withPitch = [&] {
    std::string file = texture_fixture::wholeTexture(pitch, 2);
    file[20] = 1;  // the pitch or linear size field
    return file;
  }();
  const std::string bc3File = texture_fixture::wholeTexture(bc3(256, 9), 1);
  // Keeps bc3File's data byte for byte, so only the header differs.
  std::string pitchOnly = bc3File;
  pitchOnly[20] = 1;  // the same pictures under another pitch field
  DdsFields fiveFaces = cube;
  fiveFaces.caps2 = texture_fixture::kCubeAllFaces & ~0x8000u;  // no -Z
  // Notes take four forms. "header", "pixels" or both appear when the shape agrees. An "old ->
  // new" line names format, size, mips and any cube, array, signed, premultiplied or sRGB quality
  // when the shape differs. The note is empty when a header fails to read.
  const NoteCase cases[] = {
      {"a header field only", bc3File, pitchOnly, "header"},
      {"BC4 unsigned to signed",
       texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("BC4U", 8, 8), 1),
       texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("BC4S", 8, 8), 1),
       "BC4 8x8 1 mip -> BC4 8x8 1 mip signed"},
      {"DXT3 to premultiplied DXT2",
       texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("DXT3", 8, 8), 1),
       texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("DXT2", 8, 8), 1),
       "BC2 8x8 1 mip -> BC2 8x8 1 mip premultiplied"},
      {"BC6H UF16 to SF16",
       texture_fixture::wholeTexture(texture_fixture::dx10Fields(95, 8, 8), 1),
       texture_fixture::wholeTexture(texture_fixture::dx10Fields(96, 8, 8), 1),
       "BC6H 8x8 1 mip -> BC6H 8x8 1 mip signed"},
      {"a cube losing a face", texture_fixture::wholeTexture(cube, 1),
       texture_fixture::wholeTexture(fiveFaces, 1),
       "BC3 64x64 7 mips cube -> BC3 64x64 7 mips cube of 5 faces"},
      {"pixels only", texture_fixture::wholeTexture(bc3(256, 9), 1),
       texture_fixture::wholeTexture(bc3(256, 9), 2), "pixels"},
      {"pixels and a header field",
       texture_fixture::wholeTexture(bc3(256, 9), 1), withPitch,
       "pixels and header"},
      {"size and mips", texture_fixture::wholeTexture(bc3(256, 9), 1),
       texture_fixture::wholeTexture(bc3(512, 10), 1),
       "BC3 256x256 9 mips -> BC3 512x512 10 mips"},
      {"format, cube", texture_fixture::wholeTexture(cube, 1),
       texture_fixture::wholeTexture(
           texture_fixture::fourCcFields("DXT1", 64, 64), 1),
       "BC3 64x64 7 mips cube -> BC1 64x64 1 mip"},
      {"sRGB array", texture_fixture::wholeTexture(array, 1),
       texture_fixture::wholeTexture(texture_fixture::dx10Fields(72, 32, 16),
                                     1),
       "R8G8B8A8_UNORM_SRGB 32x16 1 mip array of 4 -> BC1 32x16 1 mip sRGB"},
      {"not a texture", "plain text",
       texture_fixture::wholeTexture(bc3(4, 1), 1), ""},
      {"a header that does not read",
       texture_fixture::wholeTexture(bc3(256, 9), 1).substr(0, 100),
       texture_fixture::wholeTexture(bc3(256, 9), 1), ""},
  };
  for (const NoteCase& c : cases) {
    // Answers whether the two files agree from offset to their ends. Files of different lengths
    // never agree, so after a size change textureChange can never find the pixels equal.
    const auto sameFrom = [&](std::uint64_t offset) {
      return c.oldFile.size() == c.newFile.size() &&
             c.oldFile.compare(offset, std::string::npos, c.newFile, offset,
                               std::string::npos) == 0;
    };
    // Only the first 148 bytes of each file are passed: a 128-byte header plus the 20-byte DX10
    // extension, with the full sizes given separately. substr clamps, so "plain text" and the
    // 100-byte header are passed whole, shorter than 148.
    EXPECT_EQ(
        textureChange(c.oldFile.substr(0, 148), c.oldFile.size(),
                      c.newFile.substr(0, 148), c.newFile.size(), sameFrom),
        c.note)
        << c.what;
  }
}

}  // namespace
