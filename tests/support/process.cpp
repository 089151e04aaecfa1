/*
 * Runs child processes on POSIX systems as a user's shell would. runProcess forks, points the
 * child's standard streams at scratch files, a pseudo-terminal or a reader-less pipe, resets its
 * signals and limits, then execs. The caller's whileRunning hook runs before wait4, and the signal
 * helpers below build such hooks. FullPipe holds a child at its first write and reads /proc to
 * tell when it is blocked there.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "scratch.h"

namespace fixture {

namespace {

// A user's shell starts a program with every signal at its default action
// and none blocked, whatever this test process inherited or set up.
void resetSignals() {
  // Runs in the child between fork and exec: ignored signals and the blocked mask survive exec, so
  // without this the program would inherit the test's setup. The calls for SIGKILL and SIGSTOP
  // fail, and that is left so.
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Opens a pseudo-terminal: returns its controlling side and sets |device|
// to the path of the side a program writes to.
int openTerminal(std::string* device) {
  // O_NOCTTY keeps this process from taking the terminal as its controlling one; grantpt and
  // unlockpt must succeed before the other side can be opened.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  *device = ::ptsname(master);
  return master;
}

// What the terminal's writer has written so far, without waiting.
std::string drainTerminal(int master) {
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buffer[4096];
  // Non-blocking, so an empty buffer ends the loop with -1 instead of waiting.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

}  // namespace

bool systemHasFileSizeLimits() { return true; }

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  // Empty PATH entries are skipped, and a folder counts only when the file there is executable by
  // this process.
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
      return folder + "/" + name;
  return "";
}

std::string systemPythonWith(const std::string& module) {
  // Not PATH's first python3: a user's own Python (pyenv, a virtual
  // environment) often lacks the system's packages.
  for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (::access(python, X_OK) != 0) continue;
    ProcessOptions options;
    options.args = {"-c", "import " + module};
    if (runProcess(python, ".", options).exitStatus == 0) return python;
  }
  return "";
}

bool systemHasPseudoTerminals() { return true; }

bool systemHasStopSignals() { return true; }

const int kHangUpSignal = SIGHUP;

FullPipe::FullPipe() {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
  readEnd_ = ends[0];
  writeEnd_ = ends[1];
  const int flags = ::fcntl(writeEnd_, F_GETFL);
  ::fcntl(writeEnd_, F_SETFL, flags | O_NONBLOCK);
  const std::string fill(4096, 'f');
  // Writes 4096-byte blocks without blocking until the pipe refuses more, counting in filled_ what
  // went in. Blocking mode is then restored so that the child's later writes wait instead of
  // failing.
  for (ssize_t put; (put = ::write(writeEnd_, fill.data(), fill.size())) > 0;)
    filled_ += static_cast<std::size_t>(put);
  ::fcntl(writeEnd_, F_SETFL, flags);
}

FullPipe::~FullPipe() {
  if (readEnd_ >= 0) ::close(readEnd_);
  if (writeEnd_ >= 0) ::close(writeEnd_);
}

bool FullPipe::available() { return ::access("/proc/self/wchan", R_OK) == 0; }

std::string FullPipe::path() const {
  // /proc/self resolves in whichever process opens it; the forked child inherits this descriptor,
  // so opening the path there reaches the same pipe.
  return "/proc/self/fd/" + std::to_string(writeEnd_);
}

bool FullPipe::waitUntilWriterBlocks(int pid) const {
  // 20000 tries 1 ms apart, about 20 s; wchan names the kernel function the process sleeps in.
  for (int waited = 0; waited < 20000; ++waited) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    if (where.find("pipe_write") != std::string::npos) return true;
    ::usleep(1000);
  }
  return false;
}

void FullPipe::release() {
  char buffer[4096];
  // The filler went in first, so reading exactly filled_ bytes takes out only the filler and
  // leaves what the child wrote after it.
  for (std::size_t left = filled_; left > 0;) {
    const ssize_t got = ::read(readEnd_, buffer, std::min(left, sizeof buffer));
    if (got <= 0) break;
    left -= static_cast<std::size_t>(got);
  }
  filled_ = 0;
}

std::string FullPipe::output() {
  // Closing this end first lets read see end of file once the child's copy is gone too; with it
  // open, the loop would block forever.
  if (writeEnd_ >= 0) ::close(writeEnd_);
  writeEnd_ = -1;
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(readEnd_, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

ProcessResult runProcess(const std::string& binary,
                         const std::string& workingDir,
                         const ProcessOptions& options) {
  // Output goes to files, not pipes, so a talkative child can never block
  // on a pipe nobody is reading yet.
  ScratchDir capture;
  const std::string outPath =
      options.stdoutPath.empty() ? capture.at("stdout") : options.stdoutPath;
  const std::string errPath = capture.at("stderr");
  // There already, for a child stopped before it opens them.
  writeFile(errPath, "");
  if (options.stdoutPath.empty()) writeFile(outPath, "");

  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<char*> cargv;
  for (std::string& arg : argv) cargv.push_back(&arg[0]);
  cargv.push_back(nullptr);

  int deadPipe[2] = {-1, -1};
  // The read end is closed before fork, so no process can read. The child's first write then
  // raises SIGPIPE, which resetSignals leaves at its default action.
  if (options.stdoutToDeadPipe) {
    if (::pipe(deadPipe) != 0) throw std::runtime_error("pipe failed");
    ::close(deadPipe[0]);  // nobody will ever read
  }

  std::string terminal;
  const int terminalMaster =
      options.stdoutToTerminal ? openTerminal(&terminal) : -1;

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out =
        options.stdoutToTerminal
            ? ::open(terminal.c_str(), O_WRONLY | O_NOCTTY)
            : ::open(outPath.c_str(),
                     O_WRONLY | O_CREAT |
                         (options.stdoutAppends ? O_APPEND : O_TRUNC),
                     0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    // Any failure to set up the child ends it with status 127 before exec, which the caller sees
    // as exitStatus.
    if (out < 0 || err < 0 || in < 0 || ::chdir(workingDir.c_str()) != 0)
      ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // A descriptor of 2 or below already is a standard one after the dup2 calls, so closing it
    // would undo that.
    for (const int fd : {in, out, err})
      if (fd > 2) ::close(fd);
    // After the dup2 calls, so closeStdout overrides the output file; a dead pipe then takes
    // descriptor 1 over either.
    if (options.closeStdout) ::close(1);
    if (deadPipe[1] >= 0) {
      ::dup2(deadPipe[1], 1);
      ::close(deadPipe[1]);
    }
    resetSignals();
    if (options.fileSizeLimit >= 0) {
      // Soft and hard limit alike; a write past it raises SIGXFSZ, which is also at its default
      // action.
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(binary.c_str(), cargv.data());
    ::_exit(127);
  }
  if (deadPipe[1] >= 0) ::close(deadPipe[1]);
  // The hook runs to completion before the wait begins, so it may block until it has acted on the
  // child.
  if (options.whileRunning) options.whileRunning(pid);
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProcessResult result;
  result.peakMemoryKib = usage.ru_maxrss;  // in KiB on Linux
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (terminalMaster >= 0) {
    result.out = drainTerminal(terminalMaster);
    ::close(terminalMaster);
  } else if (options.stdoutPath.empty() && !options.stdoutToDeadPipe) {
    result.out = readFile(outPath);
  }
  result.err = readFile(errPath);
  return result;
}

std::function<void(int pid)> signalWhenAFileGrowsIn(const std::string& folder,
                                                    int sig) {
  // Polls every 1 ms for up to 60000 rounds, about a minute. A folder that is not there yet is
  // simply tried again. Only a regular file of 1 << 20 = 1048576 bytes or more counts, and
  // symbolic links count as themselves.
  return [folder, sig](int pid) {
    for (int waited = 0; waited < 60000; ++waited) {
      if (DIR* dir = ::opendir(folder.c_str())) {
        bool grown = false;
        while (const dirent* item = ::readdir(dir)) {
          struct stat st;
          if (::fstatat(::dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) ==
                  0 &&
              S_ISREG(st.st_mode) && st.st_size >= (1 << 20))
            grown = true;
        }
        ::closedir(dir);
        if (grown) {
          ::kill(pid, sig);
          return;
        }
      }
      ::usleep(1000);
    }
    ::kill(pid, SIGKILL);  // the caller sees SIGKILL, not the signal it wanted
  };
}

std::function<void(int pid)> signalAfter(long microseconds, int sig) {
  return [microseconds, sig](int pid) {
    ::usleep(static_cast<useconds_t>(microseconds));
    ::kill(pid, sig);
  };
}

std::function<void(int pid)> signalWhenFilesGrow(
    const std::vector<std::string>& paths, std::size_t count, int sig) {
  // A path that cannot be examined counts as not grown; a count of 0 sends the signal on the first
  // pass.
  return [paths, count, sig](int pid) {
    for (int waited = 0; waited < 60000; ++waited) {
      std::size_t grown = 0;
      for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && st.st_size >= (1 << 20)) ++grown;
      }
      if (grown >= count) {
        ::kill(pid, sig);
        return;
      }
      ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
  };
}

}  // namespace fixture
