// Decoding BC6H blocks: 16 bytes for 4x4 RGB pixels of half floats, signed
// (SF16) or unsigned (UF16).
//
// A block is read as a 128-bit little-endian number, lowest bit first. Its
// mode value is the low two bits when they are 0 or 1, otherwise the low
// five bits; 19, 23, 27 and 31 are reserved. Each mode scatters the bits of
// its endpoints (r, g, b of endpoints 0..3) over the block in its own order
// (the table in bc6h.cpp), then come the partition number and the indices:
//
//   mode value             regions  base   other endpoints   partition
//   (Microsoft's number)             bits
//   0 1 2 6 10 14 18 22 26    2     6..11  deltas, 4..6 bits  77..81
//     (1..9)
//   30 (10)                   2     6      whole, 6 bits      77..81
//   3 (11)                    1     10     whole, 10 bits       -
//   7 11 15 (12..14)          1     11..16 deltas, 9..4 bits    -
//
//   the indices follow: from bit 82 with two regions, 65 with one.
//
// Indices are 3 bits (two regions, the first 32 two-subset partitions of
// BC7) or 4 bits (one region), anchors one bit fewer. Endpoint 0 is sign-
// extended when the format is signed; the others when the format is signed
// or the mode stores deltas, which are then added to endpoint 0 and wrapped
// to the base width (and sign-extended again when signed). Endpoints are
// unquantized to 16 bits, interpolated with the BC7 weights, and scaled by
// 31/64 (unsigned) or 31/32 of the magnitude (signed) into a half float.
#ifndef EXTRACTGAMEFILE_TEXTURE_BC6H_H_
#define EXTRACTGAMEFILE_TEXTURE_BC6H_H_

#include <cstdint>

#include "texture/half.h"  // toneMapHalf: how a half becomes 8 bits

namespace texture {

// Decodes one 16-byte BC6H block into 4x4 pixels, row by row, three half
// floats each (R, G, B) as their 16-bit patterns. A reserved mode decodes
// as black (all zero), as hardware returns it.
void decodeBc6hBlockHalf(const std::uint8_t block[16], bool isSigned,
                         std::uint16_t rgbHalf[48]);

// Decodes one 16-byte BC6H block into 4x4 pixels, row by row, 4 bytes each
// (R, G, B, A): each channel through toneMapHalf, the one rule for every
// half-float format (half.h), and alpha 255. A reserved mode decodes as
// (0, 0, 0, 255).
void decodeBc6hBlock(const std::uint8_t block[16], bool isSigned,
                     std::uint8_t rgba[64]);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_BC6H_H_
