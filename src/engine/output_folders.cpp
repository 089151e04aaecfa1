#include "engine/output_folders.h"

#include <algorithm>
#include <cerrno>

#include "engine/entry_paths.h"
#include "util/report.h"

namespace {

// The key of the folder an entry's file goes in: its directory, and the part
// of its name up to and including the name's last "/". The "/" itself
// counts: "pd" + "/a.dds" goes in extract/pd, "pd" + "b.dds" in extract/.
std::string keyOf(const archive::Entry& entry) {
  const std::size_t slash = entry.name.rfind('/');
  std::string key = entry.directory;
  key += '\0';
  if (slash != std::string::npos) key.append(entry.name, 0, slash + 1);
  return key;
}

// The levels of |path| up to its last "/", without empty ones, joined by
// single "/"; whether each level is one the directory names is the
// caller's business.
std::string parentLevels(const std::string& path) {
  std::string joined;
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) return joined;
  forEachLevel(path, [&](std::size_t begin, std::size_t end) {
    if (end > last) return false;  // the file's own level
    if (end > begin) {
      if (!joined.empty()) joined += '/';
      joined.append(path, begin, end - begin);
    }
    return true;
  });
  return joined;
}

// Opens the folder |name| in |at| as |next|, first making it when it is
// missing and |make| says the entry's directory names it. |path| is the
// level's path and |outputPath| the entry's, for the message.
bool openLevel(const platform::Folder& at, const std::string& name, bool make,
               const std::string& path, const std::string& outputPath,
               platform::Folder* next, std::string* error) {
  int err = platform::openFolderAt(at, name, next);
  if (err == ENOENT && make) {
    const int made = platform::makeFolderAt(at, name);
    if (made != 0 && made != EEXIST) {
      *error = "cannot make folder " + printable(path) + ": " +
               platform::errorText(made);
      return false;
    }
    err = platform::openFolderAt(at, name, next);
  }
  if (err == ELOOP) {
    *error = printable(outputPath) + ": " + printable(path) +
             " is a symbolic link, which is not followed; nothing was "
             "written through it";
    return false;
  }
  if (err != 0) {
    *error = (make ? "cannot make folder " + printable(path)
                   : "cannot create " + printable(outputPath)) +
             ": " + platform::errorText(err);
    return false;
  }
  return true;
}

}  // namespace

void OutputFolders::forget() {
  haveLast_ = false;
  lastKey_.clear();
  last_ = platform::Folder();
}

const platform::Folder* OutputFolders::folderFor(const std::string& root,
                                                 const archive::Entry& entry,
                                                 std::string* fileName,
                                                 std::string* error) {
  const std::string relative = entry.directory + entry.name;
  const std::string outputPath = root + relative;
  const std::size_t lastSlash = relative.rfind('/');
  fileName->assign(relative, lastSlash == std::string::npos ? 0 : lastSlash + 1,
                   std::string::npos);

  if (!rootTried_ || root != rootPath_) {
    forget();
    rootPath_ = root;
    rootTried_ = true;
    root_ = platform::Folder();
    rootError_ = platform::openRootFolder(root, &root_);
  }
  if (rootError_ != 0) {
    *error = "cannot create " + printable(outputPath) + ": " +
             platform::errorText(rootError_);
    return nullptr;
  }

  const std::string key = keyOf(entry);
  if (!haveLast_ || key != lastKey_) {
    forget();
    const bool directoryEndsLevel =
        entry.directory.empty() || entry.directory.back() == '/';
    const std::string levels = parentLevels(relative);
    // The common case, a directory that ends in "/" and a plain name: when
    // its folder exists, one call opens it. Anything else walks.
    int err = ENOENT;
    if (directoryEndsLevel && entry.name.find('/') == std::string::npos) {
      err = levels.empty() ? 0
                           : platform::openFolderBeneath(root_, levels, &last_);
    }
    if (err != 0 && !walk(entry, outputPath, error)) return nullptr;
    haveLast_ = true;
    lastKey_ = key;
  }
  if (fileName->empty()) {
    *error = "cannot create " + printable(outputPath) + ": " +
             platform::errorText(EISDIR);
    return nullptr;
  }
  return last_.isOpen() ? &last_ : &root_;
}

bool OutputFolders::walk(const archive::Entry& entry,
                         const std::string& outputPath, std::string* error) {
  const std::string relative = entry.directory + entry.name;
  const std::size_t end = relative.rfind('/');
  // Levels before the directory's own "/"s are made; so is the directory's
  // last level when no "/" ends it (in the folder the levels before lead
  // to, once the walk is there), though no file goes in it.
  const std::size_t madeLevels = static_cast<std::size_t>(
      std::count(entry.directory.begin(), entry.directory.end(), '/'));
  const std::size_t cut = entry.directory.rfind('/');
  const std::string partial =
      entry.directory.empty() || entry.directory.back() == '/'
          ? std::string()
          : entry.directory.substr(cut == std::string::npos ? 0 : cut + 1);

  platform::Folder current;
  const platform::Folder* at = &root_;
  const std::string root =
      outputPath.substr(0, outputPath.size() - relative.size());
  std::size_t level = 0;
  const auto makePartialAt = [&](std::size_t here) {
    if (here == madeLevels && !partial.empty())
      platform::makeFolderAt(*at, partial);
  };
  // The levels before the file's own: those of the directory, then any a
  // "/" in the name gives.
  const std::string folders =
      end == std::string::npos ? std::string() : relative.substr(0, end);
  const bool walked =
      end == std::string::npos ||
      forEachLevel(folders, [&](std::size_t begin, std::size_t stop) {
        makePartialAt(level);
        const bool make = level++ < madeLevels;
        if (stop == begin) return true;  // an empty level: the same folder
        platform::Folder next;
        if (!openLevel(*at, folders.substr(begin, stop - begin), make,
                       root + folders.substr(0, stop), outputPath, &next,
                       error))
          return false;
        current = std::move(next);
        at = &current;
        return true;
      });
  if (!walked) return false;
  makePartialAt(level);
  last_ = std::move(current);
  return true;
}
