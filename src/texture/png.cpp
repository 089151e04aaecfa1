#include "texture/png.h"

#include <zlib.h>

#include <climits>
#include <cstdlib>

namespace {

// stb's own deflate is simple and slow; zlib compresses better and faster.
// stb frees what this returns with free().
unsigned char* zlibCompress(unsigned char* data, int size, int* outSize,
                            int /*stbLevel*/) {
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

bool writePng(const Picture& picture, std::string* png, std::string* err) {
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
  png->clear();
  if (!stbi_write_png_to_func(append, png, static_cast<int>(picture.width),
                              static_cast<int>(picture.height), 4,
                              picture.rgba.data(), static_cast<int>(stride))) {
    *err = "PNG encoding failed";
    return false;
  }
  return true;
}

}  // namespace texture
