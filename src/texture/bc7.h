// Decoding BC7 blocks: 16 bytes for 4x4 RGBA pixels of 8 bits a channel.
//
// A block is read as a 128-bit little-endian number, lowest bit first. Its
// mode is the number of zero bits below the lowest one bit (0..7); a block
// whose first byte is zero has no mode. After the mode bit come, in this
// order and with the widths of the mode:
//
//   partition, rotation, index selection,
//   red, green and blue (for each: subset by subset, endpoint 0 then 1),
//   alpha (same order), per-endpoint P-bits or per-subset shared P-bits,
//   primary indices, secondary indices (one per texel, row by row)
//
//   mode  subsets  partition  rotation  selection  colour  alpha  P-bits
//     0      3         4          -         -        4       -    endpoint
//     1      2         6          -         -        6       -    subset
//     2      3         6          -         -        5       -       -
//     3      2         6          -         -        7       -    endpoint
//     4      1         -          2         1        5       6       -
//     5      1         -          2         -        7       8       -
//     6      1         -          -         -        7       7    endpoint
//     7      2         6          -         -        5       5    endpoint
//
//   index bits, primary / secondary: 3/-, 3/-, 2/-, 2/-, 2/3, 2/2, 4/-, 2/-
//
// A P-bit is appended below each channel of its endpoint (alpha included);
// the value is then widened to 8 bits by repeating its top bits below it.
// Modes 0-3 have no alpha: it is 255. Each subset's anchor texel (texel 0
// for subset 0, the partition's table entry for the others) stores its index
// with one bit fewer. A channel is ((64 - w) * e0 + w * e1 + 32) >> 6 with
// the weight w of its index. In modes 4 and 5 colour and alpha each take
// their own index: the primary one for colour and the secondary one for
// alpha, swapped in mode 4 when its selection bit is 1; the rotation then
// swaps alpha with red (1), green (2) or blue (3).
#ifndef EXTRACTGAMEFILE_TEXTURE_BC7_H_
#define EXTRACTGAMEFILE_TEXTURE_BC7_H_

#include <cstdint>

namespace texture {

// The fields of each mode, as the table above gives them; the decoder and
// the encoder both read them here.
struct Bc7Mode {
  std::uint8_t subsets;
  std::uint8_t partitionBits;
  std::uint8_t rotationBits;
  std::uint8_t selectionBits;
  std::uint8_t colorBits;
  std::uint8_t alphaBits;
  std::uint8_t endpointPBits;  // 1: one P-bit per endpoint
  std::uint8_t sharedPBits;    // 1: one P-bit per subset
  std::uint8_t indexBits;
  std::uint8_t index2Bits;  // 0: no secondary indices
};

inline constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Widens a stored value of |bits| bits (P-bit included) to 8 bits: shifted
// to the top of a byte, its own top bits repeated below, so that all-ones
// stays all-ones.
inline std::uint8_t widenBc7(unsigned value, unsigned bits) {
  value <<= 8 - bits;
  return static_cast<std::uint8_t>(value | (value >> bits));
}

// Decodes one 16-byte BC7 block into 4x4 pixels, row by row, 4 bytes each
// (R, G, B, A). Every 128-bit block is valid input; the reserved mode (low
// byte 0) decodes as transparent black (all zero), as hardware returns it.
void decodeBc7Block(const std::uint8_t block[16], std::uint8_t rgba[64]);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_BC7_H_
