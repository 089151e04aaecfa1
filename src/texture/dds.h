// Reading and checking the header of a DirectDraw Surface (DDS) texture.
//
// A DDS file is a header followed by the pixel data of every picture it
// holds. All integers are unsigned 32-bit little-endian.
//
//   offset  width  meaning
//   ------  -----  -------------------------------------------------------
//        0      4  magic "DDS "
//        4      4  header size: 124 (the header runs from offset 4 to 128)
//        8      4  flags (MIPMAPCOUNT 0x20000 says the mip count is set;
//                  never read: the count below is taken whatever they say)
//       12      4  height in pixels
//       16      4  width in pixels
//       20      4  pitch or linear size (writers disagree; never used)
//       24      4  depth in slices (volumes only)
//       28      4  mip map count (0: one level)
//       32     44  reserved
//       76      4  pixel format size: 32
//       80      4  pixel format flags: ALPHAPIXELS 0x1, ALPHA 0x2,
//                  FOURCC 0x4, RGB 0x40, LUMINANCE 0x20000
//       84      4  four-character code ("DXT1".."DXT5", "ATI1", "ATI2",
//                  "BC4U", "BC4S", "BC5U", "BC5S", "DX10", or a number:
//                  113 is four half floats)
//       88      4  bits per pixel (8, 16, 24 or 32) of a mask layout
//       92     16  red (or luminance), green, blue and alpha bit masks
//      108      4  caps
//      112      4  caps2: CUBEMAP 0x200 and one bit per face present,
//                  +X 0x400 -X 0x800 +Y 0x1000 -Y 0x2000 +Z 0x4000
//                  -Z 0x8000; VOLUME 0x200000
//      116     12  caps3, caps4, reserved
//   with the four-character code "DX10", an extension follows:
//      128      4  DXGI format number
//      132      4  resource dimension: 2 one-, 3 two-, 4 three-dimensional
//      136      4  misc flags: TEXTURECUBE 0x4
//      140      4  array size (cube maps count whole cubes)
//      144      4  misc flags 2 (alpha mode; not used)
//
// The data follows the header (at 128, or 148 with the extension): for each
// layer (array element, cube face in the order +X -X +Y -Y +Z -Z), every mip
// level from the largest down; a volume's level holds its depth slices one
// after the other, and the depth halves with each level as width and height
// do. Block formats store 4x4 pixel blocks row by row, a partial block at a
// right or bottom edge taking a whole block; other formats store rows of
// pixels without padding. Sizes are computed from the dimensions and the
// format; the pitch field is ignored, because writers fill it in
// inconsistently.
#ifndef EXTRACTGAMEFILE_TEXTURE_DDS_H_
#define EXTRACTGAMEFILE_TEXTURE_DDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace texture {

// How the pixels of a format are encoded. kMasks covers every layout whose
// pixels are 1 to 4 bytes with each channel a run of bits (the legacy mask
// layouts and the DXGI formats of that shape); kHalfRgba is four half
// floats per pixel.
enum class Encoding {
  kBc1,
  kBc2,
  kBc3,
  kBc4,
  kBc5,
  kBc6h,
  kBc7,
  kMasks,
  kHalfRgba,
};

// Where each channel lies in a pixel of a kMasks layout, the pixel read as
// a little-endian integer of |bytesPerPixel| bytes. A zero mask is a
// channel the format lacks. With |luminance| the red mask holds one value
// that stands for red, green and blue.
struct ChannelMasks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  bool luminance = false;
};

