/*
 * Keys an entry by where extraction writes it; unsafe paths keep their raw spelling.
 */
#include "cfsi/entry_selection.h"

#include "engine/entry_paths.h"
#include "platform/platform.h"

std::string outputPathKey(const archive::Entry& entry) {
  if (!isSafeEntryPath(entry.directory, entry.name))
    return outputPathOf(std::string(), entry);
  return platform::fileNameKey(normalOutputPath(entry));
}
