// The platform layer: every call the engine and the commands make to the
// operating system goes through the functions below, so that the rest of the
// code is the same on every system and holds no system header and no
// conditional compilation.
//
// Each system has its own implementation file, chosen by the build:
// platform_posix.cpp for POSIX systems, platform_win32.cpp for Windows. The
// rules built on top of these calls that do not depend on the system (the
// chain of folders, the same-file test) are in platform.cpp, shared by all.
//
// Files are plain descriptors (int), -1 for none.
//
// Errors: a call that answers with a descriptor, a count or a bool leaves
// the reason of a failure where lastError() finds it. A call that answers
// with an int reason (the folders of an output tree, OutputFile) returns
// it instead: 0 for success, else an errno value of <cerrno> (another
// system maps its own reasons to these) or one of the platform's own
// reasons below. Either kind of reason is for errorText. Two calls give a
// text instead, as their contracts say: listFolder, whose failure also
// names the item that failed, and openInBrowser, whose reasons are not the
// system's. The calls that only tests and this layer's own files make
// are in platform_internal.h.
#ifndef EXTRACTGAMEFILE_PLATFORM_PLATFORM_H_
#define EXTRACTGAMEFILE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---- Folders, with the meaning the C runtime's calls of these names have.

// Makes one folder level, with access 0777 less the umask. Makes no missing
// parent. Returns 0 on success and -1 otherwise (callers may ignore it).
int _mkdir(const char* path);

// Makes every level of |folderPath| in turn with _mkdir, from the first: each
// piece before a "/" (the empty one in front of a leading "/" aside), then
// the whole path unless it ends in "/". A level that exists or cannot be made
// is passed over; what matters is reported by whatever is made in the folder
// afterwards. Returns true when the last level was made by this call, false
// when it was not (it existed, or something is in the way) or there is none.
bool makeFolderChain(const std::string& folderPath);

// ---- Errors.

// The reason the last failed call gave, as a number only errorText reads.
int lastError();

// Reasons of the platform's own, numbered apart from every reason a system
// gives.
//   kNotARegularFile: something other than a regular file is in the way.
//   kNoFreeName: no free temporary name was found beside a file.
constexpr int kNotARegularFile = 1000;
constexpr int kNoFreeName = 1001;

// The system's text for the reason |error| ("No such file or directory"),
// or the platform's own ("not a regular file", "no free temporary name").
std::string errorText(int error);

// errorText(lastError()).
std::string lastErrorText();

// ---- Telling files apart.

// What a name stands for.
enum class FileKind {
  kNone,  // nothing has the name
  kFile,
  kFolder,
  kSymbolicLink,
  kNamedPipe,
  kSocket,
  kCharacterDevice,
  kBlockDevice,
  kOther,
};

// What a person calls a thing of |kind| in a message: "file", "folder",
// "symbolic link", "named pipe"...; "special file" for kOther and
// "nothing" for kNone.
const char* kindName(FileKind kind);

// What tells one file from every other on the system while it exists: two
// paths name the same file exactly when both identities are equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && file == other.file;
  }
};

// True when |a| and |b| both name an existing file, and the same one, under
// whatever spelling (links, "..", another name of the same file).
bool sameFile(const std::string& a, const std::string& b);

// ---- Reading files.

// Opens the regular file at |path| for reading and sets |size| to its length
// in bytes. Something else at the path in place of a file (a FIFO waiting
// for a writer included) is refused without waiting. Returns the descriptor,
// or -1: the system's reason, EISDIR for a folder, kNotARegularFile for
// anything else but a file.
int openRegularFile(const std::string& path, std::int64_t* size);

// Reads up to |n| bytes from |fd|'s position into |buffer|, retrying calls
// the system interrupted. Returns the number read, 0 at the end of the file,
// -1 on failure.
std::int64_t readSome(int fd, void* buffer, std::size_t n);

// As readSome, at byte |offset| of the file, without using or moving |fd|'s
// position.
std::int64_t readAt(int fd, void* buffer, std::size_t n, std::int64_t offset);

// ---- Writing files.

// Writes up to |n| bytes from |data| at |fd|'s position, retrying calls the
// system interrupted. Returns the number written (at least 1), or -1.
std::int64_t writeSome(int fd, const void* data, std::size_t n);

// Has the system copy up to |n| bytes from |in| at |*position| (advanced by
// what was copied; |in|'s own position is not used) to |out| at its
// position, without the bytes passing through the program. Returns the
// number copied, 0 when |in| ends at |*position|, -1 on failure. Sets
// |refused| when the failure only means that the system does not copy
// between these two files this way (or at all): the caller then reads and
// writes the bytes itself.
std::int64_t copyBetweenFiles(int in, std::int64_t* position, int out,
                              std::size_t n, bool* refused);

