// Fuzz target: the texture layer on arbitrary bytes read as a DDS file.
//
// Every picture of every layer, level and slice is decoded and the main
// picture written as PNG. Besides the sanitizers' findings, it checks what
// any accepted file must satisfy: the header alone (with the file's size)
// gives the same answer as the whole file, every picture lies within the
// file and decodes to width x height pixels.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "texture/decode.h"
#include "texture/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  texture::DdsInfo info, fromHeader;
  std::string err, headerErr;
  bool whole = texture::readDds(data, size, &info, &err);
  std::size_t headerBytes =
      size < texture::kDdsMaxHeaderBytes ? size : texture::kDdsMaxHeaderBytes;
  bool header =
      texture::readDdsHeader(data, headerBytes, size, &fromHeader, &headerErr);
  FUZZ_CHECK(whole == header && err == headerErr, "%s / %s", err.c_str(),
             headerErr.c_str());
  if (!whole) {
    FUZZ_CHECK(!err.empty(), "refused without a reason");
    return 0;
  }
  FUZZ_CHECK(info.totalBytes <= size, "%llu > %zu",
             static_cast<unsigned long long>(info.totalBytes), size);
  texture::Picture picture;
  for (std::uint32_t layer = 0; layer < info.layers; ++layer)
    for (std::uint32_t level = 0; level < info.mips; ++level) {
      std::uint32_t slices = info.depth >> level ? info.depth >> level : 1;
      for (std::uint32_t slice = 0; slice < slices; ++slice) {
        // Every format the header reader accepts decodes, and a parsed
        // header has already been checked against the bytes present.
        FUZZ_CHECK(texture::decodePicture(
                       data, size, info, {layer, level, slice}, &picture, &err),
                   "%s", err.c_str());
        FUZZ_CHECK(picture.rgba.size() ==
                       std::size_t{picture.width} * picture.height * 4,
                   "picture size");
      }
    }
  FUZZ_CHECK(texture::decodeMainPicture(data, size, &picture, &err), "%s",
             err.c_str());
  std::string png;
  FUZZ_CHECK(texture::writePng(picture, &png, &err), "%s", err.c_str());
  return 0;
}
