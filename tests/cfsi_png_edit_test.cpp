// The modding round trip through PNG, run as a user would: textures of
// every encoded format packed into an archive, their main pictures written
// as PNGs by cfsi extract --png, some edited, some saved again in other PNG
// forms, and the tree repacked with pack --like; then every entry checked, the
// edited ones with decoders written by others too, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "oracle.h"
#include "scratch.h"
#include "texture/dds.h"
#include "texture/decode.h"
#include "texture/encode.h"
#include "texture/png.h"
#include "texture_fixture.h"

namespace {

using texture::Picture;
using texture_fixture::DdsFields;

const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

Picture decodeMain(const std::string& file) {
  Picture p;
  std::string err;
  EXPECT_TRUE(texture::decodeMainPicture(bytes(file), file.size(), &p, &err))
      << err;
  return p;
}

std::string pngOf(const Picture& p) {
  std::string png, err;
  EXPECT_TRUE(texture::writePng(p, &png, &err)) << err;
  return png;
}

// |png| claiming to be |width| x |height|, its header's CRC mended: the
// size a pack reads before any pixel.
std::string claimingSize(std::string png, std::uint32_t width,
                         std::uint32_t height) {
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t at = 12; at < 29; ++at) {
    crc ^= static_cast<unsigned char>(png[at]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  crc ^= 0xffffffffu;
  for (int i = 0; i < 4; ++i)
    png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// What a modder paints: gentle ramps, opaque or with alpha ramping; grey
// for a luminance texture.
enum class Paint { kColour, kOpaque, kGrey };

Picture edit(std::uint32_t width, std::uint32_t height, Paint paint) {
  Picture p;
  p.width = width;
  p.height = height;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto r = static_cast<std::uint8_t>(40 + x * 90 / width);
      const auto g = static_cast<std::uint8_t>(220 - y * 60 / height);
      if (paint == Paint::kGrey) {
        p.rgba.insert(p.rgba.end(), {r, r, r, 255});
        continue;
      }
      p.rgba.insert(p.rgba.end(),
                    {r, g, static_cast<std::uint8_t>(100 + (x + y) * 2),
                     static_cast<std::uint8_t>(
                         paint == Paint::kOpaque ? 255 : 255 - x * 4 - y * 3)});
    }
  return p;
}

double psnr(const Picture& a, const Picture& b,
            const std::vector<int>& channels) {
  if (a.rgba.size() != b.rgba.size()) return 0;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (int c : channels) {
      const double d = a.rgba[i + c] - b.rgba[i + c];
      sum += d * d;
      ++n;
    }
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

DdsFields withMips(DdsFields fields, std::uint32_t mips) {
  fields.mips = mips;
  return fields;
}

struct TextureCase {
  const char* name;  // the entry is tex/NAME.dds
  DdsFields fields;
  Paint paint;
  std::vector<int> channels;  // those the format stores
  double minPsnr;             // of the edit against its decoding; 99: exact
};

DdsFields cube() {
  DdsFields fields = texture_fixture::fourCcFields("DXT5", 16, 16);
  fields.caps2 = texture_fixture::kCubeAllFaces;
  fields.mips = 3;
  return fields;
}

DdsFields array() {
  DdsFields fields = texture_fixture::dx10Fields(28, 16, 8);
  fields.arraySize = 3;
  fields.mips = 2;
  return fields;
}

const std::uint32_t kRgb = texture_fixture::kRgb,
                    kAlpha = texture_fixture::kAlphaPixels;

// Every kind of format that is encoded, with mips, a cube and an array.
// The PSNR floors are a few dB below what these ramps reach, which is
// what each format's precision allows.
const std::vector<TextureCase>& textures() {
  static const std::vector<TextureCase> cases = {
      {"bc1",
       withMips(texture_fixture::fourCcFields("DXT1", 16, 8), 3),
       Paint::kOpaque,
       {0, 1, 2, 3},
       35},
      {"bc2",
       withMips(texture_fixture::fourCcFields("DXT3", 16, 8), 2),
       Paint::kColour,
       {0, 1, 2, 3},
       33},
      {"bc3",
       withMips(texture_fixture::fourCcFields("DXT5", 16, 8), 4),
       Paint::kColour,
       {0, 1, 2, 3},
       35},
      {"bc4",
       texture_fixture::fourCcFields("ATI1", 16, 8),
       Paint::kColour,
       {0},
       44},
      {"bc4s",
       texture_fixture::fourCcFields("BC4S", 16, 8),
       Paint::kColour,
       {0},
       44},
      {"bc5",
       withMips(texture_fixture::fourCcFields("ATI2", 16, 8), 2),
       Paint::kColour,
       {0, 1},
       44},
      {"bc5s",
       texture_fixture::dx10Fields(84, 16, 8),
       Paint::kColour,
       {0, 1},
       44},
      {"a8r8g8b8",
       withMips(texture_fixture::maskFields(kRgb | kAlpha, 32, 0xff0000, 0xff00,
                                            0xff, 0xff000000, 16, 8),
                3),
       Paint::kColour,
       {0, 1, 2, 3},
       99},
      {"r5g6b5",
       texture_fixture::maskFields(kRgb, 16, 0xf800, 0x07e0, 0x001f, 0, 16, 8),
       Paint::kOpaque,
       {0, 1, 2, 3},
       40},
      {"a1r5g5b5",
       withMips(texture_fixture::maskFields(kRgb | kAlpha, 16, 0x7c00, 0x03e0,
                                            0x001f, 0x8000, 16, 8),
                2),
       Paint::kOpaque,
       {0, 1, 2, 3},
       40},
      {"l8",
       texture_fixture::maskFields(texture_fixture::kLuminance, 8, 0xff, 0, 0,
                                   0, 16, 8),
       Paint::kGrey,
       {0, 1, 2, 3},
       99},
      {"half",
       texture_fixture::dx10Fields(10, 16, 8),
       Paint::kColour,
       {0, 1, 2, 3},
       99},
      {"bc7",
       withMips(texture_fixture::dx10Fields(98, 16, 8), 3),
       Paint::kColour,
       {0, 1, 2, 3},
       40},
      {"cube", cube(), Paint::kColour, {0, 1, 2, 3}, 32},
      {"array", array(), Paint::kColour, {0, 1, 2, 3}, 99},
  };
  return cases;
}

// A scratch folder with the archive old.cfsi of the textures above, a BC6H
// texture and a text file, and mod/ as `cfsi extract --png` leaves it:
// each texture's main picture as tex/NAME.png, and no .dds.
class PngRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    fixture::makeFolders(scratch_.path(), {"src", "src/tex"});
    for (std::size_t i = 0; i < textures().size(); ++i) {
      const TextureCase& c = textures()[i];
      old_[c.name] = texture_fixture::wholeTexture(
          c.fields, static_cast<std::uint32_t>(i + 1));
    }
    old_["bc6h"] = texture_fixture::wholeTexture(
        texture_fixture::dx10Fields(95, 8, 8), 99);
    for (const auto& [name, file] : old_)
      fixture::writeFile(scratch_.at("src/tex/" + name + ".dds"), file);
    fixture::writeFile(scratch_.at("src/notes.txt"), "not a texture\n");
    fixture::ProcessResult packed = fixture::runCfsiProcess(
        scratch_.path(), {"pack", "src", "-o", "old.cfsi"});
    ASSERT_EQ(packed.exitStatus, 0) << packed.err;
    fixture::ProcessResult extracted = fixture::runCfsiProcess(
        scratch_.path(), {"extract", "old.cfsi", "--png", "-o", "mod"});
    ASSERT_EQ(extracted.exitStatus, 0) << extracted.err;
    std::vector<std::string> wanted;
    for (const auto& [name, file] : old_) {
      wanted.push_back(name + ".png");
      extracted_[name] =
          fixture::readFile(scratch_.at("mod/tex/" + name + ".png"));
    }
    ASSERT_EQ(fixture::namesIn(scratch_.at("mod/tex")), wanted);
  }

  // Puts back the PNGs extract --png wrote, and removes a .dds put beside
  // one.
  void restoreExtracted() {
    for (const auto& [name, png] : extracted_) {
      fixture::writeFile(scratch_.at("mod/tex/" + name + ".png"), png);
      if (fixture::exists(scratch_.at("mod/tex/" + name + ".dds")))
        fixture::removeFile(scratch_.at("mod/tex/" + name + ".dds"));
    }
  }

  fixture::ProcessResult repack(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"pack",     "mod",    "-o",
                                     "new.cfsi", "--like", "old.cfsi"};
    args.insert(args.end(), more.begin(), more.end());
    return fixture::runCfsiProcess(scratch_.path(), args);
  }

