#include "util/report.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "util/utf8.h"

namespace {

const char* programName = "extractGameFile";
Verbosity currentVerbosity = Verbosity::kNormal;
std::mutex errorCopyLock;
std::string* errorCopy = nullptr;
constexpr std::size_t kErrorCopyLimit = 4096;

void writeLine(const char* kind, const std::string& message) {
  std::fprintf(stderr, "%s: %s%s\n", programName, kind, message.c_str());
}

}  // namespace

void setProgramName(const char* name) { programName = name; }

void setVerbosity(Verbosity verbosity) { currentVerbosity = verbosity; }

Verbosity verbosity() { return currentVerbosity; }

void copyErrorsTo(std::string* copy) {
  const std::lock_guard<std::mutex> hold(errorCopyLock);
  errorCopy = copy;
}

void reportError(const std::string& message) {
  writeLine("", message);
  const std::lock_guard<std::mutex> hold(errorCopyLock);
  if (errorCopy == nullptr) return;
  *errorCopy += std::string(programName) + ": " + message + "\n";
  // The oldest whole lines go first.
  while (errorCopy->size() > kErrorCopyLimit) {
    const std::size_t end = errorCopy->find('\n');
    if (end + 1 >= errorCopy->size()) {
      errorCopy->erase(0, errorCopy->size() - kErrorCopyLimit);
      break;
    }
    errorCopy->erase(0, end + 1);
  }
}

void reportWarning(const std::string& message) {
  if (currentVerbosity != Verbosity::kQuiet) writeLine("warning: ", message);
}

void reportInfo(const std::string& message) {
  if (currentVerbosity != Verbosity::kQuiet) writeLine("", message);
}

void reportExtraction(const std::string& outputPath, bool done) {
  // One call into the stream and one flush is one write to the system per
  // line, where each piece and std::endl would cost a call apiece; the
  // buffer is kept from line to line.
  thread_local std::string line;
  line.assign("extract : ");
  appendPrintable(&line, outputPath);
  line += done ? " ... done\n" : " ... failed\n";
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
}

bool standardOutputWritten(const char* consequence, bool wasOpen) {
  std::cout.flush();
  if (wasOpen && std::cout) return true;
  std::string message = "standard output: write error";
  if (consequence != nullptr) message += std::string("; ") + consequence;
  reportError(message);
  return false;
}

std::string printable(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  appendPrintable(&out, path);
  return out;
}

namespace {

// Whether the character |c| is written escaped: it could move the cursor,
// start a terminal's escape sequence or turn the text around it, so that a
// name would not read as what it holds.
bool escapedCharacter(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) ||      // C1 controls
         c == 0x061c ||                   // Arabic letter mark
         c == 0x200e || c == 0x200f ||    // left-to-right, right-to-left marks
         (c >= 0x202a && c <= 0x202e) ||  // embeddings and overrides
         (c >= 0x2066 && c <= 0x2069);    // isolates
}

void appendEscaped(std::string* out, const std::string& path, std::size_t at,
                   std::size_t length) {
  for (std::size_t k = at; k < at + length; ++k) {
    out->append("\\x");
    appendHexByte(out, static_cast<unsigned char>(path[k]));
  }
}

}  // namespace

void appendPrintable(std::string* out, const std::string& path) {
  // Runs of ordinary bytes go in one append each: names seldom hold a byte
  // that is escaped, so a path is usually a single append.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < path.size();) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      ++i;
      continue;
    }
    std::size_t length = 1;
    bool escape = true;
    if (byte >= 0x80) {
      char32_t c = 0;
      length = utf8SequenceAt(path, i, &c);
      if (length > 0) {
        escape = escapedCharacter(c);
      } else {
        // A byte outside UTF-8's form stays (a Latin-1 name keeps its
        // letters), but for those a terminal in an 8-bit mode takes as C1
        // controls.
        length = 1;
        escape = byte <= 0x9f;
      }
    }
    if (!escape) {
      i += length;
      continue;
    }
    out->append(path, runStart, i - runStart);
    if (byte == '\\')
      out->append("\\\\");
    else
      appendEscaped(out, path, i, length);
    i += length;
    runStart = i;
  }
  out->append(path, runStart, path.size() - runStart);
}

void appendHexByte(std::string* out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  const char digits[] = {kDigits[byte >> 4], kDigits[byte & 0xf]};
  out->append(digits, sizeof digits);
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
