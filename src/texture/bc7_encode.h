// Encoding BC7 blocks (bc7.h describes the format).
//
// A block is fitted in every mode it allows and the fit of least error is
// kept. The error is the sum over the block's texels of the squared
// differences of red, green, blue and alpha, each weighted alike: alpha
// counts as much as a colour wherever the picture has it, and a block whose
// texels are all opaque stays exactly opaque (modes 4 and 5 keep alpha
// endpoints of 255, mode 6 its P-bits 1, mode 7 is not tried, and modes 0
// to 3 show 255). Values are fitted as stored: an sRGB texture's values
// stay sRGB-encoded, as the decoder shows them.
//
// One subset is fitted so:
//   - the endpoints start at the ends of the subset's principal axis (the
//     line nearest its texels in the least-squares sense), clipped to the
//     texels' projections;
//   - they are rounded to the mode's precision for each choice of P-bits
//     (per endpoint: four choices; shared: two), and each texel takes the
//     index of the palette value nearest to it;
//   - the endpoints are refitted by least squares to those indices,
//     rounded again and the texels indexed again, for as long as that
//     lowers the error (a few rounds at most).
// Modes 0-3 and 7: every partition is ranked by a cheap estimate, the
// squared distance of each subset's texels from its own principal axis, and
// only the best few are fitted fully. Modes 4 and 5: the rotation is the
// one whose three colour channels lie nearest a line, by the same estimate;
// mode 4 tries both index selections. A subset's anchor texel gets an index
// below half by swapping its endpoints (the palette is symmetric, so the
// decoding stays the same).
//
// Fast: mode 6 alone for opaque blocks, modes 6 and 5 for the others, with
// the P-bits chosen by rounding error and one refit: at most about a tenth
// of the default's work, some 2 dB below it on photographs.
#ifndef EXTRACTGAMEFILE_TEXTURE_BC7_ENCODE_H_
#define EXTRACTGAMEFILE_TEXTURE_BC7_ENCODE_H_

#include <cstdint>

namespace texture {

struct Bc7Settings {
  bool fast = false;
  // The tests' handles: with |mode| 0..7 only that mode is fitted, with
  // |partition|, |rotation| or |selection| (-1: searched) only that one.
  int mode = -1;
  int partition = -1;
  int rotation = -1;
  int selection = -1;
};

// Encodes the 4x4 texels |rgba| (row by row, RGBA) as one BC7 block; a
// texel counts only when bit (4 * y + x) of |mask| is set (the texels
// outside a picture whose size is no multiple of 4 do not).
void encodeBc7Block(const std::uint8_t rgba[64], unsigned mask,
                    const Bc7Settings& settings, std::uint8_t block[16]);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_BC7_ENCODE_H_
