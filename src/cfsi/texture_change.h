// What changed in a texture entry, told from the headers of its two
// versions, for cfsi diff.
#ifndef EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_
#define EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_

#include <cstdint>
#include <functional>
#include <string>

// |oldHead| and |newHead| are the first bytes (up to
// texture::kDdsMaxHeaderBytes) of two versions of an entry of |oldSize| and
// |newSize| bytes that differ; |sameFrom(offset)| tells whether the two
// hold the same bytes from |offset| to their ends. Returns "" unless both
// are DDS textures whose headers read; then, when format, size and layout
// are the same, "pixels" (the header is the same), "header" (only header
// fields changed: the pictures' bytes are the same) or "pixels and
// header"; otherwise what changed, as "BC3 256x256 9 mips -> BC3 512x512
// 10 mips". A cube (with its faces when fewer than six), an array, a
// volume, sRGB, signed values (BC4S, BC5S, BC6H SF16) and premultiplied
// alpha (DXT2, DXT4) are said after the mips, so that a change of what the
// stored values mean shows even where the block layout stays.
std::string textureChange(
    const std::string& oldHead, std::uint64_t oldSize,
    const std::string& newHead, std::uint64_t newSize,
    const std::function<bool(std::uint64_t offset)>& sameFrom);

// How many units of the pictures differ between two whole versions of a
// texture entry of one layout (textureChange said "pixels"), over every
// layer, level and slice: "4 of 131072 blocks" (4x4 blocks of a block
// format, pixels of the other layouts). "" when the bytes are no texture
// both read alike.
std::string unitsChanged(const std::string& oldBytes,
                         const std::string& newBytes);

#endif  // EXTRACTGAMEFILE_CFSI_TEXTURE_CHANGE_H_
