/*
 * Parses and checks a DDS header into a DdsInfo whose format, shape, mip count and total size are
 * known to fit the file, then locates each picture's bytes from that info. readDdsHeader fixes the
 * order: magic and header size, then the pixel format (mask layout, four-character code, or the
 * DX10 marker), then either the DX10 extension or the legacy caps2 bits for cube and volume shape,
 * then dimensions and mip count, and last a 64-bit size sum against the file size. Each step reads
 * fields an earlier one set: readDimensions needs volume, and computeTotal needs format, layers
 * and mips. locatePicture and describe recompute offsets from an accepted DdsInfo and rely on the
 * overflow checks already done.
 */
#include "texture/dds.h"

#include <cstdio>

namespace texture {

namespace {

// Field offsets from the start of the file (the table in dds.h).
constexpr std::size_t kHeaderSizeAt = 4, kHeightAt = 12, kWidthAt = 16,
                      kDepthAt = 24, kMipCountAt = 28, kPixelFormatSizeAt = 76,
                      kPixelFlagsAt = 80, kFourCcAt = 84, kBitCountAt = 88,
                      kMasksAt = 92, kCaps2At = 112, kDxgiFormatAt = 128,
                      kDimensionAt = 132, kMiscFlagAt = 136, kArraySizeAt = 140;
// The only values readDdsHeader and readPixelFormat accept for the header size and pixel format
// size fields.
constexpr std::uint32_t kHeaderSize = 124, kPixelFormatSize = 32;

constexpr std::uint32_t kPixelAlphaPixels = 0x1, kPixelAlpha = 0x2,
                        kPixelFourCc = 0x4, kPixelRgb = 0x40,
                        kPixelLuminance = 0x20000;
// The six face bits are kCaps2FirstFace shifted by 0..5, so readLegacyShape can count them in a
// loop.
constexpr std::uint32_t kCaps2Cube = 0x200, kCaps2FirstFace = 0x400,
                        kCaps2Volume = 0x200000;
constexpr std::uint32_t kMiscTextureCube = 0x4;
constexpr std::uint32_t kDimension1d = 2, kDimension2d = 3, kDimension3d = 4;
constexpr std::uint32_t kFourCcHalfRgba = 113;  // D3DFMT_A16B16G16R16F

// Callers keep at + 4 within the bytes they checked: pixel-format fields sit below 128 and DX10
// fields are read only after the 148-byte check.
std::uint32_t u32At(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) |
         static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 |
         static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// The first character becomes the lowest byte, so fourCc("DXT1") equals what u32At reads at
// kFourCcAt for a file storing "DXT1".
constexpr std::uint32_t fourCc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

// "0x" plus at most eight hex digits and the terminator fit in 16 chars, so snprintf never
// truncates.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The builtin returns true on overflow and still stores the wrapped product, so callers must test
// the result before using *out.
bool mulOver(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return __builtin_mul_overflow(a, b, out);
}
bool addOver(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return __builtin_add_overflow(a, b, out);
}

// blockBytes comes from the encoding and bytesPerPixel stays 0, which is how sliceBytes tells
// block formats from pixel formats.
Format blockFormat(Encoding encoding, const char* name, bool srgb = false,
                   bool isSigned = false) {
  Format format;
  format.encoding = encoding;
  format.name = name;
  format.blockBytes = blockBytesOf(encoding);
  format.srgb = srgb;
  format.isSigned = isSigned;
  return format;
}

// encoding keeps its default kMasks, so a caller needs only name, pixel size, masks and sRGB.
Format maskFormat(const char* name, unsigned bytesPerPixel, ChannelMasks masks,
                  bool srgb = false) {
  Format format;
  format.name = name;
  format.bytesPerPixel = bytesPerPixel;
  format.masks = masks;
  format.srgb = srgb;
  return format;
}

Format halfRgbaFormat() {
  Format format;
  format.encoding = Encoding::kHalfRgba;
  format.name = "R16G16B16A16_FLOAT";
  format.bytesPerPixel = 8;
  return format;
}

// DXGI format numbers, by their names without the DXGI_FORMAT_ prefix.
enum Dxgi : std::uint32_t {
  kR16G16B16A16Float = 10,
  kR10G10B10A2Unorm = 24,
  kR8G8B8A8Unorm = 28,
  kR8G8B8A8UnormSrgb = 29,
  kR8G8Unorm = 49,
  kR8Unorm = 61,
  kA8Unorm = 65,
  kBc1Typeless = 70,
  kBc1Unorm = 71,
  kBc1UnormSrgb = 72,
  kBc2Typeless = 73,
  kBc2Unorm = 74,
  kBc2UnormSrgb = 75,
  kBc3Typeless = 76,
  kBc3Unorm = 77,
  kBc3UnormSrgb = 78,
  kBc4Typeless = 79,
  kBc4Unorm = 80,
  kBc4Snorm = 81,
  kBc5Typeless = 82,
  kBc5Unorm = 83,
  kBc5Snorm = 84,
  kB5G6R5Unorm = 85,
  kB5G5R5A1Unorm = 86,
  kB8G8R8A8Unorm = 87,
  kB8G8R8X8Unorm = 88,
  kB8G8R8A8UnormSrgb = 91,
  kB8G8R8X8UnormSrgb = 93,
  kBc6hTypeless = 94,
  kBc6hUf16 = 95,
  kBc6hSf16 = 96,
  kBc7Typeless = 97,
  kBc7Unorm = 98,
  kBc7UnormSrgb = 99,
  kB4G4R4A4Unorm = 115,
};

// One row per DXGI format read. Those of the mask shape are decoded by the
// one mask decoder; TYPELESS block formats are read as UNORM, which is how
// a viewer without further context shows them.
struct DxgiRow {
  // Matched against the DXGI format field; each number appears once in kDxgiRows, so the first
  // match is the only one.
  std::uint32_t number;
  Encoding encoding;
  const char* name;
  unsigned bytesPerPixel;  // kMasks only; the others follow their encoding
  ChannelMasks masks;
  bool srgb, isSigned;
};

constexpr ChannelMasks kRgba8{0xff, 0xff00, 0xff0000, 0xff000000, false};
constexpr ChannelMasks kBgra8{0xff0000, 0xff00, 0xff, 0xff000000, false};
constexpr ChannelMasks kBgrx8{0xff0000, 0xff00, 0xff, 0, false};
constexpr ChannelMasks kNoMasks{};
constexpr Encoding kMask = Encoding::kMasks;

// Only the numbers listed here are accepted; readDx10 refuses any other DXGI format.
constexpr DxgiRow kDxgiRows[] = {
    {kR16G16B16A16Float, Encoding::kHalfRgba, "", 0, kNoMasks, false, false},
    {kR10G10B10A2Unorm,
     kMask,
     "R10G10B10A2_UNORM",
     4,
     {0x3ff, 0xffc00, 0x3ff00000, 0xc0000000, false},
     false,
     false},
    {kR8G8B8A8Unorm, kMask, "R8G8B8A8_UNORM", 4, kRgba8, false, false},
    {kR8G8B8A8UnormSrgb, kMask, "R8G8B8A8_UNORM_SRGB", 4, kRgba8, true, false},
    {kR8G8Unorm,
     kMask,
     "R8G8_UNORM",
     2,
     {0xff, 0xff00, 0, 0, false},
     false,
     false},
    {kR8Unorm, kMask, "R8_UNORM", 1, {0xff, 0, 0, 0, false}, false, false},
    {kA8Unorm, kMask, "A8_UNORM", 1, {0, 0, 0, 0xff, false}, false, false},
    {kBc1Typeless, Encoding::kBc1, "BC1", 0, kNoMasks, false, false},
    {kBc1Unorm, Encoding::kBc1, "BC1", 0, kNoMasks, false, false},
    {kBc1UnormSrgb, Encoding::kBc1, "BC1", 0, kNoMasks, true, false},
    {kBc2Typeless, Encoding::kBc2, "BC2", 0, kNoMasks, false, false},
    {kBc2Unorm, Encoding::kBc2, "BC2", 0, kNoMasks, false, false},
    {kBc2UnormSrgb, Encoding::kBc2, "BC2", 0, kNoMasks, true, false},
    {kBc3Typeless, Encoding::kBc3, "BC3", 0, kNoMasks, false, false},
    {kBc3Unorm, Encoding::kBc3, "BC3", 0, kNoMasks, false, false},
    {kBc3UnormSrgb, Encoding::kBc3, "BC3", 0, kNoMasks, true, false},
    {kBc4Typeless, Encoding::kBc4, "BC4", 0, kNoMasks, false, false},
    {kBc4Unorm, Encoding::kBc4, "BC4", 0, kNoMasks, false, false},
    {kBc4Snorm, Encoding::kBc4, "BC4", 0, kNoMasks, false, true},
    {kBc5Typeless, Encoding::kBc5, "BC5", 0, kNoMasks, false, false},
    {kBc5Unorm, Encoding::kBc5, "BC5", 0, kNoMasks, false, false},
    {kBc5Snorm, Encoding::kBc5, "BC5", 0, kNoMasks, false, true},
    {kB5G6R5Unorm,
     kMask,
     "B5G6R5_UNORM",
     2,
     {0xf800, 0x07e0, 0x001f, 0, false},
     false,
     false},
    {kB5G5R5A1Unorm,
     kMask,
     "B5G5R5A1_UNORM",
     2,
     {0x7c00, 0x03e0, 0x001f, 0x8000, false},
     false,
     false},
    {kB8G8R8A8Unorm, kMask, "B8G8R8A8_UNORM", 4, kBgra8, false, false},
    {kB8G8R8X8Unorm, kMask, "B8G8R8X8_UNORM", 4, kBgrx8, false, false},
    {kB8G8R8A8UnormSrgb, kMask, "B8G8R8A8_UNORM_SRGB", 4, kBgra8, true, false},
    {kB8G8R8X8UnormSrgb, kMask, "B8G8R8X8_UNORM_SRGB", 4, kBgrx8, true, false},
    {kBc6hTypeless, Encoding::kBc6h, "BC6H", 0, kNoMasks, false, false},
    {kBc6hUf16, Encoding::kBc6h, "BC6H", 0, kNoMasks, false, false},
    {kBc6hSf16, Encoding::kBc6h, "BC6H", 0, kNoMasks, false, true},
    {kBc7Typeless, Encoding::kBc7, "BC7", 0, kNoMasks, false, false},
    {kBc7Unorm, Encoding::kBc7, "BC7", 0, kNoMasks, false, false},
    {kBc7UnormSrgb, Encoding::kBc7, "BC7", 0, kNoMasks, true, false},
    {kB4G4R4A4Unorm,
     kMask,
     "B4G4R4A4_UNORM",
     2,
     {0x0f00, 0x00f0, 0x000f, 0xf000, false},
     false,
     false},
};

bool formatFromDxgi(std::uint32_t dxgi, Format* format) {
  for (const DxgiRow& row : kDxgiRows) {
    if (row.number != dxgi) continue;
    // The half-float row's empty name is ignored because halfRgbaFormat supplies its own name and
    // pixel size.
    if (row.encoding == Encoding::kHalfRgba)
      *format = halfRgbaFormat();
    else if (row.encoding == Encoding::kMasks)
      *format = maskFormat(row.name, row.bytesPerPixel, row.masks, row.srgb);
    else
      *format = blockFormat(row.encoding, row.name, row.srgb, row.isSigned);
    return true;
  }
  return false;
}

// Maps a legacy code to a block format, or the numeric code 113 to half-float RGBA; fourCc is kept
// only for the character codes.
bool formatFromFourCc(std::uint32_t code, Format* format, std::string* err) {
  struct Known {
    std::uint32_t code;
    Encoding encoding;
    const char* name;
    bool isSigned, premultiplied;
  };
  static const Known kKnown[] = {
      {fourCc("DXT1"), Encoding::kBc1, "BC1", false, false},
      {fourCc("DXT2"), Encoding::kBc2, "BC2", false, true},
      {fourCc("DXT3"), Encoding::kBc2, "BC2", false, false},
      {fourCc("DXT4"), Encoding::kBc3, "BC3", false, true},
      {fourCc("DXT5"), Encoding::kBc3, "BC3", false, false},
      {fourCc("ATI1"), Encoding::kBc4, "BC4", false, false},
      {fourCc("BC4U"), Encoding::kBc4, "BC4", false, false},
      {fourCc("BC4S"), Encoding::kBc4, "BC4", true, false},
      {fourCc("ATI2"), Encoding::kBc5, "BC5", false, false},
      {fourCc("BC5U"), Encoding::kBc5, "BC5", false, false},
      {fourCc("BC5S"), Encoding::kBc5, "BC5", true, false},
  };
  for (const Known& known : kKnown) {
    if (known.code != code) continue;
    *format = blockFormat(known.encoding, known.name, false, known.isSigned);
    // DXT2 and DXT4 decode like DXT3 and DXT5 and differ only in this flag.
    format->premultiplied = known.premultiplied;
    // Rebuilds the four characters lowest byte first, e.g. 0x31545844 gives "DXT1".
    for (int i = 0; i < 4; ++i)
      format->fourCc += static_cast<char>((code >> (8 * i)) & 0xff);
    return true;
  }
  if (code == kFourCcHalfRgba) {
    *format = halfRgbaFormat();
    return true;
  }
  *err = "unknown four-character code " + hex(code);
  return false;
}

// A mask must be one run of bits within the pixel.
bool checkMask(std::uint32_t mask, unsigned bits, std::string* err) {
  // A zero mask is a channel the format lacks and passes without further checks.
  if (mask == 0) return true;
  // The bits < 32 guard skips the shift when the pixel fills 32 bits, where shifting a 32-bit
  // value by 32 is undefined.
  if (bits < 32 && (mask >> bits) != 0) {
    *err = "mask " + hex(mask) + " exceeds " + std::to_string(bits) +
           " bits per pixel";
    return false;
  }
  // For a single run, adding its lowest bit carries through the whole run and clears it: 0x0ff0 +
  // 0x10 = 0x1000, and 0x1000 & 0x0ff0 = 0. With a gap some bits survive: 0x0f0f + 1 = 0x0f10,
  // which keeps 0x0f00.
  std::uint32_t low = mask & (~mask + 1);  // lowest set bit
  if (((mask + low) & mask) != 0) {
    *err = "mask " + hex(mask) + " is not one run of bits";
    return false;
  }
  return true;
}

// The channels from the highest bit down with their widths, X for bits no
// channel uses: A8R8G8B8, X8R8G8B8, R5G6B5, A8L8.
std::string maskLayoutName(const ChannelMasks& masks, unsigned bits) {
  std::string name;
  char current = 0;
  unsigned run = 0;
  // Walks from the top bit down and emits a letter and count each time the letter changes: masks
  // 0xf800, 0x07e0, 0x001f at 16 bits give R5, G6, B5, so "R5G6B5".
  for (unsigned bit = bits; bit-- > 0;) {
    std::uint32_t b = std::uint32_t{1} << bit;
    char letter = (masks.alpha & b)   ? 'A'
                  : (masks.red & b)   ? (masks.luminance ? 'L' : 'R')
                  : (masks.green & b) ? 'G'
                  : (masks.blue & b)  ? 'B'
                                      : 'X';
    if (letter != current && run > 0) {
      name += current + std::to_string(run);
      run = 0;
    }
    current = letter;
    ++run;
  }
  // Flushes the last run; the loop always runs at least once because bits is 8 to 32 here.
  name += current + std::to_string(run);
  return name;
}

bool formatFromMasks(const std::uint8_t* data, std::uint32_t flags,
                     Format* format, std::string* err) {
  unsigned bits = u32At(data, kBitCountAt);
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    *err = "bits per pixel " + std::to_string(bits) + " not 8, 16, 24 or 32";
    return false;
  }
  ChannelMasks masks;
  // Luminance is set only when the RGB flag is absent, and then green and blue stay zero since the
  // red mask stands for all three.
  if (flags & (kPixelRgb | kPixelLuminance)) {
    masks.red = u32At(data, kMasksAt);
    masks.luminance = (flags & kPixelRgb) == 0;
    if (!masks.luminance) {
      masks.green = u32At(data, kMasksAt + 4);
      masks.blue = u32At(data, kMasksAt + 8);
    }
  } else if (!(flags & kPixelAlpha)) {
    *err = "unsupported pixel format flags " + hex(flags);
    return false;
  }
  if (flags & (kPixelAlphaPixels | kPixelAlpha))
    masks.alpha = u32At(data, kMasksAt + 12);
  const std::uint32_t all[] = {masks.red, masks.green, masks.blue, masks.alpha};
  std::uint32_t seen = 0;
  for (std::uint32_t mask : all) {
    if (!checkMask(mask, bits, err)) return false;
    // Each mask is checked for shape first, then against the union of the earlier ones, so any
    // shared bit between two channels is refused.
    if (seen & mask) {
      *err = "channel masks overlap";
      return false;
    }
    seen |= mask;
  }
  if (seen == 0) {
    *err = "pixel format has no channel";
    return false;
  }
  *format = maskFormat("", bits / 8, masks);
  format->name = maskLayoutName(masks, bits);
  return true;
}

bool readPixelFormat(const std::uint8_t* data, Format* format, bool* dx10,
                     std::string* err) {
  std::uint32_t size = u32At(data, kPixelFormatSizeAt);
  if (size != kPixelFormatSize) {
    *err = "pixel format size " + std::to_string(size) + ", not 32";
    return false;
  }
  std::uint32_t flags = u32At(data, kPixelFlagsAt);
  *dx10 = false;
  // Without the FOURCC flag the layout comes from the masks, whatever the code field holds.
  if (!(flags & kPixelFourCc)) return formatFromMasks(data, flags, format, err);
  std::uint32_t code = u32At(data, kFourCcAt);
  // For DX10 the format is left unset here; readDx10 fills it from the extension once the caller
  // has checked the 148 bytes.
  if (code == fourCc("DX10")) {
    *dx10 = true;
    return true;
  }
  return formatFromFourCc(code, format, err);
}

}  // namespace

