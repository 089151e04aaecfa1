// Passes over an index read before, for commands that hold a few bytes per
// entry rather than the entries themselves: each pass reads the whole index
// again and keeps nothing, and is checked to have read the index the first
// read found, so that what the passes learn adds up.
#ifndef EXTRACTGAMEFILE_CFSI_INDEX_PASSES_H_
#define EXTRACTGAMEFILE_CFSI_INDEX_PASSES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/archive_index.h"

// One more pass over the index of |archivePath|, whose first read found
// |index| and |entries| entries, calling |visit| with each entry and its
// place from 0; |visit| returns false when the entry does not fit what the
// first read counted. False, with |error| saying why, when the pass does
// not read the index |index| describes.
template <typename Visit>
bool eachEntryAgain(const std::string& archivePath,
                    const archive::IndexPositions& index, std::size_t entries,
                    std::string* error, Visit visit) {
  archive::Index again;
  std::string passError;
  std::uint32_t seen = 0;
  bool fits = true;
  const archive::IndexStatus status = archive::readIndex(
      archivePath, &again, &passError, [&](const archive::Entry& entry) {
        if (seen < entries && !visit(entry, seen)) fits = false;
        ++seen;
        return false;
      });
  return archive::readAsBefore(archivePath, status, passError, again,
                               fits && seen == entries, index, error);
}

#endif  // EXTRACTGAMEFILE_CFSI_INDEX_PASSES_H_
