// What changed in a texture entry, told from the headers of its two
// versions, for cfsi diff.
#ifndef EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_
#define EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_

#include <cstdint>
#include <string>

// |oldHead| and |newHead| are the first bytes (up to
// texture::kDdsMaxHeaderBytes) of two versions of an entry of |oldSize| and
// |newSize| bytes that differ. Returns "" unless both are DDS textures whose
// headers read; then "pixels" when format, size and layout are the same
// (and "pixels and header" when other header fields changed), or what
// changed, as "BC3 256x256 9 mips -> BC3 512x512 10 mips" (a cube, an
// array, a volume or sRGB said after the mips).
std::string textureChange(const std::string& oldHead, std::uint64_t oldSize,
                          const std::string& newHead, std::uint64_t newSize);

// How many units of the pictures differ between two whole versions of a
// texture entry of one layout (textureChange said "pixels"), over every
// layer, level and slice: "4 of 131072 blocks" (4x4 blocks of a block
// format, pixels of the other layouts). "" when the bytes are no texture
// both read alike.
std::string unitsChanged(const std::string& oldBytes,
                         const std::string& newBytes);

#endif  // EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_