// Block formats round each side up to whole 4x4 blocks: a 5x3 BC1 slice is 2 x 1 blocks of 8
// bytes, 16 bytes. Pixel formats multiply width, height and pixel size.
bool sliceBytes(const Format& format, std::uint32_t width, std::uint32_t height,
                std::uint64_t* bytes) {
  if (format.blockBytes != 0) {
    // Both counts are at most 2^30, so across * down cannot overflow before the checked multiply
    // by block size.
    std::uint64_t across = (std::uint64_t{width} + 3) / 4;
    std::uint64_t down = (std::uint64_t{height} + 3) / 4;
    // Only a zero dimension gives zero here; it is charged one block so that no slice has zero
    // bytes.
    if (across == 0) across = 1;
    if (down == 0) down = 1;
    return !mulOver(across * down, format.blockBytes, bytes);
  }
  // width * height of two 32-bit values always fits in 64 bits; only the multiply by pixel size is
  // checked.
  return !mulOver(std::uint64_t{width} * height, format.bytesPerPixel, bytes);
}

std::uint32_t levelSize(std::uint32_t top, std::uint32_t level) {
  // Shifting by 32 or more is undefined, so deep levels go straight to 0, which becomes 1: top 5
  // gives 5, 2, 1, 1, ...
  const std::uint32_t size = level < 32 ? top >> level : 0;
  return size == 0 ? 1 : size;
}

