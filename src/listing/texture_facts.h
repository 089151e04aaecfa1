// What the header of a DDS texture in an archive says, for listings (cfsi
// list --textures) and for anything else that shows an archive's entries.
// Only an entry's first bytes are read: a few hundred bytes whatever its
// size.
#ifndef EXTRACTGAMEFILE_LISTING_TEXTURE_FACTS_H_
#define EXTRACTGAMEFILE_LISTING_TEXTURE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "texture/dds.h"

// True when |head|, the first |size| bytes of an entry, starts with the
// magic "DDS ": such an entry is a texture, whatever its name.
bool hasDdsMagic(const std::uint8_t* head, std::size_t size);
bool hasDdsMagic(const std::string& head);

// The facts of one texture, or why its header was refused.
struct TextureFacts {
  bool ok = false;
  std::string error;        // readDdsHeader's reason, when !ok
  texture::DdsFacts facts;  // texture::describe's facts, when ok
  // Faces of each cube (6, fewer for a legacy cube that omits some; 0 when
  // not a cube) and array elements (whole cubes for a cube map).
  std::uint32_t cubeFaces = 0, arraySize = 1;
};

// The facts of a DDS entry of |entrySize| bytes from its first |size| bytes
// (texture::kDdsMaxHeaderBytes are enough; fewer when the entry is shorter).
// The header is checked as readDdsHeader checks it, against the entry's
// size: a header whose pictures need even one byte more than the entry
// holds is refused ("truncated: header claims ...").
TextureFacts textureFactsOf(const std::uint8_t* head, std::size_t size,
                            std::uint64_t entrySize);

// The facts as a JSON object:
//   {"format":"BC1","width":256,"height":256,"mips":9}
// with "faces" (per cube), "depth" (of a volume) and "array" (elements)
// added only when more than one, and "srgb":true for sRGB-encoded colour;
// or {"error":"..."} when the header was refused. "format" is
// texture::Format's name: BC1..BC7 and BC6H for block formats, the DXGI
// name without its prefix for a DX10 header (R8G8B8A8_UNORM), and for a
// legacy mask layout its channels from the highest bit with their widths
// (A8R8G8B8, X8R8G8B8, R5G6B5, L8).
nlohmann::json textureFactsJson(const TextureFacts& facts);

// The same on one line, for a listing: "BC1 256x256 mips=9", then
// " faces=6", " depth=4", " array=2" when more than one and " srgb" when
// sRGB; or "DDS error: " and the reason.
std::string textureFactsText(const TextureFacts& facts);

#endif  // EXTRACTGAMEFILE_LISTING_TEXTURE_FACTS_H_
