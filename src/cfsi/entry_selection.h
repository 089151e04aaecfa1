// Which entries a command takes by path (engine/entry_names.h, the rule the
// viewer's search shares), and which of them extraction writes to one file.
#ifndef EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_
#define EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_

#include <string>

#include "engine/entry_names.h"
#include "format/archive_entry.h"

// The key under which two entries are one file for extraction on this
// system: equal for two entries exactly when extracting both leaves one
// file, the later one's (normalOutputPath as platform::fileNameKey keys
// it, as verify compares paths). An entry whose path extraction refuses
// as unsafe is never written: its key is its own spelling, which no safe
// path's key can equal (it holds a ".." level or a zero byte).
std::string outputPathKey(const archive::Entry& entry);

#endif  // EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_
