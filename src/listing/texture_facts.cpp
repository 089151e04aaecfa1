/*
 * Reads what a DDS header states about a texture and shows it as JSON or as one line of text.
 * textureFactsOf does the checking once, through texture::readDdsHeader and texture::describe. The
 * two formatters only read the TextureFacts it fills, so both show the same fields under the same
 * conditions.
 */
#include "listing/texture_facts.h"

bool hasDdsMagic(const std::uint8_t* head, std::size_t size) {
  // The size check comes first, so a head shorter than four bytes is never indexed.
  return size >= 4 && head[0] == 'D' && head[1] == 'D' && head[2] == 'S' &&
         head[3] == ' ';
}

bool hasDdsMagic(const std::string& head) {
  return hasDdsMagic(reinterpret_cast<const std::uint8_t*>(head.data()),
                     head.size());
}

TextureFacts textureFactsOf(const std::uint8_t* head, std::size_t size,
                            std::uint64_t entrySize) {
  TextureFacts result;
  texture::DdsInfo info;
  result.ok =
      texture::readDdsHeader(head, size, entrySize, &info, &result.error);
  if (!result.ok) return result;
  result.facts = texture::describe(info);
  // A texture that is not a cube reports 0 faces whatever info.cubeFaces holds.
  result.cubeFaces = info.cube ? info.cubeFaces : 0;
  result.arraySize = info.arraySize;
  return result;
}

nlohmann::json textureFactsJson(const TextureFacts& facts) {
  if (!facts.ok) return {{"error", facts.error}};
  const texture::DdsFacts& f = facts.facts;
  nlohmann::json object = {{"format", f.format},
                           {"width", f.width},
                           {"height", f.height},
                           {"mips", f.mips}};
  // Only counts above 1 are added, so a plain 2D texture yields just the four base fields.
  if (facts.cubeFaces > 1) object["faces"] = facts.cubeFaces;
  if (f.depth > 1) object["depth"] = f.depth;
  if (facts.arraySize > 1) object["array"] = facts.arraySize;
  if (f.srgb) object["srgb"] = true;
  return object;
}

std::string textureFactsText(const TextureFacts& facts) {
  if (!facts.ok) return "DDS error: " + facts.error;
  const texture::DdsFacts& f = facts.facts;
  // A 256x256 BC1 texture with 9 levels gives "BC1 256x256 mips=9".
  std::string text = f.format + ' ' + std::to_string(f.width) + 'x' +
                     std::to_string(f.height) +
                     " mips=" + std::to_string(f.mips);
  if (facts.cubeFaces > 1) text += " faces=" + std::to_string(facts.cubeFaces);
  if (f.depth > 1) text += " depth=" + std::to_string(f.depth);
  if (facts.arraySize > 1) text += " array=" + std::to_string(facts.arraySize);
  if (f.srgb) text += " srgb";
  return text;
}
