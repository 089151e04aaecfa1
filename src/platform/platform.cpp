// The parts of the platform layer that every system shares: rules built on
// the calls each system's own file implements.
#include "platform/platform.h"

#include <atomic>

#include "platform/platform_internal.h"
#include "util/path_levels.h"

namespace platform {

bool makeFolderChain(const std::string& folderPath) {
  bool madeLast = false;
  forEachLevel(folderPath, [&](std::size_t begin, std::size_t end) {
    // Neither the root of an absolute path nor the empty level after a
    // final "/" is a folder to make.
    const bool emptyLast = begin == end && end == folderPath.size();
    if (end != 0 && !emptyLast)
      madeLast = _mkdir(folderPath.substr(0, end).c_str()) == 0;
    return true;
  });
  return madeLast;
}

bool sameFile(const std::string& a, const std::string& b) {
  FileIdentity first, second;
  return identify(a, &first) && identify(b, &second) && first == second;
}

int openFolderLevelByLevel(const Folder& root, const std::string& relative,
                           Folder* folder) {
  Folder current;
  const Folder* at = &root;
  int err = 0;
  forEachLevel(relative, [&](std::size_t begin, std::size_t end) {
    Folder next;
    err = openFolderAt(*at, relative.substr(begin, end - begin), &next);
    if (err != 0) return false;
    current = std::move(next);
    at = &current;
    return true;
  });
  if (err != 0) return err;
  *folder = std::move(current);
  return 0;
}

Folder adoptFolder(std::intptr_t handle) { return Folder(handle); }

std::intptr_t folderHandle(const Folder& folder) { return folder.handle_; }

std::string temporaryName() {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char drawn[6];
  if (!randomBytes(drawn, sizeof drawn)) {
    // Without the system's generator the names need only differ from one
    // call to the next: a name still taken is passed over by the caller.
    static std::atomic<std::uint64_t> count{0};
    std::uint64_t mixed = (count.fetch_add(1) + 1) * 0x9E3779B97F4A7C15u;
    for (unsigned char& byte : drawn) {
      byte = static_cast<unsigned char>(mixed >> 56);
      mixed *= 0x5851F42D4C957F2Du;
    }
  }
  std::string name = ".cfsi-";
  for (const unsigned char byte : drawn)
    name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

void splitPath(const std::string& path, std::string* folder,
               std::string* name) {
  const std::size_t slash = lastFolderSeparator(path);
  // The separator stays with a root ("/", or "C:" and its separator), which
  // without it would be no folder, or on Windows the drive's current one.
  const bool root =
      slash == 0 || (slash != std::string::npos && path[slash - 1] == ':');
  *folder = slash == std::string::npos ? "."
            : root                     ? path.substr(0, slash + 1)
                                       : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int OutputFile::openReplaceTarget(const std::string& path) {
  discard();
  replacing_ = true;
  path_ = path;
  refused_ = FileKind::kNone;
  const int refused = checkReplaceTarget();
  if (refused != 0) return refused;
  std::string folderPath;
  splitPath(path, &folderPath, &name_);
  const int err = openRootFolder(folderPath, &own_);
  if (err != 0) return err;
  folder_ = folderHandle(own_);
  return 0;
}

int OutputFile::checkReplaceTarget() {
  FileKind kind;
  if (!kindOfItself(path_, &kind) || kind == FileKind::kFile) return 0;
  refused_ = kind;
  return kNotARegularFile;
}

std::size_t lastFolderSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (isFolderSeparator(path[i - 1])) return i - 1;
  return std::string::npos;
}

const char* kindName(FileKind kind) {
  switch (kind) {
    case FileKind::kFile:
      return "file";
    case FileKind::kFolder:
      return "folder";
    case FileKind::kSymbolicLink:
      return "symbolic link";
    case FileKind::kNamedPipe:
      return "named pipe";
    case FileKind::kSocket:
      return "socket";
    case FileKind::kCharacterDevice:
      return "character device";
    case FileKind::kBlockDevice:
      return "block device";
    case FileKind::kNone:
      return "nothing";
    case FileKind::kOther:
      break;
  }
  return "special file";
}

}  // namespace platform
