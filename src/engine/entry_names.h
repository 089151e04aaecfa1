// Which entries a path or pattern names: the one rule behind the commands'
// PATTERN arguments and --exclude, and the viewer's search (GET
// /api/match), so that a script and the page find what cfsi list finds.
#ifndef EXTRACTGAMEFILE_ENGINE_ENTRY_NAMES_H_
#define EXTRACTGAMEFILE_ENGINE_ENTRY_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "format/archive_entry.h"
#include "util/path_pattern.h"

// The patterns as the command line gave them.
struct PathFilter {
  std::vector<std::string> patterns;  // none: every path
  std::vector<std::string> excludes;
  MatchChoices choices;  // for the patterns and the excludes alike
};

// Whether |pattern| names |entry| (namesPath, with the pattern's choices):
// its path as the archive spells it (directory plus name, as outputPathOf
// joins them), or the path extraction writes it to, in normalOutputPath's
// form. So "a.dds" names "./" + "a.dds" and ".//a.dds" too, which
// extraction writes to a.dds.
bool namesEntry(const PathPattern& pattern, const archive::Entry& entry);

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

#endif  // EXTRACTGAMEFILE_ENGINE_ENTRY_NAMES_H_
