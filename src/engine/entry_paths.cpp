/*
 * Decides whether an entry's directory and name may be written under an output root, and builds
 * the paths extraction uses. isSafeEntryPath and windowsPathProblem judge the joined path level by
 * level through forEachLevel. The path builders join root, directory and name with nothing between
 * them. normalEntryPath reduces spellings of one path to a single form, which normalOutputPath,
 * normalFolderPath, namesAFolder and parentOf build on. extensionOf and pngPathOf share one rule:
 * a single final full stop ends a name without starting a piece.
 */
#include "engine/entry_paths.h"

#include "util/windows_names.h"

namespace {

bool isDeviceName(const std::u16string& level) {
  // Only the part before the first full stop is compared, and trailing spaces are then dropped.
  // Example: "Com1 .dds" gives "Com1 ", then "Com1", then "COM1", which is refused.
  std::u16string base = level.substr(0, level.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  // Only ASCII letters are upper-cased; every other character compares as it is.
  for (char16_t& c : base)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL" ||
      base == u"CONIN$" || base == u"CONOUT$")
    return true;
  // COM and LPT need exactly one character after the stem: "COM10" has five characters and passes.
  if (base.size() != 4) return false;
  const std::u16string stem = base.substr(0, 3);
  const char16_t digit = base[3];
  return (stem == u"COM" || stem == u"LPT") &&
         ((digit >= u'0' && digit <= u'9') || digit == u'\u00B9' ||
          digit == u'\u00B2' || digit == u'\u00B3');
}

const char* windowsLevelProblem(const std::u16string& level) {
  for (const char16_t c : level) {
    // The first forbidden character met decides the phrase, before any level-wide test runs.
    if (c < 0x20) return "a control character, which Windows forbids in names";
    if (std::u16string(u"<>\"|?*").find(c) != std::u16string::npos)
      return "one of <>\"|?*, which Windows forbids in names";
  }
  // Only reached with a non-empty level: the caller's check skips empty levels.
  if (level.back() == u'.' || level.back() == u' ')
    return "a level ending in \".\" or \" \", which Windows drops";
  if (isDeviceName(level)) return "a level named after a Windows device";
  return nullptr;
}

}  // namespace

// The answer is forEachLevel's result, so the path passes only when the callback accepts every
// level. "a..b" and "...", which are not exactly "..", pass.
bool isSafeEntryPath(const std::string& directory, const std::string& name) {
  const std::string path = directory + name;
  return path.find('\0') == std::string::npos &&
         forEachLevel(path, [&](std::size_t begin, std::size_t end) {
           return path.compare(begin, end - begin, "..") != 0;
         });
}

std::string windowsPathProblem(const std::string& directory,
                               const std::string& name) {
  const std::string path = directory + name;
  // Whole-path tests run first, so their phrases come before any level's.
  if (path.find('\\') != std::string::npos)
    return "a \"\\\", which separates folders on Windows";
  if (path.find(':') != std::string::npos)
    return "a \":\", which names a drive or a stream on Windows";
  const char* problem = nullptr;
  // Stores the phrase and returns false to stop forEachLevel at the first refused level. Empty,
  // "." and ".." levels are skipped.
  const auto check = [&problem](const std::string& level) {
    if (!level.empty() && level != "." && level != "..")
      problem = windowsLevelProblem(windows_names::nameOf(level));
    return problem == nullptr;
  };
  forEachLevel(path, [&](std::size_t begin, std::size_t end) {
    return check(path.substr(begin, end - begin));
  });
  // A directory without a final "/" is a folder of its own too ("con" gives
  // the folder con beside the file cona.dds), whose last level the path
  // above joins to the name. "." and ".." name folders that are there
  // already ("..dds" makes no folder ".."), and other levels were checked
  // with the path.
  if (problem == nullptr && !directory.empty() && directory.back() != '/')
    check(directory.substr(directory.rfind('/') + 1));
  return problem == nullptr ? std::string() : problem;
}

std::string folderPathOf(const std::string& outputRoot,
                         const archive::Entry& entry) {
  return outputRoot + entry.directory;
}

std::string outputPathOf(const std::string& outputRoot,
                         const archive::Entry& entry) {
  return outputRoot + entry.directory + entry.name;
}

// Example: "a.dds." drops its final stop to end 5, and rfind from 4 finds 1, giving "dds".
// "a.dds.." gives end 6 and a stop at 5, so "". "." gives end 0, so "".
std::string extensionOf(const std::string& name) {
  // Same answer as the last piece of QVRFunction::split(name, '.'), without
  // building the pieces: a trailing empty piece is not a piece.
  std::size_t end = name.size();
  if (end > 0 && name[end - 1] == '.') --end;
  if (end == 0) return std::string();
  const std::size_t dot = name.rfind('.', end - 1);
  const std::size_t begin = dot == std::string::npos ? 0 : dot + 1;
  return name.substr(begin, end - begin);
}

// rfind starts at end - 1, so a dropped final stop is not found again. dot >= level keeps a
// folder's full stop out: in "t.d/a" the stop at 1 lies before level 4, so the whole level is the
// stem.
std::string pngPathOf(const std::string& path) {
  // The stem is the last level up to the full stop that starts the piece
  // extensionOf gives; without such a full stop, the whole level.
  const std::size_t slash = path.rfind('/');
  const std::size_t level = slash == std::string::npos ? 0 : slash + 1;
  std::size_t end = path.size();
  if (end > level && path[end - 1] == '.') --end;
  std::size_t stemEnd = end;
  if (end > level) {
    const std::size_t dot = path.rfind('.', end - 1);
    if (dot != std::string::npos && dot >= level) stemEnd = dot;
  }
  return path.substr(0, stemEnd) + ".png";
}

// Example: "./d//b.dds" has the levels ".", "d", "" and "b.dds" and gives "d/b.dds". A ".." level
// is kept as it is.
std::string normalEntryPath(const std::string& path) {
  std::string normal;
  normal.reserve(path.size());
  forEachLevel(path, [&](std::size_t begin, std::size_t end) {
    const std::size_t length = end - begin;
    if (length > 0 && path.compare(begin, length, ".") != 0) {
      if (!normal.empty()) normal += '/';
      normal.append(path, begin, length);
    }
    return true;
  });
  return normal;
}

std::string normalOutputPath(const archive::Entry& entry) {
  return normalEntryPath(entry.directory + entry.name);
}

std::string normalFolderPath(const archive::Entry& entry) {
  return normalEntryPath(entry.directory);
}

// last is where the final level begins. Example: "tex/" with name "" gives last == size, so true;
// name "." also gives true.
bool endsInAFolder(const archive::Entry& entry) {
  const std::string path = entry.directory + entry.name;
  const std::size_t slash = path.rfind('/');
  const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
  return last == path.size() || path.compare(last, std::string::npos, ".") == 0;
}

// Example: directory "tex" and name "" make a last level "tex", so endsInAFolder is false; but
// both normal forms are "tex", so the entry names that folder.
bool namesAFolder(const archive::Entry& entry) {
  return endsInAFolder(entry) ||
         normalOutputPath(entry) == normalFolderPath(entry);
}

// Example: "a/b/c.dds" gives "a/b", and "c.dds" gives "".
std::string parentOf(const std::string& normalPath) {
  const std::size_t slash = normalPath.rfind('/');
  return slash == std::string::npos ? std::string()
                                    : normalPath.substr(0, slash);
}
