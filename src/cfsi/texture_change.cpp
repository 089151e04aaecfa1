/*
 * Describes how two versions of a DDS entry differ. textureChange() reads both headers and
 * compares short summaries of format, size and layout. When the summaries agree, it compares the
 * header bytes, then asks |sameFrom| about the bytes after them. unitsChanged() reads one whole
 * version, finds each layer, level and slice, and counts the blocks or pixels whose bytes differ.
 */
#include "cfsi/texture_change.h"

#include "texture/dds.h"

namespace {

bool readHeader(const std::string& head, std::uint64_t size,
                texture::DdsInfo* info) {
  // The reason a header is refused is dropped; any refusal makes the result "".
  std::string unused;
  return texture::readDdsHeader(
      reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), size,
      info, &unused);
}

std::string summaryOf(const texture::DdsInfo& info) {
  std::string text = info.format.name + " " + std::to_string(info.width) + "x" +
                     std::to_string(info.height);
  if (info.volume) text += "x" + std::to_string(info.depth);
  text += " " + std::to_string(info.mips) + (info.mips == 1 ? " mip" : " mips");
  if (info.cube) {
    text += " cube";
    // Six faces show as just "cube"; three show as "cube of 3 faces".
    if (info.cubeFaces != 6)
      text += " of " + std::to_string(info.cubeFaces) +
              (info.cubeFaces == 1 ? " face" : " faces");
  }
  if (info.arraySize > 1) text += " array of " + std::to_string(info.arraySize);
  // A format whose name already says SRGB does not get the word a second time.
  if (info.format.srgb && info.format.name.find("SRGB") == std::string::npos)
    text += " sRGB";
  if (info.format.isSigned) text += " signed";
  if (info.format.premultiplied) text += " premultiplied";
  return text;
}

}  // namespace

std::string textureChange(
    const std::string& oldHead, std::uint64_t oldSize,
    const std::string& newHead, std::uint64_t newSize,
    const std::function<bool(std::uint64_t offset)>& sameFrom) {
  texture::DdsInfo oldInfo, newInfo;
  if (!readHeader(oldHead, oldSize, &oldInfo) ||
      !readHeader(newHead, newSize, &newInfo))
    return "";
  const std::string before = summaryOf(oldInfo), after = summaryOf(newInfo);
  if (before != after) return before + " -> " + after;
  const std::size_t headerBytes = static_cast<std::size_t>(oldInfo.dataOffset);
  // The versions differ, so with equal summaries and equal header bytes the difference must lie in
  // the pixels.
  if (oldHead.compare(0, headerBytes, newHead, 0, headerBytes) == 0)
    return "pixels";
  return sameFrom(oldInfo.dataOffset) ? "header" : "pixels and header";
}

std::string unitsChanged(const std::string& oldBytes,
                         const std::string& newBytes) {
  texture::DdsInfo info;
  std::string error;
  // Versions of different lengths cannot share one layout, so they get "" without being read.
  if (oldBytes.size() != newBytes.size() ||
      !texture::readDds(reinterpret_cast<const std::uint8_t*>(oldBytes.data()),
                        oldBytes.size(), &info, &error))
    return "";
  const bool blocks = info.format.blockBytes != 0;
  const std::uint64_t unit =
      blocks ? info.format.blockBytes : info.format.bytesPerPixel;
  // A unit of 0 would never move |at| forward in the loop below.
  if (unit == 0) return "";
  std::uint64_t changed = 0, total = 0;
  for (std::uint32_t layer = 0; layer < info.layers; ++layer)
    for (std::uint32_t level = 0; level < info.mips; ++level)
      for (std::uint32_t slice = 0; slice < info.depth; ++slice) {
        texture::PictureSpan span;
        // A failed lookup ends only this level's slices; the loops go on with the next level.
        if (!texture::locatePicture(info, {layer, level, slice}, &span, &error))
          break;  // a volume's lower levels have fewer slices
        // A span of 64 bytes with 16-byte blocks gives 4 units; trailing bytes shorter than a unit
        // are not counted.
        for (std::uint64_t at = 0; at + unit <= span.bytes; at += unit) {
          ++total;
          if (oldBytes.compare(span.offset + at, unit, newBytes,
                               span.offset + at, unit) != 0)
            ++changed;
        }
      }
  return std::to_string(changed) + " of " + std::to_string(total) +
         (blocks ? " blocks" : " pixels");
}
