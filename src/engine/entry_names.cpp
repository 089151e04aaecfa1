#include "engine/entry_names.h"

#include "engine/entry_paths.h"
#include "util/report.h"

namespace {

std::vector<PathPattern> compiled(const std::vector<std::string>& patterns,
                                  const MatchChoices& choices) {
  std::vector<PathPattern> out;
  out.reserve(patterns.size());
  for (const std::string& pattern : patterns)
    out.emplace_back(pattern, choices);
  return out;
}

// The spellings of an entry's path that a pattern may name: as the archive
// spells it, and, when it differs, as extraction writes it ("" for none).
struct Spellings {
  std::string raw;
  std::string written;

  explicit Spellings(const archive::Entry& entry)
      : raw(outputPathOf(std::string(), entry)) {
    // normalOutputPath is only for the paths extraction writes.
    if (isSafeEntryPath(entry.directory, entry.name)) {
      written = normalOutputPath(entry);
      if (written == raw) written.clear();
    }
  }

  bool namedBy(const PathPattern& pattern) const {
    return namesPath(pattern, raw) ||
           (!written.empty() && namesPath(pattern, written));
  }
};

}  // namespace

bool namesEntry(const PathPattern& pattern, const archive::Entry& entry) {
  return Spellings(entry).namedBy(pattern);
}

EntrySelection::EntrySelection(const PathFilter& filter)
    : patterns_(compiled(filter.patterns, filter.choices)),
      matched_(filter.patterns.size(), false),
      excludes_(compiled(filter.excludes, filter.choices)) {}

bool EntrySelection::takes(const archive::Entry& entry) {
  // The usual selection, every entry, needs no path built for each.
  if (patterns_.empty() && excludes_.empty()) return true;
  const Spellings path(entry);
  bool named = patterns_.empty();
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    // Once the entry is named, only patterns still unmatched need a test.
    if (named && matched_[i]) continue;
    if (path.namedBy(patterns_[i])) named = matched_[i] = true;
  }
  if (!named) return false;
  for (const PathPattern& exclude : excludes_)
    if (path.namedBy(exclude)) return false;
  return true;
}

std::size_t EntrySelection::reportUnmatched() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (matched_[i]) continue;
    reportError(printable(patterns_[i].text()) + ": no entry matches");
    ++count;
  }
  return count;
}
