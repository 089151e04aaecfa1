// Writing a decoded picture as PNG, and reading a PNG back as 8-bit RGBA.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/decode.h"

namespace texture {

// zlib's compression level for PNG data. Pictures of game textures are
// written for looking at, often many at once: level 6 (zlib's default)
// keeps files close to the smallest for a fraction of level 9's time.
constexpr int kPngZlibLevel = 6;

// Encodes |picture| as an 8-bit RGBA PNG into |png|. False with a reason
// when the picture is empty, its size disagrees with its pixels, or the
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
