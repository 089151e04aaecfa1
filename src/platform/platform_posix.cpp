// The platform layer on POSIX systems (Linux's file-to-file copy where the
// kernel has it).
#if defined(__linux__)
#include <sched.h>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {

namespace {

FileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISLNK(mode)) return FileKind::kSymbolicLink;
  if (S_ISFIFO(mode)) return FileKind::kNamedPipe;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  return FileKind::kOther;
}

// Errors by which the kernel refuses a file-to-file copy between these two
// files (other file systems, special files, an output opened for appending
// as "cat >> FILE" gives, old kernels), rather than reporting a failed read
// or write. A descriptor that is bad indeed fails the buffered copy too,
// which then says so.
bool copyRefused(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS ||
         error == EOPNOTSUPP || error == EPERM || error == ETXTBSY ||
         error == EBADF;
}

// O_NONBLOCK: a FIFO at an output path fails the open (ENXIO) instead of
// waiting forever for a reader; regular files are unaffected.
constexpr int kOutputFlags =
    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK;

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Whether createNamelessFile may make one (useNamelessFiles).
std::atomic<bool> namelessFiles{true};

// Creates a file with no name in the folder |at|, readable and writable by
// its owner only until it is finished; -1 where the file system or the
// kernel has no such files (EOPNOTSUPP, EISDIR, EINVAL), and the caller
// then writes under a name of its own.
int createNamelessFile(int at) {
  if (!namelessFiles) return -1;
#if defined(O_TMPFILE)
  // linkNamelessFile links through /proc; without it the file could never
  // be named.
  if (::access("/proc/self/fd", F_OK) != 0) return -1;
  return ::openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)at;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the file |fd| that createNamelessFile made the name |name| in |at|,
// which must name nothing yet (EEXIST otherwise). Returns 0 or the reason.
int linkNamelessFile(int fd, int at, const std::string& name) {
  // The descriptor's own link under /proc: linking the file through it needs
  // no privilege, where linkat with AT_EMPTY_PATH does.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(),
                  AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

}  // namespace

int _mkdir(const char* path) { return ::mkdir(path, 0777) == 0 ? 0 : -1; }

std::size_t maxNameLength() { return NAME_MAX; }

int lastError() { return errno; }

std::string errorText(int error) {
  if (error == kNotARegularFile) return "not a regular file";
  if (error == kNoFreeName) return "no free temporary name";
  return std::strerror(error);
}

std::string lastErrorText() { return errorText(errno); }

bool identify(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int openRegularFile(const std::string& path, std::int64_t* size) {
  // O_NONBLOCK: opening a FIFO in place of the file would otherwise wait for
  // a writer forever; it is then refused as not a regular file. On a
  // regular file the flag changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  const bool statted = ::fstat(fd, &st) == 0;
  if (statted && S_ISREG(st.st_mode)) {
    *size = static_cast<std::int64_t>(st.st_size);
    return fd;
  }
  const int err = !statted              ? errno
                  : S_ISDIR(st.st_mode) ? EISDIR
                                        : kNotARegularFile;
  ::close(fd);
  errno = err;
  return -1;
}

std::int64_t readSome(int fd, void* buffer, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t readAt(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  ssize_t got;
  do {
    got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t writeSome(int fd, const void* data, std::size_t n) {
  ssize_t put;
  do {
    put = ::write(fd, data, n);
  } while (put < 0 && errno == EINTR);
  return put;
}

std::int64_t copyBetweenFiles(int in, std::int64_t* position, int out,
                              std::size_t n, bool* refused) {
  *refused = false;
  off_t at = static_cast<off_t>(*position);
  ssize_t moved;
  do {
    moved = ::copy_file_range(in, &at, out, nullptr, n, 0);
  } while (moved < 0 && errno == EINTR);
  if (moved < 0) {
    *refused = copyRefused(errno);
    return -1;
  }
  *position = at;
  return moved;
}

int createOutputFile(const std::string& path) {
  return ::open(path.c_str(), kOutputFlags, 0666);
}

bool closeFile(int fd) { return ::close(fd) == 0; }

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<int> stopSignals() { return {SIGINT, SIGTERM, SIGHUP}; }

std::string listedPath(const std::string& root, const std::string& relative) {
  return root + "/" + relative;
}

bool listFolder(const std::string& path, std::vector<FolderItem>* items,
                std::string* failedPath, std::string* error) {
  items->clear();
  *failedPath = path;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    *error = lastErrorText();
    return false;
  }
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") items->push_back({name});
    errno = 0;
  }
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    *error = errorText(readError);
    return false;
  }
  const std::string prefix =
      !path.empty() && path.back() == '/' ? path : path + "/";
  for (FolderItem& item : *items) {
    struct stat st;
    if (::lstat((prefix + item.name).c_str(), &st) != 0) {
      *error = lastErrorText();
      *failedPath = prefix + item.name;
      return false;
    }
    item.kind = kindOfMode(st.st_mode);
    if (item.kind == FileKind::kFile)
      item.size = static_cast<std::uint64_t>(st.st_size);
  }
  return true;
}

bool kindOf(const std::string& path, FileKind* kind) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *kind = kindOfMode(st.st_mode);
  return true;
}

