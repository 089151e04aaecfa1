// cfsi's texture side run as a process: texture facts in listings,
// extraction and printing as PNG, and verify's look at textures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "oracle.h"
#include "platform/platform.h"
#include "sample.h"
#include "scratch.h"
#include "texture/png.h"
#include "texture_fixture.h"

namespace {

using texture_fixture::DdsFields;
using texture_fixture::ddsHeader;

// A texture made of |fields|' header and |dataBytes| bytes of pixel data.
std::string texture(const DdsFields& fields, std::size_t dataBytes) {
  // The pixel data is one repeated filler byte, so only its length matters here: the length
  // decides whether the header's claimed size is met, exactly or a byte short.
  return ddsHeader(fields) + std::string(dataBytes, '\x55');
}

// Takes the fields by value and returns the changed copy, so a freshly built set of fields can be
// adjusted inline without touching any caller's copy.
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
  // The expected listing reads this format number as BC7 and the 0x4 misc flag as faces=6. With
  // one 4x4 block of 16 bytes per face, the data is 6 × 16 = 96 bytes.
  DdsFields cube = texture_fixture::dx10Fields(98, 4, 4);
  cube.miscFlag = 0x4;
  // Four 8-bit channel masks in a 32-bit pixel, which the listing names A8R8G8B8. Depth 4 together
  // with the volume cap gives depth=4, and the data is 4 × 4 × 4 pixels × 4 bytes = 256.
  DdsFields volume = texture_fixture::maskFields(
      texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32, 0xff0000,
      0xff00, 0xff, 0xff000000, 4, 4);
  volume.depth = 4;
  volume.caps2 = texture_fixture::kVolume;
  // This format number is listed as BC1. Three array slices of one 8-byte block each make the 24
  // data bytes passed below.
  DdsFields array = texture_fixture::dx10Fields(71, 4, 4);
  array.arraySize = 3;
  // An 8x8 BC1 texture is 2 × 2 blocks of 8 bytes, so 32 data bytes after the 128-byte header, 160
  // in all. This is what whole.dds has and what short.dds misses by one byte.
  const DdsFields bc1x8 = texture_fixture::fourCcFields("DXT1", 8, 8);
  // The order here is the order the listing tests expect their lines and JSON objects in.
  // notes.bin is a texture only by its bytes, and empty.dds only by its name.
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
  // An entry that fails to parse still gets a line, with the reason after "DDS error:". Entries
  // that are no texture, such as readme.txt and the empty empty.dds, get their size and path only.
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
  // Textures that do not parse do not make the listing fail: standard error stays empty and the
  // status is 0.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);

  // Without the option, the listing is as it always was.
  const auto plain = fixture::runCfsiProcess(work.path(), {"list", "t.cfsi"});
  // No texture facts appear unless --textures is given.
  EXPECT_EQ(plain.out.find("BC1"), std::string::npos) << plain.out;
}

// One JSON object per entry, in archive order. Only entries read as textures, or attempted as
// textures, get a "texture" member, which holds either the facts or an "error" string.
TEST(CfsiListTextures, JsonGivesATextureObjectToTexturesOnly) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("t.cfsi"),
                     fixture::buildArchive(textureEntries()));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"list", "--json", "--textures", "t.cfsi"});
  // Asserted first, because parsing the output of a failed run would throw rather than report.
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const nlohmann::json listed = nlohmann::json::parse(result.out);
  // Kept in the same order as textureEntries(); nullptr marks the two entries that must have no
  // "texture" member at all.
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
  // Equal sizes make the indexing below stay in range for both arrays.
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(listed[i].dump());
    if (expected[i].is_null()) {
      EXPECT_FALSE(listed[i].contains("texture"));
    } else {
      EXPECT_EQ(listed[i].at("texture"), expected[i]);
    }
    // Texture facts are added to each entry's usual members, never put in place of them.
    EXPECT_TRUE(listed[i].contains("offset"));
  }
}