// Closes |fd|. Returns false when the system reports a failure, which for a
// file just written can mean that its last bytes were lost.
bool closeFile(int fd);

// Removes the file at |path|. Returns false when it could not.
bool removeFile(const std::string& path);

// The longest one level of a path (a folder's or a file's own name) may be
// on this system, as nameLength counts; a longer level cannot be made.
std::size_t maxNameLength();

// The length of the level |name| as this system counts it: bytes on POSIX,
// UTF-16 units of its Windows name (windows_names.h) on Windows.
std::size_t nameLength(const std::string& name);

// ---- Stop requests.

// The signals by which the program is asked to stop on this system: an
// interrupt from the terminal, a termination, a hang-up where there is one.
std::vector<int> stopSignals();

// From here on, a stop request (stopSignals) first removes every OutputFile
// still in progress, then ends the process as that request would have ended
// it. The actions the requests had are kept for releaseStopSignals; a
// request the process was started to ignore (as under nohup) stays ignored.
// Calling it again while the requests are caught changes nothing.
void removeFilesInProgressOnStop();

// Gives each stop request that removeFilesInProgressOnStop caught the action
// it had before, whatever that was (a handler of the program's own
// included). Files in progress then stay on a stop.
void releaseStopSignals();

// ---- Output trees: folders opened beneath a root, and new files that take
// their name only when complete. Calls here return the reason of a failure
// (0 for success), rather than leave it for lastError.

// The identity of the open file |descriptor|; false when the system cannot
// say.
bool identityOf(int descriptor, FileIdentity* identity);

// An open folder, closed when the object goes. Calls below that take one
// work relative to it, whatever happens to its name meanwhile.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
  }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool isOpen() const { return handle_ != -1; }

 private:
  // Only the platform's own files open folders and use what they hold
  // (platform_internal.h).
  friend Folder adoptFolder(std::intptr_t handle);
  friend std::intptr_t folderHandle(const Folder& folder);
  explicit Folder(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = -1;
};

// Opens the folder |path| names, following symbolic links on the way: this
// is how an output root is opened, and a user may make it a link. Returns 0
// or the reason (as every call below that returns an int).
int openRootFolder(const std::string& path, Folder* folder);

// Opens the folder |relative| names below |root|: levels joined by single
// "/", none empty and none "..". No symbolic link is followed on the way,
// the last level included, and resolution never leaves |root|: a link
// anywhere fails the call (ELOOP). Uses the kernel's own resolution beneath
// a folder where there is one, and opens level by level otherwise; the
// results are the same.
int openFolderBeneath(const Folder& root, const std::string& relative,
                      Folder* folder);

// Opens the one level |name| of |parent|, not following it when it is a
// symbolic link. ENOENT when nothing has the name; ELOOP when a link does.
int openFolderAt(const Folder& parent, const std::string& name, Folder* folder);

// Makes the folder |name| in |parent|, with access 0777 less the umask.
// EEXIST when anything has the name already (a link too, not followed).
int makeFolderAt(const Folder& parent, const std::string& name);

// What has the name |name| in |parent| (a link is not followed: a
// kSymbolicLink, as is any other link Windows has), kNone when nothing has
// it; when it is a file, its identity too. Something that cannot be
// examined is a kOther.
FileKind kindAt(const Folder& parent, const std::string& name,
                FileIdentity* identity);