struct Format {
  Encoding encoding = Encoding::kMasks;
  // BC1..BC7, BC6H; the DXGI name without its prefix (R8G8B8A8_UNORM,
  // B8G8R8A8_UNORM_SRGB); for a legacy mask layout, its channels from the
  // highest bit down with their widths (A8R8G8B8, X8R8G8B8, R5G6B5, L8).
  std::string name;
  bool srgb = false;           // colour values are stored sRGB-encoded
  bool isSigned = false;       // BC4/BC5 SNORM, BC6H SF16
  bool premultiplied = false;  // DXT2 or DXT4: colour multiplied by alpha
  std::string fourCc;          // the legacy code it came from ("DXT3"), or ""
  ChannelMasks masks;          // kMasks only
  unsigned bytesPerPixel = 0;  // kMasks and kHalfRgba
  unsigned blockBytes = 0;     // block encodings: bytes per 4x4 block
};

// Bytes of one 4x4 block of a block encoding (8 for BC1 and BC4, 16 for
// the others); 0 for an encoding that stores pixels.
unsigned blockBytesOf(Encoding encoding);

// Width, height or depth of mip level |level| of a texture whose top level
// has |top|: halved per level, never below 1.
std::uint32_t levelSize(std::uint32_t top, std::uint32_t level);

// What a DDS header says, checked: every picture it promises lies within
// |fileSize| bytes.
struct DdsInfo {
  Format format;
  std::uint32_t width = 0, height = 0;
  std::uint32_t depth = 1;      // slices of the top level; 1 unless a volume
  std::uint32_t mips = 1;       // levels per layer
  std::uint32_t layers = 1;     // faces x array elements
  bool cube = false;            // layers are cube faces, six per array element
  std::uint32_t cubeFaces = 0;  // faces per cube (legacy cubes may omit some)
  std::uint32_t arraySize = 1;  // array elements (whole cubes for a cube)
  bool volume = false;
  std::uint64_t dataOffset = 0;  // where the first picture starts: 128 or 148
  std::uint64_t totalBytes = 0;  // header and every picture
};

// One picture of a texture: a slice of a mip level of a layer.
struct PictureRef {
  std::uint32_t layer = 0, level = 0, slice = 0;
};

// Where a picture's stored bytes lie in the file.
struct PictureSpan {
  std::uint64_t offset = 0, bytes = 0;
  std::uint32_t width = 0, height = 0;
};

// The facts a listing shows about a texture.
struct DdsFacts {
  std::string format;  // Format::name
  std::uint32_t width = 0, height = 0, mips = 1, depth = 1;
  std::uint32_t faces = 1;  // layers: 6 per cube, array elements otherwise
  bool cube = false, volume = false, srgb = false;
  PictureSpan main;  // the top level of the first layer, first slice
};

// Bytes a header needs: the magic, the header and the DX10 extension.
constexpr std::size_t kDdsHeaderBytes = 128;
constexpr std::size_t kDdsMaxHeaderBytes = 148;

// Parses the header in the first |size| bytes of a file of |fileSize|
// bytes (|size| <= |fileSize|; kDdsMaxHeaderBytes of them are enough) and
// checks it: known format, non-zero dimensions, a mip count the dimensions
// allow, and every picture within |fileSize|. All size arithmetic is 64-bit
// and refuses overflow, so a hostile header is refused before anything is
// allocated. On failure returns false with a short lowercase reason in
// |err| ("bad magic", "truncated: header claims 1398128 bytes, 200
// present").
bool readDdsHeader(const std::uint8_t* data, std::size_t size,
                   std::uint64_t fileSize, DdsInfo* info, std::string* err);

// The same for a whole file held in memory.
inline bool readDds(const std::uint8_t* data, std::size_t size, DdsInfo* info,
                    std::string* err) {
  return readDdsHeader(data, size, size, info, err);
}

// Where picture |ref| lies; false (with a reason) for a layer, level or
// slice the texture does not have.
bool locatePicture(const DdsInfo& info, const PictureRef& ref,
                   PictureSpan* span, std::string* err);

// Bytes of one slice of |width| x |height| pixels in |format|; false when
// it does not fit in 64 bits.
bool sliceBytes(const Format& format, std::uint32_t width, std::uint32_t height,
                std::uint64_t* bytes);

DdsFacts describe(const DdsInfo& info);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_DDS_H_