// ImageMagick's reading of the image file |path| as 8-bit RGBA bytes.
std::string imageMagickRgba(const std::string& convert,
                            const std::string& path) {
  // Asks ImageMagick's convert to write |path|'s pixels as raw 8-bit RGBA into |path|.rgba, next
  // to the image.
  const auto r = fixture::runProcess(
      convert, ".", {{path, "-depth", "8", "rgba:" + path + ".rgba"}});
  // On failure this returns an empty string, so the comparisons that follow fail instead of
  // reading a file that was never written.
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  return r.exitStatus == 0 ? fixture::readFile(path + ".rgba") : "";
}

// The eight-byte PNG signature. The literal also ends in a NUL, which is why every use compares
// just the first 8 bytes.
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Checks cfsi's PNGs against ImageMagick's own decoding of the same DDS bytes, pixel for pixel.
// The test is skipped when convert cannot be found.
TEST(CfsiExtractPng, TheSampleTexturesBecomePngsThatShowWhatImageMagickReads) {
  const std::string convert = fixture::findProgram("convert");
  if (convert.empty())
    SKIP_WITHOUT_ORACLE("convert (ImageMagick) is not installed");
  fixture::ScratchDir work;
  fixture::writeFile(work.at("s.cfsi"), fixture::sampleArchive());
  const auto result = fixture::runCfsiProcess(
      work.path(), {"extract", "s.cfsi", "--all", "--png", "-o", "out"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err,
            "cfsi: 5 files, 1253 bytes extracted to out/, 0 failed, 3 "
            "converted to PNG, 0 textures not converted\n");
  fixture::Tree tree = fixture::treeOf(work.at("out"));
  std::size_t pngs = 0;
  for (const fixture::Entry& entry : fixture::sampleEntries()) {
    const std::string path = entry.directory + entry.name;
    SCOPED_TRACE(path);
    // Entries not ending in .dds must come out byte for byte as stored.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".dds") != 0) {
      EXPECT_EQ(tree[path], entry.bytes);  // the others as they are
      continue;
    }
    // A converted texture leaves only its .png, the .dds ending replaced, and no copy of the
    // original.
    ++pngs;
    const std::string png = path.substr(0, path.size() - 4) + ".png";
    EXPECT_EQ(tree.count(path), 0u);
    ASSERT_EQ(tree[png].compare(0, 8, kPngSignature), 0);
    // The DDS entry is written out on its own so ImageMagick decodes the source, giving a
    // reference that does not depend on cfsi.
    fixture::writeFile(work.at("original.dds"), entry.bytes);
    const std::string theirs =
        imageMagickRgba(convert, work.at("original.dds"));
    // 8 × 8 pixels × 4 bytes = 256, so each sample texture is 8x8.
    EXPECT_EQ(theirs.size(), 8u * 8 * 4);
    EXPECT_EQ(imageMagickRgba(convert, work.at("out/" + png)), theirs);
  }
  EXPECT_EQ(pngs, 3u);
}

// Textures and other entries for the cases below: a good texture, one a
// byte short, an a.dds whose PNG would be the entry a.png, and a texture
// named otherwise than .dds.
std::vector<fixture::Entry> mixedEntries() {
  // Four solid blocks with different colour values fill the 2 × 2 blocks of an 8x8 texture: 32
  // data bytes, 160 with the header. good.dds, a.dds and notes.bin all share these exact bytes.
  const DdsFields bc1x8 = texture_fixture::fourCcFields("DXT1", 8, 8);
  std::string blocks;
  for (std::uint16_t colour : {0xf800, 0x07e0, 0x001f, 0xffff})
    blocks += texture_fixture::solidBc1Block(colour);
  return {
      {"tex/", "good.dds", ddsHeader(bc1x8) + blocks},
      {"tex/", "short.dds", texture(bc1x8, 31)},
      {"tex/", "a.dds", ddsHeader(bc1x8) + blocks},
      {"tex/", "a.png", "not really a PNG"},
      {"tex/", "notes.bin", ddsHeader(bc1x8) + blocks},
      {"", "readme.txt", "Textures.\n"},
  };
}

