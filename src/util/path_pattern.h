// Shell-style wildcard patterns over an entry's path (directory plus name),
// as archive users pick members: "textures/ui/*", "*.xml", "a?[0-9].dds".
//
// A pattern is matched against the whole path, byte by byte:
//   *        any run of bytes, the empty run and "/" included (as tar's
//            wildcards do: "tex/*" takes "tex/ui/a.dds" too)
//   ?        any one byte, "/" included
//   [...]    one byte of the set: single bytes and ranges "a-z" (by byte
//            value; a range whose ends are reversed holds nothing); "!" or
//            "^" first negates the set; "]" first, and "-" first or last,
//            stand for themselves; a "[" with no "]" after it is an
//            ordinary byte. Character classes ("[:alpha:]") are not known.
//   \xHH     the byte of the two hex digits HH (either case), inside a set
//            too: the form printable() writes a control byte in, so "a\x01b"
//            takes the name list prints as "a\x01b"
//   \c       otherwise, the byte c itself, inside a set too; a final lone
//            backslash stands for itself
//   other    itself
// Nothing here knows about folders or the file system: "/" is a byte like
// any other, which is why the matcher needs no system's fnmatch.
//
// Two choices change what a pattern names, as GNU tar's --no-anchored and
// --ignore-case do (MatchChoices); by default it is held against the whole
// path, byte for byte.
#ifndef EXTRACTGAMEFILE_UTIL_PATH_PATTERN_H_
#define EXTRACTGAMEFILE_UTIL_PATH_PATTERN_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a pattern is held against a path. The defaults are the rule every
// command and GET /api/match follow unless asked otherwise.
struct MatchChoices {
  // Whether the pattern must match from the path's start. Otherwise it may
  // also match what follows any "/" of the path: "units/*.dds" names
  // "portraits/units/a.dds".
  bool anchored = true;
  // Whether an ASCII letter of the pattern takes either case ("*.DDS" names
  // "a.dds", "[a-c]" takes "B"), in its wildcards and in the path's own
  // spelling alike. Other letters are bytes and keep their case.
  bool ignoreCase = false;
};

class PathPattern {
 public:
  explicit PathPattern(const std::string& pattern,
                       MatchChoices choices = MatchChoices());

  // Whether the pattern matches all of |path|. The parts between the stars
  // are found in |path| one after the other, each at its first place: a
  // part with no "?" or set by a substring search, a long one with them by
  // a search that follows all of its starts at once. So the time grows with
  // the path's length alone for a pattern of short parts or of parts
  // without "?" and sets, whatever both hold ("*" + 300 "a" + "b" over long
  // names of "a", "*a*a*a*a*b"), and with path length times (part length /
  // 64 + 8) for any pattern: it never backtracks.
  // With MatchChoices::ignoreCase, either case of a letter is taken;
  // |anchored| is for namesPath, which tries the places it allows.
  bool matches(std::string_view path) const;

  // The pattern as it was given.
  const std::string& text() const { return text_; }

  const MatchChoices& choices() const { return choices_; }

 private:
  // One step of the pattern: a star, or a test that takes exactly one byte.
  struct Token {
    bool star = false;
    std::bitset<256> bytes;  // the bytes a one-byte token takes
  };

  // The tokens between two stars, or between a star and an end of the
  // pattern: a part that takes exactly |length| bytes.
  struct Part {
    std::size_t first = 0;  // its tokens are tokens_[first, first + length)
    std::size_t length = 0;
    bool literal = false;  // each token takes one byte value: |bytes|
    std::string bytes;
    // For a literal part: border[i] is the length of the longest proper
    // prefix of bytes[0, i] that is also its suffix (Knuth-Morris-Pratt).
    std::vector<std::uint32_t> border;
    // For a long part that is not literal: for each byte value b, from
    // masks[b * words], the bits of the tokens that take b (shift-and).
    std::vector<std::uint64_t> masks;
  };

  // The byte that starts at text_[*at], a backslash's escape read whole;
  // moves |*at| past it.
  unsigned char byteAt(std::size_t* at) const;

  // With ignoreCase, adds to |bytes| the other case of each ASCII letter
  // it holds.
  void foldCase(std::bitset<256>* bytes) const;

  // Reads the set that starts at text_[open] (a "["); on success adds its
  // token and returns the position after its "]", otherwise returns
  // std::string::npos and adds nothing.
  std::size_t parseSet(std::size_t open);

  // Cuts tokens_ into parts_ at its stars and prepares each part's search.
  void makeParts();

  // Whether |part| takes path[at, at + part.length).
  bool partAt(const Part& part, std::string_view path, std::size_t at) const;

  // The first place from |from| where |part| takes bytes that end at or
  // before |limit|, or std::string::npos.
  std::size_t find(const Part& part, std::string_view path, std::size_t from,
                   std::size_t limit) const;

  std::string text_;
  MatchChoices choices_;
  std::vector<Token> tokens_;
  bool hasStar_ = false;
  // With a star: the part before the first star, those between stars, and
  // the part after the last (the first and last may be empty). Without one:
  // a single part, the whole pattern.
  std::vector<Part> parts_;
};

// Whether |path| is named by |pattern|: equal to its text byte for byte,
// matched by its wildcards, or printed (printable()) as its text. The first
// and the last let a name that holds wildcard bytes ("a[1].dds",
// "d\x1b[2J") be given as it is printed. With ignoreCase, the equalities
// take either case of an ASCII letter too; without anchored, the same is
// tried on what follows each "/" of |path| as well.
bool namesPath(const PathPattern& pattern, const std::string& path);

#endif  // EXTRACTGAMEFILE_UTIL_PATH_PATTERN_H_
