#include "cfsi/cfsi_diff.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cfsi/entry_selection.h"
#include "cfsi/index_passes.h"
#include "cfsi/path_set.h"
#include "cfsi/texture_change.h"
#include "engine/copy_range.h"
#include "engine/entry_paths.h"
#include "engine/indexed_archive.h"
#include "format/archive_index.h"
#include "listing/json_names.h"
#include "platform/platform.h"
#include "texture/dds.h"
#include "util/report.h"

namespace {

constexpr std::size_t kCompareBufferBytes = 64 * 1024;

// The path an entry is compared under: extraction's, so that two
// spellings of one output path ("./a.dds", "a.dds") are one path.
std::string keyOf(const archive::Entry& entry) { return outputPathKey(entry); }

// An entry's path as its archive spells it, as it is printed.
std::string spellingOf(const archive::Entry& entry) {
  return outputPathOf(std::string(), entry);
}

// An entry's data range: all a comparison needs of OLD's entries, 8 bytes
// each.
struct Range {
  std::int32_t offset;
  std::uint32_t size;
};

// One archive, open for the comparison. Its entries are not held: each
// pass reads its index again, and between passes only hashes of paths and,
// for OLD, the data ranges are kept, a few tens of bytes per entry
// whatever the names' lengths.
struct Side {
  std::string archivePath;
  archive::IndexPositions index;
  std::size_t entries = 0;
  int fd = -1;
  std::int64_t size = -1;
  // Each path, to the number (from 0) of the last entry that has it.
  PathSet lastOfPath{0};
  // For OLD: each spelling of a path, to the last entry spelt so.
  PathSet lastOfSpelling{0};

  Side() = default;
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  ~Side() {
    if (fd >= 0) platform::closeFile(fd);
  }

  // Whether entry |number|, of path |key|, is the one that stands for it.
  bool stands(const std::string& key, std::uint32_t number) const {
    std::uint32_t last;
    return lastOfPath.find(key, &last) && last == number;
  }

