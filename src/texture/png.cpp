#include "texture/png.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace texture {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P',  'N',  'G',
                                        0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::size_t kIhdrData = 13;
constexpr std::size_t kIdatOffset = sizeof kSignature + kChunkFrame + kIhdrData;
constexpr std::size_t kMaxIdat = std::size_t{1} << 30;
constexpr std::size_t kBytesPerPixel = 4;

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Frames the |length| bytes of data at |chunk| + 8 as a chunk of |type|:
// length before, CRC of type and data after.
void frameChunk(std::uint8_t* chunk, const char* type, std::size_t length) {
  put32(chunk, static_cast<std::uint32_t>(length));
  std::memcpy(chunk + 4, type, 4);
  put32(chunk + 8 + length,
        libdeflate_crc32(0, chunk + 4, length + 4) & 0xFFFFFFFFu);
}

// libdeflate's levels, measured on the benchmark's textures (files against
// ImageMagick's; compression's share of the instructions of writing one
// 1024x1024 A8R8G8B8 texture with its decoding): level 1, 0.93 of the
// bytes, 53%; level 3, 0.91, 67% (level 2 no faster, levels 5 to 7 a
// further 1% smaller for a quarter more time); level 12, 0.87, several
// times as long.
int deflateLevel(PngLevel level) {
  switch (level) {
    case PngLevel::kFast:
      return 1;
    case PngLevel::kSmall:
      return 12;
    case PngLevel::kDefault:
      break;
  }
  return 3;
}

// Each filter's row: |row| the pixels, |prev| the row above (nullptr for
// the first, which the format sees as a row of zeros). The loops work on
// vectors of bytes (GCC's and Clang's vector extensions, SSE2 on x86-64,
// NEON on ARM): compilers at -O2 leave the plain byte loops scalar, and
// Paeth then took as long as the compression.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Lanes8 = std::int16_t __attribute__((vector_size(16)));

template <typename V>
V load(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
void store(std::uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

Lanes8 absolute(Lanes8 v) {
  const Lanes8 sign = v >> 15;
  return (v ^ sign) - sign;
}

// Rows are 4 bytes a pixel, so whole vectors end at most 15 bytes short of
// the row; the rest is done byte by byte.
void filterSub(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) out[i] = row[i];
  std::size_t i = kBytesPerPixel;
  for (; i + 16 <= n; i += 16)
    store(out + i,
          load<Bytes16>(row + i) - load<Bytes16>(row + i - kBytesPerPixel));
  for (; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - row[i - kBytesPerPixel]);
}

void filterUp(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
              std::uint8_t* out) {
  if (prev == nullptr) {
    std::memcpy(out, row, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16)
    store(out + i, load<Bytes16>(row + i) - load<Bytes16>(prev + i));
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
}

std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c),
            pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>((pa <= pb && pa <= pc) ? a
                                   : pb <= pc             ? b
                                                          : c);
}

void filterPaeth(const std::uint8_t* row, const std::uint8_t* prev,
                 std::size_t n, std::uint8_t* out) {
  // With no row above, Paeth predicts from the left alone, as Sub; on the
  // first pixel, from above alone, as Up.
  if (prev == nullptr) return filterSub(row, n, out);
  for (std::size_t i = 0; i < kBytesPerPixel; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
  std::size_t i = kBytesPerPixel;
  for (; i + 8 <= n; i += 8) {
    const Lanes8 a =
        __builtin_convertvector(load<Bytes8>(row + i - kBytesPerPixel), Lanes8);
    const Lanes8 b = __builtin_convertvector(load<Bytes8>(prev + i), Lanes8);
    const Lanes8 c = __builtin_convertvector(
        load<Bytes8>(prev + i - kBytesPerPixel), Lanes8);
    const Lanes8 x = __builtin_convertvector(load<Bytes8>(row + i), Lanes8);
    const Lanes8 pa = absolute(b - c), pb = absolute(a - c),
                 pc = absolute(b - c + a - c);
    const Lanes8 takeA = (pa <= pb) & (pa <= pc);
    const Lanes8 takeB = pb <= pc;
    const Lanes8 predicted =
        (a & takeA) | (((b & takeB) | (c & ~takeB)) & ~takeA);
    store(out + i, __builtin_convertvector(x - predicted, Bytes8));
  }
  for (; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(
        row[i] -
        paeth(row[i - kBytesPerPixel], prev[i], prev[i - kBytesPerPixel]));
}

void filterRow(PngFilter filter, const std::uint8_t* row,
               const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
  switch (filter) {
    case PngFilter::kNone:
      std::memcpy(out, row, n);
      return;
    case PngFilter::kSub:
      return filterSub(row, n, out);
    case PngFilter::kUp:
      return filterUp(row, prev, n, out);
    case PngFilter::kPaeth:
      return filterPaeth(row, prev, n, out);
  }
}

std::uint64_t signedSum(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i)
    sum += static_cast<std::uint64_t>(
        std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i]))));
  return sum;
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const {
    libdeflate_free_compressor(c);
  }
};

