// cfsi diff: which entries one archive adds, removes or changes against
// another, the way diff and cmp compare files.
#ifndef EXTRACTGAMEFILE_CFSI_CFSI_DIFF_H_
#define EXTRACTGAMEFILE_CFSI_CFSI_DIFF_H_

#include <string>

struct DiffOptions {
  std::string oldPath;
  std::string newPath;
  bool json = false;
};

// The exit statuses of diff and cmp.
enum DiffStatus { kDiffSame = 0, kDiffDifferent = 1, kDiffTrouble = 2 };

// Compares the archives entry by entry, by output path as extraction
// writes it (outputPathKey: "tex" + "a.dds" is "texa.dds", and "./a.dds"
// is "a.dds"). Of several entries with one path in one archive, the last in
// index order stands for the path, as it is the one extraction leaves
// there.
//
// Prints on standard output one line per path, "+ PATH" for a path only
// NEW has, "M PATH (OLD_SIZE -> NEW_SIZE bytes)" for one whose bytes
// differ (a changed DDS texture says instead how it changed, textureChange's
// note: "M PATH (pixels)" or "M PATH (BC3 256x256 9 mips -> BC3 512x512 10
// mips)"), "R OLD_PATH -> NEW_PATH" for one whose bytes are the same but
// that the two archives spell otherwise ("M OLD_PATH -> NEW_PATH (...)"
// when its bytes differ too), and "- PATH" for one only OLD has: first the
// added, changed and respelled ones in NEW's index order, then the removed
// ones in OLD's. Paths are printed as their archive spells them
// (printable()). With |json|, one JSON array instead, one object per line
// of the text: "change" ("+", "M", "R" or "-"), "path" (as json_names.h
// writes names), "old_path" where OLD spells it otherwise, "old_size" and
// "new_size" where the archive has the path, and "texture" with the note
// of a changed texture. A summary goes to standard error.
//
// Entries of equal size are compared byte by byte, reading both archives
// through fixed buffers, so memory does not grow with the data. Nor does it
// grow with the names: each index is read again for each step, and between
// reads only 64-bit hashes of paths (PathSet) and OLD's data ranges are
// held, a few tens of bytes per entry. An archive whose index reads
// otherwise in a later pass (changed meanwhile) is reported and ends the
// comparison with kDiffTrouble. An entry whose data does not lie wholly inside
// its archive, or that cannot be read, cannot be compared: it is reported and
// gets no line.
//
// Nothing is printed when an archive cannot be opened or its index is
// incomplete. Returns kDiffTrouble then, and when an entry could not be
// compared or standard output could not be written; otherwise
// kDiffDifferent when any path was added, removed, changed or respelled,
// kDiffSame when none was.
DiffStatus runDiff(const DiffOptions& options);

#endif  // EXTRACTGAMEFILE_CFSI_CFSI_DIFF_H_
