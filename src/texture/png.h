// Writing a decoded picture as PNG, and reading a PNG back as 8-bit RGBA.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/decode.h"

namespace texture {

// How PNG rows are filtered and compressed. Pictures of game textures are
// written for looking at, often many at once, so both were chosen by
// measurement, on the benchmark's textures (gradients with grain, through
// BC1, BC2, BC3 and A8R8G8B8) and on ImageMagick's photos, tiles, logos and
// patterns through BC1, BC3 and uncompressed:
// - every row filtered by Paeth: against stb_image_write's choice per row
//   (the five filters tried and the smallest sum kept), files 3% smaller on
//   the first set and 6% on the second, and the filtering a third of the
//   time;
// - zlib level 4: level 6 takes 70% more time for files within 3%, level 9
//   four times as much; levels 1 to 3 save a fifth of the compression time
//   for files up to 8% larger. zlib's RLE and Huffman-only strategies, three
//   times faster, make a tiled texture's file twenty times larger.
constexpr int kPngFilter = 4;  // Paeth
constexpr int kPngZlibLevel = 4;

// Encodes |picture| as an 8-bit RGBA PNG into |png| with stb_image_write,
// zlib compressing. The picture's pixels are released as soon as its rows
// are filtered, before they are compressed, so the picture, its filtered
// rows and the compressed data are never all held at once: pass a copy to
// keep the picture. False with a reason when the picture is empty, its
// size disagrees with its pixels, is beyond what the encoder counts, or the
// encoder fails.
bool writePng(Picture picture, std::string* png, std::string* err);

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