// A new file that takes its name only once it is complete, so that a
// refused, failed or stopped run never leaves a half-written file under it,
// nor destroys a file that was there before. Until commit() succeeds it is
// in progress: discard(), the destructor and a stop request (once
// removeFilesInProgressOnStop was called) remove it. Several may be in
// progress at once, from several threads; each object is used by one
// thread at a time.
//
// A file made beside its name has a short temporary name of its own there,
// ".cfsi-" and six characters, so a name of any length the system allows
// leaves room for it.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates a new empty file that is to have the name |name| in |folder|,
  // which must stay open until commit() or discard(). With |beside| false
  // the file is made under |name| itself, which must be free: EEXIST when
  // anything has it, a symbolic link included, which is not followed. With
  // |beside| true it is made beside it (kNoFreeName when no temporary name
  // there is free), and commit() then gives it |name| in one step, replacing
  // whatever file or link has it then; every other name of a replaced file
  // keeps its bytes.
  int create(const Folder& folder, const std::string& name, bool beside);

  // Creates a new empty file that is to take the place of |path| (a link in
  // the folders on the way is followed). Refuses a |path| that exists and is
  // anything but a regular file (a symbolic link, to a file or not, a
  // device, a named pipe, a socket, a folder) with kNotARegularFile, and
  // refused() then says what it is; it is left exactly as it is. Where the
  // file system allows it the file has no name at all until commit(), and
  // the system removes it by itself when the program ends before, even when
  // killed in a way it cannot catch; elsewhere it is made beside |path|.
  int replace(const std::string& path);

  // The descriptor to write the file's bytes to.
  int descriptor() const { return fd_; }

  // Gives the file its name. For a file of replace(), first gives it the
  // access a new file gets (0666 less the umask) and waits until its bytes
  // are on the disk, and refuses as replace() does a |path| that became
  // anything but a regular file meanwhile. On failure the file is removed
  // and nothing else changes (a folder that has the name of a file of
  // create(): EISDIR; a nameless file that found its path taken and no
  // temporary name free to go through: kNoFreeName).
  int commit();

  // Removes the file, if one is in progress.
  void discard();

  // What replace() or commit() found at the path when it refused it with
  // kNotARegularFile.
  FileKind refused() const { return refused_; }

 private:
  // replace()'s first step on every system: the target refused as
  // replace() says, then its folder opened. 0 or the reason.
  int openReplaceTarget(const std::string& path);
  // kNotARegularFile, with refused() set, when something other than a
  // regular file has the target's path now; 0 otherwise.
  int checkReplaceTarget();
  int createBeside(bool ownerOnly);
  // commit()'s last step: on |err| the file is removed; otherwise it has
  // its name and is no longer in progress. Returns |err|.
  int settle(int err);
  // Windows: the new file made under its name or |temporary_|, recorded in
  // |slot|, written through |fd|; when no descriptor could be had (-1), it
  // is removed and the reason is EMFILE.
  int adoptNewFile(int fd, int slot);
  int nameBeside();
  int finishReplacing();

  int fd_ = -1;
  Folder own_;  // the folder of a file of replace()
  std::intptr_t folder_ = -1;
  std::string name_;
  std::string path_;       // for replace(): the path as given
  std::string temporary_;  // the name beside |name_|, while it has one
  bool replacing_ = false;
  bool nameless_ = false;
  FileKind refused_ = FileKind::kNone;
  int slot_ = -1;  // its place in the record of files in progress
};

// ---- Folder trees.

struct FolderItem {
  std::string name;
  FileKind kind = FileKind::kOther;  // of the item itself, links unfollowed
  std::uint64_t size = 0;            // for a file
  // False when |name| is not the system's name byte for byte: a Windows
  // name holding half of a UTF-16 surrogate pair, which UTF-8 cannot spell
  // (|name| has U+FFFD in its place), so no path made from it reaches the
  // item.
  bool exactName = true;
};

// Sets |items| to what the folder |path| holds, "." and ".." left out, in no
// particular order. Returns false when the folder or an item in it cannot be
// examined: |failedPath| then names which (|path| itself, or the item's path
// as |path|, a "/" unless |path| ends in one, and its name) and |error| gives
// the system's reason.
bool listFolder(const std::string& path, std::vector<FolderItem>* items,
                std::string* failedPath, std::string* error);

// The path of |relative| (levels joined by "/", each as listFolder gave it)
// below the folder |root|, in a form that reaches that very item. Windows
// rewrites a path's levels before it opens them: it drops trailing full
// stops and spaces ("a.dds." opens "a.dds") and takes a name such as
// "nul.txt" or "COM1.dds" for a device wherever it stands; there the result
// is the absolute "\\?\" form, which it takes as spelt. Elsewhere it is
// |root| + "/" + |relative|. Meant for the system's calls, not for messages.
std::string listedPath(const std::string& root, const std::string& relative);

// Sets |kind| to the kind of what |path| names, following symbolic links.
// Returns false when nothing can be examined there.
bool kindOf(const std::string& path, FileKind* kind);

// Sets |kind| to the kind of what |path| names itself: a symbolic link is a
// kSymbolicLink, whatever it points at. Returns false when nothing is there
// or it cannot be examined.
bool kindOfItself(const std::string& path, FileKind* kind);

// Sets |size| to the length in bytes that the open file |fd| has now.
// Returns false when it cannot be told.
bool sizeOfOpenFile(int fd, std::int64_t* size);

// Sets |real| to the absolute path of |path| with every symbolic link, "."
// and ".." level resolved. |path| must exist. Returns false when it cannot.
bool canonicalPath(const std::string& path, std::string* real);