  // Another pass over the index, as eachEntryAgain makes it.
  template <typename Visit>
  bool eachEntry(std::string* error, Visit visit) const {
    return eachEntryAgain(archivePath, index, entries, error, visit);
  }
};

// Reads the index of |side->archivePath|, counting its entries, and opens
// the archive for its data. On failure reports why and returns false.
bool openSide(Side* side) {
  std::string error;
  archive::Index index;
  const archive::IndexStatus status = archive::readIndex(
      side->archivePath, &index, &error, [side](const archive::Entry&) {
        ++side->entries;
        return false;
      });
  if (!archive::reportIndexStatus(side->archivePath, status, error,
                                  "nothing was compared"))
    return false;
  side->index = index;
  side->fd =
      openIndexedArchive(side->archivePath, side->index, &side->size, &error);
  if (side->fd < 0) {
    reportError(error + "; nothing was compared");
    return false;
  }
  return true;
}

// The entry of OLD that stands for the path of NEW's entry |entry|, and
// whether OLD spells the path otherwise.
struct Counterpart {
  bool found = false;
  std::uint32_t number = 0;
  bool respelled = false;
};

Counterpart counterpartOf(const Side& oldSide, const std::string& key,
                          const std::string& spelling) {
  Counterpart counterpart;
  counterpart.found = oldSide.lastOfPath.find(key, &counterpart.number);
  std::uint32_t spelt;
  counterpart.respelled =
      counterpart.found && !(oldSide.lastOfSpelling.find(spelling, &spelt) &&
                             spelt == counterpart.number);
  return counterpart;
}

// A second pass over OLD's index: which entry stands for each path and
// each spelling, and each entry's data range. False, with the problem
// reported, when the pass does not read the index the first read found.
bool mapOldPaths(Side* side, std::vector<Range>* ranges) {
  side->lastOfPath = PathSet(side->entries);
  side->lastOfSpelling = PathSet(side->entries);
  ranges->reserve(side->entries);
  std::string error;
  if (side->eachEntry(
          &error, [&](const archive::Entry& entry, std::uint32_t number) {
            ranges->push_back({entry.offset, entry.size});
            return side->lastOfPath.assign(keyOf(entry), number) &&
                   side->lastOfSpelling.assign(spellingOf(entry), number);
          }))
    return true;
  reportError(error + "; nothing was compared");
  return false;
}

// A NEW entry whose path OLD spells otherwise (NEW's number, OLD's), in
// NEW's order: its line needs OLD's spelling, read again for it.
using Respelling = std::pair<std::uint32_t, std::uint32_t>;

// The same for NEW, after OLD's: which entry stands for each path, and in
// |respelled|, each entry whose path OLD spells otherwise (whether it
// stands or not).
bool mapNewPaths(Side* side, const Side& oldSide,
                 std::vector<Respelling>* respelled) {
  side->lastOfPath = PathSet(side->entries);
  std::string error;
  if (side->eachEntry(&error, [&](const archive::Entry& entry,
                                  std::uint32_t number) {
        const std::string key = keyOf(entry);
        const Counterpart old = counterpartOf(oldSide, key, spellingOf(entry));
        if (old.respelled) respelled->push_back({number, old.number});
        return side->lastOfPath.assign(key, number);
      }))
    return true;
  reportError(error + "; nothing was compared");
  return false;
}

enum class Comparison { kSame, kDifferent, kNotCompared };

// Compares |size| bytes of OLD from |oldAt| with as many of NEW from
// |newAt|, through two fixed buffers; kNotCompared with |error| saying why
// when a read fails.
Comparison compareRanges(const Side& oldSide, std::int64_t oldAt,
                         const Side& newSide, std::int64_t newAt,
                         std::uint64_t size, std::string* error) {
  static const std::unique_ptr<char[]> oldBytes(new char[kCompareBufferBytes]);
  static const std::unique_ptr<char[]> newBytes(new char[kCompareBufferBytes]);
  while (size > 0) {
    const std::size_t n = size < kCompareBufferBytes
                              ? static_cast<std::size_t>(size)
                              : kCompareBufferBytes;
    if (!readExactly(oldSide.fd, oldAt, oldBytes.get(), n, error) ||
        !readExactly(newSide.fd, newAt, newBytes.get(), n, error))
      return Comparison::kNotCompared;
    if (std::memcmp(oldBytes.get(), newBytes.get(), n) != 0)
      return Comparison::kDifferent;
    oldAt += static_cast<std::int64_t>(n);
    newAt += static_cast<std::int64_t>(n);
    size -= n;
  }
  return Comparison::kSame;
}

// Compares the bytes of two entries of one size; reports an entry that
// cannot be compared. |oldEntry| needs only its range.
Comparison compareData(const Side& oldSide, const archive::Entry& oldEntry,
                       const Side& newSide, const archive::Entry& newEntry) {
  const std::string path = printable(outputPathOf(std::string(), newEntry));
  for (const auto& side : {std::make_pair(&oldSide, &oldEntry),
                           std::make_pair(&newSide, &newEntry)}) {
    const Side& s = *side.first;
    const archive::Entry& entry = *side.second;
    if (archive::dataInsideArchive(s.index.dataStart, entry, s.size)) continue;
    reportError(path + ": " +
                archive::dataOutsideMessage(s.index.dataStart, entry,
                                            printable(s.archivePath), s.size) +
                ", not compared");
    return Comparison::kNotCompared;
  }
  std::string error;
  const Comparison result = compareRanges(
      oldSide, archive::entryStart(oldSide.index.dataStart, oldEntry), newSide,
      archive::entryStart(newSide.index.dataStart, newEntry), newEntry.size,
      &error);
  if (result == Comparison::kNotCompared)
    reportError(path + ": " + error + ", not compared");
  return result;
}

// Writes the lines of the comparison, as text or as one JSON array.
class ChangePrinter {
 public:
  explicit ChangePrinter(bool json) {
    if (json) json_.reset(new JsonArrayStream(&std::cout));
  }

  // |oldEntry| or |newEntry| is null where that archive lacks the path;
  // only their sizes are read. |oldPath| is OLD's spelling of |path| when
  // it spells it otherwise, null when not; where both have the path,
  // |changed| says whether the bytes differ. |texture| is textureChange's
  // note on a changed texture, or "".
  void print(const std::string& path, const archive::Entry* oldEntry,
             const archive::Entry* newEntry, const std::string* oldPath,
             bool changed, const std::string& texture = "") {
    const char* change = oldEntry == nullptr   ? "+"
                         : newEntry == nullptr ? "-"
                         : changed             ? "M"
                                               : "R";
    if (json_) {
      nlohmann::json object = {{"change", change}, {"path", jsonName(path)}};
      if (oldPath != nullptr) object["old_path"] = jsonName(*oldPath);
      if (oldEntry != nullptr) object["old_size"] = oldEntry->size;
      if (newEntry != nullptr) object["new_size"] = newEntry->size;
      if (!texture.empty()) object["texture"] = texture;
      json_->add(object);
    } else {
      std::cout << change << ' ';
      if (oldPath != nullptr) std::cout << printable(*oldPath) << " -> ";
      std::cout << printable(path);
      if (!texture.empty())
        std::cout << " (" << texture << ")";
      else if (oldEntry != nullptr && newEntry != nullptr && changed)
        std::cout << " (" << oldEntry->size << " -> " << newEntry->size
                  << " bytes)";
      std::cout << '\n';
    }
  }

  void finish() {
    if (json_) json_->finish();
    std::cout.flush();
  }

