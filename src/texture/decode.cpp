/*
 * Turns one picture of a DDS texture into 8-bit RGBA. decodeMainPicture reads the header and calls
 * decodePicture, which finds the picture's span with locatePicture and passes the bytes from its
 * offset on to decodeSpan. decodeSpan checks sizes, then picks one path: a per-block decoder
 * (libsquish for BC1 to BC3, the local BC4 and BC5 code, or the BC6H and BC7 routines), half-float
 * tone mapping, or per-pixel mask extraction. decodeBlocks walks the 4x4 blocks in stored order,
 * decodes each into a 64-byte scratch buffer and copies only the part inside the picture.
 */
#include "texture/decode.h"

#include <squish.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "texture/bc6h.h"
#include "texture/bc7.h"
#include "texture/half.h"

namespace texture {

namespace {

// BC4's eight values from its two endpoints, as 8-bit channels. The
// installed libsquish only encodes BC4 and BC5 (its Decompress reads them
// as colour blocks), and has no signed form at all, so both are decoded
// here. Interpolated values are rounded to the nearest step.
void bc4Palette(const std::uint8_t* block, bool isSigned,
                std::uint8_t palette[8]) {
  int e0 = block[0], e1 = block[1];
  // For unsigned endpoints, e0 > e1 selects eight interpolated values and anything else selects
  // six plus the fixed ends. For example, 200 and 100 gives eight values.
  bool eightValues = e0 > e1;
  if (isSigned) {
    // The mode is compared again on signed values, because byte order and signed order differ.
    // -128 is clamped to -127, so both bytes mean -1.
    e0 = std::max(static_cast<int>(static_cast<std::int8_t>(block[0])), -127);
    e1 = std::max(static_cast<int>(static_cast<std::int8_t>(block[1])), -127);
    eightValues = e0 > e1;
  }
  // Each value is sum / den in the stored range; signed ranges -127..127
  // are moved to 0..254 and stretched onto 0..255.
  auto put = [&](int code, int sum, int den) {
    int low = isSigned ? 127 : 0, range = isSigned ? 254 : 255;
    // Worked example, unsigned code 2 with e0 200 and e1 100: sum 1300, den 7, (331500 + 892) /
    // 1785 = 186. Signed endpoint 0: (32385 + 127) / 254 = 128.
    int num = (sum + low * den) * 255, whole = range * den;
    palette[code] = static_cast<std::uint8_t>((num + whole / 2) / whole);
  };
  put(0, e0, 1);
  put(1, e1, 1);
  if (eightValues) {
    for (int code = 2; code < 8; ++code)
      put(code, (8 - code) * e0 + (code - 1) * e1, 7);
  } else {
    for (int code = 2; code < 6; ++code)
      put(code, (6 - code) * e0 + (code - 1) * e1, 5);
    // In six-value blocks, codes 6 and 7 are the fixed minimum and maximum, which both ranges
    // stretch to 0 and 255.
    palette[6] = 0;
    palette[7] = 255;
  }
}

// Writes the 16 values of an 8-byte BC4 block to |channel| of each pixel.
void decodeBc4Channel(const std::uint8_t* block, bool isSigned,
                      std::uint8_t* rgba, int channel) {
  std::uint8_t palette[8];
  bc4Palette(block, isSigned, palette);
  std::uint64_t codes = 0;
  // Bytes 2 to 7 hold 48 bits of 3-bit codes, little-endian. Pixel n uses bits 3n to 3n+2.
  for (int i = 7; i >= 2; --i) codes = codes << 8 | block[i];
  for (int pixel = 0; pixel < 16; ++pixel)
    rgba[pixel * 4 + channel] = palette[(codes >> (3 * pixel)) & 7];
}

// Sets the channels that BC4 and BC5 never write: blue always, green for BC4, and alpha 255.
void fillOpaqueBlack(std::uint8_t* rgba) {
  for (int pixel = 0; pixel < 16; ++pixel) {
    rgba[pixel * 4] = rgba[pixel * 4 + 1] = rgba[pixel * 4 + 2] = 0;
    rgba[pixel * 4 + 3] = 255;
  }
}

template <bool isSigned>
void decodeBc4(const std::uint8_t* block, std::uint8_t* rgba) {
  // This must come before the channel write, or the fill would overwrite the decoded red.
  fillOpaqueBlack(rgba);
  decodeBc4Channel(block, isSigned, rgba, 0);
}

template <bool isSigned>
void decodeBc5(const std::uint8_t* block, std::uint8_t* rgba) {
  fillOpaqueBlack(rgba);
  decodeBc4Channel(block, isSigned, rgba, 0);
  // The second 8-byte half of a BC5 block is its green channel.
  decodeBc4Channel(block + 8, isSigned, rgba, 1);
}

template <bool isSigned>
void decodeBc6h(const std::uint8_t* block, std::uint8_t* rgba) {
  decodeBc6hBlock(block, isSigned, rgba);
}

template <int flags>
void decodeSquish(const std::uint8_t* block, std::uint8_t* rgba) {
  // libsquish writes all 16 pixels as RGBA, whatever the format.
  squish::Decompress(rgba, block, flags);
}

// One channel of a mask layout: where it lies and the largest value.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint64_t max = 0;
  std::uint8_t missing = 0;  // the value when the format lacks the channel

