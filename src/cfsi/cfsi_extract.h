// cfsi extract: extractGameFile's extraction, with a choice of archive,
// output folder and extensions.
#ifndef EXTRACTGAMEFILE_CFSI_CFSI_EXTRACT_H_
#define EXTRACTGAMEFILE_CFSI_CFSI_EXTRACT_H_

#include <string>
#include <vector>

#include "cfsi/entry_selection.h"
#include "texture/png.h"

struct ExtractOptions {
  std::string archivePath;
  std::string outputDir = "extract";
  // Entries by path (EntrySelection). With patterns, the entries they name
  // are taken whatever their extension, unless |extensions| narrows them.
  PathFilter paths;
  // Extensions to select, as extensionOf gives them; a leading full stop is
  // ignored ("--ext .dds" is "--ext dds"). Empty means "dds", or any
  // extension when |paths| has patterns.
  std::vector<std::string> extensions;
  bool all = false;  // every entry, whatever its extension
  // Entries extracted at the same time; 0 means one per processor the
  // process may run on.
  unsigned jobs = 0;
  // Each selected entry whose bytes are a DDS texture (by its magic) is
  // written as a PNG of its main picture at pngPathOf its path; see
  // runExtract.
  bool png = false;
  // How hard those PNGs are compressed.
  texture::PngLevel pngLevel = texture::PngLevel::kDefault;
};

// The most jobs an extraction takes; files in progress are recorded for
// the stop-signal cleanup in a table of fixed size, one slot per job.
constexpr unsigned kMaxJobs = 64;

// The number of processors the process may run on, at least 1 and at most
// kMaxJobs.
unsigned defaultJobs();

// Extracts the selected entries of the archive into the output folder with
// the extractor's rules (EntryExtractor::extract), making the folder and its
// missing parents first. Failures are reported on standard error, one line
// each; a summary line follows (files and bytes extracted, failures).
// On a terminal, standard error also shows a progress bar during long runs.
// With several jobs, entries are extracted by as many threads, with the same
// files, lines, messages and status as one job gives: lines and messages
// come in index order, each once its entry and every earlier one are
// finished, and entries whose paths meet wait for each other in index order
// (OutputConflicts). Nothing is extracted when the index is incomplete. A
// pattern that names no entry is reported before the extraction.
//
// With |png|, an entry whose bytes start with the DDS magic is written as
// an 8-bit RGBA PNG of its main picture (the top level of its first layer,
// decodePicture's rules) at the path pngPathOf gives for its name, through
// the same complete-or-absent file. Before anything is extracted, each
// selected entry's first bytes are read to know which file it makes; an
// entry whose header is refused, whose format is not decoded, or whose
// PNG path is another selected entry's path (its own or its PNG's, as
// verify compares paths: "a.dds" and "a.png", or "a.dds" and "a.DDS") is
// extracted as it is, with a warning naming it and why, and makes the exit
// status 1; so does one whose conversion fails later (memory).
//
// Returns the exit status: 0 when the index was complete, every pattern
// named an entry and every selected entry was extracted in full (and, with
// |png|, every texture converted), 1 otherwise.
int runExtract(const ExtractOptions& options);

#endif  // EXTRACTGAMEFILE_CFSI_CFSI_EXTRACT_H_
