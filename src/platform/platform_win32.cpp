// The platform layer on Windows, through the wide-character API only, so
// that no name ever passes through the machine's code page.
//
// Paths arrive as bytes: an archive's names, or UTF-8 from the command line
// and from folder listings. Each becomes a Windows name by the one rule of
// windows_names.h, then an absolute path with the "\\?\" prefix, which lifts
// the 260-character limit, so that 255-byte names under deep folders work.
//
// Descriptors are the C runtime's, each over a handle opened here in binary
// mode, so that the same int works with the runtime and with the handle
// calls below. Sizes and offsets are 64-bit throughout.
//
// Errors: each failing call leaves its reason in lastError(). The reasons
// the programs meet in normal use are kept as the POSIX error numbers of the
// same meaning, with the texts the POSIX side prints, so that a message
// reads the same on every system; any other Windows error keeps its own
// number and the system's own text.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "util/utf8.h"
#include "util/windows_names.h"

namespace platform {

namespace {

// The offset that keeps Windows' own numbers apart from the POSIX ones and
// the platform's own reasons.
constexpr int kWindowsErrorBase = 0x10000;

// Per thread, as errno is: extraction workers fail calls side by side.
thread_local int currentError = 0;

int errorFromWindows(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return kWindowsErrorBase + static_cast<int>(code);
  }
}

// Records the reason the last Windows call gave; returns |result| so that a
// failing call can end with `return fail(-1)`.
template <typename T>
T fail(T result) {
  currentError = errorFromWindows(::GetLastError());
  return result;
}

template <typename T>
T failWith(int error, T result) {
  currentError = error;
  return result;
}

std::wstring wideOf(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

std::string utf8OfWide(const wchar_t* text, std::size_t n) {
  return utf8Of(std::u16string(text, text + n));
}

bool startsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The path the wide API is given for |path|, as described at the top.
std::wstring systemPath(const std::string& path) {
  std::wstring wide = wideOf(windows_names::pathOf(path));
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.empty() || startsWith(wide, L"\\\\?\\") ||
      startsWith(wide, L"\\\\.\\"))
    return wide;
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // A device name resolves to "\\.\NAME", which takes no prefix.
  if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) return full;
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The reason a call on |path| failed with |code|. Windows answers "path not
// found" alike where a level is missing, where a level is a file and where
// a name is too long; POSIX tells these apart, and so do the messages.
int errorOnPath(const std::wstring& path, DWORD code) {
  if (code != ERROR_PATH_NOT_FOUND && code != ERROR_FILE_NOT_FOUND &&
      code != ERROR_INVALID_NAME && code != ERROR_FILENAME_EXCED_RANGE)
    return errorFromWindows(code);
  // The levels start after the root: "\\?\C:\".
  const std::size_t rootEnd =
      path.find(L'\\', startsWith(path, L"\\\\?\\") ? 4 : 0);
  if (rootEnd == std::wstring::npos) return errorFromWindows(code);
  for (std::size_t start = rootEnd + 1; start < path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (end - start > 255) return ENAMETOOLONG;
    start = end + 1;
  }
  for (std::size_t end = path.find(L'\\', rootEnd + 1);
       end != std::wstring::npos; end = path.find(L'\\', end + 1)) {
    const DWORD attributes = ::GetFileAttributesW(path.substr(0, end).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  }
  return errorFromWindows(code);
}

template <typename T>
T failOnPath(const std::wstring& path, T result) {
  currentError = errorOnPath(path, ::GetLastError());
  return result;
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Wraps |handle| in a descriptor; closes it and fails when that cannot be
// done.
int descriptorOf(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                   flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(handle);
    return failWith(EMFILE, -1);
  }
  return fd;
}

bool isFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens |path| for what its attributes and identity say, following links,
// folders included.
HANDLE openForQuery(const std::string& path) {
  return ::CreateFileW(systemPath(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file for writing, created as |disposition| says; what is there
// must be a file on a disk, not a device or a pipe.
int openForWriting(const std::wstring& path, DWORD disposition) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read once: isFolder's own call may leave another reason behind.
    const DWORD code = ::GetLastError();
    // A folder at the path gives "access denied"; POSIX says what it is.
    if (code == ERROR_ACCESS_DENIED && isFolder(path))
      return failWith(EISDIR, -1);
    return failWith(errorOnPath(path, code), -1);
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return failWith(kNotARegularFile, -1);
  }
  return descriptorOf(handle, _O_RDWR);
}

// The text POSIX gives for each number errorFromWindows produces.
const char* posixText(int error) {
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EEXIST:
      return "File exists";
    case ENOSPC:
      return "No space left on device";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOTDIR:
      return "Not a directory";
    case EISDIR:
      return "Is a directory";
    case ENOTEMPTY:
      return "Directory not empty";
    case ENOMEM:
      return "Cannot allocate memory";
    case EPIPE:
      return "Broken pipe";
    case EROFS:
      return "Read-only file system";
    case EXDEV:
      return "Invalid cross-device link";
    case EBADF:
      return "Bad file descriptor";
    case EMFILE:
      return "Too many open files";
    case EINVAL:
      return "Invalid argument";
    case kNotARegularFile:
      return "not a regular file";
    case kNoFreeName:
      return "no free temporary name";
    default:
      return nullptr;
  }
}

FileKind kindOfAttributes(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparseTag == IO_REPARSE_TAG_SYMLINK ||
       reparseTag == IO_REPARSE_TAG_MOUNT_POINT))
    return FileKind::kSymbolicLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
    return FileKind::kCharacterDevice;
  return FileKind::kFile;
}

}  // namespace