  Channel(std::uint32_t m, std::uint8_t absent) : mask(m), missing(absent) {
    if (mask == 0) return;
    while (!((mask >> shift) & 1)) ++shift;
    max = mask >> shift;
  }
  std::uint8_t of(std::uint32_t pixel) const {
    if (mask == 0) return missing;
    std::uint64_t value = (pixel & mask) >> shift;
    // With max 63, value 63 gives (16065 + 31) / 63 = 255, and value 32 gives 130.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
};

void decodeMasks(const Format& format, const std::uint8_t* src,
                 std::size_t pixels, std::uint8_t* rgba) {
  const ChannelMasks& m = format.masks;
  const Channel red(m.red, 0), green(m.green, 0), blue(m.blue, 0),
      alpha(m.alpha, 255);
  const unsigned bytes = format.bytesPerPixel;
  for (std::size_t i = 0; i < pixels; ++i, src += bytes, rgba += 4) {
    std::uint32_t pixel = 0;
    // Builds the pixel little-endian from bytesPerPixel bytes, so byte 0 is the lowest.
    for (unsigned b = bytes; b-- > 0;) pixel = pixel << 8 | src[b];
    rgba[0] = red.of(pixel);
    // For luminance, only red is decoded, and green and blue copy it.
    rgba[1] = m.luminance ? rgba[0] : green.of(pixel);
    rgba[2] = m.luminance ? rgba[0] : blue.of(pixel);
    rgba[3] = alpha.of(pixel);
  }
}

void decodeHalfRgba(const std::uint8_t* src, std::size_t pixels,
                    std::uint8_t* rgba) {
  for (std::size_t i = 0; i < pixels * 4; ++i, src += 2)
    rgba[i] = toneMapHalf(static_cast<std::uint16_t>(src[0] | src[1] << 8));
}

}  // namespace

void decodeBlocks(const std::uint8_t* blocks, std::uint32_t width,
                  std::uint32_t height, unsigned blockBytes,
                  BlockDecoder decoder, std::uint8_t* rgba) {
  std::uint8_t pixels[64];
  for (std::uint32_t top = 0; top < height; top += 4) {
    // Bottom-edge blocks copy fewer rows. For example, with height 6, the second block row copies
    // 2.
    std::uint32_t rows = std::min<std::uint32_t>(4, height - top);
    for (std::uint32_t left = 0; left < width; left += 4) {
      // Every block advances the source, including blocks clipped at the edges, so the stride
      // matches ceil(width / 4) blocks per row.
      decoder(blocks, pixels);
      blocks += blockBytes;
      std::uint32_t columns = std::min<std::uint32_t>(4, width - left);
      for (std::uint32_t row = 0; row < rows; ++row)
        std::memcpy(rgba + ((std::size_t{top} + row) * width + left) * 4,
                    pixels + row * 16, columns * 4);
    }
  }
}

BlockDecoder blockDecoderFor(const Format& format, std::string* err) {
  switch (format.encoding) {
    case Encoding::kBc1:
      return decodeSquish<squish::kDxt1>;
    case Encoding::kBc2:
      return decodeSquish<squish::kDxt3>;
    case Encoding::kBc3:
      return decodeSquish<squish::kDxt5>;
    case Encoding::kBc4:
      return format.isSigned ? decodeBc4<true> : decodeBc4<false>;
    case Encoding::kBc5:
      return format.isSigned ? decodeBc5<true> : decodeBc5<false>;
    case Encoding::kBc6h:
      return format.isSigned ? decodeBc6h<true> : decodeBc6h<false>;
    case Encoding::kBc7:
      return decodeBc7Block;
    case Encoding::kMasks:
    case Encoding::kHalfRgba:
      // Non-block encodings fall out of the switch to the error below.
      break;
  }
  *err = format.name + " is not a block format";
  return nullptr;
}

bool decodePicture(const std::uint8_t* file, std::size_t size,
                   const DdsInfo& info, const PictureRef& ref, Picture* out,
                   std::string* err) {
  PictureSpan span;
  if (!locatePicture(info, ref, &span, err)) return false;
  // Only the start is checked here, so that size - offset cannot wrap. decodeSpan then checks the
  // picture's length against what remains.
  if (span.offset > size) {
    *err = "truncated: picture ends at " +
           std::to_string(span.offset + span.bytes) + ", " +
           std::to_string(size) + " present";
    return false;
  }
  return decodeSpan(file + span.offset,
                    size - static_cast<std::size_t>(span.offset), info, span,
                    out, err);
}

bool decodeSpan(const std::uint8_t* bytes, std::size_t size,
                const DdsInfo& info, const PictureSpan& span, Picture* out,
                std::string* err) {
  // The message gives positions within the whole file, adding the offset back.
  if (span.bytes > size) {
    *err = "truncated: picture ends at " +
           std::to_string(span.offset + span.bytes) + ", " +
           std::to_string(span.offset + size) + " present";
    return false;
  }
  BlockDecoder decoder = nullptr;
  // A nonzero blockBytes marks a block format. If no decoder exists for it, err is already set by
  // blockDecoderFor.
  if (info.format.blockBytes != 0 &&
      !(decoder = blockDecoderFor(info.format, err)))
    return false;
  // Where size_t is 32 bits, a picture within the file may still have more
  // RGBA bytes than memory can be asked for.
  if (std::uint64_t{span.width} * span.height > SIZE_MAX / 4) {
    *err = "picture too large for memory";
    return false;
  }
  const std::uint8_t* src = bytes;
  std::size_t pixels = std::size_t{span.width} * span.height;
  out->width = span.width;
  out->height = span.height;
  // The buffer is zero-filled, then every pixel is overwritten by whichever path follows.
  out->rgba.assign(pixels * 4, 0);
  if (decoder)
    decodeBlocks(src, span.width, span.height, info.format.blockBytes, decoder,
                 out->rgba.data());
  else if (info.format.encoding == Encoding::kHalfRgba)
    decodeHalfRgba(src, pixels, out->rgba.data());
  else
    decodeMasks(info.format, src, pixels, out->rgba.data());
  return true;
}

bool decodeMainPicture(const std::uint8_t* file, std::size_t size, Picture* out,
                       std::string* err) {
  DdsInfo info;
  // If the header cannot be read, decodePicture is never reached and err holds the header's
  // reason.
  return readDds(file, size, &info, err) &&
         decodePicture(file, size, info, PictureRef(), out, err);
}

}  // namespace texture
