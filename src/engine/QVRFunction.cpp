#include "engine/QVRFunction.h"

#include <iostream>
#include <sstream>
#include <utility>

#include "engine/entry_paths.h"
#include "engine/extractor.h"
#include "format/archive_index.h"
#include "platform/platform.h"
#include "util/report.h"

QVRFunction::QVRFunction() : dataStart(0) {}

std::vector<fileInfo> QVRFunction::readTable(std::string archivePath) {
  return readTable(std::move(archivePath), std::string());
}

namespace {

// Keeps, as fileInfo, the entries the filter selects.
class SelectedEntries : public archive::IndexVisitor {
 public:
  SelectedEntries(const std::string& extensionFilter,
                  std::vector<fileInfo>* entries)
      : extensionFilter_(extensionFilter), entries_(entries) {}

  bool selects(const archive::Entry& entry) const {
    return extensionFilter_.empty() ||
           extensionOf(entry.name) == extensionFilter_;
  }
  void fileRecord(archive::Entry& entry, std::uint32_t) override {
    if (!entries_ || !selects(entry)) return;
    entries_->push_back({entry.offset, entry.size, std::move(entry.directory),
                         std::move(entry.name)});
  }

 private:
  const std::string& extensionFilter_;
  std::vector<fileInfo>* entries_;
};

}  // namespace

std::vector<fileInfo> QVRFunction::readTable(std::string archivePath,
                                             std::string extensionFilter) {
  // The selected entries are counted in a first pass, so that the list is
  // allocated once at its exact size: grown as it is read, it would hold up
  // to twice the room it needs, which on an index of millions is most of
  // the program's memory. Reading the index costs little beside that.
  const SelectedEntries counter(extensionFilter, nullptr);
  archive::Index counted;
  std::string error;
  std::size_t count = 0;
  archive::readIndex(archivePath, &counted, &error,
                     [&](const archive::Entry& entry) {
                       if (counter.selects(entry)) ++count;
                       return false;
                     });
  std::vector<fileInfo> entries;
  entries.reserve(count);
  SelectedEntries collector(extensionFilter, &entries);
  archive::IndexPositions positions;
  const archive::IndexStatus status =
      archive::readIndex(archivePath, &collector, &positions, &error);
  dataStart = positions.dataStart;
  indexedFile_ = positions.identity;
  indexedSize_ = positions.archiveSize;
  if (status == archive::IndexStatus::kUnopenable)
    std::cout << "Impossible d'ouvrir le fichier";
  // Entries read before a break are dropped too: an index that does not end
  // where it says cannot be trusted to place any data.
  if (!archive::reportIndexStatus(archivePath, status, error,
                                  "nothing will be extracted"))
    return {};
  return entries;
}

std::int64_t QVRFunction::deltaHexaSector(std::int64_t position) {
  return archive::alignmentGap(position);
}

bool QVRFunction::extractFiles(std::string archivePath, std::string outputRoot,
                               std::vector<fileInfo> entries,
                               std::string extensionFilter) {
  EntryExtractor extractor(archivePath, dataStart, indexedFile_, indexedSize_);
  platform::_mkdir(outputRoot.c_str());
  bool allDone = true;
  std::string error;
  for (fileInfo& info : entries) {
    if (!extensionFilter.empty() && extensionOf(info.name) != extensionFilter)
      continue;
    // The list is this call's own copy: its names move to the record the
    // extractor takes.
    const archive::Entry entry{info.offset, info.size,
                               std::move(info.directory), std::move(info.name)};
    const bool done = extractor.extract(entry, outputRoot, &error);
    reportExtraction(outputPathOf(outputRoot, entry), done);
    if (!done) {
      reportError(error);
      allDone = false;
    }
  }
  return allDone;
}

std::vector<std::string> QVRFunction::split(const std::string& source,
                                            char delimiter) {
  std::vector<std::string> pieces;
  split(source, delimiter, pieces);
  return pieces;
}

std::vector<std::string>& QVRFunction::split(const std::string& source,
                                             char delimiter,
                                             std::vector<std::string>& pieces) {
  std::stringstream stream(source);
  std::string piece;
  while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}
