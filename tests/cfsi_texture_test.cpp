// cfsi's texture side run as a process: texture facts in listings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "scratch.h"
#include "texture_fixture.h"

namespace {

using texture_fixture::DdsFields;
using texture_fixture::ddsHeader;

// A texture made of |fields|' header and |dataBytes| bytes of pixel data.
std::string texture(const DdsFields& fields, std::size_t dataBytes) {
  return ddsHeader(fields) + std::string(dataBytes, '\x55');
}

DdsFields withMips(DdsFields fields, std::uint32_t mips) {
  fields.mips = mips;
  return fields;
}

// Textures of every shape a listing describes, a few that do not parse,
// and entries that are no textures. Data sizes: a BC1 16x8 texture of 4
// levels holds 8 + 2 + 1 + 1 blocks of 8 bytes; a 4x4 BC7 cube, 6 blocks
// of 16; a 4x4x4 volume of 32-bit pixels, 256 bytes; a 4x4 BC1 array of 3,
// 3 blocks of 8; an 8x8 BC1 texture, 4 blocks of 8.
std::vector<fixture::Entry> textureEntries() {
  DdsFields cube = texture_fixture::dx10Fields(98, 4, 4);
  cube.miscFlag = 0x4;
  DdsFields volume = texture_fixture::maskFields(
      texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32, 0xff0000,
      0xff00, 0xff, 0xff000000, 4, 4);
  volume.depth = 4;
  volume.caps2 = texture_fixture::kVolume;
  DdsFields array = texture_fixture::dx10Fields(71, 4, 4);
  array.arraySize = 3;
  const DdsFields bc1x8 = texture_fixture::fourCcFields("DXT1", 8, 8);
  return {
      {"tex/", "a.dds",
       texture(withMips(texture_fixture::fourCcFields("DXT1", 16, 8), 4), 96)},
      {"tex/", "cube.dds", texture(cube, 96)},
      {"tex/", "volume.dds", texture(volume, 256)},
      {"tex/", "array.dds", texture(array, 24)},
      {"tex/", "short.dds", texture(bc1x8, 31)},  // one byte short
      {"tex/", "whole.dds", texture(bc1x8, 32)},
      {"tex/", "bad.dds", "DDS but not a header"},
      {"", "notes.bin", texture(bc1x8, 32)},  // a texture by its bytes
      {"", "readme.txt", "Textures.\n"},
      {"", "empty.dds", ""},
  };
}

TEST(CfsiListTextures, AddsEachTexturesFactsAfterItsPath) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("t.cfsi"),
                     fixture::buildArchive(textureEntries()));
  const auto result =
      fixture::runCfsiProcess(work.path(), {"list", "--textures", "t.cfsi"});
  EXPECT_EQ(result.out,
            "       224  tex/a.dds  BC1 16x8 mips=4\n"
            "       244  tex/cube.dds  BC7 4x4 mips=1 faces=6\n"
            "       384  tex/volume.dds  A8R8G8B8 4x4 mips=1 depth=4\n"
            "       172  tex/array.dds  BC1 4x4 mips=1 array=3\n"
            "       159  tex/short.dds  DDS error: truncated: header claims "
            "160 bytes, 159 present\n"
            "       160  tex/whole.dds  BC1 8x8 mips=1\n"
            "        20  tex/bad.dds  DDS error: truncated header: 20 of 128 "
            "bytes\n"
            "       160  notes.bin  BC1 8x8 mips=1\n"
            "        10  readme.txt\n"
            "         0  empty.dds\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);

  // Without the option, the listing is as it always was.
  const auto plain = fixture::runCfsiProcess(work.path(), {"list", "t.cfsi"});
  EXPECT_EQ(plain.out.find("BC1"), std::string::npos) << plain.out;
}

TEST(CfsiListTextures, JsonGivesATextureObjectToTexturesOnly) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("t.cfsi"),
                     fixture::buildArchive(textureEntries()));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"list", "--json", "--textures", "t.cfsi"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const nlohmann::json listed = nlohmann::json::parse(result.out);
  const std::vector<nlohmann::json> expected = {
      {{"format", "BC1"}, {"width", 16}, {"height", 8}, {"mips", 4}},
      {{"format", "BC7"},
       {"width", 4},
       {"height", 4},
       {"mips", 1},
       {"faces", 6}},
      {{"format", "A8R8G8B8"},
       {"width", 4},
       {"height", 4},
       {"mips", 1},
       {"depth", 4}},
      {{"format", "BC1"},
       {"width", 4},
       {"height", 4},
       {"mips", 1},
       {"array", 3}},
      {{"error", "truncated: header claims 160 bytes, 159 present"}},
      {{"format", "BC1"}, {"width", 8}, {"height", 8}, {"mips", 1}},
      {{"error", "truncated header: 20 of 128 bytes"}},
      {{"format", "BC1"}, {"width", 8}, {"height", 8}, {"mips", 1}},
      nullptr,
      nullptr,
  };
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(listed[i].dump());
    if (expected[i].is_null()) {
      EXPECT_FALSE(listed[i].contains("texture"));
    } else {
      EXPECT_EQ(listed[i].at("texture"), expected[i]);
    }
    EXPECT_TRUE(listed[i].contains("offset"));
  }
}

}  // namespace
