// The one rule that turns a stored half float into an 8-bit channel, for
// every format that stores half floats (R16G16B16A16_FLOAT, BC6H).
#ifndef EXTRACTGAMEFILE_TEXTURE_HALF_H_
#define EXTRACTGAMEFILE_TEXTURE_HALF_H_

#include <cstdint>

namespace texture {

// The value of an IEEE 754 half float (1 sign, 5 exponent, 10 fraction
// bits), exactly: every half is a float.
float halfToFloat(std::uint16_t half);

// A half float shown as an 8-bit channel: clamped to [0, 1] and rounded to
// the nearest of 0..255 (x * 255 + 0.5, truncated). No exposure or curve is
// applied, so values in [0, 1] read as the stored numbers and brighter ones
// saturate; negative values and NaN give 0, +infinity 255.
std::uint8_t toneMapHalf(std::uint16_t half);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_HALF_H_