// A texture that cannot be converted is still extracted, but under its own name and with a
// warning. That warning alone makes the exit status 1.
TEST(CfsiExtractPng, ATextureNotConvertedIsExtractedAsItIsWithAWarning) {
  fixture::ScratchDir work;
  const std::vector<fixture::Entry> entries = mixedEntries();
  fixture::writeFile(work.at("m.cfsi"), fixture::buildArchive(entries));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"extract", "m.cfsi", "--all", "--png", "-o", "out", "-v"});
  EXPECT_EQ(result.exitStatus, 1);
  // Lines follow archive order. Converted entries are shown under their .png path, and notes.bin
  // becomes notes.png because of its bytes.
  EXPECT_EQ(result.out,
            "extract : out/tex/good.png ... done\n"
            "extract : out/tex/short.dds ... done\n"
            "extract : out/tex/a.dds ... done\n"
            "extract : out/tex/a.png ... done\n"
            "extract : out/tex/notes.png ... done\n"
            "extract : out/readme.txt ... done\n");
  // Bytes count the entries as stored, not the PNGs written: 160 + 159 + 160 + 16 + 160 + 10 =
  // 665. Converted are good.dds and notes.bin; not converted are short.dds and a.dds.
  EXPECT_EQ(result.err,
            "cfsi: warning: out/tex/short.dds: not converted to PNG "
            "(truncated: header claims 160 bytes, 159 present); extracted as "
            "it is\n"
            "cfsi: warning: out/tex/a.dds: not converted to PNG (its PNG "
            "out/tex/a.png is a path tex/a.png also takes); extracted as it "
            "is\n"
            "cfsi: 6 files, 665 bytes extracted to out/, 0 failed, 2 converted "
            "to PNG, 2 textures not converted\n");
  const fixture::Tree tree = fixture::treeOf(work.at("out"));
  EXPECT_EQ(tree.at("tex/short.dds"), entries[1].bytes);
  EXPECT_EQ(tree.at("tex/a.dds"), entries[2].bytes);
  EXPECT_EQ(tree.at("tex/a.png"), entries[3].bytes);  // never overwritten
  EXPECT_EQ(tree.at("tex/good.png").compare(0, 8, kPngSignature), 0);
  // Same texture bytes give the same PNG bytes, whatever the entry's name.
  EXPECT_EQ(tree.at("tex/notes.png"), tree.at("tex/good.png"));
  EXPECT_EQ(tree.count("tex/good.dds"), 0u);
  EXPECT_EQ(tree.count("tex/notes.bin"), 0u);
}

// b.dds and b.DDS would both become b.png, so neither is converted. Each warning names the other
// entry, and the 320 bytes are 2 × 160.
TEST(CfsiExtractPng, TwoTexturesWithOnePngPathAreBothKeptAsTheyAre) {
  fixture::ScratchDir work;
  const std::vector<fixture::Entry> entries = mixedEntries();
  fixture::writeFile(work.at("m.cfsi"),
                     fixture::buildArchive({{"", "b.dds", entries[0].bytes},
                                            {"", "b.DDS", entries[0].bytes}}));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"extract", "m.cfsi", "--all", "--png", "-o", "out"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            "cfsi: warning: out/b.dds: not converted to PNG (its PNG "
            "out/b.png is a path b.DDS also takes); extracted as it is\n"
            "cfsi: warning: out/b.DDS: not converted to PNG (its PNG "
            "out/b.png is a path b.dds also takes); extracted as it is\n"
            "cfsi: 2 files, 320 bytes extracted to out/, 0 failed, 0 "
            "converted to PNG, 2 textures not converted\n");
  // On Windows the two names are one file, which the later entry replaces.
  const fixture::Tree both = {{"b.dds", entries[0].bytes},
                              {"b.DDS", entries[0].bytes}};
  const fixture::Tree one = {{"b.dds", entries[0].bytes}};
  EXPECT_EQ(fixture::treeOf(work.at("out")),
            platform::windowsPaths() ? one : both);
}

