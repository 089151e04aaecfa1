/*
 * Decodes one BC6H block into half-float RGB patterns by walking a table of modes. findMode picks
 * the mode from the first byte. readEndpoints ORs that mode's scattered bit fields into twelve
 * zeroed endpoint values, resolveEndpoints sign-extends them and adds deltas to endpoint 0, and
 * unquantize spreads each over 16 bits. The decoder then reads the partition number and indices,
 * interpolates each texel between its subset's two endpoints, and scales the result with
 * finishUnquantize. These steps must run in this order because each one works on the endpoint
 * array that the step before left.
 */
#include "texture/bc6h.h"

#include <cstddef>
#include <iterator>

#include "texture/bptc.h"

namespace texture {
namespace {

// The endpoint values a mode's fields fill: channel c of endpoint e is
// number 3 * e + c.
enum EndpointValue : std::uint8_t {
  kR0,
  kG0,
  kB0,
  kR1,
  kG1,
  kB1,
  kR2,
  kG2,
  kB2,
  kR3,
  kG3,
  kB3
};

// Bits from..to of an endpoint value (written value[from:to]). The first
// bit read lands on bit `to` and the next ones move toward `from`: upward
// for a plain run (from >= to), downward for a reversed one (from < to).
struct Field {
  std::uint8_t value;
  std::uint8_t from;
  std::uint8_t to;
};

// Each mode's fields in block order, after its mode bits.
constexpr Field kFields0[] = {
    {kG2, 4, 4}, {kB2, 4, 4}, {kB3, 4, 4}, {kR0, 9, 0}, {kG0, 9, 0},
    {kB0, 9, 0}, {kR1, 4, 0}, {kG3, 4, 4}, {kG2, 3, 0}, {kG1, 4, 0},
    {kB3, 0, 0}, {kG3, 3, 0}, {kB1, 4, 0}, {kB3, 1, 1}, {kB2, 3, 0},
    {kR2, 4, 0}, {kB3, 2, 2}, {kR3, 4, 0}, {kB3, 3, 3}};
constexpr Field kFields1[] = {
    {kG2, 5, 5}, {kG3, 4, 4}, {kG3, 5, 5}, {kR0, 6, 0}, {kB3, 0, 0},
    {kB3, 1, 1}, {kB2, 4, 4}, {kG0, 6, 0}, {kB2, 5, 5}, {kB3, 2, 2},
    {kG2, 4, 4}, {kB0, 6, 0}, {kB3, 3, 3}, {kB3, 5, 5}, {kB3, 4, 4},
    {kR1, 5, 0}, {kG2, 3, 0}, {kG1, 5, 0}, {kG3, 3, 0}, {kB1, 5, 0},
    {kB2, 3, 0}, {kR2, 5, 0}, {kR3, 5, 0}};
constexpr Field kFields2[] = {
    {kR0, 9, 0}, {kG0, 9, 0},   {kB0, 9, 0},   {kR1, 4, 0}, {kR0, 10, 10},
    {kG2, 3, 0}, {kG1, 3, 0},   {kG0, 10, 10}, {kB3, 0, 0}, {kG3, 3, 0},
    {kB1, 3, 0}, {kB0, 10, 10}, {kB3, 1, 1},   {kB2, 3, 0}, {kR2, 4, 0},
    {kB3, 2, 2}, {kR3, 4, 0},   {kB3, 3, 3}};
constexpr Field kFields6[] = {
    {kR0, 9, 0}, {kG0, 9, 0},   {kB0, 9, 0}, {kR1, 3, 0},   {kR0, 10, 10},
    {kG3, 4, 4}, {kG2, 3, 0},   {kG1, 4, 0}, {kG0, 10, 10}, {kG3, 3, 0},
    {kB1, 3, 0}, {kB0, 10, 10}, {kB3, 1, 1}, {kB2, 3, 0},   {kR2, 3, 0},
    {kB3, 0, 0}, {kB3, 2, 2},   {kR3, 3, 0}, {kG2, 4, 4},   {kB3, 3, 3}};
constexpr Field kFields10[] = {
    {kR0, 9, 0}, {kG0, 9, 0}, {kB0, 9, 0},   {kR1, 3, 0},   {kR0, 10, 10},
    {kB2, 4, 4}, {kG2, 3, 0}, {kG1, 3, 0},   {kG0, 10, 10}, {kB3, 0, 0},
    {kG3, 3, 0}, {kB1, 4, 0}, {kB0, 10, 10}, {kB2, 3, 0},   {kR2, 3, 0},
    {kB3, 1, 1}, {kB3, 2, 2}, {kR3, 3, 0},   {kB3, 4, 4},   {kB3, 3, 3}};
constexpr Field kFields14[] = {
    {kR0, 8, 0}, {kB2, 4, 4}, {kG0, 8, 0}, {kG2, 4, 4}, {kB0, 8, 0},
    {kB3, 4, 4}, {kR1, 4, 0}, {kG3, 4, 4}, {kG2, 3, 0}, {kG1, 4, 0},
    {kB3, 0, 0}, {kG3, 3, 0}, {kB1, 4, 0}, {kB3, 1, 1}, {kB2, 3, 0},
    {kR2, 4, 0}, {kB3, 2, 2}, {kR3, 4, 0}, {kB3, 3, 3}};
constexpr Field kFields18[] = {
    {kR0, 7, 0}, {kG3, 4, 4}, {kB2, 4, 4}, {kG0, 7, 0}, {kB3, 2, 2},
    {kG2, 4, 4}, {kB0, 7, 0}, {kB3, 3, 3}, {kB3, 4, 4}, {kR1, 5, 0},
    {kG2, 3, 0}, {kG1, 4, 0}, {kB3, 0, 0}, {kG3, 3, 0}, {kB1, 4, 0},
    {kB3, 1, 1}, {kB2, 3, 0}, {kR2, 5, 0}, {kR3, 5, 0}};
constexpr Field kFields22[] = {
    {kR0, 7, 0}, {kB3, 0, 0}, {kB2, 4, 4}, {kG0, 7, 0}, {kG2, 5, 5},
    {kG2, 4, 4}, {kB0, 7, 0}, {kG3, 5, 5}, {kB3, 4, 4}, {kR1, 4, 0},
    {kG3, 4, 4}, {kG2, 3, 0}, {kG1, 5, 0}, {kG3, 3, 0}, {kB1, 4, 0},
    {kB3, 1, 1}, {kB2, 3, 0}, {kR2, 4, 0}, {kB3, 2, 2}, {kR3, 4, 0},
    {kB3, 3, 3}};
constexpr Field kFields26[] = {
    {kR0, 7, 0}, {kB3, 1, 1}, {kB2, 4, 4}, {kG0, 7, 0}, {kB2, 5, 5},
    {kG2, 4, 4}, {kB0, 7, 0}, {kB3, 5, 5}, {kB3, 4, 4}, {kR1, 4, 0},
    {kG3, 4, 4}, {kG2, 3, 0}, {kG1, 4, 0}, {kB3, 0, 0}, {kG3, 3, 0},
    {kB1, 5, 0}, {kB2, 3, 0}, {kR2, 4, 0}, {kB3, 2, 2}, {kR3, 4, 0},
    {kB3, 3, 3}};
constexpr Field kFields30[] = {
    {kR0, 5, 0}, {kG3, 4, 4}, {kB3, 0, 0}, {kB3, 1, 1}, {kB2, 4, 4},
    {kG0, 5, 0}, {kG2, 5, 5}, {kB2, 5, 5}, {kB3, 2, 2}, {kG2, 4, 4},
    {kB0, 5, 0}, {kG3, 5, 5}, {kB3, 3, 3}, {kB3, 5, 5}, {kB3, 4, 4},
    {kR1, 5, 0}, {kG2, 3, 0}, {kG1, 5, 0}, {kG3, 3, 0}, {kB1, 5, 0},
    {kB2, 3, 0}, {kR2, 5, 0}, {kR3, 5, 0}};
constexpr Field kFields3[] = {{kR0, 9, 0}, {kG0, 9, 0}, {kB0, 9, 0},
                              {kR1, 9, 0}, {kG1, 9, 0}, {kB1, 9, 0}};
constexpr Field kFields7[] = {{kR0, 9, 0},   {kG0, 9, 0},   {kB0, 9, 0},
                              {kR1, 8, 0},   {kR0, 10, 10}, {kG1, 8, 0},
                              {kG0, 10, 10}, {kB1, 8, 0},   {kB0, 10, 10}};
constexpr Field kFields11[] = {{kR0, 9, 0},   {kG0, 9, 0},   {kB0, 9, 0},
                               {kR1, 7, 0},   {kR0, 10, 11}, {kG1, 7, 0},
                               {kG0, 10, 11}, {kB1, 7, 0},   {kB0, 10, 11}};
constexpr Field kFields15[] = {{kR0, 9, 0},   {kG0, 9, 0},   {kB0, 9, 0},
                               {kR1, 3, 0},   {kR0, 10, 15}, {kG1, 3, 0},
                               {kG0, 10, 15}, {kB1, 3, 0},   {kB0, 10, 15}};

struct Bc6hMode {
  std::uint8_t value;  // the block's low 2 or 5 bits
  // Two regions mean four endpoints, a 5-bit partition number and 3-bit indices; one region means
  // two endpoints and 4-bit indices.
  bool twoRegions;
  bool transformed;  // endpoints 1..3 are deltas from endpoint 0
  // Width of endpoint 0; deltas wrap to this width, and unquantize spreads every endpoint from it.
  std::uint8_t endpointBits;
  std::uint8_t deltaBits[3];  // width of endpoints 1..3, per channel
  // One of the kFieldsN tables above, with fieldCount as its length.
  const Field* fields;
  std::size_t fieldCount;
};

// findMode searches this in order, keyed by value, and each value appears once. The reserved
// values 19, 23, 27 and 31 are absent, which is how they are rejected.
constexpr Bc6hMode kModes[] = {
    {0, true, true, 10, {5, 5, 5}, kFields0, std::size(kFields0)},
    {1, true, true, 7, {6, 6, 6}, kFields1, std::size(kFields1)},
    {2, true, true, 11, {5, 4, 4}, kFields2, std::size(kFields2)},
    {6, true, true, 11, {4, 5, 4}, kFields6, std::size(kFields6)},
    {10, true, true, 11, {4, 4, 5}, kFields10, std::size(kFields10)},
    {14, true, true, 9, {5, 5, 5}, kFields14, std::size(kFields14)},
    {18, true, true, 8, {6, 5, 5}, kFields18, std::size(kFields18)},
    {22, true, true, 8, {5, 6, 5}, kFields22, std::size(kFields22)},
    {26, true, true, 8, {5, 5, 6}, kFields26, std::size(kFields26)},
    {30, true, false, 6, {6, 6, 6}, kFields30, std::size(kFields30)},
    {3, false, false, 10, {10, 10, 10}, kFields3, std::size(kFields3)},
    {7, false, true, 11, {9, 9, 9}, kFields7, std::size(kFields7)},
    {11, false, true, 12, {8, 8, 8}, kFields11, std::size(kFields11)},
    {15, false, true, 16, {4, 4, 4}, kFields15, std::size(kFields15)},
};

const Bc6hMode* findMode(std::uint8_t lowByte) {
  // Low two bits of 0 or 1 name a 2-bit mode; 2 or 3 mean five mode bits. For example, first byte
  // 0x2E has low bits 2, so the value is 0x2E & 31 = 14.
  const unsigned value = (lowByte & 3u) < 2 ? (lowByte & 3u) : (lowByte & 31u);
  for (const Bc6hMode& mode : kModes) {
    if (mode.value == value) return &mode;
  }
  // Reached only for the four reserved 5-bit values; the caller then outputs zeros.
  return nullptr;
}

int signExtend(int value, unsigned bits) {
  const int sign = 1 << (bits - 1);
  // The mask drops bits above the field, then flipping and subtracting the sign bit turns the
  // two's-complement field into an int: for bits 5 and value 30, (30 & 31) ^ 16 = 14, and 14 - 16
  // = -2.
  return ((value & ((1 << bits) - 1)) ^ sign) - sign;
}

// Arithmetic shift right that rounds toward minus infinity for negative
// values too (the interpolation of signed endpoints relies on it).
int shiftDown(int value, unsigned bits) {
  // Complementing, shifting and complementing back floors the quotient: for -65 >> 6 this gives
  // ~(64 >> 6) = ~1 = -2, which is floor(-65 / 64).
  return value >= 0 ? value >> bits : ~((~value) >> bits);
}

void readEndpoints(bptc::BlockBits& bits, const Bc6hMode& mode,
                   int endpoints[12]) {
  // Steps past the 2 or 5 mode bits; mode values below 2 are exactly the 2-bit modes.
  bits.skipTo(mode.value < 2 ? 2 : 5);
  for (std::size_t i = 0; i < mode.fieldCount; ++i) {
    const Field& field = mode.fields[i];
    if (field.from >= field.to) {
      // A plain run arrives low bit first, so shifting the read value up by `to` places it: {kR0,
      // 9, 0} fills bits 0..9. The OR needs a zeroed array because one value's bits can come in
      // several fields.
      const unsigned value = bits.read(field.from - field.to + 1u);
      endpoints[field.value] |= static_cast<int>(value << field.to);
    } else {
      // A reversed run puts bit k of what was read on bit to - k: {kR0, 10, 15} reads six bits,
      // the first landing on bit 15 and the last on bit 10.
      const unsigned count = field.to - field.from + 1u;
      const unsigned value = bits.read(count);
      for (unsigned k = 0; k < count; ++k) {
        endpoints[field.value] |=
            static_cast<int>(((value >> k) & 1u) << (field.to - k));
      }
    }
  }
}

// Sign-extends the endpoints and turns deltas into endpoints.
void resolveEndpoints(const Bc6hMode& mode, bool isSigned, int endpoints[12]) {
  // One-region modes only use endpoints 0 and 1; endpoints 2 and 3 stay zero.
  const unsigned count = mode.twoRegions ? 4 : 2;
  const int mask = (1 << mode.endpointBits) - 1;
  for (unsigned channel = 0; channel < 3; ++channel) {
    const int base = isSigned
                         ? signExtend(endpoints[channel], mode.endpointBits)
                         : endpoints[channel];
    endpoints[channel] = base;
    for (unsigned e = 1; e < count; ++e) {
      int& value = endpoints[3 * e + channel];
      // Deltas are two's complement even in unsigned formats. Untransformed endpoints are
      // reinterpreted only when the format is signed, and otherwise stay as read.
      if (isSigned || mode.transformed) {
        value = signExtend(value, mode.deltaBits[channel]);
      }
      if (mode.transformed) {
        // The sum wraps to the base width. With 10-bit endpoints and 5-bit deltas, base 1000 and
        // stored delta 31 (that is, -1) give 999, while base 1023 and delta 1 give 1024 & 1023 =
        // 0.
        value = (base + value) & mask;
        if (isSigned) value = signExtend(value, mode.endpointBits);
      }
    }
  }
}

// Spreads an endpoint of `bits` bits over the 16-bit range (a signed one
// over -0x7FFF..0x7FFF), before interpolation.
int unquantize(int value, unsigned bits, bool isSigned) {
  if (!isSigned) {
    // Widths of 15 or more already span the range (mode 15 has 16), and zero stays zero.
    if (bits >= 15 || value == 0) return value;
    // The largest stored value maps to exactly 0xFFFF rather than just under it.
    if (value == (1 << bits) - 1) return 0xFFFF;
    // Other values are centred in their step: with 10 bits, 512 gives ((512 << 15) + 0x4000) >> 9
    // = 32768 + 32 = 32800.
    return ((value << 15) + 0x4000) >> (bits - 1);
  }
  if (bits >= 16) return value;
  // Working on the magnitude keeps the rounding the same on both sides of zero.
  const bool negative = value < 0;
  const int magnitude = negative ? -value : value;
  int result;
  if (magnitude == 0) {
    result = 0;
  } else if (magnitude >= (1 << (bits - 1)) - 1) {
    result = 0x7FFF;
  } else {
    result = ((magnitude << 15) + 0x4000) >> (bits - 1);
  }
  return negative ? -result : result;
}

// Scales an interpolated value into the half-float range: by 31/64
// unsigned, by 31/32 of the magnitude signed (sign bit kept apart).
std::uint16_t finishUnquantize(int value, bool isSigned) {
  // Multiplying by 31 before the shift keeps the top input finite: (0xFFFF * 31) >> 6 = 0x7BFF,
  // the largest finite half pattern.
  if (!isSigned) return static_cast<std::uint16_t>((value * 31) >> 6);
  if (value < 0) {
    // A negative value becomes sign-magnitude: -0x7FFF gives 0x8000 | 0x7BFF = 0xFBFF.
    return static_cast<std::uint16_t>(0x8000 | (((-value) * 31) >> 5));
  }
  return static_cast<std::uint16_t>((value * 31) >> 5);
}

}  // namespace

void decodeBc6hBlockHalf(const std::uint8_t block[16], bool isSigned,
                         std::uint16_t rgbHalf[48]) {
  // Every mode bit lies in the first byte, so that byte alone selects the mode.
  const Bc6hMode* mode = findMode(block[0]);
  if (mode == nullptr) {
    // A reserved mode yields all-zero halves, and the rest of the block is not read.
    for (unsigned i = 0; i < 48; ++i) rgbHalf[i] = 0;
    return;
  }
  bptc::BlockBits bits(block);
  // Zero-initialised because readEndpoints only ORs bits in.
  int endpoints[12] = {};
  readEndpoints(bits, *mode, endpoints);
  resolveEndpoints(*mode, isSigned, endpoints);
  // All twelve are unquantized with the base width, including the zero endpoints 2 and 3 of
  // one-region modes, which stay zero.
  for (int& value : endpoints) {
    value = unquantize(value, mode->endpointBits, isSigned);
  }

  // The partition number starts at bit 77 with two regions, and the indices start at bit 65 with
  // one, whatever the mode's field layout.
  bits.skipTo(mode->twoRegions ? 77 : 65);
  // A single region has one subset, so partition 0 is asked for.
  const unsigned partitionNumber = mode->twoRegions ? bits.read(5) : 0;
  const bptc::Partition partition =
      bptc::partitionFor(mode->twoRegions ? 2 : 1, partitionNumber);
  const unsigned indexBits = mode->twoRegions ? 3 : 4;
  std::uint8_t indices[16];
  bptc::readIndices(bits, partition, indexBits, indices);
  const std::uint8_t* weights = bptc::weightsFor(indexBits);

  for (unsigned texel = 0; texel < 16; ++texel) {
    // Endpoints take three ints each, so subset s's pair starts at 6 * s: endpoints 0 and 1 for
    // subset 0, and 2 and 3 for subset 1.
    const int* e0 = endpoints + 6 * partition.subsetOf(texel);
    const int* e1 = e0 + 3;
    const int weight = weights[indices[texel]];
    for (unsigned channel = 0; channel < 3; ++channel) {
      // Sixty-four times a 16-bit-range value fits an int, and shiftDown floors the sum even when
      // signed endpoints make it negative. For example, e0 = 0, e1 = 32800 and weight 32 give
      // (1049600 + 32) >> 6 = 16400.
      const int value =
          shiftDown(e0[channel] * (64 - weight) + e1[channel] * weight + 32, 6);
      rgbHalf[3 * texel + channel] = finishUnquantize(value, isSigned);
    }
  }
}

void decodeBc6hBlock(const std::uint8_t block[16], bool isSigned,
                     std::uint8_t rgba[64]) {
  std::uint16_t halves[48];
  decodeBc6hBlockHalf(block, isSigned, halves);
  for (unsigned texel = 0; texel < 16; ++texel) {
    for (unsigned channel = 0; channel < 3; ++channel) {
      // Each half becomes a byte through toneMapHalf; BC6H has no alpha, so alpha is set opaque.
      rgba[4 * texel + channel] = toneMapHalf(halves[3 * texel + channel]);
    }
    rgba[4 * texel + 3] = 255;
  }
}

}  // namespace texture