  // The entry tex/NAME.dds of new.cfsi.
  std::string newEntry(const std::string& name) {
    fixture::ProcessResult r = fixture::runCfsiProcess(
        scratch_.path(), {"cat", "new.cfsi", "tex/" + name + ".dds"}, [this] {
          fixture::ProcessOptions o;
          o.stdoutPath = scratch_.at("entry.bin");
          return o;
        }());
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return fixture::readFile(scratch_.at("entry.bin"));
  }

  // Saves mod/tex/NAME.png again with the Python code |how| (which has
  // `Image` and the path as `p`), or ImageMagick's convert.
  bool resave(const std::string& python, const std::string& name,
              const std::string& how) {
    const std::string path = scratch_.at("mod/tex/" + name + ".png");
    fixture::ProcessResult r = fixture::runProcess(
        python, ".",
        {{"-c", "import sys; from PIL import Image; p = sys.argv[1]; " + how,
          path}});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return r.exitStatus == 0;
  }

  void expectNothingWritten(const fixture::ProcessResult& r,
                            const std::string& message) {
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no archive written"), std::string::npos) << r.err;
    EXPECT_EQ(fixture::namesIn(scratch_.path()),
              (std::vector<std::string>{"mod", "old.cfsi", "src"}));
  }

  fixture::ScratchDir scratch_;
  std::map<std::string, std::string> old_;  // by name, the texture's bytes
  std::map<std::string, std::string> extracted_;  // by name, its PNG's bytes
};

