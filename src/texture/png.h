// Writing a decoded picture as PNG, and reading a PNG back as 8-bit RGBA.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/decode.h"

namespace texture {

// zlib's compression level for PNG data. Pictures of game textures are
// written for looking at, often many at once. Measured over levels 1 to 9
// on the benchmark's textures and on photos through BC1 and BC3: level 4 is
// the lowest whose files are smaller than ImageMagick's on both (levels 1
// to 3 are up to 14% larger on photos); level 6 takes 70% more time for
// files within 2% of level 4's, level 9 four times as much.
constexpr int kPngZlibLevel = 4;

// Encodes |picture| as an 8-bit RGBA PNG into |png|, rows filtered as
// fromBlocks says (png.cpp), the PNG's own bytes and the picture being all
// it holds at its peak. False with a reason when the picture is empty, its
// size disagrees with its pixels, memory runs out or the encoder fails
// (|png| is then empty).
bool writePng(const Picture& picture, std::string* png, std::string* err);

// The width and height a PNG's header gives, without decoding its pixels.
// False with a reason when the bytes are not a PNG stb_image reads.
bool pngSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width,
             std::uint32_t* height, std::string* err);

// Decodes a whole PNG into 8-bit RGBA, whatever its colour type (grey,
// grey with alpha, RGB, RGBA, palette), bit depth (1 to 16), transparency
// chunk or interlacing: the same pixels give the same bytes however they
// were saved. Grey fills red, green and blue; a picture without alpha has
// alpha 255. 16-bit channels are rounded to 8 bits ((v * 255 + 32767) /
// 65535), so a 16-bit file saved from an 8-bit one reads back exactly.
// Colour chunks (gAMA, iCCP, sRGB) are ignored: the stored numbers are the
// pixels. False with stb_image's reason when the data is not a complete PNG
// it can decode.
bool readPng(const std::uint8_t* data, std::size_t size, Picture* out,
             std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_PNG_H_