 private:
  std::unique_ptr<JsonArrayStream> json_;  // none for text
};

struct Tally {
  std::size_t added = 0, removed = 0, changed = 0, same = 0, notCompared = 0;
  std::size_t respelled = 0;  // same bytes, spelt otherwise
};

// The header bytes of an entry: up to the largest DDS header, or "" when
// its data cannot be read.
std::string headOf(const Side& side, const archive::Entry& entry) {
  std::string head, error;
  return readEntryBytes(side.fd, side.index.dataStart, side.size, entry, 0,
                        texture::kDdsMaxHeaderBytes, &head, &error)
             ? head
             : "";
}

// How a changed texture changed (textureChange), or "" for other entries.
// |oldEntry| needs only its range.
// Where only pixels changed, how many blocks (unitsChanged), for entries
// small enough to read whole (32 MiB: diff otherwise reads through fixed
// buffers).
std::string textureNote(const Side& oldSide, const archive::Entry& oldEntry,
                        const Side& newSide, const archive::Entry& newEntry) {
  // Only asked once both headers read, so both entries lie inside their
  // archives; a failed read counts as a difference.
  const auto sameFrom = [&](std::uint64_t offset) {
    if (oldEntry.size != newEntry.size || offset > newEntry.size) return false;
    std::string error;
    const auto at = static_cast<std::int64_t>(offset);
    return compareRanges(
               oldSide,
               archive::entryStart(oldSide.index.dataStart, oldEntry) + at,
               newSide,
               archive::entryStart(newSide.index.dataStart, newEntry) + at,
               newEntry.size - offset, &error) == Comparison::kSame;
  };
  std::string note =
      textureChange(headOf(oldSide, oldEntry), oldEntry.size,
                    headOf(newSide, newEntry), newEntry.size, sameFrom);
  // How many blocks changed needs both entries whole: counted up to a size
  // that keeps diff's memory small, the plain note beyond it.
  constexpr std::uint64_t kLargestCounted = std::uint64_t{1} << 25;
  if (note.compare(0, 6, "pixels") != 0 || oldEntry.size > kLargestCounted ||
      newEntry.size > kLargestCounted)
    return note;
  std::string oldBytes(oldEntry.size, '\0'), newBytes(newEntry.size, '\0'),
      error;
  if (readExactly(oldSide.fd,
                  archive::entryStart(oldSide.index.dataStart, oldEntry),
                  &oldBytes[0], oldBytes.size(), &error) &&
      readExactly(newSide.fd,
                  archive::entryStart(newSide.index.dataStart, newEntry),
                  &newBytes[0], newBytes.size(), &error)) {
    const std::string units = unitsChanged(oldBytes, newBytes);
    if (!units.empty()) note.insert(6, ": " + units);
  }
  return note;
}

// OLD's spellings of the paths of NEW's entries |respelled| (by OLD's
// number), read in one more pass over OLD. False as above.
bool readOldSpellings(
    const Side& oldSide, const std::vector<Respelling>& respelled,
    std::unordered_map<std::uint32_t, std::string>* spelling) {
  spelling->clear();
  for (const Respelling& pair : respelled) (*spelling)[pair.second];
  std::string error;
  if (oldSide.eachEntry(&error,
                        [&](const archive::Entry& entry, std::uint32_t number) {
                          const auto found = spelling->find(number);
                          if (found != spelling->end())
                            found->second = spellingOf(entry);
                          return true;
                        }))
    return true;
  reportError(error);
  return false;
}

// The added, changed and respelled paths of NEW's entries |from| to |to|
// (not included), in NEW's index order; |oldSpelling| holds OLD's spelling
// of each respelled one. False as above.
bool compareNewEntries(
    const Side& oldSide, const std::vector<Range>& oldRanges,
    const Side& newSide, std::uint32_t from, std::uint32_t to,
    const std::unordered_map<std::uint32_t, std::string>& oldSpelling,
    ChangePrinter* printer, Tally* tally) {
  std::string error;
  if (newSide.eachEntry(
          &error, [&](const archive::Entry& entry, std::uint32_t number) {
            if (number < from || number >= to) return true;
            const std::string key = keyOf(entry);
            if (!newSide.stands(key, number))
              return true;  // a later one stands
            const std::string path = spellingOf(entry);
            const Counterpart old = counterpartOf(oldSide, key, path);
            if (!old.found) {
              printer->print(path, nullptr, &entry, nullptr, true);
              ++tally->added;
              return true;
            }
            archive::Entry oldEntry;
            oldEntry.offset = oldRanges[old.number].offset;
            oldEntry.size = oldRanges[old.number].size;
            const Comparison comparison =
                oldEntry.size != entry.size
                    ? Comparison::kDifferent
                    : compareData(oldSide, oldEntry, newSide, entry);
            const std::string* oldPath = nullptr;
            if (old.respelled) oldPath = &oldSpelling.at(old.number);
            if (comparison == Comparison::kDifferent) {
              printer->print(path, &oldEntry, &entry, oldPath, true,
                             textureNote(oldSide, oldEntry, newSide, entry));
              ++tally->changed;
            } else if (comparison == Comparison::kNotCompared) {
              ++tally->notCompared;
            } else if (oldPath != nullptr) {
              printer->print(path, &oldEntry, &entry, oldPath, false);
              ++tally->respelled;
            } else {
              ++tally->same;
            }
            return true;
          }))
    return true;
  reportError(error);
  return false;
}

// The lines of NEW's entries, in NEW's order. The respelled ones need OLD's
// spelling, read again: a few thousand at a time (at most |batch|), each
// batch with the stretch of NEW's entries up to the next, so that memory
// stays bounded whatever their number. False as above.
bool compareAllNewEntries(const Side& oldSide,
                          const std::vector<Range>& oldRanges,
                          const Side& newSide,
                          const std::vector<Respelling>& respelled,
                          std::size_t batch, ChangePrinter* printer,
                          Tally* tally) {
  std::unordered_map<std::uint32_t, std::string> oldSpelling;
  std::size_t next = 0;
  std::uint32_t from = 0;
  for (;;) {
    const std::size_t end = std::min(respelled.size(), next + batch);
    const std::vector<Respelling> some(respelled.begin() + next,
                                       respelled.begin() + end);
    if (!some.empty() && !readOldSpellings(oldSide, some, &oldSpelling))
      return false;
    const std::uint32_t to = end < respelled.size()
                                 ? respelled[end].first
                                 : static_cast<std::uint32_t>(newSide.entries);
    if (!compareNewEntries(oldSide, oldRanges, newSide, from, to, oldSpelling,
                           printer, tally))
      return false;
    if (end == respelled.size()) return true;
    next = end;
    from = to;
  }
}

// The removed paths, in OLD's index order; false as above.
bool listRemovedEntries(const Side& oldSide, const Side& newSide,
                        ChangePrinter* printer, Tally* tally) {
  std::string error;
  std::uint32_t newNumber;
  if (oldSide.eachEntry(
          &error, [&](const archive::Entry& entry, std::uint32_t number) {
            const std::string key = keyOf(entry);
            if (!oldSide.stands(key, number) ||
                newSide.lastOfPath.find(key, &newNumber))
              return true;
            printer->print(spellingOf(entry), &entry, nullptr, nullptr, true);
            ++tally->removed;
            return true;
          }))
    return true;
  reportError(error);
  return false;
}

}  // namespace

