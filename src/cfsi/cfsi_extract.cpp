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

// The entries of the archive that |selection| takes, read into it with
// the index's positions. False, after saying why, when the index is
// incomplete: entries read before a break are dropped, since an index that
// does not end where it says cannot be trusted to place any data.
bool readSelection(const std::string& archivePath, Selection* selection,
                   archive::IndexPositions* index) {
  std::string error;
  const archive::IndexStatus status =
      archive::readIndex(archivePath, selection, index, &error);
  return archive::reportIndexStatus(archivePath, status, error,
                                    "nothing was extracted");
}

// The output folder as the prefix of every entry's path (entry paths carry
// no separator of their own in front), made first with every missing level
// above it, like "mkdir -p". Failures to make it are left to the entries'
// own creation to report.
std::string makeOutputRoot(const std::string& outputDir) {
  platform::makeFolderChain(outputDir);
  return outputDir.back() == '/' ? outputDir : outputDir + '/';
}

// One extraction of the selected entries: the workers and what each needs,
// the order entries wait for each other in, and the count of outcomes.
class Extraction {
 public:
  Extraction(const ExtractOptions& options,
             const archive::IndexPositions& index, const Selection& selection);

  // Extracts every entry, reporting each outcome in index order.
  void run();

  // The summary line. True when every entry was extracted as asked.
  bool reportSummary() const;

 private:
  // Whether entry |i| is best given to the worker that takes the entry
  // before it.
  bool together(std::size_t i) const;
  void extractOne(unsigned worker, std::size_t i, ItemOutcome* outcome);
  // Counts and reports |i|'s outcome, once it and every entry before it are
  // finished.
  void release(std::size_t i, const ItemOutcome& outcome);

  const EntryTable& selected_;
  const std::string root_;
  const unsigned workers_;
  // One extractor per worker: each keeps its own open archive, folder
  // cache and open folder, so workers share nothing while they extract.
  std::vector<std::unique_ptr<EntryExtractor>> extractors_;
  // With --png, which file each entry makes, known before any is made.
  std::unique_ptr<PngPlans> png_;
  OutputConflicts conflicts_;
  ProgressBar progress_;
  // Room for the entry each worker extracts, and for the one that the
  // (serialised) ordering and release calls look at.
  std::vector<archive::Entry> working_;
  archive::Entry looked_;

  std::size_t doneFiles_ = 0, failed_ = 0, warned_ = 0, converted_ = 0;
  std::uint64_t doneBytes_ = 0;
};

Extraction::Extraction(const ExtractOptions& options,
                       const archive::IndexPositions& index,
                       const Selection& selection)
    : selected_(selection.entries),
      root_(makeOutputRoot(options.outputDir)),
      workers_(static_cast<unsigned>(std::min<std::size_t>(
          options.jobs != 0 ? options.jobs : defaultJobs(),
          std::max<std::size_t>(selected_.size(), 1)))),
      conflicts_(workers_ > 1 ? selected_.size() : 0),
      progress_(selected_.size(), selection.bytes),
      working_(workers_) {
  for (unsigned w = 0; w < workers_; ++w)
    extractors_.push_back(
        std::make_unique<EntryExtractor>(options.archivePath, index.dataStart,
                                         index.identity, index.archiveSize));
  if (options.png)
    png_ = std::make_unique<PngPlans>(options.archivePath, index, selected_,
                                      options.pngLevel);
}

void Extraction::run() {
  OrderedWork work;
  work.items = selected_.size();
  work.workers = workers_;
  // With one worker, index order is kept without asking.
  if (workers_ > 1)
    work.startAfter = [this](std::size_t i) {
      selected_.get(i, &looked_);
      if (png_) png_->target(i, &looked_);
      return conflicts_.add(looked_);
    };
  work.together = [this](std::size_t i) { return together(i); };
  work.work = [this](unsigned worker, std::size_t i, ItemOutcome* outcome) {
    extractOne(worker, i, outcome);
  };
  work.release = [this](std::size_t i, const ItemOutcome& outcome) {
    release(i, outcome);
  };
  runOrdered(work);
  progress_.clear();
}

// A conversion takes far longer than making its file, so textures are not
// handed out by folder: a folder of them would go to one worker alone.
bool Extraction::together(std::size_t i) const {
  return selected_.sameDirectoryAsPrevious(i) &&
         !(png_ && (png_->plan(i) == PngPlan::kConvert ||
                    png_->plan(i - 1) == PngPlan::kConvert));
}

void Extraction::extractOne(unsigned worker, std::size_t i,
                            ItemOutcome* outcome) {
  archive::Entry& entry = working_[worker];
  selected_.get(i, &entry);
  if (png_)
    png_->extract(i, entry, root_, selected_, extractors_[worker].get(),
                  outcome);
  else
    outcome->done = extractors_[worker]->extract(entry, root_, &outcome->error);
}

void Extraction::release(std::size_t i, const ItemOutcome& outcome) {
  if (outcome.done) {
    ++doneFiles_;
    doneBytes_ += selected_.sizeOf(i);
    // A texture extracted as it is, not converted: PngPlans::extract.
    if (!outcome.error.empty()) {
      ++warned_;
      progress_.clear();
      reportWarning(outcome.error);
    } else if (png_ && png_->plan(i) == PngPlan::kConvert) {
      ++converted_;
    }
  } else {
    ++failed_;
    progress_.clear();
    reportError(outcome.error);
  }
  if (verbosity() == Verbosity::kVerbose) {
    progress_.clear();
    selected_.get(i, &looked_);
    if (png_ && outcome.done && outcome.error.empty())
      png_->target(i, &looked_);
    reportExtraction(outputPathOf(root_, looked_), outcome.done);
  }
  progress_.fileDone();
}

bool Extraction::reportSummary() const {
  const bool outputWritten =
      verbosity() != Verbosity::kVerbose || standardOutputWritten();
  reportInfo(std::to_string(doneFiles_) +
             (doneFiles_ == 1 ? " file, " : " files, ") +
             std::to_string(doneBytes_) + " bytes extracted to " +
             printable(root_) + ", " + std::to_string(failed_) + " failed" +
             (png_ ? ", " + std::to_string(converted_) + " converted to PNG, " +
                         std::to_string(warned_) + " textures not converted"
                   : std::string()));
  return failed_ == 0 && warned_ == 0 && outputWritten;
}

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
  if (!readSelection(options.archivePath, &selection, &index)) return 1;
  const bool everyPatternMatched = paths.reportUnmatched() == 0;
  Extraction extraction(options, index, selection);
  extraction.run();
  return extraction.reportSummary() && everyPatternMatched ? 0 : 1;
}