// One compressor per level and thread, kept: making one costs more than
// compressing a thumbnail.
libdeflate_compressor* compressorFor(PngLevel level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree>
      compressors[3];
  auto& slot = compressors[static_cast<int>(level)];
  if (!slot) slot.reset(libdeflate_alloc_compressor(deflateLevel(level)));
  return slot.get();
}

// Cuts the zlib stream of |length| bytes at |png| + kIdatOffset + 8 into
// IDAT chunks of at most kMaxIdat bytes, moving the later pieces back to
// make room for the frames between them, and appends IEND.
void frameIdatAndEnd(std::string* png, std::size_t length) {
  const std::size_t chunks =
      length == 0 ? 1 : (length + kMaxIdat - 1) / kMaxIdat;
  png->resize(kIdatOffset + length + chunks * kChunkFrame + kChunkFrame);
  auto* base = reinterpret_cast<std::uint8_t*>(&(*png)[0]);
  for (std::size_t i = chunks; i-- > 0;) {
    const std::size_t from = i * kMaxIdat;
    const std::size_t piece = std::min(kMaxIdat, length - from);
    std::uint8_t* chunk = base + kIdatOffset + i * (kMaxIdat + kChunkFrame);
    if (i > 0) std::memmove(chunk + 8, base + kIdatOffset + 8 + from, piece);
    frameChunk(chunk, "IDAT", piece);
  }
  frameChunk(base + png->size() - kChunkFrame, "IEND", 0);
}

}  // namespace

bool pngLevelNamed(const std::string& word, PngLevel* level) {
  static const struct {
    const char* name;
    PngLevel level;
  } kLevels[] = {{"fast", PngLevel::kFast},
                 {"default", PngLevel::kDefault},
                 {"small", PngLevel::kSmall}};
  for (const auto& known : kLevels) {
    if (word == known.name) {
      *level = known.level;
      return true;
    }
  }
  return false;
}

PngFilter choosePngFilter(const Picture& picture, PngLevel /*level*/) {
  static constexpr PngFilter kCandidates[] = {PngFilter::kPaeth, PngFilter::kUp,
                                              PngFilter::kSub};
  const std::size_t stride = std::size_t{picture.width} * kBytesPerPixel;
  if (picture.height < 2 || picture.rgba.size() != stride * picture.height)
    return PngFilter::kSub;
  // About 64 rows, spread over the picture, tell the filters apart as well
  // as all of them for a fraction of a percent of the writing time.
  const std::size_t step = std::max<std::size_t>(1, picture.height / 64);
  std::unique_ptr<std::uint8_t[]> scratch(new std::uint8_t[stride]);
  PngFilter best = kCandidates[0];
  std::uint64_t bestSum = UINT64_MAX;
  for (PngFilter filter : kCandidates) {
    std::uint64_t sum = 0;
    for (std::size_t y = 1; y < picture.height; y += step) {
      const std::uint8_t* row = picture.rgba.data() + y * stride;
      filterRow(filter, row, row - stride, stride, scratch.get());
      sum += signedSum(scratch.get(), stride);
    }
    if (sum < bestSum) {
      bestSum = sum;
      best = filter;
    }
  }
  return best;
}

bool writePng(Picture picture, std::string* png, std::string* err,
              PngLevel level) {
  const PngFilter filter = choosePngFilter(picture, level);
  return writePngFiltered(std::move(picture), filter, level, png, err);
}

