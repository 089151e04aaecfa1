#include "cfsi/png_extraction.h"

#include <algorithm>
#include <new>
#include <utility>

#include "cfsi/path_set.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "listing/texture_facts.h"
#include "platform/platform.h"
#include "texture/decode.h"
#include "texture/png.h"
#include "util/report.h"

namespace {

// The key two paths share when they name one file here: verify's rule.
std::string pathKey(const archive::Entry& entry) {
  return platform::fileNameKey(normalOutputPath(entry));
}

// Why a texture of |info|'s format cannot be decoded, or "".
std::string undecodable(const texture::DdsInfo& info) {
  std::string why;
  if (info.format.blockBytes != 0 &&
      texture::blockDecoderFor(info.format, &why) == nullptr)
    return why.empty() ? std::string("format not decoded") : why;
  return std::string();
}

// The entry made of |entry|'s picture: its name's extension replaced.
void toPng(archive::Entry* entry) { entry->name = pngPathOf(entry->name); }

}  // namespace

PngPlans::PngPlans(const std::string& archivePath,
                   const archive::IndexPositions& index,
                   const EntryTable& entries, texture::PngLevel level)
    : plans_(entries.size(), PngPlan::kAsIs), level_(level) {
  // Conversions allocate and free blocks of megabytes (an entry's bytes,
  // its picture, its filtered rows, its PNG) one after another: mapped
  // apart, their pages' faults took a quarter of the time, measured; kept
  // in the heap, the order convertToPng allocates them in keeps its peak
  // lower still.
  platform::keepLargeBlocksInHeap();
  int fd = -1;
  std::int64_t size = -1;
  std::string error;
  if (openIndexedArchive(archivePath, index, &fd, &size, &error) !=
      IndexedArchive::kSame)
    return;
  archive::Entry entry;
  std::string head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries.get(i, &entry);
    // An entry extraction refuses, or whose path names a folder, is left to
    // fail as it would without conversion.
    if (refusalOf(entry, index.dataStart, size).refused() ||
        namesAFolder(entry) ||
        !readEntryHead(fd, index.dataStart, size, entry,
                       texture::kDdsMaxHeaderBytes, &head, &error) ||
        !hasDdsMagic(head))
      continue;
    texture::DdsInfo info;
    std::string why;
    if (!texture::readDdsHeader(
            reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
            entry.size, &info, &why) ||
        !(why = undecodable(info)).empty()) {
      plans_[i] = PngPlan::kRefused;
      refusals_[i] = why;
      continue;
    }
    plans_[i] = PngPlan::kConvert;
  }
  platform::closeFile(fd);

  // Every file the entries make as they are, then each PNG against them
  // and against the PNGs before it. Both entries of a pair that meet stay
  // as they are: neither file takes the other's place.
  PathSet asIs(entries.size()), pngs(entries.size());
  std::uint32_t other = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries.get(i, &entry);
    asIs.insert(pathKey(entry), static_cast<std::uint32_t>(i), &other);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (plans_[i] != PngPlan::kConvert && plans_[i] != PngPlan::kConflict)
      continue;
    entries.get(i, &entry);
    toPng(&entry);
    const std::string key = pathKey(entry);
    if (asIs.find(key, &other) && other != i) {
      plans_[i] = PngPlan::kConflict;
      conflicts_.emplace(i, other);
    }
    if (!pngs.insert(key, static_cast<std::uint32_t>(i), &other) &&
        !pngs.full()) {
      plans_[i] = PngPlan::kConflict;
      conflicts_.emplace(i, other);
      plans_[other] = PngPlan::kConflict;
      conflicts_.emplace(other, i);
    }
  }
  for (PngPlan plan : plans_)
    if (plan == PngPlan::kConvert) ++converted_;
}

void PngPlans::target(std::size_t i, archive::Entry* entry) const {
  if (plans_[i] == PngPlan::kConvert) toPng(entry);
}

int convertToPng(const archive::Entry& entry, const std::string& outputRoot,
                 EntryExtractor* extractor, texture::PngLevel level,
                 std::string* png, std::string* error) {
  // The header first, then only the bytes up to the end of the main
  // picture: the other levels and layers are never read.
  std::string bytes;
  if (!extractor->readEntry(entry, outputRoot, texture::kDdsMaxHeaderBytes,
                            &bytes, error))
    return 2;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  texture::DdsInfo info;
  texture::PictureSpan main;
  if (!texture::readDdsHeader(data, bytes.size(), entry.size, &info, error) ||
      !texture::locatePicture(info, texture::PictureRef(), &main, error))
    return 1;
  try {
    // Room for the PNG writer's filtered rows (a byte more than the
    // picture's per row) comes with the bytes, freed before they are
    // taken: the rows then reuse it rather than extend the heap past the
    // bytes and the picture, which for an uncompressed texture are as large
    // as each other.
    bytes.reserve(std::max<std::uint64_t>(
        main.offset + main.bytes,
        (std::uint64_t{main.width} * 4 + 1) * main.height));
    if (!extractor->readEntry(entry, outputRoot, main.offset + main.bytes,
                              &bytes, error))
      return 2;
    texture::Picture picture;
    if (!texture::decodePicture(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
            info, texture::PictureRef(), &picture, error))
      return 1;
    std::string().swap(bytes);
    if (!texture::writePng(std::move(picture), png, error, level)) return 1;
  } catch (const std::bad_alloc&) {
    *error = "not enough memory to convert it";
    return 1;
  }
  return 0;
}

void PngPlans::extract(std::size_t i, const archive::Entry& entry,
                       const std::string& outputRoot, const EntryTable& entries,
                       EntryExtractor* extractor, ItemOutcome* outcome) const {
  const PngPlan plan = plans_[i];
  if (plan == PngPlan::kAsIs) {
    outcome->done = extractor->extract(entry, outputRoot, &outcome->error);
    return;
  }
  std::string why;
  if (plan == PngPlan::kConvert) {
    std::string png;
    switch (convertToPng(entry, outputRoot, extractor, level_, &png, &why)) {
      case 0: {
        archive::Entry pngEntry = entry;
        toPng(&pngEntry);
        outcome->done =
            extractor->extractBytes(pngEntry, outputRoot, png, &outcome->error);
        return;
      }
      case 2:
        outcome->done = false;
        outcome->error = why;
        return;
      default:
        break;
    }
  } else if (plan == PngPlan::kRefused) {
    why = refusals_.at(i);
  } else {
    archive::Entry other;
    entries.get(conflicts_.at(i), &other);
    archive::Entry pngEntry = entry;
    toPng(&pngEntry);
    why = "its PNG " + printable(outputPathOf(outputRoot, pngEntry)) +
          " is a path " + printable(outputPathOf(std::string(), other)) +
          " also takes";
  }
  outcome->done = extractor->extract(entry, outputRoot, &outcome->error);
  // A done entry's error is the warning that it was not converted.
  if (outcome->done)
    outcome->error = printable(outputPathOf(outputRoot, entry)) +
                     ": not converted to PNG (" + why + "); extracted as it is";
}