unsigned blockBytesOf(Encoding encoding) {
  // Every enumerator is listed, so a compiler can warn when one is added; pixel encodings fall
  // through to 0.
  switch (encoding) {
    case Encoding::kBc1:
    case Encoding::kBc4:
      return 8;
    case Encoding::kBc2:
    case Encoding::kBc3:
    case Encoding::kBc5:
    case Encoding::kBc6h:
    case Encoding::kBc7:
      return 16;
    case Encoding::kMasks:
    case Encoding::kHalfRgba:
      break;
  }
  return 0;
}

namespace {

// Bytes of one level of one layer: every slice of it.
bool levelBytes(const DdsInfo& info, std::uint32_t level,
                std::uint64_t* bytes) {
  std::uint64_t slice;
  if (!sliceBytes(info.format, levelSize(info.width, level),
                  levelSize(info.height, level), &slice))
    return false;
  // A volume's level holds levelSize(depth, level) slices; other textures have depth 1.
  return !mulOver(slice, levelSize(info.depth, level), bytes);
}

bool readDx10(const std::uint8_t* data, DdsInfo* info, std::string* err) {
  std::uint32_t dxgi = u32At(data, kDxgiFormatAt);
  if (!formatFromDxgi(dxgi, &info->format)) {
    *err = "unknown DXGI format " + std::to_string(dxgi);
    return false;
  }
  std::uint32_t dimension = u32At(data, kDimensionAt);
  if (dimension != kDimension1d && dimension != kDimension2d &&
      dimension != kDimension3d) {
    *err = "unknown resource dimension " + std::to_string(dimension);
    return false;
  }
  // A one-dimensional resource is handled like a two-dimensional one, its height taken from the
  // header.
  info->volume = dimension == kDimension3d;
  info->cube = (u32At(data, kMiscFlagAt) & kMiscTextureCube) != 0;
  // DX10 cubes always have six faces, and arraySize counts whole cubes, so computeTotal multiplies
  // them.
  info->cubeFaces = info->cube ? 6 : 0;
  info->arraySize = u32At(data, kArraySizeAt);
  if (info->arraySize == 0) {
    *err = "zero array size";
    return false;
  }
  if (info->volume && (info->cube || info->arraySize != 1)) {
    *err = "a volume cannot be a cube map or an array";
    return false;
  }
  return true;
}

// readDdsHeader resets info first, so cubeFaces starts at 0 here and counts only the face bits
// present.
bool readLegacyShape(const std::uint8_t* data, DdsInfo* info,
                     std::string* err) {
  std::uint32_t caps2 = u32At(data, kCaps2At);
  info->volume = (caps2 & kCaps2Volume) != 0;
  info->cube = (caps2 & kCaps2Cube) != 0;
  if (info->cube) {
    for (int face = 0; face < 6; ++face)
      if (caps2 & (kCaps2FirstFace << face)) ++info->cubeFaces;
    if (info->cubeFaces == 0) {
      *err = "cube map without faces";
      return false;
    }
  }
  if (info->volume && info->cube) {
    *err = "a volume cannot be a cube map or an array";
    return false;
  }
  return true;
}

bool readDimensions(const std::uint8_t* data, DdsInfo* info, std::string* err) {
  info->width = u32At(data, kWidthAt);
  info->height = u32At(data, kHeightAt);
  // Depth is read only for volumes, so info->volume must already be set by readDx10 or
  // readLegacyShape.
  info->depth = info->volume ? u32At(data, kDepthAt) : 1;
  if (info->width == 0 || info->height == 0 || info->depth == 0) {
    *err = info->width == 0    ? "zero width"
           : info->height == 0 ? "zero height"
                               : "zero depth";
    return false;
  }
  std::uint32_t largest =
      info->width > info->height ? info->width : info->height;
  if (info->depth > largest) largest = info->depth;
  // The halving loop makes allowed floor(log2(largest)) + 1: largest 256 shifts to zero after 9
  // steps, giving 9 levels (256 down to 1).
  std::uint32_t allowed = 1;
  while (largest >>= 1) ++allowed;
  // The count is read whatever the flags say, as Direct3D's loaders read
  // it: writers that leave the flag out still mean their levels, and a
  // reader that took one level would let an edit leave the others stale.
  const std::uint32_t mips = u32At(data, kMipCountAt);
  info->mips = mips != 0 ? mips : 1;
  if (info->mips > allowed) {
    *err = "mip count " + std::to_string(info->mips) + " exceeds " +
           std::to_string(allowed) + " for " + std::to_string(info->width) +
           "x" + std::to_string(info->height);
    if (info->volume) *err += "x" + std::to_string(info->depth);
    return false;
  }
  return true;
}

bool computeTotal(std::uint64_t fileSize, DdsInfo* info, std::string* err) {
  std::uint64_t layers =
      std::uint64_t{info->arraySize} * (info->cube ? info->cubeFaces : 1);
  if (layers > UINT32_MAX) {
    *err = "too many layers";
    return false;
  }
  info->layers = static_cast<std::uint32_t>(layers);
  std::uint64_t perLayer = 0, total = 0, level = 0;
  // Sums one layer's levels; each level already includes all its slices.
  for (std::uint32_t i = 0; i < info->mips; ++i) {
    if (!levelBytes(*info, i, &level) || addOver(perLayer, level, &perLayer)) {
      *err = "size overflows 64 bits";
      return false;
    }
  }
  // The header bytes are added so totalBytes is the file length the header needs; a longer file is
  // accepted.
  if (mulOver(perLayer, layers, &total) ||
      addOver(total, info->dataOffset, &total)) {
    *err = "size overflows 64 bits";
    return false;
  }
  info->totalBytes = total;
  if (total > fileSize) {
    *err = "truncated: header claims " + std::to_string(total) + " bytes, " +
           std::to_string(fileSize) + " present";
    return false;
  }
  return true;
}

}  // namespace

