#include "cfsi/cfsi_extract.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "cfsi/entry_table.h"
#include "cfsi/ordered_work.h"
#include "cfsi/output_conflicts.h"
#include "cfsi/png_extraction.h"
#include "cfsi/progress.h"
#include "engine/entry_paths.h"
#include "engine/extractor.h"
#include "format/archive_index.h"
#include "platform/platform.h"
#include "util/report.h"

namespace {

std::vector<std::string> wantedExtensions(const ExtractOptions& options) {
  std::vector<std::string> wanted;
  for (const std::string& ext : options.extensions)
    wanted.push_back(!ext.empty() && ext[0] == '.' ? ext.substr(1) : ext);
  if (wanted.empty()) wanted.push_back("dds");
  return wanted;
}

// Keeps, as the index is read, only the entries the options select, in an
// EntryTable: memory follows the selected entries, a few bytes each.
class Selection : public archive::IndexVisitor {
 public:
  Selection(const ExtractOptions& options, EntrySelection* paths)
      : paths_(paths),
        wanted_(wantedExtensions(options)),
        anyExtension_(options.all ||
                      (paths->hasPatterns() && options.extensions.empty())) {}

  void fileRecord(archive::Entry& entry,
                  std::uint32_t /*storedOffset*/) override {
    if (!paths_->takes(entry)) return;
    if (!anyExtension_ && std::find(wanted_.begin(), wanted_.end(),
                                    extensionOf(entry.name)) == wanted_.end())
      return;
    entries.add(entry);
    bytes += entry.size;
  }

  EntryTable entries;
  std::uint64_t bytes = 0;

 private:
  EntrySelection* paths_;
  const std::vector<std::string> wanted_;
  const bool anyExtension_;
};

}  // namespace

unsigned defaultJobs() {
  unsigned n = platform::usableProcessors();
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::min(std::max(n, 1u), kMaxJobs);
}

int runExtract(const ExtractOptions& options) {
  EntrySelection paths(options.paths);
  Selection selection(options, &paths);
  archive::IndexPositions index;
  std::string error;
  const archive::IndexStatus status =
      archive::readIndex(options.archivePath, &selection, &index, &error);
  // Entries read before a break are dropped: an index that does not end
  // where it says cannot be trusted to place any data.
  if (!archive::reportIndexStatus(options.archivePath, status, error,
                                  "nothing was extracted"))
    return 1;
  const EntryTable& selected = selection.entries;
  const bool everyPatternMatched = paths.reportUnmatched() == 0;

  // Entry paths carry no separator of their own in front.
  std::string root = options.outputDir;
  if (root.back() != '/') root += '/';
  // The output folder and every missing level above it, like "mkdir -p".
  // Failures are left to the entries' own creation to report.
  platform::makeFolderChain(options.outputDir);

  const unsigned workers = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs != 0 ? options.jobs : defaultJobs(),
                            std::max<std::size_t>(selected.size(), 1)));
  // One extractor per worker: each keeps its own open archive, folder
  // cache and open folder, so workers share nothing while they extract.
  std::vector<std::unique_ptr<EntryExtractor>> extractors;
  for (unsigned w = 0; w < workers; ++w)
    extractors.push_back(
        std::make_unique<EntryExtractor>(options.archivePath, index.dataStart,
                                         index.identity, index.archiveSize));
  // With --png, which file each entry makes, known before any is made.
  std::unique_ptr<PngPlans> png;
  if (options.png)
    png = std::make_unique<PngPlans>(options.archivePath, index, selected);
  std::size_t warned = 0, convertedFiles = 0;
  OutputConflicts conflicts(workers > 1 ? selected.size() : 0);
  ProgressBar progress(selected.size(), selection.bytes);
  // Room for the entry each worker extracts, and for the one that the
  // (serialised) ordering and release calls look at.
  std::vector<archive::Entry> working(workers);
  archive::Entry looked;
  std::size_t doneFiles = 0, failed = 0;
  std::uint64_t doneBytes = 0;

  OrderedWork work;
  work.items = selected.size();
  work.workers = workers;
  // With one worker, index order is kept without asking.
  if (workers > 1)
    work.startAfter = [&](std::size_t i) {
      selected.get(i, &looked);
      if (png) png->target(i, &looked);
      return conflicts.add(looked);
    };
  // A conversion takes far longer than making its file, so textures are not
  // handed out by folder: a folder of them would go to one worker alone.
  work.together = [&](std::size_t i) {
    return selected.sameDirectoryAsPrevious(i) &&
           !(png && (png->plan(i) == PngPlan::kConvert ||
                     png->plan(i - 1) == PngPlan::kConvert));
  };
  work.work = [&](unsigned worker, std::size_t i, ItemOutcome* outcome) {
    archive::Entry& entry = working[worker];
    selected.get(i, &entry);
    if (png)
      png->extract(i, entry, root, selected, extractors[worker].get(), outcome);
    else
      outcome->done = extractors[worker]->extract(entry, root, &outcome->error);
  };
  work.release = [&](std::size_t i, const ItemOutcome& outcome) {
    if (outcome.done) {
      ++doneFiles;
      doneBytes += selected.sizeOf(i);
      // A texture extracted as it is, not converted: PngPlans::extract.
      if (!outcome.error.empty()) {
        ++warned;
        progress.clear();
        reportWarning(outcome.error);
      } else if (png && png->plan(i) == PngPlan::kConvert) {
        ++convertedFiles;
      }
    } else {
      ++failed;
      progress.clear();
      reportError(outcome.error);
    }
    if (options.verbose) {
      progress.clear();
      selected.get(i, &looked);
      if (png && outcome.done && outcome.error.empty()) png->target(i, &looked);
      reportExtraction(outputPathOf(root, looked), outcome.done);
    }
    progress.fileDone();
  };
  runOrdered(work);
  progress.clear();

  const bool outputWritten = !options.verbose || standardOutputWritten();
  reportInfo(
      std::to_string(doneFiles) + (doneFiles == 1 ? " file, " : " files, ") +
      std::to_string(doneBytes) + " bytes extracted to " + printable(root) +
      ", " + std::to_string(failed) + " failed" +
      (png ? ", " + std::to_string(convertedFiles) + " converted to PNG, " +
                 std::to_string(warned) + " textures not converted"
           : std::string()));
  return failed == 0 && warned == 0 && outputWritten && everyPatternMatched ? 0
                                                                            : 1;
}
