#include "texture/png.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
// Only the PNG reader of stb_image, with no file access of its own: the
// callers read files through the platform layer.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace texture {

namespace {

// A PNG is written row by row, filtered and compressed as it goes, into the
// string that will hold it: besides the picture and the PNG, memory holds
// only zlib's state and a few rows. (stb_image_write, which this replaced,
// holds a filtered copy of the whole picture and two copies of the
// compressed data at once.)

// Compressed bytes are cut into IDAT chunks of at most this many.
constexpr std::size_t kIdatBytes = 256 * 1024;
constexpr std::uint32_t kLargestSide = 0x7fffffff;  // PNG's limit

void putU32(std::string* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((value >> shift) & 0xff));
}

void putChunk(std::string* png, const char* type, const unsigned char* data,
              std::size_t size) {
  putU32(png, static_cast<std::uint32_t>(size));
  png->append(type, 4);
  png->append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size != 0) crc = crc32(crc, data, static_cast<uInt>(size));
  putU32(png, static_cast<std::uint32_t>(crc));
}

int paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left), pb = std::abs(p - up),
            pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : upLeft;
}

// The five filters of PNG applied to |row| (|bytes| long) below |above| (a
// row of zeros for the top one), each into its line of |lines|: the filter's
// number, then the filtered bytes. Returns the filter whose bytes, read as
// signed, have the smallest sum of magnitudes: the usual guess (libpng's,
// stb's) at what deflate compresses best.
int filterRow(const std::uint8_t* row, const std::uint8_t* above,
              std::size_t bytes, std::vector<std::uint8_t> lines[5]) {
  constexpr std::size_t kPixel = 4;
  for (int f = 0; f < 5; ++f) lines[f][0] = static_cast<std::uint8_t>(f);
  std::uint8_t* none = lines[0].data() + 1;
  std::uint8_t* sub = lines[1].data() + 1;
  std::uint8_t* up = lines[2].data() + 1;
  std::uint8_t* average = lines[3].data() + 1;
  std::uint8_t* best = lines[4].data() + 1;
  for (std::size_t i = 0; i < bytes; ++i) {
    const int left = i >= kPixel ? row[i - kPixel] : 0;
    const int upLeft = i >= kPixel ? above[i - kPixel] : 0;
    none[i] = row[i];
    sub[i] = static_cast<std::uint8_t>(row[i] - left);
    up[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    average[i] = static_cast<std::uint8_t>(row[i] - ((left + above[i]) >> 1));
    best[i] = static_cast<std::uint8_t>(row[i] - paeth(left, above[i], upLeft));
  }
  int chosen = 0;
  std::uint64_t smallest = UINT64_MAX;
  for (int f = 0; f < 5; ++f) {
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i <= bytes; ++i)
      sum += static_cast<std::uint64_t>(
          std::abs(static_cast<int>(static_cast<std::int8_t>(lines[f][i]))));
    if (sum < smallest) {
      smallest = sum;
      chosen = f;
    }
  }
  return chosen;
}

// Compresses |size| bytes at |data| into |stream|, and with |flush| Z_FINISH
// ends the stream; each full |out| buffer becomes an IDAT chunk.
bool deflateInto(z_stream* stream, const std::uint8_t* data, std::size_t size,
                 int flush, std::vector<unsigned char>* out, std::string* png) {
  stream->next_in = const_cast<Bytef*>(data);
  stream->avail_in = static_cast<uInt>(size);
  for (;;) {
    const int status = deflate(stream, flush);
    const bool full = stream->avail_out == 0;
    // Z_BUF_ERROR with room left means no progress can be made.
    if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && !full))
      return false;
    const std::size_t held = out->size() - stream->avail_out;
    if (full || (status == Z_STREAM_END && held != 0)) {
      putChunk(png, "IDAT", out->data(), held);
      stream->next_out = out->data();
      stream->avail_out = static_cast<uInt>(out->size());
    }
    if (status == Z_STREAM_END) return true;
    if (flush != Z_FINISH && stream->avail_in == 0) return true;
  }
}

}  // namespace