int _mkdir(const char* path) {
  const std::wstring wide = systemPath(path);
  return ::CreateDirectoryW(wide.c_str(), nullptr) ? 0 : failOnPath(wide, -1);
}

std::size_t maxNameLength() { return 255; }

std::size_t nameLength(const std::string& name) {
  return windows_names::nameOf(name).size();
}

int lastError() { return currentError; }

std::string errorText(int error) {
  if (const char* text = posixText(error)) return text;
  if (error < kWindowsErrorBase) return std::strerror(error);
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error - kWindowsErrorBase), 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8OfWide(buffer, length) : std::string();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  if (text.empty())
    text = "Windows error " + std::to_string(error - kWindowsErrorBase);
  return text;
}

std::string lastErrorText() { return errorText(currentError); }

bool identify(const std::string& path, FileIdentity* identity) {
  const HANDLE handle = openForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return fail(false);
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  if (!ok) fail(false);
  ::CloseHandle(handle);
  if (!ok) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                   info.nFileIndexLow;
  return true;
}

int openRegularFile(const std::string& path, std::int64_t* size) {
  const std::wstring wide = systemPath(path);
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    currentError = code == ERROR_ACCESS_DENIED && isFolder(wide)
                       ? EISDIR
                       : errorOnPath(wide, code);
    return -1;
  }
  LARGE_INTEGER length;
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      !::GetFileSizeEx(handle, &length)) {
    ::CloseHandle(handle);
    return failWith(kNotARegularFile, -1);
  }
  const int fd = descriptorOf(handle, _O_RDONLY);
  if (fd < 0) return -1;
  *size = length.QuadPart;
  return fd;
}

std::int64_t readSome(int fd, void* buffer, std::size_t n) {
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(handleOf(fd), buffer, want, &got, nullptr)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
    return fail(-1);
  }
  return got;
}

std::int64_t readAt(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  // A read at an offset moves the position of a handle opened for ordinary
  // (not overlapped) use; it is put back, as the contract promises.
  const HANDLE handle = handleOf(fd);
  LARGE_INTEGER zero{}, position;
  if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
    return fail(-1);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD got = 0;
  std::int64_t result = got;
  if (!::ReadFile(handle, buffer, want, &got, &at))
    result = ::GetLastError() == ERROR_HANDLE_EOF ? 0 : fail(-1);
  else
    result = got;
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return result;
}

std::int64_t writeSome(int fd, const void* data, std::size_t n) {
  const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  DWORD put = 0;
  if (!::WriteFile(handleOf(fd), data, want, &put, nullptr)) return fail(-1);
  return put;
}

std::int64_t copyBetweenFiles(int, std::int64_t*, int, std::size_t,
                              bool* refused) {
  // Windows copies whole files only, never a range into another file.
  *refused = true;
  return failWith(EXDEV, -1);
}

int createOutputFile(const std::string& path) {
  return openForWriting(systemPath(path), CREATE_ALWAYS);
}