bool readDdsHeader(const std::uint8_t* data, std::size_t size,
                   std::uint64_t fileSize, DdsInfo* info, std::string* err) {
  *info = DdsInfo();
  if (size < 4 || data[0] != 'D' || data[1] != 'D' || data[2] != 'S' ||
      data[3] != ' ') {
    *err = size < 4 ? "truncated: no magic" : "bad magic";
    return false;
  }
  // All non-extension fields, including caps2 at 112, lie below 128, so this one check covers
  // every read until the DX10 extension.
  if (size < kDdsHeaderBytes) {
    *err = "truncated header: " + std::to_string(size) + " of 128 bytes";
    return false;
  }
  std::uint32_t headerSize = u32At(data, kHeaderSizeAt);
  if (headerSize != kHeaderSize) {
    *err = "header size " + std::to_string(headerSize) + ", not 124";
    return false;
  }
  bool dx10 = false;
  if (!readPixelFormat(data, &info->format, &dx10, err)) return false;
  info->dataOffset = kDdsHeaderBytes;
  if (dx10) {
    if (size < kDdsMaxHeaderBytes) {
      *err = "truncated DX10 header: " + std::to_string(size) + " of 148 bytes";
      return false;
    }
    info->dataOffset = kDdsMaxHeaderBytes;
    if (!readDx10(data, info, err)) return false;
  } else if (!readLegacyShape(data, info, err)) {
    return false;
  }
  // Dimensions come after the shape because depth depends on volume, and the total comes last
  // because it needs format, mips and layers.
  return readDimensions(data, info, err) && computeTotal(fileSize, info, err);
}

