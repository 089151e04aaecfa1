#include "util/report.h"

#include <cstdio>
#include <iostream>
#include <mutex>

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

void appendPrintable(std::string* out, const std::string& path) {
  // Runs of ordinary bytes go in one append each: names seldom hold a
  // control byte, so a path is usually a single append.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x20 && byte != 0x7f) continue;
    out->append(path, runStart, i - runStart);
    out->append("\\x");
    appendHexByte(out, byte);
    runStart = i + 1;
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
