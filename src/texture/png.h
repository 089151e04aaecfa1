// Writing a decoded picture as PNG, and reading a PNG back as 8-bit RGBA.
//
// The files written are the smallest PNG that holds 8-bit RGBA:
//   signature   8 bytes   89 50 4E 47 0D 0A 1A 0A
//   IHDR       25 bytes   length 13, "IHDR", width and height (4 bytes
//                         each, big-endian), bit depth 8, colour type 6
//                         (RGBA), compression 0, filter 0, interlace 0, CRC
//   IDAT      12 + n      one chunk per 2^30 bytes of the zlib stream of
//                         the filtered rows (each row a filter byte, then
//                         its width * 4 bytes), length, "IDAT", data, CRC
//   IEND       12 bytes   length 0, "IEND", CRC
// Every length and CRC is big-endian; a CRC covers the chunk's type and
// data (CRC-32, as zlib's and libdeflate's).
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/decode.h"

namespace texture {

// How hard the writer compresses. Pictures of game textures are written
// for looking at, often thousands at once, so the default is the level
// whose files stay within ImageMagick's size for a fraction of its time;
// "small" is for files kept or shipped, at least as small as ImageMagick's.
enum class PngLevel { kFast, kDefault, kSmall };

// The level a command-line word names ("fast", "default", "small"); false
// for any other word.
bool pngLevelNamed(const std::string& word, PngLevel* level);

// The filters the writer chooses from, by their numbers in the format.
enum class PngFilter : std::uint8_t {
  kNone = 0,
  kSub = 1,
  kUp = 2,
  kPaeth = 4
};

// The filter writePng uses for |picture| at |level|: of Sub, Up and Paeth,
// the one whose filtered bytes, taken as signed, sum to the least over a
// sample of rows (the least of the three on every kind of texture measured
// is often a different one). Exposed so that the tests can make pictures
// for which each filter is chosen.
PngFilter choosePngFilter(const Picture& picture, PngLevel level);

// Encodes |picture| as an 8-bit RGBA PNG into |png|, its rows filtered by
// choosePngFilter's filter and compressed by libdeflate. The picture's
// pixels are released as soon as its rows are filtered, before they are
// compressed, so the picture, its filtered rows and the compressed data are
// never all held at once: pass a copy to keep the picture. False with a
// reason when the picture is empty, its size disagrees with its pixels, or
// memory runs out.
bool writePng(Picture picture, std::string* png, std::string* err,
              PngLevel level = PngLevel::kDefault);

// As writePng, but with the filter given rather than chosen: for the tests,
// which check that every filter the writer may choose reads back.
bool writePngFiltered(Picture picture, PngFilter filter, PngLevel level,
                      std::string* png, std::string* err);

// The most pixels readPng takes: 2^30, a 32768 x 32768 picture, 4 GiB of
// RGBA, beyond any texture this layer decodes.
constexpr std::uint64_t kPngMaxPixels = std::uint64_t{1} << 30;

// The width and height a PNG's header gives, without decoding its pixels.
// False with a reason when the bytes do not start as a PNG.
bool pngSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width,
             std::uint32_t* height, std::string* err);

// Decodes a whole PNG into 8-bit RGBA, whatever its colour type (grey,
// grey with alpha, RGB, RGBA, palette), bit depth (1 to 16), transparency
// chunk or interlacing: the same pixels give the same bytes however they
// were saved. Grey fills red, green and blue; a picture without alpha has
// alpha 255. 16-bit channels are rounded to 8 bits ((v * 255 + 32767) /
// 65535), so a 16-bit file saved from an 8-bit one reads back exactly.
// Colour chunks (gAMA, iCCP, sRGB) are ignored: the stored numbers are the
// pixels.
//
// A file is refused, with a reason, unless it is whole and sound: every
// chunk's CRC and the zlib stream's Adler-32 checked, every palette index
// within the palette, the end chunk present, at most kPngMaxPixels pixels.
// Memory is bounded by the size the header declares: compressed data that
// inflates past the declared picture is refused without being inflated.
bool readPng(const std::uint8_t* data, std::size_t size, Picture* out,
             std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_PNG_H_