// Layers are stored one after another, each holding all its levels from largest down, each level
// holding its slices; the offset adds the whole layers before, the levels before in this layer,
// and the slices before in this level.
bool locatePicture(const DdsInfo& info, const PictureRef& ref,
                   PictureSpan* span, std::string* err) {
  if (ref.layer >= info.layers || ref.level >= info.mips ||
      ref.slice >= levelSize(info.depth, ref.level)) {
    *err = "no picture at layer " + std::to_string(ref.layer) + ", level " +
           std::to_string(ref.level) + ", slice " + std::to_string(ref.slice);
    return false;
  }
  // readDdsHeader has summed every level of every layer without overflow,
  // so no partial sum here can overflow.
  std::uint64_t perLayer = 0, before = 0, level = 0;
  for (std::uint32_t i = 0; i < info.mips; ++i) {
    // Example: an 8x8 BC1 texture with 4 levels has levels of 32, 8, 8 and 8 bytes (perLayer 56);
    // level 2 of layer 1 has before 40, so with dataOffset 128 it starts at 128 + 56 + 40 = 224.
    levelBytes(info, i, &level);
    if (i < ref.level) before += level;
    perLayer += level;
  }
  span->width = levelSize(info.width, ref.level);
  span->height = levelSize(info.height, ref.level);
  // The span's width and height are the level's, so a volume slice is one depth slice of that
  // level.
  sliceBytes(info.format, span->width, span->height, &span->bytes);
  span->offset =
      info.dataOffset + perLayer * ref.layer + before + span->bytes * ref.slice;
  return true;
}

// Copies the listing facts; faces is layers, so a DX10 cube array of two reports 12.
DdsFacts describe(const DdsInfo& info) {
  DdsFacts facts;
  facts.format = info.format.name;
  facts.width = info.width;
  facts.height = info.height;
  facts.mips = info.mips;
  facts.depth = info.depth;
  facts.faces = info.layers;
  facts.cube = info.cube;
  facts.volume = info.volume;
  facts.srgb = info.format.srgb;
  std::string unused;
  // The default PictureRef is layer 0, level 0, slice 0, which any info accepted by readDdsHeader
  // has, so the discarded error is not expected to be set.
  locatePicture(info, PictureRef(), &facts.main, &unused);
  return facts;
}

}  // namespace texture