bool kindOfItself(const std::string& path, FileKind* kind) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  *kind = kindOfMode(st.st_mode);
  return true;
}

bool sizeOfOpenFile(int fd, std::int64_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *size = st.st_size;
  return true;
}

bool canonicalPath(const std::string& path, std::string* real) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  *real = buffer;
  return true;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool windowsPaths() { return false; }

bool isFolderSeparator(char c) { return c == '/'; }

std::size_t nameLength(const std::string& name) { return name.size(); }

std::string fileNameKey(const std::string& path) { return path; }

unsigned usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return 0;
}

bool holdStandardDescriptors() {
  bool closed[3];
  for (int fd = 0; fd < 3; ++fd) closed[fd] = ::fcntl(fd, F_GETFD) == -1;
  // open() takes the lowest free number, so filling the closed slots in
  // increasing order puts each device on the slot it is meant for.
  for (int fd = 0; fd < 3; ++fd) {
    if (!closed[fd]) continue;
    int got = fd == STDOUT_FILENO ? ::open("/dev/full", O_WRONLY) : -1;
    if (got < 0) got = ::open("/dev/null", O_RDWR);
    if (got >= 0 && got != fd) ::close(got);  // a slot we did not expect
  }
  return !closed[STDOUT_FILENO];
}

void reportWriteFailuresAsErrors() {
  // Both signals would end the run half-way through a file; ignored, the
  // write returns the error and the entry fails like any other.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return ::isatty(kStandardOutput) == 1; }

// ---- Output trees ------------------------------------------------------

bool identityOf(int descriptor, FileIdentity* identity) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0) return false;
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// ---- Folders -------------------------------------------------------------

namespace {

// A folder is opened only to be walked through and to make files in, which
// O_PATH allows without the right to list it; elsewhere it is read access.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int descriptorOf(const Folder& folder) {
  return static_cast<int>(folderHandle(folder));
}

std::atomic<bool> useKernel{true};

// openat2 with a resolution that stays beneath the folder and follows no
// link: the kernel then checks every level in the same walk that opens it.
// Returns ENOSYS where the kernel (or the C library's headers) has none.
int openBeneathByKernel(int root, const std::string& relative, int* fd) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<std::uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long got =
        ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (got >= 0) {
      *fd = static_cast<int>(got);
      return 0;
    }
    if (errno != EINTR) break;
  }
  // E2BIG and EPERM: a kernel or a filter that does not take these
  // arguments. (EAGAIN, a rename race the kernel would not resolve, is for
  // the caller: that one open goes level by level.)
  if (errno == E2BIG || errno == EPERM) return ENOSYS;
  return errno;
#else
  (void)root;
  (void)relative;
  (void)fd;
  return ENOSYS;
#endif
}

}  // namespace

Folder::~Folder() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

int openRootFolder(const std::string& path, Folder* folder) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), kFolderFlags);
  if (fd < 0) return errno;
  *folder = adoptFolder(fd);
  return 0;
}

void useKernelResolution(bool use) { useKernel = use; }

void useNamelessFiles(bool use) { namelessFiles = use; }