TEST(CfsiExtractPng, ATextureWhosePngCannotTakeItsPathIsKeptAsItIs) {
  // Each case holds one texture, and the expected tree below is the entries exactly as stored, so
  // none may be converted or lost.
  const std::string dds = mixedEntries()[0].bytes;  // 160 bytes
  // 253 bytes, so the entry's own name fits the 255-byte limit the warning cites and only the PNG
  // name goes over it.
  const std::string longName(253, 'n');
  struct Case {
    const char* what;
    std::vector<fixture::Entry> entries;
    std::string err;
  };
  const Case cases[] = {
      {"named as its own PNG",
       {{"ui/", "icon.png", dds}},
       "cfsi: warning: out/ui/icon.png: not converted to PNG (its PNG "
       "out/ui/icon.png is its own path); extracted as it is\n"
       "cfsi: 1 file, 160 bytes extracted to out/, 0 failed, 0 converted to "
       "PNG, 1 textures not converted\n"},
      {"its PNG a folder of another entry",
       {{"tex/", "a.dds", dds}, {"tex/a.png/", "notes.txt", "notes"}},
       "cfsi: warning: out/tex/a.dds: not converted to PNG (its PNG "
       "out/tex/a.png is a folder tex/a.png/notes.txt lies in); extracted as "
       "it is\n"
       "cfsi: 2 files, 165 bytes extracted to out/, 0 failed, 0 converted to "
       "PNG, 1 textures not converted\n"},
      {"a PNG name too long to make",
       {{"", longName, dds}},
       "cfsi: warning: out/" + longName +
           ": not converted to PNG (its PNG's name would be longer than the "
           "255 bytes this system allows); extracted as it is\n"
           "cfsi: 1 file, 160 bytes extracted to out/, 0 failed, 0 converted "
           "to PNG, 1 textures not converted\n"},
  };
  // The second case's 165 bytes are the 160-byte texture plus the 5 bytes of notes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    fixture::writeFile(work.at("m.cfsi"), fixture::buildArchive(c.entries));
    const auto result = fixture::runCfsiProcess(
        work.path(), {"extract", "m.cfsi", "--all", "--png", "-o", "out"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, c.err);
    fixture::Tree expected, files;
    for (const fixture::Entry& entry : c.entries)
      expected[entry.directory + entry.name] = entry.bytes;
    // treeOf lists folders as keys ending in "/" with empty contents. Dropping them leaves only
    // files to compare with the entries.
    for (const auto& [path, bytes] : fixture::treeOf(work.at("out")))
      if (path.back() != '/') files[path] = bytes;  // folders are "x/"
    EXPECT_EQ(files, expected);
  }
}

TEST(CfsiExtractPng, ATexturesOwnPathIsComparedAsTheSystemComparesNames) {
  fixture::ScratchDir work;
  const std::string dds = mixedEntries()[0].bytes;
  fixture::writeFile(work.at("m.cfsi"),
                     fixture::buildArchive({{"ui/", "icon.PNG", dds}}));
  const auto result = fixture::runCfsiProcess(
      work.path(), {"extract", "m.cfsi", "--png", "--ext", "PNG", "-o", "out"});
  const fixture::Tree tree = fixture::treeOf(work.at("out"));
  if (platform::windowsPaths()) {
    // icon.png is icon.PNG there: the texture stays as it is.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("is its own path"), std::string::npos)
        << result.err;
    // Both the folder and the untouched entry appear; the folder is listed as "ui/" with empty
    // contents.
    EXPECT_EQ(tree, (fixture::Tree{{"ui/", ""}, {"ui/icon.PNG", dds}}));
  } else {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The folder "ui/" and the new icon.png, with the original name gone.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree.at("ui/icon.png").compare(0, 8, kPngSignature), 0);
  }
}