DiffStatus runDiff(const DiffOptions& options) {
  Side oldSide, newSide;
  oldSide.archivePath = options.oldPath;
  newSide.archivePath = options.newPath;
  // Both are opened before anything is printed, so that trouble with
  // either prints no half comparison.
  const bool oldOpen = openSide(&oldSide);
  const bool newOpen = openSide(&newSide);
  if (!oldOpen || !newOpen) return kDiffTrouble;
  std::vector<Range> oldRanges;
  std::vector<Respelling> respelled;
  if (!mapOldPaths(&oldSide, &oldRanges) ||
      !mapNewPaths(&newSide, oldSide, &respelled))
    return kDiffTrouble;
  // OLD's spellings read at a time: within 8 bytes per entry of the two
  // archives, at up to 600 bytes each (a path of 510 bytes and its place).
  const std::size_t batch = std::max<std::size_t>(
      2048, (oldSide.entries + newSide.entries) * 8 / 600);

  ChangePrinter printer(options.json);
  Tally tally;
  // An archive that changes under a later pass ends the comparison there:
  // what was printed stands, and the status says trouble.
  const bool whole = compareAllNewEntries(oldSide, oldRanges, newSide,
                                          respelled, batch, &printer, &tally) &&
                     listRemovedEntries(oldSide, newSide, &printer, &tally);
  printer.finish();

  std::string summary = std::to_string(tally.added) + " added, " +
                        std::to_string(tally.removed) + " removed, " +
                        std::to_string(tally.changed) + " changed, " +
                        std::to_string(tally.same) + " unchanged";
  if (tally.respelled > 0)
    summary += ", " + std::to_string(tally.respelled) + " respelled";
  if (tally.notCompared > 0)
    summary += ", " + std::to_string(tally.notCompared) + " not compared";
  reportInfo(summary);
  if (!whole || !standardOutputWritten()) return kDiffTrouble;
  if (tally.respelled > 0)
    summary += ", " + std::to_string(tally.respelled) + " respelled";
  if (tally.notCompared > 0) return kDiffTrouble;
  return tally.added + tally.removed + tally.changed + tally.respelled > 0
             ? kDiffDifferent
             : kDiffSame;
}
