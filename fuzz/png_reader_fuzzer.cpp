// Fuzz target: the PNG reader of edits (pack --like) on arbitrary bytes.
//
// Besides the sanitizers' findings and libFuzzer's memory limit (a PNG's
// memory must be bounded by the size its header declares), it checks what
// any answer must satisfy: a refusal has a reason; an accepted file's
// pixels are width x height, the size pngSize reads from the header alone;
// and the picture, written by the writer, reads back to the same pixels.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "texture/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  texture::Picture picture;
  std::string err;
  if (!texture::readPng(data, size, &picture, &err)) {
    FUZZ_CHECK(!err.empty(), "refused without a reason");
    return 0;
  }
  FUZZ_CHECK(
      picture.rgba.size() == std::size_t{picture.width} * picture.height * 4,
      "%ux%u but %zu bytes", picture.width, picture.height,
      picture.rgba.size());
  std::uint32_t width = 0, height = 0;
  FUZZ_CHECK(texture::pngSize(data, size, &width, &height, &err), "%s",
             err.c_str());
  FUZZ_CHECK(width == picture.width && height == picture.height,
             "header %ux%u, pixels %ux%u", width, height, picture.width,
             picture.height);
  std::string png;
  FUZZ_CHECK(texture::writePng(picture, &png, &err, texture::PngLevel::kFast),
             "%s", err.c_str());
  texture::Picture back;
  FUZZ_CHECK(texture::readPng(reinterpret_cast<const std::uint8_t*>(png.data()),
                              png.size(), &back, &err),
             "%s", err.c_str());
  FUZZ_CHECK(back.rgba == picture.rgba, "pixels changed through the writer");
  return 0;
}