TEST_F(PngRoundTrip, UntouchedPngsGiveTheOldArchiveBack) {
  const fixture::ProcessResult r = repack();
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("; 16 PNGs taken: 16 unchanged (old bytes kept), 0 "
                       "encoded"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readFile(scratch_.at("new.cfsi")),
            fixture::readFile(scratch_.at("old.cfsi")));
}

// The same pixels saved as RGB, palette, grey, 16-bit or interlaced are the
// same picture: the old bytes stay.
TEST_F(PngRoundTrip, APngSavedInAnotherFormWithTheSamePixelsKeepsOldBytes) {
  const std::string python = fixture::systemPythonWith("PIL.Image");
  const std::string convert = fixture::findProgram("convert");
  if (python.empty() || convert.empty())
    SKIP_WITHOUT_ORACLE("needs Pillow (python3-pil) and ImageMagick");
  // r5g6b5 is opaque: RGB. l8 is grey: L. bc4 shows red only, opaque, in at
  // most 64 colours: a palette. bc3 as 16-bit RGBA; a8r8g8b8 interlaced.
  ASSERT_TRUE(resave(python, "r5g6b5", "Image.open(p).convert('RGB').save(p)"));
  ASSERT_TRUE(resave(python, "l8", "Image.open(p).convert('L').save(p)"));
  ASSERT_TRUE(resave(
      python, "bc4",
      "im = Image.open(p).convert('RGB'); cs = sorted(set(im.getdata())); "
      "q = Image.new('P', im.size); "
      "q.putpalette([v for c in cs for v in c]); "
      "q.putdata([cs.index(c) for c in im.getdata()]); q.save(p)"));
  for (const auto& [name, args] :
       std::map<std::string, std::vector<std::string>>{
           {"bc3", {"-depth", "16", "PNG64:"}},
           {"a8r8g8b8", {"-interlace", "PNG", "PNG32:"}}}) {
    const std::string path = scratch_.at("mod/tex/" + name + ".png");
    fixture::ProcessResult r = fixture::runProcess(
        convert, ".", {{path, args[0], args[1], args[2] + path}});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  const std::string bc3 = fixture::readFile(scratch_.at("mod/tex/bc3.png"));
  ASSERT_EQ(bc3.substr(24, 2), std::string("\x10\x06", 2));  // 16-bit RGBA
  const fixture::ProcessResult r = repack();
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("16 unchanged (old bytes kept), 0 encoded"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readFile(scratch_.at("new.cfsi")),
            fixture::readFile(scratch_.at("old.cfsi")));
}

// ImageMagick's reading of the main picture of |path| as 8-bit RGBA.
Picture imageMagickPicture(const std::string& convert, const std::string& path,
                           std::uint32_t width, std::uint32_t height) {
  fixture::ProcessResult r = fixture::runProcess(
      convert, ".", {{path + "[0]", "-depth", "8", "rgba:" + path + ".rgba"}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  Picture p;
  p.width = width;
  p.height = height;
  const std::string data = fixture::readFile(path + ".rgba");
  p.rgba.assign(data.begin(), data.end());
  return p;
}

TEST_F(PngRoundTrip, EditedPicturesAreEncodedAndEverythingElseStays) {
  std::map<std::string, Picture> edits;
  for (const TextureCase& c : textures()) {
    const Picture p = edit(c.fields.width, c.fields.height, c.paint);
    edits[c.name] = p;
    fixture::writeFile(scratch_.at("mod/tex/" + std::string(c.name) + ".png"),
                       pngOf(p));
  }
  const fixture::ProcessResult r = repack();
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("; 16 PNGs taken: 1 unchanged (old bytes kept), 15 "
                       "encoded"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(newEntry("bc6h"), old_["bc6h"]);
  const fixture::ProcessResult diff = fixture::runCfsiProcess(
      scratch_.path(), {"diff", "old.cfsi", "new.cfsi"});
  EXPECT_EQ(diff.exitStatus, 1);
  EXPECT_NE(diff.out.find("M tex/bc3.dds (pixels: "), std::string::npos)
      << diff.out;
  const std::string convert = fixture::findProgram("convert");
  for (const TextureCase& c : textures()) {
    SCOPED_TRACE(c.name);
    const std::string& old = old_[c.name];
    const std::string now = newEntry(c.name);
    ASSERT_EQ(now.size(), old.size());
    texture::DdsInfo info;
    std::string err;
    ASSERT_TRUE(texture::readDds(bytes(old), old.size(), &info, &err)) << err;
    // The header as it was; every layer but the first as it was.
    EXPECT_EQ(now.substr(0, info.dataOffset), old.substr(0, info.dataOffset));
    texture::PictureSpan second;
    if (info.layers > 1) {
      ASSERT_TRUE(texture::locatePicture(info, {1, 0, 0}, &second, &err));
      EXPECT_EQ(now.substr(second.offset), old.substr(second.offset));
    }
    const Picture& wanted = edits[c.name];
    EXPECT_GE(psnr(decodeMain(now), wanted, c.channels), c.minPsnr);
    // The next level is the edit box-filtered, to the format's precision
    // (lower for block formats: the ramps are twice as steep there).
    if (info.mips > 1) {
      Picture level;
      ASSERT_TRUE(texture::decodePicture(bytes(now), now.size(), info,
                                         {0, 1, 0}, &level, &err));
      Picture expected =
          texture::boxFiltered(wanted, level.width, level.height, false);
      if (texture::hasOneBitAlpha(info.format))
        texture::keepCoverage(&expected, texture::opaqueShare(wanted));
      EXPECT_GE(psnr(level, expected, c.channels),
                c.minPsnr >= 99 ? 99 : c.minPsnr - 8);
    }
  }
  // An independent decoder: ImageMagick reads DXT1/3/5 and the legacy
  // A8R8G8B8 and R5G6B5 layouts as we do (it truncates 5- and 6-bit
  // channels where we round: 1 apart at most).
  if (convert.empty())
    SKIP_WITHOUT_ORACLE("ImageMagick (convert) is not installed");
  for (const auto& [name, tolerance] :
       std::map<std::string, int>{{"bc1", 0},
                                  {"bc2", 0},
                                  {"bc3", 0},
                                  {"cube", 0},
                                  {"a8r8g8b8", 0},
                                  {"r5g6b5", 1}}) {
    SCOPED_TRACE(name);
    const std::string path = scratch_.at(name + ".dds");
    const std::string now = newEntry(name);
    fixture::writeFile(path, now);
    const Picture ours = decodeMain(now);
    const Picture theirs =
        imageMagickPicture(convert, path, ours.width, ours.height);
    ASSERT_EQ(theirs.rgba.size(), ours.rgba.size());
    int largest = 0;
    for (std::size_t i = 0; i < ours.rgba.size(); ++i)
      largest = std::max(largest, std::abs(ours.rgba[i] - theirs.rgba[i]));
    EXPECT_LE(largest, tolerance);
  }
}

TEST_F(PngRoundTrip, FastEncodingIsAlsoWithinTheFormatsError) {
  const Picture p = edit(16, 8, Paint::kColour);
  fixture::writeFile(scratch_.at("mod/tex/bc3.png"), pngOf(p));
  const fixture::ProcessResult r = repack({"--fast"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("15 unchanged (old bytes kept), 1 encoded"),
            std::string::npos)
      << r.err;
  EXPECT_GE(psnr(decodeMain(newEntry("bc3")), p, {0, 1, 2, 3}), 28);
}

// One pixel painted in the PNG of a BC3 texture of four levels changes one
// block at each level, the summary says so, and every other byte of the
// entry is the old one's.
TEST_F(PngRoundTrip, OnePaintedPixelChangesOneBlockPerLevel) {
  Picture p = decodeMain(old_["bc3"]);
  p.rgba[(5 * p.width + 9) * 4] ^= 0x80;
  fixture::writeFile(scratch_.at("mod/tex/bc3.png"), pngOf(p));
  const fixture::ProcessResult r = repack();
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // 4x2 + 2x1 + 1 + 1 blocks.
  EXPECT_NE(r.err.find("15 unchanged (old bytes kept), 1 encoded (4 of 12 "
                       "blocks changed)"),
            std::string::npos)
      << r.err;
  const std::string& old = old_["bc3"];
  const std::string now = newEntry("bc3");
  ASSERT_EQ(now.size(), old.size());
  std::set<std::size_t> changed;
  for (std::size_t i = 0; i < old.size(); ++i)
    if (old[i] != now[i])
      changed.insert(i < 128 ? i : 128 + (i - 128) / 16 * 16);
  // Block (2, 1) of the top level's 4x2, block (1, 0) of the next level's
  // 2x1, then the one block of each lower level.
  std::set<std::size_t> allowed = {128 + 16 * 6, 128 + 16 * 9, 128 + 16 * 10,
                                   128 + 16 * 11};
  for (std::size_t at : changed) EXPECT_EQ(allowed.count(at), 1u) << at;
  EXPECT_EQ(changed.count(128 + 16 * 6), 1u);
  const fixture::ProcessResult diff = fixture::runCfsiProcess(
      scratch_.path(), {"diff", "old.cfsi", "new.cfsi"});
  EXPECT_NE(diff.out.find("M tex/bc3.dds (pixels: " +
                          std::to_string(changed.size()) + " of 12 blocks)\n"),
            std::string::npos)
      << diff.out;
}

struct Refusal {
  const char* what;
  std::function<void(const fixture::ScratchDir&)> make;
  const char* message;
};

TEST_F(PngRoundTrip, RefusalsNameTheFilesAndWriteNothing) {
  const Refusal refusals[] = {
      {"the entry's file and its PNG both",
       [](const fixture::ScratchDir& s) {
         fixture::writeFile(s.at("mod/tex/bc1.dds"), "edited too");
       },
       "mod/tex/bc1.dds and "},
      {"a PNG of another size",
       [](const fixture::ScratchDir& s) {
         fixture::writeFile(s.at("mod/tex/bc3.png"),
                            pngOf(edit(8, 8, Paint::kColour)));
       },
       "mod/tex/bc3.png is 8x8 but entry 7 (tex/bc3.dds) of old.cfsi is "
       "16x8: the picture must keep the texture's size"},
      {"a PNG that does not decode",
       [](const fixture::ScratchDir& s) {
         const std::string png = fixture::readFile(s.at("mod/tex/bc2.png"));
         fixture::writeFile(s.at("mod/tex/bc2.png"), png.substr(0, 60));
       },
       "mod/tex/bc2.png: damaged PNG: the file ends before its end chunk "
       "(IEND)"},
      {"a PNG far larger than the texture, by its header",
       [](const fixture::ScratchDir& s) {
         fixture::writeFile(
             s.at("mod/tex/bc3.png"),
             claimingSize(pngOf(edit(8, 8, Paint::kColour)), 30000, 30000));
       },
       "mod/tex/bc3.png is 30000x30000 but entry 7 (tex/bc3.dds) of old.cfsi "
       "is 16x8: the picture must keep the texture's size"},
      {"a PNG with a flipped data byte",
       [](const fixture::ScratchDir& s) {
         std::string png = fixture::readFile(s.at("mod/tex/bc2.png"));
         png[45] = static_cast<char>(png[45] ^ 0x01);
         fixture::writeFile(s.at("mod/tex/bc2.png"), png);
       },
       "mod/tex/bc2.png: damaged PNG: its IDAT chunk fails its CRC"},
      {"a PNG without its end chunk",
       [](const fixture::ScratchDir& s) {
         const std::string png = fixture::readFile(s.at("mod/tex/bc2.png"));
         fixture::writeFile(s.at("mod/tex/bc2.png"),
                            png.substr(0, png.size() - 12));
       },
       "mod/tex/bc2.png: damaged PNG: the file ends before its end chunk "
       "(IEND)"},
      {"a changed BC6H picture",
       [](const fixture::ScratchDir& s) {
         fixture::writeFile(s.at("mod/tex/bc6h.png"),
                            pngOf(edit(8, 8, Paint::kColour)));
       },
       "mod/tex/bc6h.png: entry 12 (tex/bc6h.dds) of old.cfsi is BC6H, which "
       "pack does not encode from a PNG: edit the .dds instead"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const std::string kept = fixture::readFile(scratch_.at("mod/tex/bc1.png"));
    refusal.make(scratch_);
    expectNothingWritten(repack(), refusal.message);
    restoreExtracted();  // for the next case
    ASSERT_EQ(kept, fixture::readFile(scratch_.at("mod/tex/bc1.png")));
  }
}

// Every refusal is reported, not only the first, so that one run lists all
// there is to fix.
TEST_F(PngRoundTrip, EveryRefusedPngIsReported) {
  fixture::writeFile(scratch_.at("mod/tex/bc1.png"), "not a png");
  fixture::writeFile(scratch_.at("mod/tex/bc2.png"), "nor this");
  const fixture::ProcessResult r = repack();
  EXPECT_NE(r.err.find("mod/tex/bc1.png: not a PNG"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("mod/tex/bc2.png: not a PNG"), std::string::npos)
      << r.err;
  expectNothingWritten(r, "no archive written");
}

// A PNG whose path no texture of the old archive has, or whose entry is not
// a texture, is a file the old archive does not list: reported, not added.
TEST_F(PngRoundTrip, APngForNoTextureIsAnUnlistedFile) {
  fixture::writeFile(scratch_.at("mod/new.png"),
                     pngOf(edit(4, 4, Paint::kColour)));
  fixture::writeFile(scratch_.at("mod/notes.png"),
                     pngOf(edit(4, 4, Paint::kColour)));
  const fixture::ProcessResult r = repack();
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.err.find("mod/new.png: not listed in old.cfsi, not added"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("mod/notes.png: not listed in old.cfsi, not added"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fixture::readFile(scratch_.at("new.cfsi")),
            fixture::readFile(scratch_.at("old.cfsi")));
}

// Where extract --png writes a picture is where pack --like looks for it,
// for a directory without a final "/" too; and a texture named as its own
// PNG comes back byte for byte.
TEST(PngPaths, ExtractAndPackAgreeOnEveryPicturesPath) {
  fixture::ScratchDir work;
  const DdsFields argb = texture_fixture::maskFields(
      kRgb | kAlpha, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 8, 8);
  const std::string car = texture_fixture::wholeTexture(argb, 1);
  const std::string icon = texture_fixture::wholeTexture(argb, 2);
  fixture::writeFile(work.at("old.cfsi"),
                     fixture::buildArchive({{"models/car.v2", "diffuse", car},
                                            {"ui/", "icon.png", icon}}));
  const auto extracted = fixture::runCfsiProcess(
      work.path(), {"extract", "old.cfsi", "--all", "--png", "-o", "mod"});
  EXPECT_EQ(extracted.exitStatus, 1);  // icon.png stays as it is
  EXPECT_EQ(fixture::readFile(work.at("mod/ui/icon.png")), icon);
  const Picture painted = edit(8, 8, Paint::kColour);
  ASSERT_TRUE(fixture::exists(work.at("mod/models/car.v2diffuse.png")));
  fixture::writeFile(work.at("mod/models/car.v2diffuse.png"), pngOf(painted));

  const auto packed = fixture::runCfsiProcess(
      work.path(), {"pack", "mod", "-o", "new.cfsi", "--like", "old.cfsi"});
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;
  const auto entryOf = [&](const std::string& path) {
    fixture::ProcessOptions o;
    o.stdoutPath = work.at("entry.bin");
    const auto r =
        fixture::runCfsiProcess(work.path(), {"cat", "new.cfsi", path}, o);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return fixture::readFile(work.at("entry.bin"));
  };
  const std::string newCar = entryOf("models/car.v2diffuse");
  EXPECT_EQ(newCar.size(), car.size());
  EXPECT_EQ(decodeMain(newCar).rgba, painted.rgba);
  EXPECT_EQ(entryOf("ui/icon.png"), icon);
}

}  // namespace
