// view_make_archives: writes the archives the viewer's tests serve, through
// the project's own writer, into the folder given:
//
//   view.cfsi      textures with and without mip levels, a BC1 texture, a
//                  damaged texture, text and a binary entry larger than one
//                  piece of the server's streaming
//   hostile.cfsi   names built to break a page that treats them as markup:
//                  <script>, quotes, control bytes, invalid UTF-8, 250 bytes
//   outside.cfsi   an entry whose data lies beyond the end of the file
//   names.cfsi     names spelt in the ways patterns must see through ("./",
//                  doubled "/", letter case, backslashes), names that
//                  mislead (bidirectional and C1 controls), one that is not
//                  UTF-8, long names that differ only near their ends, and a
//                  texture whose top level is larger than the viewer decodes
//   many.cfsi      3,000 small textures, many screens of tiles
//   pictures.cfsi  six 8192x8192 A8R8G8B8 textures without mip levels
//                  (256 MiB each, the most pixels a picture may have), every
//                  one of them slow to show: the picture data is a hole in a
//                  sparse file, which costs no disk; then notes.txt
//   seeds.cfsi     with a second argument, every file of that folder (the
//                  texture fuzz target's seeds: damaged DDS files) as a
//                  ".dds" entry
//
// The pixels of every A8R8G8B8 texture follow pixelOf below; the tests
// compute the same function on their side to check what the server
// decodes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "texture_fixture.h"

