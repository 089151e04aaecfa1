// Writing a decoded picture as PNG, and reading a PNG back as 8-bit RGBA.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/decode.h"

namespace texture {

// zlib's compression level for PNG data, which stb_image_write filters row
// by row and hands to zlib. Pictures of game textures are written for
// looking at, often many at once: measured over levels 1 to 9 on the
// benchmark's textures and on photos through BC1 and BC3, level 6 takes 70%
// more time than level 4 for files within 2% of its size, level 9 four times
// as much, and levels 1 to 3 give files up to 14% larger.
constexpr int kPngZlibLevel = 4;

// Encodes |picture| as an 8-bit RGBA PNG into |png| with stb_image_write,
// zlib compressing. False with a reason when the picture is empty, its size
// disagrees with its pixels, is beyond what the encoder counts, or the
// encoder fails.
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