bool writePng(const Picture& picture, std::string* png, std::string* err) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.width > kLargestSide || picture.height > kLargestSide ||
      std::uint64_t{picture.width} * 4 * picture.height !=
          picture.rgba.size()) {
    *err = "picture size disagrees with its pixels";
    return false;
  }
  const std::size_t stride = std::size_t{picture.width} * 4;
  // zlib counts the bytes of one call in uInt.
  if (stride >= UINT_MAX) {
    *err = "picture too large for PNG";
    return false;
  }
  z_stream stream{};
  if (deflateInit(&stream, kPngZlibLevel) != Z_OK) {
    *err = "PNG encoding failed";
    return false;
  }
  bool written = false;
  const char* why = "PNG encoding failed";
  try {
    png->clear();
    // Room for the whole PNG at worst: pages of it that are never written
    // are never touched, and the string is never moved as it grows.
    const uLong bound =
        deflateBound(&stream, static_cast<uLong>(stride + 1) * picture.height);
    png->reserve(64 + bound + 12 * (bound / kIdatBytes + 1));
    png->append("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(&header, picture.width);
    putU32(&header, picture.height);
    // 8 bits a channel, RGBA, deflate, a filter type per row, not interlaced.
    header.append("\x08\x06\x00\x00\x00", 5);
    putChunk(png, "IHDR", reinterpret_cast<const unsigned char*>(header.data()),
             header.size());
    std::vector<unsigned char> out(kIdatBytes);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    std::vector<std::uint8_t> lines[5], zeros(stride, 0);
    for (std::vector<std::uint8_t>& line : lines) line.resize(stride + 1);
    const std::uint8_t* above = zeros.data();
    written = true;
    for (std::uint32_t y = 0; y < picture.height && written; ++y) {
      const std::uint8_t* row = picture.rgba.data() + y * stride;
      // Which filter a row gets. Pictures decoded from blocks are written
      // unfiltered: each row of a block holds at most a few colours, repeated
      // exactly along the row and in the rows below, and deflate finds those
      // repeats, which filtering turns into differences that depend on the
      // neighbours. Measured on the benchmark's textures (BC1 to BC3 with
      // grain) and on photos through BC1 and BC3, unfiltered rows came out 10%
      // to 30% smaller than adaptively filtered ones, and in less time; for
      // pixels stored as they are (A8R8G8B8), adaptive filtering was 40%
      // smaller.
      int filter = 0;
      if (picture.fromBlocks)
        std::memcpy(lines[0].data() + 1, row, stride);
      else
        filter = filterRow(row, above, stride, lines);
      written = deflateInto(&stream, lines[filter].data(), stride + 1,
                            Z_NO_FLUSH, &out, png);
      above = row;
    }
    written = written && deflateInto(&stream, nullptr, 0, Z_FINISH, &out, png);
    if (written) putChunk(png, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    written = false;
    why = "not enough memory for the PNG";
  }
  deflateEnd(&stream);
  if (!written) {
    std::string().swap(*png);
    *err = why;
  }
  return written;
}

namespace {

// stb counts bytes in int.
bool fitsStb(std::size_t size, std::string* err) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    *err = "file too large for the PNG reader";
    return false;
  }
  return true;
}

std::string stbReason() {
  const char* reason = stbi_failure_reason();
  return std::string("not a PNG that can be decoded: ") +
         (reason != nullptr ? reason : "unknown error");
}

struct StbFree {
  void operator()(void* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool pngSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width,
             std::uint32_t* height, std::string* err) {
  if (!fitsStb(size, err)) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
    *err = stbReason();
    return false;
  }
  *width = static_cast<std::uint32_t>(w);
  *height = static_cast<std::uint32_t>(h);
  return true;
}

bool readPng(const std::uint8_t* data, std::size_t size, Picture* out,
             std::string* err) {
  if (!fitsStb(size, err)) return false;
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (stbi_is_16_bit_from_memory(data, length)) {
    // stb's own reduction to 8 bits truncates; rounding keeps a 16-bit
    // save of an 8-bit picture (each value v * 257) exact.
    std::unique_ptr<stbi_us, StbFree> wide(
        stbi_load_16_from_memory(data, length, &w, &h, &channels, 4));
    if (!wide) {
      *err = stbReason();
      return false;
    }
    const std::size_t values = std::size_t{static_cast<std::uint32_t>(w)} *
                               static_cast<std::uint32_t>(h) * 4;
    out->rgba.resize(values);
    for (std::size_t i = 0; i < values; ++i)
      out->rgba[i] =
          static_cast<std::uint8_t>((wide.get()[i] * 255u + 32767u) / 65535u);
  } else {
    std::unique_ptr<stbi_uc, StbFree> narrow(
        stbi_load_from_memory(data, length, &w, &h, &channels, 4));
    if (!narrow) {
      *err = stbReason();
      return false;
    }
    const std::size_t values = std::size_t{static_cast<std::uint32_t>(w)} *
                               static_cast<std::uint32_t>(h) * 4;
    out->rgba.assign(narrow.get(), narrow.get() + values);
  }
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  return true;
}

}  // namespace texture
