// Encoding 8-bit RGBA pictures into the pixel formats of DDS textures, and
// putting an edited main picture back into a texture.
//
// Encoding is the inverse of decode.h, to the format's precision: a
// picture encoded then decoded shows, for each channel the format stores,
//   - mask layouts and R16G16B16A16_FLOAT: exactly the picture's values
//     (the stored value whose decoding is nearest; channels of fewer than 8
//     bits to the nearest of their steps). Luminance stores Rec. 601 luma of
//     red, green and blue, (299 R + 587 G + 114 B + 500) / 1000, so a grey
//     picture comes back exactly. Bits of no channel (X) are set to 1, as
//     Direct3D's writers do;
//   - BC1, BC2, BC3: libsquish's encoding. BC1 has 1-bit alpha: pixels of
//     alpha below 128 become transparent, the others opaque;
//   - BC4, BC5: libsquish's endpoints, then every pixel given the value of
//     the decoder's palette nearest to it. With EncodeEffort::kBest, the
//     endpoints of least error among: those near libsquish's (either
//     order), ramps that put the block's extremes on palette values (the
//     endpoints possibly beyond them), least-squares refits of the best to
//     its codes, and the best's endpoints moved a few steps while that
//     helps.
//     Signed BC4 and BC5 take a picture's 0..255 through decode.h's mapping
//     backwards: each value is stored as the signed step whose decoding is
//     nearest (one byte value of 256, 127, has no step of its own);
//   - BC7: bc7_encode.h's encoder, its fast setting for EncodeEffort::kFast;
//     an sRGB texture's values are fitted as stored.
// Channels a format lacks are dropped (their decoding is fixed: 0, or 255
// for alpha). BC6H is not encoded. DXT2 and DXT4 pictures show
// colour premultiplied by alpha, as stored, so they are encoded as they are,
// like DXT3 and DXT5; sRGB values likewise stay sRGB-encoded.
#ifndef EXTRACTGAMEFILE_TEXTURE_ENCODE_H_
#define EXTRACTGAMEFILE_TEXTURE_ENCODE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "texture/dds.h"
#include "texture/decode.h"

namespace texture {

// How hard the block encoders search. kBest is libsquish's iterative
// cluster fit for BC1-BC3 and an endpoint search for BC4/BC5; kFast is its
// range fit and BC4/BC5 without the search.
enum class EncodeEffort { kBest, kFast };

// "" when this build encodes |format| from 8-bit RGBA; otherwise why not, a
// phrase naming the format ("BC6H is not encoded by this build").
std::string encodeRefusal(const Format& format);

// True when the format keeps alpha in one bit: BC1, and mask layouts with a
// one-bit alpha mask (A1R5G5B5, B5G5R5A1_UNORM).
bool hasOneBitAlpha(const Format& format);

// Encodes |picture| as one slice of |format| into |out| (sliceBytes of its
// size). |format| must be one encodeRefusal accepts.
void encodeSlice(const Format& format, const Picture& picture,
                 EncodeEffort effort, std::string* out);

// A smaller level made from |top| by a box filter: each pixel of the
// |width| x |height| result is the mean of the top pixels whose area it
// covers (the top cut into |width| columns and |height| rows as evenly as
// whole pixels allow), rounded once. With |srgb| the colour channels are
// averaged in linear light and stored back sRGB-encoded; alpha is always
// averaged as it is.
Picture boxFiltered(const Picture& top, std::uint32_t width,
                    std::uint32_t height, bool srgb);

// Makes a filtered level keep the alpha coverage of its top level, for a
// format with 1-bit alpha: |opaque| is the share of top pixels with alpha
// 128 or more (those that decode opaque). Every alpha of |level| becomes
// 255 or 0, cut at the threshold that leaves the share of opaque pixels
// nearest to |opaque|, so a cut-out (foliage, a fence) neither fills in nor
// vanishes as the texture gets smaller.
void keepCoverage(Picture* level, double opaque);

// The share of pixels of |picture| with alpha 128 or more.
double opaqueShare(const Picture& picture);

// The texture file |old| (|size| bytes, a DDS readDds accepts) with its main
// picture replaced by |edit|: the top level of the first layer (cube face
// +X, array element 0) becomes |edit| and every lower level of that layer
// is remade from it by boxFiltered (and keepCoverage for 1-bit alpha). The
// result has |old|'s size and every other byte of it: its header, the
// other faces or array elements, bytes after the last picture. Refused,
// false with a reason: a format encodeRefusal refuses, a volume texture
// with more than one level (its lower levels mix its slices), and an
// |edit| whose size is not the texture's.
bool replaceMainPicture(const std::uint8_t* old, std::size_t size,
                        const Picture& edit, EncodeEffort effort,
                        std::string* out, std::string* err);

// What an edit changed, over every level of the first layer: 4x4 blocks of
// a block format, pixels of the other layouts.
struct EditCount {
  std::uint64_t changed = 0, total = 0;
  bool blocks = true;  // false: the units are pixels
};

// replaceMainPicture, changing only what the edit changed, so that a texture
// touched in one place keeps every other byte, at every level:
//   - top level: a 4x4 block (a pixel, for layouts without blocks) whose
//     decoded pixels in |old| equal |edit|'s keeps its old bytes; only the
//     others are encoded, each from |edit|'s pixels alone;
//   - each lower level: a block (pixel) is remade from the box-filtered
//     level, as replaceMainPicture makes it, only when its footprint in the
//     top level (the top pixels the filter averages into it) holds a pixel
//     that changed; with |remakeMips| every block of every lower level is.
// An edit that changes nothing returns |old| as it was. Refused as
// replaceMainPicture refuses; |count| says how many units changed.
bool editMainPicture(const std::uint8_t* old, std::size_t size,
                     const Picture& edit, EncodeEffort effort, bool remakeMips,
                     std::string* out, EditCount* count, std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_ENCODE_H_
