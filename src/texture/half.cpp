/*
 * Converts IEEE half floats to float by hand and turns them into 8-bit channels by clamping to [0,
 * 1] and rounding.
 */
#include "texture/half.h"

#include <cmath>

namespace texture {

float halfToFloat(std::uint16_t half) {
  int exponent = (half >> 10) & 0x1f;
  int fraction = half & 0x3ff;
  float magnitude;
  // Exponent 0 is subnormal, the fraction times 2^-24. Otherwise the implicit bit 0x400 joins the
  // fraction: exponent 15 with fraction 0 gives ldexp(1024, -10) = 1.
  if (exponent == 0)
    magnitude = std::ldexp(static_cast<float>(fraction), -24);
  else if (exponent == 31)
    magnitude = fraction == 0 ? INFINITY : NAN;
  else
    magnitude = std::ldexp(static_cast<float>(fraction | 0x400), exponent - 25);
  return (half & 0x8000) ? -magnitude : magnitude;
}

std::uint8_t toneMapHalf(std::uint16_t half) {
  float value = halfToFloat(half);
  if (!(value > 0.0f)) return 0;  // negative, zero or NaN
  if (value >= 1.0f) return 255;
  // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5, stored as 128.
  return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}

}  // namespace texture
