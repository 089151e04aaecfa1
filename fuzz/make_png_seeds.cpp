// Writes the PNG reader fuzz target's seeds into the folder given: the
// damaged PNGs of the reader's tests, named after their case, and sound
// ones of each colour type and of each filter the writer chooses.
#include <cstdio>
#include <fstream>
#include <string>

#include "png_fixture.h"
#include "texture/png.h"

namespace {

bool write(const std::string& folder, const std::string& name,
           const std::string& bytes) {
  std::ofstream out(folder + "/" + name + ".png", std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_png_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  for (const png_fixture::DamagedPng& c : png_fixture::damagedPngs())
    ok = write(folder, c.name, c.bytes) && ok;
  ok = write(folder, "sound_rgba", png_fixture::soundRgba()) && ok;
  // A 2-bit palette picture with transparency, interlaced.
  std::vector<std::uint8_t> indexes;
  for (std::uint32_t i = 0; i < 9 * 5; ++i)
    indexes.push_back(static_cast<std::uint8_t>(i * 7 % 4));
  ok = write(folder, "palette_interlaced",
             png_fixture::header(9, 5, 2, 3, 1) +
                 png_fixture::chunk("PLTE", std::string(12, '\x40')) +
                 png_fixture::chunk("tRNS", std::string("\x00\x80", 2)) +
                 png_fixture::chunk(
                     "IDAT", png_fixture::zlibOf(
                                 png_fixture::adam7Rows(indexes, 9, 5, 2))) +
                 png_fixture::chunk("IEND", "")) &&
       ok;
  // 16-bit grey with alpha.
  std::string wide;
  for (int i = 0; i < 3 * 2 * 4; ++i) wide += static_cast<char>(i * 11);
  ok = write(folder, "grey_alpha_16",
             png_fixture::header(3, 2, 16, 4) +
                 png_fixture::chunk(
                     "IDAT", png_fixture::zlibOf(
                                 png_fixture::unfilteredRows(wide, 12))) +
                 png_fixture::chunk("IEND", "")) &&
       ok;
  // The writer's own files, one per filter.
  texture::Picture picture;
  picture.width = 6;
  picture.height = 5;
  for (int i = 0; i < 6 * 5 * 4; ++i)
    picture.rgba.push_back(static_cast<std::uint8_t>(i * i % 251));
  const std::pair<const char*, texture::PngFilter> filters[] = {
      {"written_sub", texture::PngFilter::kSub},
      {"written_up", texture::PngFilter::kUp},
      {"written_paeth", texture::PngFilter::kPaeth}};
  for (const auto& [name, filter] : filters) {
    std::string png, err;
    ok = texture::writePngFiltered(picture, filter, texture::PngLevel::kDefault,
                                   &png, &err) &&
         write(folder, name, png) && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "make_png_seeds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