// Runs one archive with one job and with two, and expects identical output, messages and files.
TEST(CfsiExtractPng, SeveralJobsGiveWhatOneGives) {
  fixture::ScratchDir work;
  // Entries alternate between x/ and y/. Every third one (i % 3 == 0) copies short.dds and fails
  // to convert; the rest copy good.dds.
  std::vector<fixture::Entry> entries = mixedEntries();
  // Enough textures in two folders for two workers to overlap.
  for (int i = 0; i < 40; ++i)
    entries.push_back({i % 2 ? "x/" : "y/", "t" + std::to_string(i) + ".dds",
                       entries[i % 3 == 0 ? 1 : 0].bytes});
  // i = 4 lands in y/ and is a good texture, so this entry makes y/t4.dds clash with its own PNG
  // path even when run in parallel.
  entries.push_back({"y/", "t4.png", "a file in the way"});
  fixture::writeFile(work.at("m.cfsi"), fixture::buildArchive(entries));
  const auto one = fixture::runCfsiProcess(
      work.path(),
      {"extract", "m.cfsi", "--all", "--png", "-o", "one", "-v", "-j", "1"});
  const auto two = fixture::runCfsiProcess(
      work.path(),
      {"extract", "m.cfsi", "--all", "--png", "-o", "two", "-v", "-j", "2"});
  EXPECT_EQ(one.exitStatus, 1);
  EXPECT_EQ(two.exitStatus, one.exitStatus);
  // Replaces every "one/" with "two/", so the two runs compare as text. Messages must therefore
  // come out in the same order whatever the number of jobs.
  const auto asTwo = [](std::string text) {
    for (std::size_t at; (at = text.find("one/")) != std::string::npos;)
      text.replace(at, 4, "two/");
    return text;
  };
  EXPECT_EQ(two.err, asTwo(one.err));
  EXPECT_EQ(two.out, asTwo(one.out));
  EXPECT_EQ(fixture::treeOf(work.at("two")), fixture::treeOf(work.at("one")));
  EXPECT_NE(one.err.find("y/t4.dds: not converted to PNG (its PNG"),
            std::string::npos);
}

// Each --png-level gives its own file, the same from extract and cat, of
// the same pixels; the option alone, without --png, is a usage error.
TEST(CfsiExtractPng, EachPngLevelGivesTheSamePixels) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("m.cfsi"), fixture::buildArchive(mixedEntries()));
  std::vector<std::string> files;
  for (const char* level : {"fast", "default", "small"}) {
    SCOPED_TRACE(level);
    const std::string out = std::string("out-") + level;
    const auto extracted = fixture::runCfsiProcess(
        work.path(),
        {"extract", "m.cfsi", "--png", "--png-level", level, "-o", out});
    // Extract's PNG is the reference that cat must reproduce byte for byte at the same level.
    const std::string png = fixture::readFile(work.at(out + "/tex/good.png"));
    const auto cat = fixture::runCfsiProcess(
        work.path(),
        {"cat", "--png", "--png-level", level, "m.cfsi", "tex/good.dds"});
    EXPECT_EQ(cat.exitStatus, 0) << cat.err;
    EXPECT_EQ(cat.out, png);
    files.push_back(png);
  }
  // The lambda runs a plain --png extraction and returns its path. "default" must give the same
  // file as giving no level at all.
  EXPECT_EQ(files[1], fixture::readFile([&] {
              fixture::runCfsiProcess(
                  work.path(), {"extract", "m.cfsi", "--png", "-o", "plain"});
              return work.at("plain/tex/good.png");
            }()));
  // fast and small may give different bytes, so these two are compared after decoding, by their
  // pixels.
  texture::Picture fast, small;
  std::string err;
  ASSERT_TRUE(
      texture::readPng(reinterpret_cast<const std::uint8_t*>(files[0].data()),
                       files[0].size(), &fast, &err))
      << err;
  ASSERT_TRUE(
      texture::readPng(reinterpret_cast<const std::uint8_t*>(files[2].data()),
                       files[2].size(), &small, &err))
      << err;
  EXPECT_EQ(fast.rgba, small.rgba);
  const auto alone = fixture::runCfsiProcess(
      work.path(), {"extract", "m.cfsi", "--png-level", "fast", "-o", "x"});
  // Status 2 is the usage error: a level without --png here, an unknown level name below.
  EXPECT_EQ(alone.exitStatus, 2);
  EXPECT_NE(alone.err.find("--png-level requires --png"), std::string::npos)
      << alone.err;
  const auto unknown = fixture::runCfsiProcess(
      work.path(),
      {"extract", "m.cfsi", "--png", "--png-level", "9", "-o", "x"});
  EXPECT_EQ(unknown.exitStatus, 2);
}

