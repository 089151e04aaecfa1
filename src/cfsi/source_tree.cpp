/*
 * Lists a folder tree's regular files and matches archive entries to them. walk() recurses through
 * the folders and collects files, and listTree() then sorts them by their path's bytes. TreeLookup
 * keys each file by the system's form of its path in a PathSet and records, under the first file
 * of a key, the later files that share it. find() turns an entry's path into that key, settles a
 * shared key by exact spelling, and marks the file it returns as used.
 */
#include "cfsi/source_tree.h"

#include <algorithm>

#include "engine/entry_paths.h"
#include "platform/platform.h"
#include "util/report.h"
#include "util/windows_names.h"

namespace {

// |relative| is "" or ends in "/", so |folder| ends in "/" and folder + name is a full path.
bool walk(const std::string& root, const std::string& relative,
          std::vector<TreeFile>* files, std::vector<std::string>* skipped,
          std::string* error) {
  // Messages name the folder as the user spelt the root; the system is
  // given the listed names exactly (listedPath).
  const std::string folder = root + "/" + relative;
  const std::string listed = platform::listedPath(root, relative);
  std::vector<platform::FolderItem> items;
  std::string failedPath, why;
  if (!platform::listFolder(listed, &items, &failedPath, &why)) {
    const bool itself = failedPath == listed;
    // A failing path below the listed folder is shown under the user's spelling of the root:
    // listed + "sub/x" becomes folder + "sub/x".
    if (failedPath.compare(0, listed.size(), listed) == 0)
      failedPath = folder + failedPath.substr(listed.size());
    *error = (itself ? "cannot list " : "cannot read ") +
             printable(failedPath) + ": " + why;
    return false;
  }
  for (const platform::FolderItem& item : items) {
    const std::string path = folder + item.name;
    if (!item.exactName) {
      *error = printable(path) +
               ": the system's name for it has no UTF-8 form (half of a "
               "UTF-16 surrogate pair), so it can be neither read by that "
               "name nor stored in an archive; rename it";
      // A false return unwinds every level of the recursion at once, so the walk stops at the
      // first fault.
      return false;
    }
    if (item.kind == platform::FileKind::kFolder) {
      if (!walk(root, relative + item.name + "/", files, skipped, error))
        return false;
    } else if (item.kind == platform::FileKind::kFile) {
      files->push_back({relative, item.name, item.size});
    } else {
      // Symbolic links land here whatever they point to, because listing reports an item's own
      // kind and the walk never follows them.
      skipped->push_back(printable(path) + ": " +
                         platform::kindName(item.kind) + ", skipped");
    }
  }
  return true;
}

}  // namespace

bool listTree(const std::string& root, std::vector<TreeFile>* files,
              std::vector<std::string>* skipped, std::string* error) {
  files->clear();
  skipped->clear();
  if (!walk(root, "", files, skipped, error)) return false;
  // std::string compares as unsigned bytes, which is the order the archive's
  // index is written in.
  std::sort(files->begin(), files->end(),
            [](const TreeFile& a, const TreeFile& b) {
              // The sort key is the whole path, so "a.b" comes before "a/x", since '.' (0x2E)
              // sorts below '/' (0x2F).
              return a.directory + a.name < b.directory + b.name;
            });
  return true;
}

std::string shownPath(const std::string& root, const TreeFile& file) {
  return root + "/" + file.directory + file.name;
}

int openTreeFile(const std::string& root, const TreeFile& file,
                 std::int64_t* size, std::string* error) {
  const int fd = platform::openRegularFile(
      platform::listedPath(root, file.directory + file.name), size);
  if (fd < 0)
    *error = "cannot read " + printable(shownPath(root, file)) + ": " +
             platform::lastErrorText();
  return fd;
}

TreeLookup::TreeLookup(const std::vector<TreeFile>& files)
    : files_(files), set_(files.size()), used_(files.size(), false) {
  std::uint32_t first;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    // insert fails, with |first| set to the file already stored, when the set holds a match;
    // comparing the paths themselves records the later file under |first| only when its key is
    // truly equal.
    if (!set_.insert(pathOf(i), index, &first) && pathOf(first) == pathOf(i))
      sameName_.emplace(first, index);
  }
}

const TreeFile* TreeLookup::find(const archive::Entry& entry,
                                 std::vector<const TreeFile*>* ambiguous) {
  // An unsafe path gets no file at all, so no entry can lead to a read outside the listed tree.
  if (!isSafeEntryPath(entry.directory, entry.name)) return nullptr;
  const std::string path = platform::fileNameKey(normalOutputPath(entry));
  std::uint32_t i;
  if (!set_.find(path, &i)) return nullptr;
  // The walk finds the lowest index with this key, which is the index sameName_ files the later
  // files under.
  if (pathOf(i) != path) {
    // Two paths with one hash: rare enough for a walk through all.
    for (i = 0; i < files_.size() && pathOf(i) != path; ++i) {
    }
    if (i == files_.size()) return nullptr;
  }
  const auto others = sameName_.equal_range(i);
  if (others.first != others.second) {
    std::vector<std::uint32_t> candidates{i};
    for (auto it = others.first; it != others.second; ++it)
      candidates.push_back(it->second);
    const std::string spelling =
        windows_names::utf8SpellingOf(normalOutputPath(entry));
    // If files "A.dds" and "a.dds" share one key, an entry spelt "a.dds" takes the second; an
    // entry matching neither spelling lists both in |ambiguous|.
    const auto exact = std::find_if(
        candidates.begin(), candidates.end(), [&](std::uint32_t c) {
          return normalEntryPath(files_[c].directory + files_[c].name) ==
                 spelling;
        });
    if (exact == candidates.end()) {
      for (const std::uint32_t c : candidates) ambiguous->push_back(&files_[c]);
      return nullptr;
    }
    i = *exact;
  }
  // A file is marked only once it is returned, so ambiguous or missing matches leave every
  // candidate unused.
  used_[i] = true;
  return &files_[i];
}

std::string TreeLookup::pathOf(std::size_t i) const {
  return platform::fileNameKey(
      normalEntryPath(files_[i].directory + files_[i].name));
}