bool closeFile(int fd) {
  return ::_close(fd) == 0 ? true : failWith(errno, false);
}

bool removeFile(const std::string& path) {
  return ::DeleteFileW(systemPath(path).c_str()) != 0 ? true : fail(false);
}

// Ctrl+C and Ctrl+Break from the console, and a termination raised by the
// program; Windows has no hang-up.
std::vector<int> stopSignals() { return {SIGINT, SIGBREAK, SIGTERM}; }

std::string listedPath(const std::string& root, const std::string& relative) {
  std::wstring full = systemPath(root);
  // A root that is itself a device name ("\\.\NUL") has nothing below it
  // to reach; the path is left for the call to refuse.
  if (!startsWith(full, L"\\\\?\\")) return root + "/" + relative;
  while (!full.empty() && full.back() == L'\\') full.pop_back();
  std::string path = utf8OfWide(full.data(), full.size());
  path += '\\';
  for (const char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

bool listFolder(const std::string& path, std::vector<FolderItem>* items,
                std::string* failedPath, std::string* error) {
  items->clear();
  *failedPath = path;
  std::wstring pattern = systemPath(path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." on a disk; nothing found means none.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    fail(0);
    *error = lastErrorText();
    return false;
  }
  do {
    const std::size_t length = std::wcslen(found.cFileName);
    const std::string name = utf8OfWide(found.cFileName, length);
    if (name == "." || name == "..") continue;
    FolderItem item;
    item.name = name;
    item.exactName = utf16Of(name) ==
                     std::u16string(found.cFileName, found.cFileName + length);
    item.kind = kindOfAttributes(found.dwFileAttributes, found.dwReserved0);
    if (item.kind == FileKind::kFile)
      item.size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 |
                  found.nFileSizeLow;
    items->push_back(item);
  } while (::FindNextFileW(search, &found));
  const DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    currentError = errorFromWindows(code);
    *error = lastErrorText();
    return false;
  }
  return true;
}

bool kindOf(const std::string& path, FileKind* kind) {
  const HANDLE handle = openForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return fail(false);
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = ::GetFileType(handle);
  if (!ok) fail(false);
  ::CloseHandle(handle);
  if (!ok) return false;
  *kind = type == FILE_TYPE_DISK   ? kindOfAttributes(info.dwFileAttributes, 0)
          : type == FILE_TYPE_PIPE ? FileKind::kNamedPipe
                                   : FileKind::kCharacterDevice;
  return true;
}

bool kindOfItself(const std::string& path, FileKind* kind) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link or a junction itself.
  const HANDLE handle = ::CreateFileW(
      systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(false);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool ok = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo,
                                                 &tag, sizeof tag) != 0;
  const DWORD type = ::GetFileType(handle);
  if (!ok) fail(false);
  ::CloseHandle(handle);
  if (!ok) return false;
  *kind = type == FILE_TYPE_DISK
              ? kindOfAttributes(tag.FileAttributes, tag.ReparseTag)
          : type == FILE_TYPE_PIPE ? FileKind::kNamedPipe
                                   : FileKind::kCharacterDevice;
  return true;
}

bool sizeOfOpenFile(int fd, std::int64_t* size) {
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(handleOf(fd), &length)) return fail(false);
  *size = length.QuadPart;
  return true;
}