// ---- The process and its standard streams.

// ---- Randomness and the desktop.

// Fills |buffer| with |n| bytes from the system's generator of
// cryptographically strong random numbers (getrandom or /dev/urandom;
// BCryptGenRandom on Windows). Returns false when the system gives none:
// a caller that needs secrecy must then not go on.
bool randomBytes(void* buffer, std::size_t n);

// Asks the desktop to open |url| in the user's web browser (xdg-open where
// there is one; the shell's default handler on Windows), without waiting
// for the browser. Returns false with the reason in |error| when it could
// not be asked; whether a browser then shows the page is the desktop's
// affair.
bool openInBrowser(const std::string& url, std::string* error);

// Writes |content| to a new file |name| that only the user can read (mode
// 0600), in a folder of the user's own: $XDG_RUNTIME_DIR where it is set,
// else a folder made for it (mode 0700) in the temporary folder; on
// Windows the user's local temporary folder, which other users cannot
// read. Sets |path| to the file's path and |madeFolder| to the folder made
// for it ("" when none was). False with the reason in |error|, leaving
// nothing behind.
bool writePrivateFile(const std::string& name, const std::string& content,
                      std::string* path, std::string* madeFolder,
                      std::string* error);

// Removes what writePrivateFile made, as far as it is there.
void removePrivateFile(const std::string& path, const std::string& madeFolder);

// Whether a listening socket should be set to reuse its address, so that a
// server restarted on its port is not refused while the connections of the
// last run wait out their close (POSIX); on Windows that option would let
// another program take the port over, and the wait does not refuse a new
// listener anyway.
bool listenerReusesAddress();

// Has the memory allocator give every block of 128 KiB or more a mapping of
// its own, returned to the system whole when freed, where the allocator
// otherwise moves that bound up to the largest block freed so far and then
// keeps such blocks in its heap, where they fragment. For work that makes
// and frees blocks of megabytes of ever-different sizes. Does nothing where
// the allocator has no such bound.
void mapLargeBlocksApart();

// Has the memory allocator keep blocks of up to 32 MiB in its heap, and
// keep what is freed there for the next blocks rather than return it to the
// system, where the allocator would otherwise map large blocks on their own
// and unmap them when freed; every thread shares that one heap. For a run
// that makes and frees blocks of megabytes one after another, where every
// page of a fresh mapping costs a fault. Does nothing where the allocator
// has no such bounds.
void keepLargeBlocksInHeap();

// ---- Path rules of this system.

// True where the programs write Windows paths: extraction then also refuses
// every entry that windowsPathProblem (entry_paths.h) names, and two paths
// that fileNameKey gives alike name one file.
bool windowsPaths();

// Whether |c| separates the folders of a path a user gives on this system:
// "/", and on Windows "\\" too. (An archive's own paths use "/" alone.)
bool isFolderSeparator(char c);

// The position of the last folder separator in |path|, or npos.
std::size_t lastFolderSeparator(const std::string& path);

// A spelling of |path| under which two paths are equal exactly when this
// system's file names take them for the same name: |path| itself on POSIX;
// on Windows its Windows name (windows_names.h) in upper case, since names
// there differ by more than letter case or not at all. Either way the key has
// the levels of |path|: one "/" where |path| has one.
std::string fileNameKey(const std::string& path);

// The number of processors this process may run on (its affinity mask where
// the system has one), or 0 when the system does not say.
unsigned usableProcessors();

// The program's command-line arguments, argv[0] first, as UTF-8 on Windows
// (where |argv| went through the machine's code page) and as given
// elsewhere.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Fills every closed slot of the three standard descriptors, so that no file
// the program opens later takes one of those numbers (and receives its
// messages). Input and error get the null device; output gets one that
// fails every write where there is one, so that what the program prints
// fails to be written, and the program says so and fails, rather than
// losing it in silence. Returns whether standard output was open to begin
// with.
bool holdStandardDescriptors();

// From here on, a write that the system refuses fails with an error the
// caller sees instead of ending the process: a write to a pipe that no one
// reads fails with EPIPE, one past the process's file-size limit with EFBIG.
void reportWriteFailuresAsErrors();

// True when standard error is a terminal a person is watching.
bool standardErrorIsTerminal();

// The descriptor of standard output, for the commands that write bytes
// there rather than text.
constexpr int kStandardOutput = 1;

// True when standard output is a terminal.
bool standardOutputIsTerminal();

}  // namespace platform

#endif  // EXTRACTGAMEFILE_PLATFORM_PLATFORM_H_
