/*
 * Builds DDS test files byte by byte. The field helpers fill a DdsFields. ddsHeader writes the
 * magic, a fixed 124-byte header and the optional extension as little-endian words. wholeTexture
 * asks the library's own header reader how large the full file must be, then pads it with
 * generated bytes. solidBc1Block gives one 8-byte compressed block.
 */
#include "texture_fixture.h"

#include <limits>

#include "texture/dds.h"

namespace texture_fixture {

namespace {

constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4,
                        kPixelFormat = 0x1000, kMipCount = 0x20000,
                        kDepth = 0x800000;
constexpr std::uint32_t kCapsTexture = 0x1000, kCapsComplex = 0x8,
                        kCapsMipMap = 0x400000;

}  // namespace

// Writes the least significant byte first, so 0x12345678 becomes bytes 78 56 34 12.
void putU32(std::string* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

DdsFields fourCcFields(const std::string& code, std::uint32_t width,
                       std::uint32_t height) {
  DdsFields fields;
  fields.width = width;
  fields.height = height;
  fields.pixelFlags = kFourCcFlag;
  fields.fourCc = code;
  return fields;
}

DdsFields dx10Fields(std::uint32_t dxgi, std::uint32_t width,
                     std::uint32_t height) {
  DdsFields fields = fourCcFields("DX10", width, height);
  fields.dx10 = true;
  fields.dxgi = dxgi;
  return fields;
}

DdsFields maskFields(std::uint32_t flags, std::uint32_t bits, std::uint32_t red,
                     std::uint32_t green, std::uint32_t blue,
                     std::uint32_t alpha, std::uint32_t width,
                     std::uint32_t height) {
  DdsFields fields;
  fields.width = width;
  fields.height = height;
  fields.pixelFlags = flags;
  fields.bitCount = bits;
  fields.masks[0] = red;
  fields.masks[1] = green;
  fields.masks[2] = blue;
  fields.masks[3] = alpha;
  return fields;
}

std::string ddsHeader(const DdsFields& fields) {
  std::string out = "DDS ";
  putU32(&out, fields.headerSize);
  // The MIPMAPCOUNT and DEPTH flags are set only when those fields are nonzero, so the default
  // mips of 0 leaves the flag off.
  putU32(&out, kCaps | kHeight | kWidth | kPixelFormat |
                   (fields.mips ? kMipCount : 0) | (fields.depth ? kDepth : 0));
  putU32(&out, fields.height);
  putU32(&out, fields.width);
  putU32(&out, 0);  // pitch or linear size: the reader ignores it
  putU32(&out, fields.depth);
  putU32(&out, fields.mips);
  for (int i = 0; i < 11; ++i) putU32(&out, 0);
  putU32(&out, fields.pixelFormatSize);
  putU32(&out, fields.pixelFlags);
  // Only a code of exactly four characters is written as text; any other length, including "",
  // writes fourCcNumber instead, so tests can give codes that are not letters.
  if (fields.fourCc.size() == 4)
    out += fields.fourCc;
  else
    putU32(&out, fields.fourCcNumber);
  putU32(&out, fields.bitCount);
  for (std::uint32_t mask : fields.masks) putU32(&out, mask);
  // The complex and mipmap caps appear only for more than one mip level.
  putU32(&out,
         kCapsTexture | (fields.mips > 1 ? kCapsComplex | kCapsMipMap : 0));
  putU32(&out, fields.caps2);
  for (int i = 0; i < 3; ++i) putU32(&out, 0);
  // The extension adds five words (20 bytes), the last always zero.
  if (fields.dx10) {
    putU32(&out, fields.dxgi);
    putU32(&out, fields.dimension);
    putU32(&out, fields.miscFlag);
    putU32(&out, fields.arraySize);
    putU32(&out, 0);
  }
  return out;
}

std::string wholeTexture(const DdsFields& fields, std::uint32_t seed) {
  std::string file = ddsHeader(fields);
  texture::DdsInfo info;
  std::string err;
  // The body is sized by the same reader the tests exercise, so fixture and decoder agree on
  // totalBytes.
  if (!texture::readDdsHeader(
          reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
          std::numeric_limits<std::uint64_t>::max(), &info, &err))
    return file;  // the caller's own check of the texture will say why
  std::uint32_t state = seed * 2654435761u + 1;
  // Each xorshift step (shifts 13, 17, 5) yields one byte; a header already as long as totalBytes
  // gets nothing added.
  while (file.size() < info.totalBytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    file.push_back(static_cast<char>(state & 0xff));
  }
  return file;
}

std::string solidBc1Block(std::uint16_t colour565) {
  // Index 0 is the first endpoint, opaque in either colour mode.
  std::string block;
  // Both endpoints hold the same colour, low byte first.
  for (int i = 0; i < 2; ++i) {
    block.push_back(static_cast<char>(colour565 & 0xff));
    block.push_back(static_cast<char>(colour565 >> 8));
  }
  // Four zero bytes of 2-bit indices select index 0 for all 16 pixels.
  block.append(4, '\0');
  return block;
}

}  // namespace texture_fixture