TEST(CfsiCatPng, WritesTheOneTexturesPngOrNothing) {
  fixture::ScratchDir work;
  fixture::writeFile(work.at("m.cfsi"), fixture::buildArchive(mixedEntries()));
  // An extraction made first gives the PNG bytes that each successful cat must print exactly.
  fixture::runCfsiProcess(work.path(),
                          {"extract", "m.cfsi", "--png", "-o", "out"});
  const std::string png = fixture::readFile(work.at("out/tex/good.png"));
  ASSERT_EQ(png.compare(0, 8, kPngSignature), 0);
  struct Case {
    std::vector<std::string> paths;
    int status;
    std::string err;  // part of standard error
  };
  const Case cases[] = {
      {{"tex/good.dds"}, 0, ""},
      {{"tex/notes.bin"}, 0, ""},               // a texture by its bytes
      {{"tex/g*.dds", "tex/good.dds"}, 0, ""},  // one entry, named twice
      {{"tex/*.dds"}, 1, "the paths name 3 entries"},
      {{"tex/good.dds", "tex/a.dds"}, 1, "the paths name 2 entries"},
      {{"tex/short.dds"}, 1, "tex/short.dds: cannot convert to PNG: truncated"},
      {{"readme.txt"}, 1, "readme.txt: not a DDS texture"},
      {{"none.dds"}, 1, "none.dds: no entry matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths[0]);
    // The arguments are the archive followed by every path of the case, in the order given.
    std::vector<std::string> args{"cat", "--png", "m.cfsi"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    const auto result = fixture::runCfsiProcess(work.path(), args);
    EXPECT_EQ(result.exitStatus, c.status);
    if (c.status == 0) {
      EXPECT_EQ(result.out, png);
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
  }
}

TEST(CfsiVerifyTextures, NotesEachDdsEntryThatIsNoWellFormedTexture) {
  // A 4x4 texture has 3 levels (4x4, 2x2, 1x1), so 5 is too many.
  DdsFields wide = texture_fixture::fourCcFields("DXT1", 4, 4);
  wide.mips = 5;  // more levels than 4x4 pixels have
  DdsFields badSize = texture_fixture::fourCcFields("DXT1", 4, 4);
  badSize.headerSize = 100;
  // One BC1 block after the header, 128 + 8 = 136 bytes. short.dds drops one byte to 135, and
  // magic.dds replaces the first 4 bytes.
  const std::string good =
      texture(texture_fixture::fourCcFields("DXT1", 4, 4), 8);
  fixture::ScratchDir work;
  fixture::writeFile(work.at("v.cfsi"),
                     fixture::buildArchive({
                         {"", "good.dds", good},
                         {"", "short.dds", good.substr(0, good.size() - 1)},
                         {"", "magic.dds", "XDS " + good.substr(4)},
                         {"", "size.dds", texture(badSize, 8)},
                         {"", "mips.dds", texture(wide, 8)},
                         {"", "text.txt", "not a texture, and not named one"},
                         {"", "bin.dds.bak", "not named a texture either"},
                     }));
  const auto result =
      fixture::runCfsiProcess(work.path(), {"verify", "v.cfsi"});
  // Entries are counted from 1, so good.dds, entry 1, gets no note. The two entries not ending in
  // .dds get none either.
  EXPECT_EQ(result.out,
            "note: entry 2 (short.dds): not a well-formed DDS texture "
            "(truncated: header claims 136 bytes, 135 present)\n"
            "note: entry 3 (magic.dds): not a well-formed DDS texture (bad "
            "magic)\n"
            "note: entry 4 (size.dds): not a well-formed DDS texture (header "
            "size 100, not 124)\n"
            "note: entry 5 (mips.dds): not a well-formed DDS texture (mip "
            "count 5 exceeds 3 for 4x4)\n"
            "v.cfsi: 7 entries, 0 problems, 4 notes\n");
  // Notes are not problems: the count of problems stays 0 and verify still succeeds.
  EXPECT_EQ(result.exitStatus, 0);  // an archive that extracts all the same
}

}  // namespace
