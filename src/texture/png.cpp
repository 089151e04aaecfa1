#include "texture/png.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The picture whose rows stb_image_write is filtering on this thread, which
// the compressor releases: stb reads no pixel once it has filtered the
// rows, and its interface takes no context to say so otherwise.
thread_local texture::Picture* filteredPicture = nullptr;

// stb's own deflate is simple and slow; zlib compresses better and faster.
// stb frees what this returns with free().
unsigned char* zlibCompress(unsigned char* data, int size, int* outSize,
                            int /*stbLevel*/) {
  if (filteredPicture != nullptr) {
    std::vector<std::uint8_t>().swap(filteredPicture->rgba);
    filteredPicture = nullptr;
  }
  uLongf bound = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (out == nullptr) return nullptr;
  if (compress2(out, &bound, data, static_cast<uLong>(size),
                texture::kPngZlibLevel) != Z_OK ||
      bound > INT_MAX) {
    std::free(out);
    return nullptr;
  }
  *outSize = static_cast<int>(bound);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS zlibCompress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include "stb_image_write.h"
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

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

}  // namespace

bool writePng(Picture picture, std::string* png, std::string* err) {
  std::size_t stride = std::size_t{picture.width} * 4;
  if (picture.width == 0 || picture.height == 0 ||
      picture.rgba.size() != stride * picture.height) {
    *err = "picture size disagrees with its pixels";
    return false;
  }
  // stb counts rows and the filtered image in int.
  if (picture.width > INT_MAX / 4 - 1 ||
      picture.height > INT_MAX / (stride + 1)) {
    *err = "picture too large for PNG";
    return false;
  }
  // stb's filter is a global of its own; set once, before any thread reads
  // it.
  static const bool filterSet = [] {
    stbi_write_force_png_filter = kPngFilter;
    return true;
  }();
  (void)filterSet;
  png->clear();
  filteredPicture = &picture;
  const bool written =
      stbi_write_png_to_func(append, png, static_cast<int>(picture.width),
                             static_cast<int>(picture.height), 4,
                             picture.rgba.data(), static_cast<int>(stride));
  filteredPicture = nullptr;
  if (!written) {
    *err = "PNG encoding failed";
    return false;
  }
  return true;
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