namespace {

// 0xAARRGGBB of pixel (x, y) of mip level |level|.
std::uint32_t pixelOf(std::uint32_t x, std::uint32_t y, std::uint32_t level) {
  const std::uint32_t r = (x * 5 + level * 30) & 255;
  const std::uint32_t g = (y * 3) & 255;
  const std::uint32_t b = (x ^ y) & 255;
  const std::uint32_t a = (128 + x + 2 * y) & 255;
  return a << 24 | r << 16 | g << 8 | b;
}

// An A8R8G8B8 texture of |mips| levels (0: no mip count in the header).
std::string texture(std::uint32_t width, std::uint32_t height,
                    std::uint32_t mips) {
  texture_fixture::DdsFields fields = texture_fixture::maskFields(
      texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32, 0x00ff0000,
      0x0000ff00, 0x000000ff, 0xff000000, width, height);
  fields.mips = mips;
  std::string out = texture_fixture::ddsHeader(fields);
  for (std::uint32_t level = 0; level < (mips ? mips : 1); ++level) {
    const std::uint32_t w = width >> level ? width >> level : 1;
    const std::uint32_t h = height >> level ? height >> level : 1;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        texture_fixture::putU32(&out, pixelOf(x, y, level));
  }
  return out;
}

std::string noise(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) {
    std::fprintf(stderr, "view_make_archives: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// pictures.cfsi (above) at |path|.
void writePictures(const std::string& path) {
  constexpr std::uint32_t kSide = 8192;
  constexpr int kCount = 6;
  texture_fixture::DdsFields fields = texture_fixture::maskFields(
      texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32, 0x00ff0000,
      0x0000ff00, 0x000000ff, 0xff000000, kSide, kSide);
  fields.mips = 0;
  const std::string head = texture_fixture::ddsHeader(fields);
  const std::uint64_t size = head.size() + std::uint64_t{kSide} * kSide * 4;
  const std::string notes = "Not a picture.\n";
  fixture::RawDirectory directory{"big/", {}};
  for (int i = 0; i < kCount; ++i)
    directory.files.push_back({"big" + std::to_string(i) + ".dds",
                               static_cast<std::uint32_t>(i * size / 16),
                               static_cast<std::uint32_t>(size)});
  directory.files.push_back({"notes.txt",
                             static_cast<std::uint32_t>(kCount * size / 16),
                             static_cast<std::uint32_t>(notes.size())});
  const std::string start =
      fixture::withDataArea(fixture::rawIndex({directory}), "");
  write(path, start);
  std::filesystem::resize_file(path, start.size() + kCount * size);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  for (int i = 0; i < kCount; ++i) {
    out.seekp(static_cast<std::streamoff>(start.size() + i * size));
    out << head;
  }
  out.seekp(static_cast<std::streamoff>(start.size() + kCount * size));
  out << notes;
  if (!out.flush()) {
    std::fprintf(stderr, "view_make_archives: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: view_make_archives DIR [SEEDS]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  std::string bc1 =
      texture_fixture::ddsHeader(texture_fixture::fourCcFields("DXT1", 8, 8));
  for (int i = 0; i < 4; ++i) bc1 += texture_fixture::solidBc1Block(0xf800);
  std::string truncated = texture(64, 64, 1);
  truncated.resize(1000);
  write(dir + "view.cfsi",
        fixture::buildArchive({
            {"tex/", "wide.dds", texture(512, 256, 10)},
            {"tex/", "strip.dds", texture(300, 100, 0)},
            {"tex/", "small.dds", texture(64, 32, 7)},
            {"tex/", "square.dds", texture(200, 200, 2)},
            {"tex/ui/", "red.dds", bc1},
            {"tex/ui/", "broken.dds", truncated},
            {"docs/", "readme.txt", "Entries of the viewer's tests.\n"},
            {"data/", "blob.bin", noise(700 * 1024 + 3)},
            {"data/", "empty.bin", ""},
        }));
  write(dir + "hostile.cfsi",
        fixture::buildArchive({
            {"x/", "<script>window.__pwned=1</script>.dds", texture(16, 16, 0)},
            {"x/", "<img src=x onerror=\"window.__pwned=2\">.txt", "img"},
            {"x/", "\"quoted\" 'single'.txt", "quotes"},
            {"x/", std::string("ctl\x01\x1b[31mred\x7f.txt"), "control"},
            {"x/", std::string("bad\xff\xfe utf8.bin"), "invalid"},
            {"x/", std::string(246, 'n') + ".dds", texture(8, 8, 0)},
        }));
  // BC1 of 16384 x 4100 pixels: its top level is more pixels than the
  // viewer decodes, its level 1 is not. The blocks are zeros: black.
  texture_fixture::DdsFields huge =
      texture_fixture::fourCcFields("DXT1", 16384, 4100);
  huge.mips = 8;
  std::string large = texture_fixture::ddsHeader(huge);
  for (std::uint32_t level = 0; level < huge.mips; ++level) {
    const std::uint32_t w = std::max<std::uint32_t>(1, 16384 >> level);
    const std::uint32_t h = std::max<std::uint32_t>(1, 4100 >> level);
    large.append(std::size_t{(w + 3) / 4} * ((h + 3) / 4) * 8, '\0');
  }
  write(
      dir + "names.cfsi",
      fixture::buildArchive({
          {"./", "top.dds", texture(8, 8, 0)},
          {".//tex//", "double.dds", texture(8, 8, 0)},
          {"Portraits/Units/", "Hero.DDS", texture(8, 8, 0)},
          {"art/textures/", "stone.dds", texture(8, 8, 0)},
          {"x/", "A.dds", "the letter"},
          {"x/", "\\x41.dds", "a backslash"},
          {"x/", "\xe2\x80\xaegpj.exe.dds", "right-to-left"},
          {"x/",
           "c1\xc2\x9b"
           "31m.txt",
           "C1"},
          {"x/", "caf\xe9 cr\xe8me.bin", "Latin-1"},
          {"units/", "spart_champion_infantry_a_helmet.dds", texture(8, 8, 0)},
          {"units/", "spart_champion_infantry_b_helmet.dds", texture(8, 8, 0)},
          {"units/", "spart_champion_infantry_c_helmet.dds", texture(8, 8, 0)},
          {"big/", "large.dds", large},
      }));
  std::vector<fixture::Entry> many;
  for (int i = 0; i < 3000; ++i)
    many.push_back({"tiles/", "tile" + std::to_string(10000 + i) + ".dds",
                    texture(8, 8, 0)});
  write(dir + "many.cfsi", fixture::buildArchive(many));
  const std::string index =
      fixture::rawIndex({{"d/", {{"in.txt", 0, 4}, {"out.bin", 4, 100}}}});
  write(dir + "outside.cfsi", fixture::withDataArea(index, "abcd"));
  writePictures(dir + "pictures.cfsi");
  if (argc == 3) {
    // Headers that promise what their entries do not hold.
    std::vector<fixture::Entry> seeds = {
        {"made/", "huge.dds",
         texture_fixture::ddsHeader(
             texture_fixture::fourCcFields("DXT5", 60000, 60000))},
        {"made/", "dxgi.dds",
         texture_fixture::ddsHeader(texture_fixture::dx10Fields(9999, 4, 4)) +
             std::string(64, '\x55')},
        {"made/", "header-only.dds", std::string("DDS ")},
        {"made/", "cut.dds", texture(64, 64, 0).substr(0, 200)},
    };
    for (const auto& item : std::filesystem::directory_iterator(argv[2])) {
      std::ifstream in(item.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
      seeds.push_back(
          {"seeds/", item.path().filename().string() + ".dds", bytes});
    }
    write(dir + "seeds.cfsi", fixture::buildArchive(seeds));
  }
  return 0;
}
