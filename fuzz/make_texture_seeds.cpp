// Writes the texture fuzz target's seeds into the folder given: one small
// valid DDS file per format family and texture shape.
#include <cstdio>
#include <fstream>
#include <string>

#include "texture_fixture.h"

namespace {

using texture_fixture::DdsFields;

// Bytes follow (i * 37 + 11) & 0xff, so i = 0 gives 11 and i = 7 gives 270 & 0xff = 14; the
// payload only needs to be filled and reproducible.
std::string pattern(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  return out;
}

// Takes the fields by value, so the caller's copy keeps its mip count.
DdsFields withMips(DdsFields fields, std::uint32_t mips) {
  fields.mips = mips;
  return fields;
}

}  // namespace

// Exit status is 2 for a wrong argument count and 1 for the first seed that cannot be written.
// Seeds already written stay in the folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_texture_seeds FOLDER\n");
    return 2;
  }
  const std::uint32_t rgb = texture_fixture::kRgb,
                      alpha = texture_fixture::kAlphaPixels;
  DdsFields cube = texture_fixture::maskFields(rgb | alpha, 32, 0xff0000,
                                               0xff00, 0xff, 0xff000000, 2, 2);
  // The cube and volume shapes are set on the fields after the fixture builds them.
  cube.caps2 = texture_fixture::kCubeAllFaces;
  DdsFields volume =
      texture_fixture::maskFields(rgb, 16, 0xf800, 0x07e0, 0x1f, 0, 4, 4);
  volume.caps2 = texture_fixture::kVolume;
  volume.depth = 2;
  DdsFields array = texture_fixture::dx10Fields(98, 4, 4);
  array.arraySize = 2;
  // Each seed's dataBytes is the length of the pattern written after its header.
  const struct {
    const char* name;
    DdsFields fields;
    std::size_t dataBytes;
  } seeds[] = {
      {"bc1_mips", withMips(texture_fixture::fourCcFields("DXT1", 6, 5), 3),
       48},
      {"bc2", texture_fixture::fourCcFields("DXT3", 4, 4), 16},
      {"bc3", texture_fixture::fourCcFields("DXT5", 4, 4), 16},
      {"bc4s", texture_fixture::fourCcFields("BC4S", 4, 4), 8},
      {"bc5", texture_fixture::fourCcFields("ATI2", 4, 4), 16},
      {"bc6h", texture_fixture::dx10Fields(95, 4, 4), 16},
      {"bc7_array", array, 32},
      {"r8g8b8a8", texture_fixture::dx10Fields(28, 3, 2), 24},
      {"half_rgba", texture_fixture::dx10Fields(10, 2, 1), 16},
      {"a8l8",
       texture_fixture::maskFields(texture_fixture::kLuminance | alpha, 16,
                                   0xff, 0, 0, 0xff00, 3, 1),
       6},
      {"cube", cube, 6 * 16},
      {"volume", withMips(volume, 2), 64 + 8},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".dds",
                      std::ios::binary);
    // A folder that cannot be opened leaves the stream failed, so the check below catches it as
    // well as a failed write.
    out << texture_fixture::ddsHeader(seed.fields) << pattern(seed.dataBytes);
    if (!out) {
      std::fprintf(stderr, "make_texture_seeds: cannot write %s\n", seed.name);
      return 1;
    }
  }
  return 0;
}
