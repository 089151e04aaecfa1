// Writing a decoded picture as PNG.
#ifndef EXTRACTGAMEFILE_TEXTURE_PNG_H_
#define EXTRACTGAMEFILE_TEXTURE_PNG_H_

#include <string>

#include "texture/decode.h"

namespace texture {

// zlib's compression level for PNG data. Pictures of game textures are
// written for looking at, often many at once. Measured over levels 1 to 9
// on the benchmark's textures and on photos through BC1 and BC3: level 4 is
// the lowest whose files are smaller than ImageMagick's on both (levels 1
// to 3 are up to 14% larger on photos); level 6 takes 70% more time for
// files within 2% of level 4's, level 9 four times as much.
constexpr int kPngZlibLevel = 4;

// Encodes |picture| as an 8-bit RGBA PNG into |png|, rows filtered as
// fromBlocks says (png.cpp), the PNG's own bytes and the picture being all
// it holds at its peak. False with a reason when the picture is empty, its
// size disagrees with its pixels, memory runs out or the encoder fails
// (|png| is then empty).
bool writePng(const Picture& picture, std::string* png, std::string* err);

}  // namespace texture

#endif  // EXTRACTGAMEFILE_TEXTURE_PNG_H_