bool writePngFiltered(Picture picture, PngFilter filter, PngLevel level,
                      std::string* png, std::string* err) {
  const std::size_t stride = std::size_t{picture.width} * kBytesPerPixel;
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() / stride != picture.height ||
      picture.rgba.size() % stride != 0) {
    *err = "picture size disagrees with its pixels";
    return false;
  }
  if (picture.width > 0x7FFFFFFFu || picture.height > 0x7FFFFFFFu ||
      picture.height > SIZE_MAX / (stride + 1)) {
    *err = "picture too large for PNG";
    return false;
  }
  const std::size_t filteredBytes = (stride + 1) * picture.height;
  try {
    // The filtered rows are the compressor's input, made in place.
    std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[filteredBytes]);
    const std::uint8_t* pixels = picture.rgba.data();
    for (std::size_t y = 0; y < picture.height; ++y) {
      std::uint8_t* out = rows.get() + y * (stride + 1);
      out[0] = static_cast<std::uint8_t>(filter);
      filterRow(filter, pixels + y * stride,
                y == 0 ? nullptr : pixels + (y - 1) * stride, stride, out + 1);
    }
    std::vector<std::uint8_t>().swap(picture.rgba);

    libdeflate_compressor* compressor = compressorFor(level);
    if (compressor == nullptr) throw std::bad_alloc();
    const std::size_t bound =
        libdeflate_zlib_compress_bound(compressor, filteredBytes);
    png->clear();
    png->resize(kIdatOffset + 8 + bound);
    auto* base = reinterpret_cast<std::uint8_t*>(&(*png)[0]);
    const std::size_t compressed = libdeflate_zlib_compress(
        compressor, rows.get(), filteredBytes, base + kIdatOffset + 8, bound);
    rows.reset();
    if (compressed == 0) {
      *err = "PNG compression failed";
      return false;
    }
    std::memcpy(base, kSignature, sizeof kSignature);
    std::uint8_t* ihdr = base + sizeof kSignature;
    put32(ihdr + 8, picture.width);
    put32(ihdr + 12, picture.height);
    const std::uint8_t kRgba8[5] = {8, 6, 0, 0, 0};
    std::memcpy(ihdr + 16, kRgba8, sizeof kRgba8);
    frameChunk(ihdr, "IHDR", kIhdrData);
    frameIdatAndEnd(png, compressed);
  } catch (const std::bad_alloc&) {
    png->clear();
    *err = "not enough memory to write the PNG";
    return false;
  }
  return true;
}

namespace {

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const {
    libdeflate_free_decompressor(d);
  }
};

// The chunks besides the picture are skipped but for their CRCs; none may
// hold more than this, nor all of them together.
constexpr std::size_t kMaxChunkBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxChunkCache = std::size_t{64} << 20;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::uint64_t kMaxInflation = 1032;

// A reader's reason in this program's words, where libspng's would leave a
// user guessing what is wrong with the file.
std::string reasonOf(int code) {
  switch (code) {
    case SPNG_ESIGNATURE:
      return "not a PNG (no PNG signature)";
    case SPNG_ECHUNK_CRC:
      return "damaged PNG: a chunk fails its CRC";
    case SPNG_EZLIB:
    case SPNG_EIDAT_STREAM:
      return "damaged PNG: its compressed picture data is corrupt";
    case SPNG_EIDAT_TOO_SHORT:
      return "damaged PNG: its compressed picture data ends before the "
             "picture does";
    case SPNG_EOF:
    case SPNG_EIO:
    case SPNG_EOI:
      return "damaged PNG: the file ends before its end chunk (IEND)";
    case SPNG_ECHUNK_LIMITS:
      return "a PNG chunk is larger than the " +
             std::to_string(kMaxChunkBytes >> 20) + " MiB this reader takes";
    case SPNG_EMEM:
      return "not enough memory to read the PNG";
    default:
      break;
  }
  return std::string("not a PNG that can be decoded: ") + spng_strerror(code);
}

bool failed(int code, std::string* err) {
  if (code == 0) return false;
  *err = reasonOf(code);
  return true;
}

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[2]} << 8 | p[3];
}

bool openPng(const std::uint8_t* data, std::size_t size, Spng* ctx,
             spng_ihdr* ihdr, std::string* err) {
  if (size < sizeof kSignature ||
      std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    *err = reasonOf(SPNG_ESIGNATURE);
    return false;
  }
  ctx->reset(spng_ctx_new(0));
  if (!*ctx) {
    *err = reasonOf(SPNG_EMEM);
    return false;
  }
  spng_ctx* c = ctx->get();
  if (failed(spng_set_crc_action(c, SPNG_CRC_ERROR, SPNG_CRC_ERROR), err) ||
      failed(spng_set_chunk_limits(c, kMaxChunkBytes, kMaxChunkCache), err) ||
      failed(spng_set_png_buffer(c, data, size), err) ||
      failed(spng_get_ihdr(c, ihdr), err))
    return false;
  return true;
}