bool canonicalPath(const std::string& path, std::string* real) {
  const HANDLE handle = openForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return fail(false);
  std::wstring buffer(512, L'\0');
  DWORD length = 0;
  while (true) {
    length = ::GetFinalPathNameByHandleW(handle, &buffer[0],
                                         static_cast<DWORD>(buffer.size()), 0);
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  if (length == 0) fail(false);
  ::CloseHandle(handle);
  if (length == 0) return false;
  buffer.resize(length);
  if (startsWith(buffer, L"\\\\?\\UNC\\"))
    buffer = L"\\\\" + buffer.substr(8);
  else if (startsWith(buffer, L"\\\\?\\"))
    buffer = buffer.substr(4);
  // Callers join and compare paths with "/", which Windows accepts as well.
  for (wchar_t& c : buffer)
    if (c == L'\\') c = L'/';
  *real = utf8OfWide(buffer.data(), buffer.size());
  return true;
}

bool windowsPaths() { return true; }

bool isFolderSeparator(char c) { return c == '/' || c == '\\'; }

std::string fileNameKey(const std::string& path) {
  std::wstring name = wideOf(windows_names::pathOf(path));
  // Upper case as the file system compares names: by the system's own
  // table, the same for every locale.
  if (!name.empty())
    ::CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
  return utf8OfWide(name.data(), name.size());
}

unsigned usableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
    return 0;
  unsigned n = 0;
  for (DWORD_PTR left = process; left != 0; left &= left - 1) ++n;
  // The mask covers one group of at most 64 processors. A process not
  // narrowed to some of them runs on every group (Windows 11 spreads its
  // threads over all), so then all active processors count.
  if (process == system) {
    const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (all > n) n = all;
  }
  return n;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // The runtime's argv went through the machine's code page, which cannot
  // hold every name; the command line as Windows keeps it is UTF-16.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    arguments.assign(argv, argv + argc);
    return arguments;
  }
  for (int i = 0; i < count; ++i)
    arguments.push_back(utf8OfWide(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

namespace {

// A descriptor on which every write fails, as POSIX's /dev/full gives: the
// write end of a pipe whose read end is already closed.
int failingOutput() {
  HANDLE readEnd, writeEnd;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return -1;
  ::CloseHandle(readEnd);
  return descriptorOf(writeEnd, _O_WRONLY);
}

UINT consoleOutputCodePage = 0;

void restoreConsoleCodePage() {
  if (consoleOutputCodePage != 0) ::SetConsoleOutputCP(consoleOutputCodePage);
}

bool isConsole(int fd) {
  DWORD mode;
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-8 that reaches it through the byte calls garbled
// wherever a write ends inside a character, and the C runtime hands it a
// stream's text a byte at a time. The console's own wide call takes whole
// text: this buffer gathers a stream's bytes and passes them on as UTF-16 a
// whole line at a time, and at a flush all that has come, bar a character
// cut at its end (wholeCharactersPrefix), which waits for its other bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' && !writeOut(pending_.size())) return traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    const std::size_t lineEnd = pending_.rfind('\n');
    if (lineEnd != std::string::npos && !writeOut(lineEnd + 1)) return 0;
    return n;
  }

  int sync() override {
    return writeOut(wholeCharactersPrefix(pending_)) ? 0 : -1;
  }

 private:
  // Writes the first |n| bytes held, and forgets them.
  bool writeOut(std::size_t n) {
    const std::wstring text = wideOf(utf16Of(pending_.substr(0, n)));
    pending_.erase(0, n);
    for (std::size_t done = 0; done < text.size();) {
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
      DWORD written = 0;
      if (!::WriteConsoleW(console_, text.data() + done, want, &written,
                           nullptr) ||
          written == 0)
        return false;
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

bool holdStandardDescriptors() {
  bool closed[3];
  for (int fd = 0; fd < 3; ++fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    closed[fd] = handle == -1 || handle == -2;
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (closed[fd]) {
      int got = fd == 1 ? failingOutput() : -1;
      if (got < 0) got = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (got >= 0 && got != fd) {
        ::_dup2(got, fd);
        ::_close(got);
      }
    }
    // The bytes a program prints are the bytes that arrive: no "\r" before
    // each "\n", and no byte 0x1A taken for the end of the input.
    ::_setmode(fd, _O_BINARY);
  }
  // Names are printed as UTF-8; a console shows them as the characters a
  // Linux terminal shows, and gets its own code page back at exit.
  if ((isConsole(1) || isConsole(2)) && consoleOutputCodePage == 0) {
    consoleOutputCodePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreConsoleCodePage);
  }
  // The buffers are never freed: the streams are flushed at exit after
  // objects of this file are gone.
  if (isConsole(1)) std::cout.rdbuf(new ConsoleBuffer(handleOf(1)));
  if (isConsole(2)) std::cerr.rdbuf(new ConsoleBuffer(handleOf(2)));
  return !closed[1];
}

void reportWriteFailuresAsErrors() {
  // Nothing to do: Windows has no signal for a write to a pipe without a
  // reader or past a size limit; the write fails, and the caller sees it.
}

bool standardErrorIsTerminal() { return isConsole(2); }

}  // namespace platform

// ---- Output trees ------------------------------------------------------
//
// A Folder is an open handle to the folder together with its path, the one
// the wide API is given for files in it. The handle is opened without
// sharing deletion, so that while it is held no one can rename or remove the
// folder: its path keeps naming this very folder, which is what POSIX gets
// from working relative to an open descriptor.

namespace platform {

namespace {

struct OpenFolder {
  HANDLE handle;
  std::wstring path;  // systemPath form, no final "\"
};

// The level "." is the folder itself, as on POSIX: the "\\?\" form takes
// every level literally, and a "." there is an invalid name.
std::wstring childPath(std::intptr_t parent, const std::string& name) {
  const std::wstring& folder =
      reinterpret_cast<const OpenFolder*>(parent)->path;
  if (name == ".") return folder;
  return folder + L"\\" + wideOf(windows_names::nameOf(name));
}

std::wstring childPath(const Folder& parent, const std::string& name) {
  return childPath(folderHandle(parent), name);
}

void closeOpenFolder(std::intptr_t handle) {
  if (handle == -1) return;
  auto* open = reinterpret_cast<OpenFolder*>(handle);
  ::CloseHandle(open->handle);
  delete open;
}

// Opens the folder at |path|; with |followLink| false a link there (a
// symbolic link or a junction) is refused with ELOOP.
int openFolderPath(const std::wstring& path, bool followLink, Folder* folder) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!followLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return errorOnPath(path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  int error = 0;
  if (!::GetFileInformationByHandle(handle, &info))
    error = errorFromWindows(::GetLastError());
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           !followLink)
    error = ELOOP;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    error = ENOTDIR;
  if (error != 0) {
    ::CloseHandle(handle);
    return error;
  }
  std::wstring own = path;
  while (own.size() > 1 && own.back() == L'\\') own.pop_back();
  *folder =
      adoptFolder(reinterpret_cast<std::intptr_t>(new OpenFolder{handle, own}));
  return 0;
}

}  // namespace

bool standardOutputIsTerminal() { return isConsole(kStandardOutput); }

bool identityOf(int descriptor, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handleOf(descriptor), &info)) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                   info.nFileIndexLow;
  return true;
}

Folder::~Folder() { closeOpenFolder(handle_); }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    closeOpenFolder(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

int openRootFolder(const std::string& path, Folder* folder) {
  return openFolderPath(systemPath(path.empty() ? "." : path), true, folder);
}

void useKernelResolution(bool) {
  // Windows has no resolution beneath a folder; every open goes level by
  // level, each refusing a link.
}

void useNamelessFiles(bool) {
  // Windows has no files without a name that can be named later.
}

int openFolderAt(const Folder& parent, const std::string& name,
                 Folder* folder) {
  return openFolderPath(childPath(parent, name), false, folder);
}

int openFolderBeneath(const Folder& root, const std::string& relative,
                      Folder* folder) {
  return openFolderLevelByLevel(root, relative, folder);
}

int makeFolderAt(const Folder& parent, const std::string& name) {
  const std::wstring path = childPath(parent, name);
  return ::CreateDirectoryW(path.c_str(), nullptr)
             ? 0
             : errorOnPath(path, ::GetLastError());
}

FileKind kindAt(const Folder& parent, const std::string& name,
                FileIdentity* identity) {
  const HANDLE handle = ::CreateFileW(
      childPath(parent, name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kNone;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (!known) return FileKind::kOther;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return FileKind::kSymbolicLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FileKind::kFolder;
  if (type != FILE_TYPE_DISK) return FileKind::kOther;
  identity->device = info.dwVolumeSerialNumber;
  identity->file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 |
                   info.nFileIndexLow;
  return FileKind::kFile;
}

// ---- Files in progress ---------------------------------------------------
//
// The C runtime calls a stop handler (Ctrl+C, Ctrl+Break, a raised
// termination) on a thread of its own, where a lock may be taken and the
// handler may wait: the files in progress are kept in a table under one.
//
// A file's name goes into the table before CreateFileW makes it, marked as
// being created, and the mark is taken off once CreateFileW has returned.
// The handler first records that the process is stopping, so that no
// creation starts after it (a thread about to create waits for the end
// instead), then waits until no creation is under way, and only then
// deletes every file in the table. A file made in between is thus always in
// the table when the handler deletes: between CreateFileW and the table
// there is no gap for a stop to fall in.

namespace {

struct FileInProgress {
  std::wstring path;
  bool creating = false;
};

std::mutex inProgressLock;
std::condition_variable creationsChanged;
std::map<int, FileInProgress> inProgress;  // by slot
int nextSlot = 0;
int creations = 0;  // files being created
bool stopping = false;

// Puts |path| in the table as being created; never returns once a stop is
// under way, since the stop handler then ends the process.
int beginCreating(const std::wstring& path) {
  std::unique_lock<std::mutex> hold(inProgressLock);
  while (stopping) creationsChanged.wait(hold);
  ++creations;
  inProgress[nextSlot] = {path, true};
  return nextSlot++;
}

// The creation of |slot|'s file is now tried as |path|.
void renameCreating(int slot, const std::wstring& path) {
  std::lock_guard<std::mutex> hold(inProgressLock);
  inProgress[slot].path = path;
}

// CreateFileW has returned for |slot|: its file is in progress when |made|,
// and out of the table otherwise.
void endCreating(int slot, bool made) {
  {
    std::lock_guard<std::mutex> hold(inProgressLock);
    --creations;
    if (made)
      inProgress[slot].creating = false;
    else
      inProgress.erase(slot);
  }
  creationsChanged.notify_all();
}

void untrackFile(int slot) {
  std::lock_guard<std::mutex> hold(inProgressLock);
  inProgress.erase(slot);
}

extern "C" void onStopRequest(int sig) {
  {
    std::unique_lock<std::mutex> hold(inProgressLock);
    stopping = true;
    while (creations > 0) creationsChanged.wait(hold);
    // An open file is removed once its last handle closes: at the latest as
    // the process ends, just below.
    for (const auto& file : inProgress) ::DeleteFileW(file.second.path.c_str());
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The stop requests removeFilesInProgressOnStop caught, with the handlers
// they had before, for releaseStopSignals to give back.
std::vector<std::pair<int, void (*)(int)>> caughtSignals;
bool catching = false;

// FILE_FLAG_OPEN_REPARSE_POINT: a link at the name is not followed, and
// CREATE_NEW fails on it as on any other thing there.
HANDLE createNew(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

}  // namespace

void removeFilesInProgressOnStop() {
  if (catching) return;  // the handlers saved are the program's own
  catching = true;
  for (const int sig : stopSignals()) {
    const auto old = std::signal(sig, onStopRequest);
    if (old == SIG_IGN)
      std::signal(sig, SIG_IGN);
    else if (old != SIG_ERR)
      caughtSignals.emplace_back(sig, old);
  }
}

void releaseStopSignals() {
  for (const auto& caught : caughtSignals)
    std::signal(caught.first, caught.second);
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
  if (nameLength(name) > maxNameLength()) return ENAMETOOLONG;
  const std::wstring path = childPath(folder, name);
  const int slot = beginCreating(path);
  const HANDLE handle = createNew(path);
  const DWORD code = ::GetLastError();
  endCreating(slot, handle != INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE) {
    if (code == ERROR_ACCESS_DENIED && isFolder(path)) return EEXIST;
    return errorOnPath(path, code);
  }
  return adoptNewFile(descriptorOf(handle, _O_RDWR), slot);
}

int OutputFile::adoptNewFile(int fd, int slot) {
  slot_ = slot;
  if (fd < 0) {
    discard();
    return EMFILE;
  }
  fd_ = fd;
  return 0;
}

// A file's access on Windows is what its folder passes on to it, whichever
// way it was made: |ownerOnly| has nothing to change.
int OutputFile::createBeside(bool) {
  std::wstring path;
  int slot = -1;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string made;
  for (int attempt = 0;
       handle == INVALID_HANDLE_VALUE && attempt < kTemporaryNameTries;
       ++attempt) {
    made = temporaryName();
    path = childPath(folder_, made);
    if (slot < 0)
      slot = beginCreating(path);
    else
      renameCreating(slot, path);
    handle = createNew(path);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  const DWORD code = ::GetLastError();
  endCreating(slot, handle != INVALID_HANDLE_VALUE);
  if (handle == INVALID_HANDLE_VALUE)
    return code == ERROR_FILE_EXISTS ? kNoFreeName : errorOnPath(path, code);
  temporary_ = made;
  return adoptNewFile(descriptorOf(handle, _O_RDWR), slot);
}

int OutputFile::replace(const std::string& path) {
  const int err = openReplaceTarget(path);
  if (err != 0) return err;
  // A file Windows deletes by itself at the end (FILE_FLAG_DELETE_ON_CLOSE)
  // can never be given a name and kept: it is always made beside.
  return createBeside(true);
}

int OutputFile::finishReplacing() {
  // The bytes are settled before the name changes, so that the old file is
  // never replaced by one the disk does not hold yet.
  int err = ::FlushFileBuffers(handleOf(fd_)) != 0
                ? 0
                : errorFromWindows(::GetLastError());
  if (err == 0) err = checkReplaceTarget();
  if (err == 0) {
    if (::_close(fd_) != 0) err = errno;
    fd_ = -1;
  }
  if (err == 0 &&
      !::MoveFileExW(childPath(folder_, temporary_).c_str(),
                     childPath(folder_, name_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    err = errorFromWindows(::GetLastError());
  return settle(err);
}

int OutputFile::settle(int err) {
  if (err != 0) {
    discard();
    return err;
  }
  untrackFile(slot_);
  slot_ = -1;
  temporary_.clear();
  own_ = Folder();
  return 0;
}

int OutputFile::commit() {
  if (fd_ < 0) return EBADF;
  if (replacing_) return finishReplacing();
  const int closed = ::_close(fd_);
  fd_ = -1;
  int err = closed == 0 ? 0 : errno;
  if (err == 0 && !temporary_.empty()) {
    const std::wstring from = childPath(folder_, temporary_);
    const std::wstring to = childPath(folder_, name_);
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD code = ::GetLastError();
      err = code == ERROR_ACCESS_DENIED && isFolder(to) ? EISDIR
                                                        : errorOnPath(to, code);
    }
  }
  return settle(err);
}

void OutputFile::discard() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (slot_ >= 0) {
    std::lock_guard<std::mutex> hold(inProgressLock);
    const auto file = inProgress.find(slot_);
    if (file != inProgress.end()) {
      ::DeleteFileW(file->second.path.c_str());
      inProgress.erase(file);
    }
    slot_ = -1;
  }
  temporary_.clear();
  own_ = Folder();
}

bool randomBytes(void* buffer, std::size_t n) {
  unsigned char* at = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    const ULONG chunk = n > 0x10000000 ? 0x10000000 : static_cast<ULONG>(n);
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, at, chunk,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    at += chunk;
    n -= chunk;
  }
  return true;
}

// The Windows heap has no such bound to fix.
void mapLargeBlocksApart() {}
void keepLargeBlocksInHeap() {}

bool writePrivateFile(const std::string& name, const std::string& content,
                      std::string* path, std::string* madeFolder,
                      std::string* error) {
  madeFolder->clear();
  // The user's own temporary folder (under the profile), which the
  // profile's permissions keep from other users.
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) {
    *error = "cannot find the temporary folder: " + lastErrorText();
    return false;
  }
  std::string folder = utf8OfWide(buffer, length);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  *path = folder + name;
  const HANDLE handle = createNew(wideOf(utf16Of(*path)));
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + *path + ": " + lastErrorText();
    return false;
  }
  bool written = true;
  for (std::size_t at = 0; written && at < content.size();) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(content.size() - at, 1u << 20));
    written =
        ::WriteFile(handle, content.data() + at, want, &n, nullptr) && n > 0;
    at += n;
  }
  if (!written) *error = "cannot write " + *path + ": " + lastErrorText();
  ::CloseHandle(handle);
  if (!written) ::DeleteFileW(wideOf(utf16Of(*path)).c_str());
  return written;
}

void removePrivateFile(const std::string& path, const std::string&) {
  ::DeleteFileW(wideOf(utf16Of(path)).c_str());
}

bool listenerReusesAddress() { return false; }

bool openInBrowser(const std::string& url, std::string* error) {
  // The shell's handler for http addresses is the user's default browser.
  const std::wstring wide = wideOf(utf16Of(url));
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide.c_str(),
                                           nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW reports success as a value above 32.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  *error = "the shell could not open the address (code " +
           std::to_string(reinterpret_cast<INT_PTR>(result)) + ")";
  return false;
}

}  // namespace platform
