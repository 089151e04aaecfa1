// Which entries a command takes by path: the patterns after the archive and
// the --exclude patterns, shared by the commands that pick entries.
#ifndef EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_
#define EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_

#include <cstddef>
#include <string>
#include <vector>

#include "format/archive_entry.h"
#include "util/path_pattern.h"

// The patterns as the command line gave them.
struct PathFilter {
  std::vector<std::string> patterns;  // none: every path
  std::vector<std::string> excludes;
};

// Whether |pattern| names |entry| (namesPath): its path as the archive
// spells it (directory plus name, as outputPathOf joins them), or the path
// extraction writes it to, in normalOutputPath's form. So "a.dds" names
// "./" + "a.dds" too, which extraction writes to a.dds.
bool namesEntry(const PathPattern& pattern, const archive::Entry& entry);

// The key under which two entries are one file for extraction on this
// system: equal for two entries exactly when extracting both leaves one
// file, the later one's (normalOutputPath as platform::fileNameKey keys
// it, as verify compares paths). An entry whose path extraction refuses
// as unsafe is never written: its key is its own spelling, which no safe
// path's key can equal (it holds a ".." level or a zero byte).
std::string outputPathKey(const archive::Entry& entry);

class EntrySelection {
 public:
  explicit EntrySelection(const PathFilter& filter);

  // Whether patterns were given (so that extensions stop choosing).
  bool hasPatterns() const { return !patterns_.empty(); }

  // Whether |entry| is taken: it is named by one of the patterns
  // (namesEntry), or there are none, and by none of the excludes. Remembers
  // which patterns named it, also when an exclude then leaves it out: such
  // a pattern did match an entry.
  bool takes(const archive::Entry& entry);

  // Reports "PATTERN: no entry matches", the pattern in its printable form,
  // for each pattern that named no entry given to takes, in the order given.
  // Returns how many were reported.
  std::size_t reportUnmatched() const;

 private:
  std::vector<PathPattern> patterns_;
  std::vector<bool> matched_;  // per pattern
  std::vector<PathPattern> excludes_;
};

#endif  // EXTRACTGAMEFILE_CFSI_ENTRY_SELECTION_H_