std::string sizeText(const spng_ihdr& ihdr) {
  return std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height);
}

// The bytes of the filtered rows the header declares: one filter byte and
// the packed samples per row, for each of the seven passes of an
// interlaced picture that has pixels.
std::uint64_t filteredSize(const spng_ihdr& ihdr) {
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint64_t bits =
      std::uint64_t{ihdr.bit_depth} * kChannels[ihdr.color_type % 7];
  auto rows = [bits](std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return std::uint64_t{0};
    return height * ((width * bits + 7) / 8 + 1);
  };
  if (ihdr.interlace_method == 0) return rows(ihdr.width, ihdr.height);
  static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0},
                                   {0, 2}, {1, 0}, {0, 1}};
  static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4},
                                  {2, 4}, {2, 2}, {1, 2}};
  std::uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint64_t w = ihdr.width, h = ihdr.height;
    total += rows((w + kStep[pass][0] - 1 - kStart[pass][0]) / kStep[pass][0],
                  (h + kStep[pass][1] - 1 - kStart[pass][1]) / kStep[pass][1]);
  }
  return total;
}

// Checks what libspng leaves unchecked once it has the picture's rows: the
// chunks up to IEND are whole and pass their CRCs, and the zlib stream of
// the IDAT chunks inflates to exactly the filtered rows the header declares
// and passes its Adler-32. libdeflate inflates into a buffer of the
// declared size, so a stream that would inflate past it (a decompression
// bomb) is refused as soon as it fills the buffer.
bool checkStream(const std::uint8_t* data, std::size_t size,
                 const spng_ihdr& ihdr, std::string* err) {
  std::vector<std::pair<const std::uint8_t*, std::size_t>> idat;
  std::size_t idatBytes = 0;
  std::size_t at = sizeof kSignature;
  for (;;) {
    if (size - at < kChunkFrame) {
      *err = reasonOf(SPNG_EOF);
      return false;
    }
    const std::uint32_t length = get32(data + at);
    if (length > kMaxChunkLength || size - at - kChunkFrame < length) {
      *err = reasonOf(SPNG_EOF);
      return false;
    }
    const std::uint8_t* type = data + at + 4;
    if ((libdeflate_crc32(0, type, length + 4) & 0xFFFFFFFFu) !=
        get32(type + 4 + length)) {
      *err = "damaged PNG: its " +
             std::string(reinterpret_cast<const char*>(type), 4) +
             " chunk fails its CRC";
      return false;
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      idat.emplace_back(type + 4, length);
      idatBytes += length;
    }
    at += kChunkFrame + length;
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  const std::uint64_t expected = filteredSize(ihdr);
  // Deflate makes at most 258 bytes of 2 bits (1032 per byte): a stream
  // that cannot fill the picture is refused before memory is taken for it.
  if (expected / kMaxInflation > idatBytes) {
    *err = reasonOf(SPNG_EIDAT_TOO_SHORT);
    return false;
  }
  if (expected > SIZE_MAX) {
    *err = reasonOf(SPNG_EMEM);
    return false;
  }
  std::vector<std::uint8_t> joined;
  const std::uint8_t* stream = idat.empty() ? data : idat[0].first;
  if (idat.size() > 1) {
    joined.reserve(idatBytes);
    for (const auto& piece : idat)
      joined.insert(joined.end(), piece.first, piece.first + piece.second);
    stream = joined.data();
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(
      libdeflate_alloc_decompressor());
  std::unique_ptr<std::uint8_t[]> rows(
      new std::uint8_t[std::max<std::uint64_t>(expected, 1)]);
  if (!inflater) throw std::bad_alloc();
  std::size_t made = 0;
  switch (
      libdeflate_zlib_decompress(inflater.get(), stream, idatBytes, rows.get(),
                                 static_cast<std::size_t>(expected), &made)) {
    case LIBDEFLATE_SUCCESS:
      if (made == expected) return true;
      *err = reasonOf(SPNG_EIDAT_TOO_SHORT);
      return false;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      *err = "damaged PNG: its compressed picture data inflates past the " +
             sizeText(ihdr) + " picture its header declares";
      return false;
    default:
      *err =
          "damaged PNG: its compressed picture data is corrupt or fails "
          "its Adler-32 checksum";
      return false;
  }
}

// Gives a palette picture's pixels from its indexes (|packed|, rows of
// |bitDepth|-bit indexes, each row starting on a byte), refusing an index
// past the palette: libspng would colour it from entries the file never
// gave.
bool expandPalette(spng_ctx* c, const spng_ihdr& ihdr,
                   const std::vector<std::uint8_t>& packed, Picture* out,
                   std::string* err) {
  spng_plte plte{};
  if (failed(spng_get_plte(c, &plte), err)) return false;
  spng_trns trns{};
  const bool hasTrns = spng_get_trns(c, &trns) == 0;
  std::uint8_t colours[256][4] = {};
  for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
    colours[i][0] = plte.entries[i].red;
    colours[i][1] = plte.entries[i].green;
    colours[i][2] = plte.entries[i].blue;
    colours[i][3] =
        hasTrns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
  }
  const unsigned depth = ihdr.bit_depth;
  const std::size_t rowBytes = (std::size_t{ihdr.width} * depth + 7) / 8;
  out->rgba.resize(std::size_t{ihdr.width} * ihdr.height * 4);
  std::uint8_t* pixel = out->rgba.data();
  for (std::uint32_t y = 0; y < ihdr.height; ++y) {
    const std::uint8_t* row = packed.data() + y * rowBytes;
    for (std::uint32_t x = 0; x < ihdr.width; ++x, pixel += 4) {
      const std::size_t bit = std::size_t{x} * depth;
      const unsigned index =
          (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      if (index >= plte.n_entries) {
        *err = "damaged PNG: a pixel's palette index (" +
               std::to_string(index) + ") lies past its palette of " +
               std::to_string(plte.n_entries) + " colours";
        return false;
      }
      std::memcpy(pixel, colours[index], 4);
    }
  }
  return true;
}

}  // namespace

bool pngSize(const std::uint8_t* data, std::size_t size, std::uint32_t* width,
             std::uint32_t* height, std::string* err) {
  Spng ctx;
  spng_ihdr ihdr{};
  if (!openPng(data, size, &ctx, &ihdr, err)) return false;
  *width = ihdr.width;
  *height = ihdr.height;
  return true;
}

bool readPng(const std::uint8_t* data, std::size_t size, Picture* out,
             std::string* err) {
  Spng ctx;
  spng_ihdr ihdr{};
  if (!openPng(data, size, &ctx, &ihdr, err)) return false;
  const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  if (pixels > kPngMaxPixels) {
    *err = "the PNG is " + sizeText(ihdr) + ", more than the " +
           std::to_string(kPngMaxPixels) + " pixels this reader takes";
    return false;
  }
  spng_ctx* c = ctx.get();
  try {
    if (!checkStream(data, size, ihdr, err)) return false;
    const bool palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    const bool wide = ihdr.bit_depth == 16;
    const int format = palette ? SPNG_FMT_PNG
                       : wide  ? SPNG_FMT_RGBA16
                               : SPNG_FMT_RGBA8;
    std::size_t decodedBytes = 0;
    if (failed(spng_decoded_image_size(c, format, &decodedBytes), err))
      return false;
    if (palette) {
      std::vector<std::uint8_t> indexes(decodedBytes);
      if (failed(spng_decode_image(c, indexes.data(), decodedBytes, format, 0),
                 err) ||
          failed(spng_decode_chunks(c), err) ||
          !expandPalette(c, ihdr, indexes, out, err))
        return false;
    } else if (wide) {
      // Read as 16 bits and rounded here: a 16-bit save of an 8-bit picture
      // (each value v * 257) then reads back exactly.
      std::unique_ptr<std::uint16_t[]> values(
          new std::uint16_t[decodedBytes / 2]);
      if (failed(spng_decode_image(c, values.get(), decodedBytes, format,
                                   SPNG_DECODE_TRNS),
                 err) ||
          failed(spng_decode_chunks(c), err))
        return false;
      out->rgba.resize(decodedBytes / 2);
      for (std::size_t i = 0; i < decodedBytes / 2; ++i)
        out->rgba[i] =
            static_cast<std::uint8_t>((values[i] * 255u + 32767u) / 65535u);
    } else {
      out->rgba.resize(decodedBytes);
      if (failed(spng_decode_image(c, out->rgba.data(), decodedBytes, format,
                                   SPNG_DECODE_TRNS),
                 err) ||
          failed(spng_decode_chunks(c), err))
        return false;
    }
  } catch (const std::bad_alloc&) {
    *err = reasonOf(SPNG_EMEM);
    return false;
  }
  out->width = ihdr.width;
  out->height = ihdr.height;
  return true;
}

}  // namespace texture
