// What reaches the user on standard error, and the printable form of names:
// the one place that decides how a failure, a warning, a result and a name
// are written. Every line starts with the program's name.
#ifndef EXTRACTGAMEFILE_UTIL_REPORT_H_
#define EXTRACTGAMEFILE_UTIL_REPORT_H_

#include <string>

// Names the program in front of every line below ("extractGameFile" unless
// set otherwise). |name| must outlive every later report.
void setProgramName(const char* name);

// How much the program says beyond its results and its failures, one scale
// for every command: quiet leaves out warnings, summaries and progress;
// verbose adds a line per entry where a command has one. Failures are
// always reported. Normal unless set.
enum class Verbosity { kQuiet, kNormal, kVerbose };
void setVerbosity(Verbosity verbosity);
Verbosity verbosity();

// A failure: writes "PROGRAM: MESSAGE" and a line end to standard error.
void reportError(const std::string& message);

// From here on, every failure's line (as reportError writes it, the
// program's name in front) is also appended to |copy|, of which only the
// last lines that fit in 4 KiB are kept; nullptr ends it. For a program
// whose standard error vanishes with its window, to show the failures
// again elsewhere. |copy| is written under a lock of this unit's; it is
// to be read once no thread reports any longer.
void copyErrorsTo(std::string* copy);

// Something passed over while the work goes on, which by itself changes no
// exit status: writes "PROGRAM: warning: MESSAGE" and a line end to standard
// error, unless quiet.
void reportWarning(const std::string& message);

// A result meant for the user, such as a summary, on standard error so that
// standard output stays the command's own: writes "PROGRAM: MESSAGE" and a
// line end, unless quiet.
void reportInfo(const std::string& message);

// The line each extracted entry gets on standard output:
// "extract : PATH ... done" or "... failed", PATH printable. It is written
// and flushed in one piece, one write to the system per line, so that a
// reader of the output sees whole lines as the work goes on.
void reportExtraction(const std::string& outputPath, bool done);

// Flushes standard output and tells whether everything written to it since
// the start arrived; |wasOpen| false says that it was closed when the
// program started, which loses everything too. When something was lost,
// reports "standard output: write error", followed by "; " and |consequence|
// when one is given.
bool standardOutputWritten(const char* consequence = nullptr,
                           bool wasOpen = true);

// |path| as a person may read it, so that a name taken from an archive can
// neither drive the terminal nor pass for another name: each byte of a
// control character, C0 (0x00-0x1F), DEL (0x7F) and C1 (U+0080-U+009F as
// UTF-8, and a byte 0x80-0x9F outside UTF-8's form, which a terminal in an
// 8-bit mode takes as one), and of a character that reorders the text
// around it (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), is
// written "\x" and two lowercase hex digits; a backslash is written "\\",
// so that "\x41" in the output is always an escaped byte, never a name's
// own text. Every other byte stays as it is, other bytes outside UTF-8's
// form included. The patterns (path_pattern.h) read these escapes back.
std::string printable(const std::string& path);

// Appends printable(|path|) to |out|.
void appendPrintable(std::string* out, const std::string& path);

// Appends |byte| to |out| as two lowercase hex digits, the form every name
// takes where its bytes are spelt out (printable paths, JSON names).
void appendHexByte(std::string* out, unsigned char byte);

// The value of the hex digit |c|, in either case, or -1 when |c| is none.
int hexDigitValue(char c);

#endif  // EXTRACTGAMEFILE_UTIL_REPORT_H_
