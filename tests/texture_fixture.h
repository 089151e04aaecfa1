// DDS files made by code for the texture tests and the fuzz target's seeds.
#ifndef EXTRACTGAMEFILE_TESTS_TEXTURE_FIXTURE_H_
#define EXTRACTGAMEFILE_TESTS_TEXTURE_FIXTURE_H_

#include <cstdint>
#include <string>

namespace texture_fixture {

// What goes in a header; the defaults are a 4x4 legacy texture with no
// pixel format (set fourCc, or masks with pixelFlags, or dx10).
struct DdsFields {
  std::uint32_t width = 4, height = 4, depth = 0;
  std::uint32_t mips = 0;  // 0: MIPMAPCOUNT flag unset
  std::uint32_t headerSize = 124, pixelFormatSize = 32;
  std::uint32_t pixelFlags = 0;
  std::string fourCc;              // four characters, or "" for a mask layout
  std::uint32_t fourCcNumber = 0;  // used when fourCc is ""
  std::uint32_t bitCount = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::uint32_t caps2 = 0;
  bool dx10 = false;
  std::uint32_t dxgi = 0, dimension = 3, miscFlag = 0, arraySize = 1;
};

// Pixel-format flags and caps2 bits, as the DDS header has them.
constexpr std::uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCcFlag = 0x4,
                        kRgb = 0x40, kLuminance = 0x20000;
constexpr std::uint32_t kCubeAllFaces = 0xfe00, kVolume = 0x200000;

DdsFields fourCcFields(const std::string& code, std::uint32_t width,
                       std::uint32_t height);
DdsFields dx10Fields(std::uint32_t dxgi, std::uint32_t width,
                     std::uint32_t height);
DdsFields maskFields(std::uint32_t flags, std::uint32_t bits, std::uint32_t red,
                     std::uint32_t green, std::uint32_t blue,
                     std::uint32_t alpha, std::uint32_t width,
                     std::uint32_t height);

// The magic, the header and, with fields.dx10, the extension.
std::string ddsHeader(const DdsFields& fields);

void putU32(std::string* out, std::uint32_t value);

// A whole texture: ddsHeader(fields) followed by as many bytes as the
// header promises (every picture of every layer), each from a generator
// seeded by |seed|, so that every picture differs from every other.
std::string wholeTexture(const DdsFields& fields, std::uint32_t seed);

// A BC1 block of one colour (R5G6B5 |colour565|), all pixels opaque.
std::string solidBc1Block(std::uint16_t colour565);

}  // namespace texture_fixture

#endif  // EXTRACTGAMEFILE_TESTS_TEXTURE_FIXTURE_H_
