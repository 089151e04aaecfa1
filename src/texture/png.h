// Writing a decoded picture as PNG.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <string>

#include "texture/decode.h"

namespace texture {

// zlib's compression level for PNG data. Pictures of game textures are
// written for looking at, often many at once: level 6 (zlib's default)
// keeps files close to the smallest for a fraction of level 9's time.
constexpr int kPngZlibLevel = 6;

// Encodes |picture| as an 8-bit RGBA PNG into |png|. False with a reason
// when the picture is empty, its size disagrees with its pixels, or the
// encoder fails.
bool writePng(const Picture& picture, std::string* png, std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_PNG_H_
