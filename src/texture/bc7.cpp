/*
 * Decodes one BC7 block into RGBA bytes, driven by the header's kBc7Modes table. The mode comes
 * from the lowest set bit of the first byte. One BlockBits cursor then reads, in block order, the
 * partition, rotation and selection fields, the endpoints with their P-bits, and both index sets,
 * so these reads must keep their order. readEndpoints widens every endpoint to 8 bits with
 * widenBc7, and decodeBc7Block then interpolates each texel between its subset's pair.
 */
#include "texture/bc7.h"

#include <cstring>
#include <utility>

#include "texture/bptc.h"

namespace texture {
namespace {

// Up to six endpoints (three subsets of two), RGBA, widened to 8 bits.
using Endpoints = std::uint8_t[6][4];

void readEndpoints(bptc::BlockBits& bits, const Bc7Mode& mode,
                   Endpoints endpoints) {
  // Two endpoints per subset, so 2, 4 or 6; raw and pBits are sized for three subsets.
  const unsigned count = 2u * mode.subsets;
  unsigned raw[6][4] = {};
  for (unsigned channel = 0; channel < 3; ++channel) {
    for (unsigned e = 0; e < count; ++e) {
      // Channel-major: every endpoint's red is read before any green.
      raw[e][channel] = bits.read(mode.colorBits);
    }
  }
  for (unsigned e = 0; e < count; ++e) {
    raw[e][3] = bits.read(mode.alphaBits);
  }
  unsigned pBits[6] = {};
  if (mode.endpointPBits != 0) {
    for (unsigned e = 0; e < count; ++e) pBits[e] = bits.read(1);
  } else if (mode.sharedPBits != 0) {
    for (unsigned s = 0; s < mode.subsets; ++s) {
      // A shared P-bit goes to both endpoints of its subset.
      pBits[2 * s] = pBits[2 * s + 1] = bits.read(1);
    }
  }
  // No mode sets both P-bit kinds, so this is 0 or 1, the extra width each channel gains.
  const unsigned hasP = mode.endpointPBits | mode.sharedPBits;
  for (unsigned e = 0; e < count; ++e) {
    for (unsigned channel = 0; channel < 3; ++channel) {
      // The P-bit is appended below the channel. Mode 1 stores 6 bits, so raw 63 with P-bit 1
      // becomes the 7-bit 127, and widenBc7(127, 7) = 254 | 1 = 255.
      endpoints[e][channel] =
          widenBc7((raw[e][channel] << hasP) | pBits[e], mode.colorBits + hasP);
    }
    endpoints[e][3] =
        mode.alphaBits == 0
            ? 255
            : widenBc7((raw[e][3] << hasP) | pBits[e], mode.alphaBits + hasP);
  }
}

std::uint8_t interpolate(unsigned e0, unsigned e1, unsigned weight) {
  // Rounds to nearest: two endpoints of 255 give (16320 + 32) >> 6 = 255 at every weight.
  return static_cast<std::uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >>
                                   6);
}

}  // namespace

void decodeBc7Block(const std::uint8_t block[16], std::uint8_t rgba[64]) {
  if (block[0] == 0) {
    std::memset(rgba, 0, 64);
    return;
  }
  unsigned modeNumber = 0;
  while (((block[0] >> modeNumber) & 1u) == 0) ++modeNumber;
  const Bc7Mode& mode = kBc7Modes[modeNumber];

  bptc::BlockBits bits(block);
  // The mode field is modeNumber zeros and then a one, so the next field starts at bit modeNumber
  // + 1.
  bits.skipTo(modeNumber + 1);
  const unsigned partitionNumber = bits.read(mode.partitionBits);
  const unsigned rotation = bits.read(mode.rotationBits);
  const unsigned selection = bits.read(mode.selectionBits);
  Endpoints endpoints;
  readEndpoints(bits, mode, endpoints);

  const bptc::Partition partition =
      bptc::partitionFor(mode.subsets, partitionNumber);
  std::uint8_t primary[16];
  std::uint8_t secondary[16];
  bptc::readIndices(bits, partition, mode.indexBits, primary);
  // Read after all primary indices; modes whose index2Bits is 0 have no secondary set.
  bptc::readIndices(bits, partition, mode.index2Bits, secondary);

  // Colour takes the primary indices unless the selection bit hands it the
  // secondary ones; alpha takes whichever set colour did not, or the primary
  // set when there is only one.
  const bool colorSecondary = selection == 1;
  const bool alphaSecondary = mode.index2Bits != 0 && !colorSecondary;
  const std::uint8_t* colorIndex = colorSecondary ? secondary : primary;
  const std::uint8_t* alphaIndex = alphaSecondary ? secondary : primary;
  const std::uint8_t* colorWeights =
      bptc::weightsFor(colorSecondary ? mode.index2Bits : mode.indexBits);
  const std::uint8_t* alphaWeights =
      bptc::weightsFor(alphaSecondary ? mode.index2Bits : mode.indexBits);

  for (unsigned texel = 0; texel < 16; ++texel) {
    const unsigned subset = partition.subsetOf(texel);
    const std::uint8_t* e0 = endpoints[2 * subset];
    const std::uint8_t* e1 = endpoints[2 * subset + 1];
    std::uint8_t* out = rgba + 4 * texel;
    const unsigned cw = colorWeights[colorIndex[texel]];
    for (unsigned channel = 0; channel < 3; ++channel) {
      out[channel] = interpolate(e0[channel], e1[channel], cw);
    }
    out[3] = interpolate(e0[3], e1[3], alphaWeights[alphaIndex[texel]]);
    // Rotation 1, 2 or 3 swaps alpha with red, green or blue after interpolation, so each index
    // set still drives the channel it was chosen for.
    if (rotation != 0) std::swap(out[3], out[rotation - 1]);
  }
}

}  // namespace texture
