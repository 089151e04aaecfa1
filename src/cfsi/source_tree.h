// The files of a folder tree, as pack sees them, and the one an entry
// stands for.
#ifndef EXTRACTGAMEFILE_CFSI_SOURCE_TREE_H_
#define EXTRACTGAMEFILE_CFSI_SOURCE_TREE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cfsi/path_set.h"
#include "format/archive_entry.h"

struct TreeFile {
  // The folder relative to the tree's root with a final "/", or "" for a
  // file directly in the root: the form of an archive's directory names.
  std::string directory;
  std::string name;
  std::uint64_t size = 0;
};

// Lists every regular file below |root|, in bytewise order of directory
// followed by name. Symbolic links (to folders too: they are not followed)
// and special files are left out, each with a line in |skipped| naming it
// and what it is. Returns false, with |error| saying why, when |root| or a
// folder below it cannot be listed, or a name in it cannot be spelt in
// UTF-8 (a Windows name with half a surrogate pair): a partial list would
// make an archive that silently lacks files. A listed file is to be opened
// by platform::listedPath(|root|, directory + name), which reaches it even
// where the system rewrites names.
bool listTree(const std::string& root, std::vector<TreeFile>* files,
              std::vector<std::string>* skipped, std::string* error);

// The path of |file| below |root| as messages name it: as the user spelt
// the root.
std::string shownPath(const std::string& root, const TreeFile& file);

// Opens |file| below |root| for reading by the name its listing gave
// (platform::listedPath) and sets |size| to its length now. -1, with
// |error| "cannot read PATH: reason" (shownPath), when it cannot.
int openTreeFile(const std::string& root, const TreeFile& file,
                 std::int64_t* size, std::string* error);

// The files of a tree by their path in normalEntryPath's form, so that an
// entry finds its file under whatever spelling of its path the index holds,
// as extraction wrote it. Only files listTree found can replace an entry: it
// never follows a symbolic link and never yields a ".." level, so an entry's
// path cannot lead a repack to read outside the tree. The paths are held as
// PathSet holds them, and a match is confirmed on the path itself.
class TreeLookup {
 public:
  // |files| must outlive the lookup.
  explicit TreeLookup(const std::vector<TreeFile>& files);

  // The file for |entry|, or null; the file counts as used from then on.
  // Where several files have names the system takes for the entry's (on
  // Windows, in other letter case: a tree copied from elsewhere can hold
  // both), the one spelt byte for byte as the entry's path is the file; when
  // none is, returns null with |ambiguous| listing them all.
  const TreeFile* find(const archive::Entry& entry,
                       std::vector<const TreeFile*>* ambiguous);

  // Whether the file |i| of the list was found for an entry.
  bool used(std::size_t i) const { return used_[i]; }

 private:
  // Keyed as the system's file names compare: on Windows, the file that
  // extraction made for an entry "caf\xe9.dds" is listed as UTF-8
  // "café.dds", and one in other letter case is that same file.
  std::string pathOf(std::size_t i) const;

  const std::vector<TreeFile>& files_;
  PathSet set_;
  std::vector<bool> used_;
  // The files after the first of each name the system takes for one.
  std::multimap<std::uint32_t, std::uint32_t> sameName_;
};

#endif  // EXTRACTGAMEFILE_CFSI_SOURCE_TREE_H_