int openFolderAt(const Folder& parent, const std::string& name,
                 Folder* folder) {
  const int fd =
      ::openat(descriptorOf(parent), name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd >= 0) {
    *folder = adoptFolder(fd);
    return 0;
  }
  const int err = errno;
  // With O_PATH a link is opened as itself and fails O_DIRECTORY; other
  // systems say ELOOP or EMLINK. Asked directly, every system agrees.
  if (err == ENOTDIR || err == ELOOP || err == EMLINK) {
    struct stat st;
    if (::fstatat(descriptorOf(parent), name.c_str(), &st,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      return ELOOP;
    return ENOTDIR;
  }
  return err;
}

int openFolderBeneath(const Folder& root, const std::string& relative,
                      Folder* folder) {
  if (useKernel) {
    int fd = -1;
    const int err = openBeneathByKernel(descriptorOf(root), relative, &fd);
    if (err == 0) {
      *folder = adoptFolder(fd);
      return 0;
    }
    if (err == ENOSYS)
      useKernel = false;  // this kernel has none: do not ask again
    else if (err != EAGAIN)
      return err;
  }
  return openFolderLevelByLevel(root, relative, folder);
}

int makeFolderAt(const Folder& parent, const std::string& name) {
  return ::mkdirat(descriptorOf(parent), name.c_str(), 0777) == 0 ? 0 : errno;
}

FileKind kindAt(const Folder& parent, const std::string& name,
                FileIdentity* identity) {
  struct stat st;
  if (::fstatat(descriptorOf(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
      0)
    return FileKind::kNone;
  if (S_ISREG(st.st_mode)) {
    identity->device = static_cast<std::uint64_t>(st.st_dev);
    identity->file = static_cast<std::uint64_t>(st.st_ino);
  }
  return kindOfMode(st.st_mode);
}

// ---- Files in progress ---------------------------------------------------
//
// What a stop request must remove is kept where a signal handler can read it
// without a lock: a fixed table of slots, each a folder descriptor and a
// name in a plain array, with an atomic state. A slot is "opening" from
// before its file is created until the creation has returned: the handler
// cannot know whether such a file exists yet, so it leaves the stop to the
// creating thread, which looks for a stop request as soon as the creation
// returns.
//
// Two orders close every gap between a stop and a creation:
//  - A creating thread marks its slot opening and only then reads the stop
//    request; the handler records the request and only then reads the
//    slots. Both are sequentially consistent, so at least one of the two
//    sees the other: either the thread sees the request and creates
//    nothing, or the handler sees the slot opening and leaves the end to
//    that thread.
//  - Whoever ends the process after a stop (the handler, or a creating
//    thread) first waits until no slot is opening, then removes every file
//    the table holds. A creation that began before the request was recorded
//    has then returned and shows in the table; none begins after it. The
//    handler itself never waits, since it may have interrupted the very
//    thread it would wait for: it leaves the stop to the creating threads
//    whenever one is opening.

namespace {

enum SlotState : int { kFree, kClaimed, kOpening, kActive };

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};

// More than the most workers an extraction runs (64), each with one file.
constexpr int kSlots = 128;
Slot slots[kSlots];
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

bool anyOpening() {
  for (const Slot& slot : slots)
    if (slot.state.load() == kOpening) return true;
  return false;
}

void removeActiveFiles() {
  for (Slot& slot : slots)
    if (slot.state.load() == kActive) ::unlinkat(slot.folder, slot.name, 0);
}

// Ends the process as |sig| would have without the handler.
[[noreturn]] void endAsStopped(int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void onStopRequest(int sig) {
  const int savedErrno = errno;
  stopSignal.store(sig);
  // Back in a creating thread, the stop is finished there.
  if (!anyOpening()) {
    removeActiveFiles();
    // Raised while its own delivery is blocked: it ends the process as the
    // handler returns, with the default action just restored.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    ::raise(sig);
  }
  errno = savedErrno;
}

// Called by a creating thread whose slot is no longer opening: when a stop
// was requested, waits for the other creations under way, removes every
// file in progress and ends the process.
void stopIfRequested() {
  const int sig = stopSignal.load();
  if (sig == 0) return;
  while (anyOpening()) ::sched_yield();
  removeActiveFiles();
  endAsStopped(sig);
}

void releaseSlot(int slot) { slots[slot].state.store(kFree); }

// A slot for a file about to be made as |name| in |folder|, opening; or
// none, when a stop was requested (which then ends the process here).
int claimSlot(int folder, const std::string& name) {
  for (;;) {
    for (int i = 0; i < kSlots; ++i) {
      int expected = kFree;
      if (slots[i].state.compare_exchange_strong(expected, kClaimed)) {
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(kOpening);
        // Only now: see the first order above.
        if (stopSignal.load() != 0) {
          releaseSlot(i);
          stopIfRequested();
        }
        return i;
      }
    }
    ::sched_yield();  // every slot busy: as many files as threads at most
  }
}

// The stop requests removeFilesInProgressOnStop caught, with the actions
// they had before, for releaseStopSignals to give back.
struct CaughtSignal {
  int signal;
  struct sigaction previous;
};
std::vector<CaughtSignal> caughtSignals;
bool catching = false;

// Files go under temporary names beside their own with |make|, which
// creates one as the name it is given and returns 0 or the reason. Each
// name is in the table as opening while it is made, so that a stop never
// removes a file of that name that someone else made first. Returns 0 with
// |slot| and |name| set, the reason of a failure, or kNoFreeName.
template <typename Make>
int makeUnderTemporaryName(int at, Make make, int* slot, std::string* name) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string made = temporaryName();
    const int claimed = claimSlot(at, made);
    const int err = make(made);
    if (err == 0) {
      slots[claimed].state.store(kActive);
      *slot = claimed;
      *name = made;
    } else {
      releaseSlot(claimed);
    }
    stopIfRequested();
    if (err != EEXIST) return err;
  }
  return kNoFreeName;
}

constexpr int kCreateFlags =
    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

void removeFilesInProgressOnStop() {
  if (catching) return;  // the actions saved are the program's own
  catching = true;
  const std::vector<int> stops = stopSignals();
  for (const int sig : stops) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopRequest;
    sigemptyset(&action.sa_mask);
    for (const int other : stops) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    if (::sigaction(sig, &action, &old) == 0)
      caughtSignals.push_back({sig, old});
  }
}

void releaseStopSignals() {
  for (const CaughtSignal& caught : caughtSignals)
    ::sigaction(caught.signal, &caught.previous, nullptr);
  caughtSignals.clear();
  catching = false;
}

int OutputFile::create(const Folder& folder, const std::string& name,
                       bool beside) {
  discard();
  replacing_ = false;
  folder_ = folderHandle(folder);
  name_ = name;
  if (beside) return createBeside(false);
  if (name.size() > NAME_MAX) return ENAMETOOLONG;
  const int at = descriptorOf(folder);
  const int slot = claimSlot(at, name);
  const int fd = ::openat(at, name.c_str(), kCreateFlags, 0666);
  const int err = fd < 0 ? errno : 0;
  if (fd < 0) {
    releaseSlot(slot);
  } else {
    slots[slot].state.store(kActive);
    fd_ = fd;
    slot_ = slot;
  }
  stopIfRequested();
  return err;
}

int OutputFile::createBeside(bool ownerOnly) {
  const int at = static_cast<int>(folder_);
  int fd = -1;
  const int err = makeUnderTemporaryName(
      at,
      [&](const std::string& name) {
        fd = ::openat(at, name.c_str(), kCreateFlags, ownerOnly ? 0600 : 0666);
        return fd < 0 ? errno : 0;
      },
      &slot_, &temporary_);
  if (err == 0) fd_ = fd;
  return err;
}

int OutputFile::replace(const std::string& path) {
  const int err = openReplaceTarget(path);
  if (err != 0) return err;
  fd_ = createNamelessFile(static_cast<int>(folder_));
  nameless_ = fd_ >= 0;
  // Until it is finished, only its owner may read what it holds.
  return nameless_ ? 0 : createBeside(true);
}

// A nameless file cannot take a name that is in use, so it first takes a
// temporary one beside it, which the rename then moves over the old file.
int OutputFile::nameBeside() {
  const int at = static_cast<int>(folder_);
  const int err = makeUnderTemporaryName(
      at,
      [&](const std::string& name) { return linkNamelessFile(fd_, at, name); },
      &slot_, &temporary_);
  if (err == 0) nameless_ = false;
  return err;
}

int OutputFile::finishReplacing() {
  int err = ::fchmod(fd_, 0666 & ~currentUmask()) == 0 && ::fsync(fd_) == 0
                ? 0
                : errno;
  if (err == 0) err = checkReplaceTarget();
  if (err == 0 && nameless_) {
    // Where nothing has the name, the file takes it at once.
    err = linkNamelessFile(fd_, static_cast<int>(folder_), name_);
    if (err == 0) {
      discard();  // only closes it: it has no name of its own
      return 0;
    }
    if (err == EEXIST) err = nameBeside();
  }
  if (err == 0) {
    if (::close(fd_) != 0) err = errno;
    fd_ = -1;
  }
  if (err == 0 && ::renameat(static_cast<int>(folder_), temporary_.c_str(),
                             static_cast<int>(folder_), name_.c_str()) != 0)
    err = errno;
  return settle(err);
}

int OutputFile::settle(int err) {
  if (err != 0) {
    discard();
    return err;
  }
  releaseSlot(slot_);
  slot_ = -1;
  temporary_.clear();
  own_ = Folder();
  return 0;
}

int OutputFile::commit() {
  if (fd_ < 0) return EBADF;
  if (replacing_) return finishReplacing();
  const int closed = ::close(fd_);
  fd_ = -1;
  int err = closed == 0 ? 0 : errno;
  if (err == 0 && !temporary_.empty()) {
    const int at = static_cast<int>(folder_);
    if (::renameat(at, temporary_.c_str(), at, name_.c_str()) != 0) err = errno;
  }
  return settle(err);
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  nameless_ = false;
  if (slot_ >= 0) {
    ::unlinkat(static_cast<int>(folder_),
               (temporary_.empty() ? name_ : temporary_).c_str(), 0);
    releaseSlot(slot_);
    slot_ = -1;
  }
  temporary_.clear();
  own_ = Folder();
}

bool randomBytes(void* buffer, std::size_t n) {
  unsigned char* at = static_cast<unsigned char*>(buffer);
#if defined(SYS_getrandom)
  // The kernel's generator, without a file to open; it blocks only until
  // the generator is first seeded at boot.
  while (n > 0) {
    const long got = ::syscall(SYS_getrandom, at, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      break;  // an old kernel: the device below
    }
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  if (n == 0) return true;
#endif
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (n > 0) {
    const ssize_t got = ::read(fd, at, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  ::close(fd);
  return n == 0;
}

extern "C" char** environ;

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void keepLargeBlocksInHeap() {
#if defined(__GLIBC__)
  // 32 MiB is the most glibc takes; larger blocks, rare, are still mapped.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  // One heap for every thread: a heap per thread would each keep the most
  // that thread ever held (two jobs peaked at 96 MiB, against 54 with one
  // heap). The threads make a few blocks per texture, so they seldom wait
  // for each other.
  mallopt(M_ARENA_MAX, 1);
#endif
}

bool writePrivateFile(const std::string& name, const std::string& content,
                      std::string* path, std::string* madeFolder,
                      std::string* error) {
  madeFolder->clear();
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info;
  if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 &&
      S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
    folder = runtime;
  } else {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") +
        "/cfsi-XXXXXX";
    if (!::mkdtemp(&pattern[0])) {
      *error = "cannot make a private folder in " +
               pattern.substr(0, pattern.rfind('/')) + ": " + lastErrorText();
      return false;
    }
    folder = *madeFolder = pattern;
  }
  *path = folder + "/" + name;
  const int fd = ::open(path->c_str(), kCreateFlags, 0600);
  int err = fd < 0 ? errno : 0;
  for (std::size_t at = 0; err == 0 && at < content.size();) {
    const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    if (n > 0) at += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    *error = "cannot write " + *path + ": " + errorText(err);
    if (fd >= 0) ::unlink(path->c_str());
    if (!madeFolder->empty()) ::rmdir(madeFolder->c_str());
    return false;
  }
  return true;
}

void removePrivateFile(const std::string& path, const std::string& madeFolder) {
  ::unlink(path.c_str());
  if (!madeFolder.empty()) ::rmdir(madeFolder.c_str());
}

bool listenerReusesAddress() { return true; }

bool openInBrowser(const std::string& url, std::string* error) {
  // xdg-open hands the address to whatever the desktop chose; it is looked
  // up in PATH first, so that its absence is a reason the user can read.
  const char* path = std::getenv("PATH");
  bool found = false;
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size() && !found;) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/xdg-open";
    found = ::access(candidate.c_str(), X_OK) == 0;
    start = end + 1;
  }
  if (!found) {
    *error = "xdg-open was not found in PATH";
    return false;
  }
  // Its output would mix with the program's own: both go to the null
  // device, and nothing of the program's input is given to it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "xdg-open", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = "cannot run xdg-open: " + errorText(spawned);
    return false;
  }
  // The browser may run for as long as the user likes; the child is reaped
  // aside so that it never stays behind as a zombie.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace platform
