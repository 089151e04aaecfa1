#include "cfsi/texture_change.h"

#include "texture/dds.h"

namespace {

bool readHeader(const std::string& head, std::uint64_t size,
                texture::DdsInfo* info) {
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
    if (info.cubeFaces != 6)
      text += " of " + std::to_string(info.cubeFaces) +
              (info.cubeFaces == 1 ? " face" : " faces");
  }
  if (info.arraySize > 1) text += " array of " + std::to_string(info.arraySize);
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
  if (oldHead.compare(0, headerBytes, newHead, 0, headerBytes) == 0)
    return "pixels";
  return sameFrom(oldInfo.dataOffset) ? "header" : "pixels and header";
}
