// Decoding the pictures of a DDS texture to 8-bit RGBA.
//
// What a picture shows is what is stored, with no colour management:
// - sRGB values stay sRGB; DXT2 and DXT4 stay premultiplied by alpha.
// - A format without alpha decodes alpha 255; an unused (X) channel is
//   never read as alpha.
// - One- and two-channel formats fill red (and green); the other colour
//   channels are 0 and alpha 255. Luminance fills red, green and blue.
// - BC4 fills red; BC5 fills red and green with blue 0: the Z of a normal
//   map is not reconstructed, so the picture shows the stored channels.
// - Signed BC4 and BC5 map -1..1 linearly onto 0..255 (-1 is 0, 0 is 128
//   after rounding, 1 is 255), so a signed picture can be looked at.
// - Mask channels of any width are scaled to 8 bits by rounding:
//   (value * 255 + max / 2) / max.
// - Half floats (R16G16B16A16_FLOAT, BC6H) go through toneMapHalf (half.h).
#ifndef EXTRACTGAMEFILE_TEXTURE_DECODE_H_
#define EXTRACTGAMEFILE_TEXTURE_DECODE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "texture/dds.h"

namespace texture {

// Pixels row by row from the top, four bytes each: red, green, blue, alpha.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes one 4x4 block (its format's block bytes) into 16 RGBA pixels,
// rows from the top.
using BlockDecoder = void (*)(const std::uint8_t* block, std::uint8_t* rgba);

// Decodes the blocks of one slice of |width| x |height| pixels, stored row
// of blocks by row of blocks, into |rgba| (width * height * 4 bytes).
// Blocks at a right or bottom edge are clipped to the picture. |blocks|
// must hold sliceBytes() of the format: ceil(width / 4) * ceil(height / 4)
// blocks of |blockBytes|.
void decodeBlocks(const std::uint8_t* blocks, std::uint32_t width,
                  std::uint32_t height, unsigned blockBytes,
                  BlockDecoder decoder, std::uint8_t* rgba);

// The block decoder for a block format, or nullptr with the reason when
// this build does not decode it.
BlockDecoder blockDecoderFor(const Format& format, std::string* err);

// Decodes picture |ref| of the texture |info| describes, from the file's
// first |size| bytes. Checks that the picture lies within them before
// anything is allocated; false with a reason otherwise, or for a format
// this build does not decode.
bool decodePicture(const std::uint8_t* file, std::size_t size,
                   const DdsInfo& info, const PictureRef& ref, Picture* out,
                   std::string* err);

// Decodes the picture |span| places (locatePicture) in a texture of
// |info|'s format from its own stored bytes alone: |bytes| holds the
// |size| bytes from span.offset on, so a reader fetches one picture and
// not everything before it. Checks as decodePicture does.
bool decodeSpan(const std::uint8_t* bytes, std::size_t size,
                const DdsInfo& info, const PictureSpan& span, Picture* out,
                std::string* err);

// Reads the whole file's header and decodes its main picture: the top level
// of the first layer (cube face +X, array element 0), first slice.
bool decodeMainPicture(const std::uint8_t* file, std::size_t size, Picture* out,
                       std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_DECODE_H_
