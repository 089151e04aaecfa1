#include "cfsi/png_extraction.h"

#include <algorithm>

#include "cfsi/path_set.h"
#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "listing/texture_facts.h"
#include "picture/entry_picture.h"
#include "platform/platform.h"
#include "texture/decode.h"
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

// The entry made of |entry|'s picture.
void toPng(archive::Entry* entry) { *entry = picture::pictureEntryOf(*entry); }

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
        !readEntryBytes(fd, index.dataStart, size, entry, 0,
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
    const std::string ownKey = pathKey(entry);
    toPng(&entry);
    const std::string key = pathKey(entry);
    // A PNG whose name cannot be made would fail where the texture itself
    // can be written.
    if (platform::nameLength(key.substr(key.rfind('/') + 1)) >
        platform::maxNameLength()) {
      plans_[i] = PngPlan::kRefused;
      refusals_[i] = "its PNG's name would be longer than the " +
                     std::to_string(platform::maxNameLength()) +
                     " bytes this system allows";
      continue;
    }
    // A texture named *.png (in any case where names fold) would have its
    // picture take its own place, and pack would take that picture back
    // as the entry's bytes.
    if (key == ownKey) {
      plans_[i] = PngPlan::kConflict;
      conflicts_.emplace(i, i);
    }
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
  // A PNG whose path is a folder another entry's file lies in: neither
  // could be made where the other is.
  const bool anyPng = std::any_of(plans_.begin(), plans_.end(), [](PngPlan p) {
    return p == PngPlan::kConvert || p == PngPlan::kConflict;
  });
  std::string lastFolder;
  for (std::size_t j = 0; anyPng && j < entries.size(); ++j) {
    entries.get(j, &entry);
    std::string folder = parentOf(normalOutputPath(entry));
    // Entries of one folder follow each other: its levels are looked up once.
    if (j > 0 && folder == lastFolder) continue;
    lastFolder = folder;
    for (; !folder.empty(); folder = parentOf(folder)) {
      std::uint32_t i = 0;
      if (!pngs.find(platform::fileNameKey(folder), &i)) continue;
      if (plans_[i] != PngPlan::kConvert && plans_[i] != PngPlan::kConflict)
        continue;
      plans_[i] = PngPlan::kConflict;
      conflicts_.emplace(i, j);
      folderConflicts_.insert(i);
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
  // Through the extractor, so that every refusal of extraction applies.
  const picture::EntryReader read = [&](std::uint64_t from, std::uint64_t count,
                                        std::string* bytes, std::string* why) {
    return extractor->readEntry(entry, outputRoot, from, count, bytes, why);
  };
  switch (picture::mainPictureAsPng(read, entry.size, png, error, level)) {
    case picture::Outcome::kMade:
      return 0;
    case picture::Outcome::kUnreadable:
      return 2;
    case picture::Outcome::kNotTexture:
      *error = "no DDS magic";
      return 1;
    case picture::Outcome::kRefused:
      break;
  }
  return 1;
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
          (conflicts_.at(i) == i ? std::string(" is its own path")
           : folderConflicts_.count(i) != 0
               ? " is a folder " +
                     printable(outputPathOf(std::string(), other)) + " lies in"
               : " is a path " + printable(outputPathOf(std::string(), other)) +
                     " also takes");
  }
  outcome->done = extractor->extract(entry, outputRoot, &outcome->error);
  // A done entry's error is the warning that it was not converted.
  if (outcome->done)
    outcome->error = printable(outputPathOf(outputRoot, entry)) +
                     ": not converted to PNG (" + why + "); extracted as it is";
}
