#include "texture_fixture.h"

namespace texture_fixture {

namespace {

constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4,
                        kPixelFormat = 0x1000, kMipCount = 0x20000,
                        kDepth = 0x800000;
constexpr std::uint32_t kCapsTexture = 0x1000, kCapsComplex = 0x8,
                        kCapsMipMap = 0x400000;

}  // namespace

void putU32(std::string* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

DdsSpec fourCcSpec(const std::string& code, std::uint32_t width,
                   std::uint32_t height) {
  DdsSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixelFlags = kFourCcFlag;
  spec.fourCc = code;
  return spec;
}

DdsSpec dx10Spec(std::uint32_t dxgi, std::uint32_t width,
                 std::uint32_t height) {
  DdsSpec spec = fourCcSpec("DX10", width, height);
  spec.dx10 = true;
  spec.dxgi = dxgi;
  return spec;
}

DdsSpec maskSpec(std::uint32_t flags, std::uint32_t bits, std::uint32_t red,
                 std::uint32_t green, std::uint32_t blue, std::uint32_t alpha,
                 std::uint32_t width, std::uint32_t height) {
  DdsSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixelFlags = flags;
  spec.bitCount = bits;
  spec.masks[0] = red;
  spec.masks[1] = green;
  spec.masks[2] = blue;
  spec.masks[3] = alpha;
  return spec;
}

std::string ddsHeader(const DdsSpec& spec) {
  std::string out = "DDS ";
  putU32(&out, spec.headerSize);
  putU32(&out, kCaps | kHeight | kWidth | kPixelFormat |
                   (spec.mips ? kMipCount : 0) | (spec.depth ? kDepth : 0));
  putU32(&out, spec.height);
  putU32(&out, spec.width);
  putU32(&out, 0);  // pitch or linear size: the reader ignores it
  putU32(&out, spec.depth);
  putU32(&out, spec.mips);
  for (int i = 0; i < 11; ++i) putU32(&out, 0);
  putU32(&out, spec.pixelFormatSize);
  putU32(&out, spec.pixelFlags);
  if (spec.fourCc.size() == 4)
    out += spec.fourCc;
  else
    putU32(&out, spec.fourCcNumber);
  putU32(&out, spec.bitCount);
  for (std::uint32_t mask : spec.masks) putU32(&out, mask);
  putU32(&out, kCapsTexture | (spec.mips > 1 ? kCapsComplex | kCapsMipMap : 0));
  putU32(&out, spec.caps2);
  for (int i = 0; i < 3; ++i) putU32(&out, 0);
  if (spec.dx10) {
    putU32(&out, spec.dxgi);
    putU32(&out, spec.dimension);
    putU32(&out, spec.miscFlag);
    putU32(&out, spec.arraySize);
    putU32(&out, 0);
  }
  return out;
}

std::string solidBc1Block(std::uint16_t colour565) {
  // Index 0 is the first endpoint, opaque in either colour mode.
  std::string block;
  for (int i = 0; i < 2; ++i) {
    block.push_back(static_cast<char>(colour565 & 0xff));
    block.push_back(static_cast<char>(colour565 >> 8));
  }
  block.append(4, '\0');
  return block;
}

}  // namespace texture_fixture
