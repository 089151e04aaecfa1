#include "util/path_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* pattern;
  std::string path;
  bool matches;
};

void expectCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string("pattern '") + c->pattern + "', path '" + c->path +
                 "'");
    EXPECT_EQ(PathPattern(c->pattern).matches(c->path), c->matches);
  }
}

TEST(PathPattern, OrdinaryBytesMatchThemselvesAndTheWholePath) {
  const Case cases[] = {
      {"tex/a.dds", "tex/a.dds", true},
      {"tex/a.dds", "tex/a.dd", false},
      {"tex/a.dds", "tex/a.ddss", false},
      {"tex/a.dds", "xtex/a.dds", false},
      {"a.dds", "tex/a.dds", false},  // whole path, not the last level
      {"A.dds", "a.dds", false},      // bytes, no case folding
      {"", "", true},
      {"", "a", false},
      {"caf\xe9", "caf\xe9", true},  // bytes 0x80 and up
      {"\x01", "\x01", true},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, StarTakesAnyRunOfBytesSlashIncluded) {
  const Case cases[] = {
      {"*", "", true},
      {"*", "tex/ui/a.dds", true},
      {"tex/*", "tex/a.dds", true},
      {"tex/*", "tex/ui/a.dds", true},
      {"tex/*", "tex/", true},
      {"tex/*", "tex", false},
      {"*.xml", "ui/layout.xml", true},
      {"*.xml", "ui/layout.xml.bak", false},
      {"*/ui/*", "textures/ui/icon.dds", true},
      {"*/ui/*", "ui/layout.xml", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a_b_b_c", true},
      {"a*b*c", "a_c_b", false},
      {"a**b", "ab", true},
      {"*a", "bba", true},
      {"*a", "bab", false},
      {"a*", "a", true},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, QuestionMarkTakesExactlyOneByte) {
  const Case cases[] = {
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"tex?a.dds", "tex/a.dds", true},  // "/" too
      {"a?.dds", "a1.dds", true},
      {"??", "\xc3\xa9", true},  // one UTF-8 character is two bytes here
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, SetsTakeOneByteOfTheirMembersOrRanges) {
  const Case cases[] = {
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"a[0-9].dds", "a7.dds", true},
      {"a[0-9].dds", "ax.dds", false},
      {"[a-cx-z]", "y", true},
      {"[a-cx-z]", "d", false},
      {"[z-a]", "m", false},  // reversed ends: an empty range
      {"[!abc]", "d", true},
      {"[!abc]", "a", false},
      {"[^abc]", "d", true},
      {"[^abc]", "b", false},
      {"[!a]", "/", true},  // "/" is a byte like any other
      {"[]]", "]", true},   // "]" first is a member
      {"[]a]", "a", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[-a]", "-", true},  // "-" first or last is a member
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[\\]]", "]", true},  // quoted inside a set
      {"[a\\-z]", "-", true},
      {"[a\\-z]", "m", false},
      {"[\x80-\xff]", "\xe9", true},  // ranges by unsigned byte value
      {"[\x80-\xff]", "e", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, UnclosedSetsAndBackslashesStandForThemselves) {
  const Case cases[] = {
      {"[", "[", true},
      {"a[b", "a[b", true},
      {"a[b", "ab", false},
      {"[]", "[]", true},
      {"[!]", "[!]", true},
      {"[*", "[xyz", true},  // the star after an unclosed "[" still counts
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"\\?", "a", false},
      {"\\[a]", "[a]", true},
      {"\\[a]", "a", false},
      {"\\\\", "\\", true},
      {"\\a", "a", true},
      {"a\\", "a\\", true},  // a final lone backslash
      {"a\\", "a", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, BackslashXAndTwoHexDigitsIsThatByteAsNamesArePrinted) {
  const std::string control = std::string("a\x01") + "b";
  const std::string escape = std::string("\x1b") + "2";
  const Case cases[] = {
      {"a\\x01b", control, true},
      {"a\\x01b", "ax01b", false},
      {"\\x1B[2J]", escape, true},  // either case; a set stays a set
      {"*\\x7f", "tex/x\x7f", true},
      {"[\\x01-\\x1f]", "\x05", true},
      {"[\\x01-\\x1f]", " ", false},
      {"\\x2a", "*", true},  // an escaped wildcard byte is that byte
      {"\\x2a", "a", false},
      {"\\x4", "x4", true},  // not two hex digits: "\x" is "x"
      {"\\xg1", "xg1", true},
      {"\\\\x41", "\\x41", true},  // a quoted backslash, then "x41"
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PathPattern, HostilePatternsFinishWithoutBacktrackingWithoutEnd) {
  // Exponential backtracking would take ages here: 32 stars over a path of
  // 4,000 "a" with no "b". The bound is about 4,000 x 64 steps.
  std::string pattern;
  for (int i = 0; i < 32; ++i) pattern += "*a";
  EXPECT_FALSE(PathPattern(pattern + "*b").matches(std::string(4000, 'a')));
  EXPECT_TRUE(
      PathPattern(pattern + "*b").matches(std::string(4000, 'a') + "b"));
}

TEST(PathPattern, ANameIsNamedByItsOwnTextEvenWhenItHoldsWildcards) {
  EXPECT_TRUE(namesPath(PathPattern("a[1].dds"), "a[1].dds"));
  EXPECT_TRUE(namesPath(PathPattern("a[1].dds"), "a1.dds"));
  EXPECT_FALSE(PathPattern("a[1].dds").matches("a[1].dds"));
  // The printed form names a name with control bytes, wildcards and all.
  EXPECT_TRUE(namesPath(PathPattern("d\\x1b[2]"), "d\x1b[2]"));
  EXPECT_FALSE(PathPattern("d\\x1b[2]").matches("d\x1b[2]"));
  EXPECT_TRUE(PathPattern("d\\x1b[2]")
                  .matches("d\x1b"
                           "2"));
  EXPECT_TRUE(namesPath(PathPattern("tex/*"), "tex/a"));
  EXPECT_FALSE(namesPath(PathPattern("tex/*"), "te"));
}

// What namesPath says under each choice, for paths whose names hide at a
// deeper level or in another case.
TEST(PathPattern, ChoicesFindAPatternAtAnyLevelAndInEitherCase) {
  struct ChoiceCase {
    const char* pattern;
    const char* path;
    bool anchored;    // the default
    bool unanchored;  // --no-anchored
    bool ignoreCase;  // --ignore-case
    bool both;        // the search box's reading
  };
  const ChoiceCase cases[] = {
      {"units/*.dds", "portraits/units/a.dds", false, true, false, true},
      {"units/*.dds", "units/a.dds", true, true, true, true},
      {"units/*.dds", "myunits/a.dds", false, false, false, false},
      {"a.dds", "tex/ui/a.dds", false, true, false, true},  // its own text
      {"*.DDS", "tex/a.dds", false, false, true, true},
      {"PORTRAITS/*", "portraits/x.dds", false, false, true, true},
      {"[A-C].dds", "b.dds", false, false, true, true},
      {"[!a].dds", "A.dds", true, true, false, false},       // A is a, negated
      {"Tex/A.DDS", "tex/a.dds", false, false, true, true},  // as written
      {"x/*", "ab/x/y.dds", false, true, false, true},
      {"ab/x", "ab/x/y.dds", false, false, false, false},  // a whole level
      {"\\\\x41.dds", "d/\\x41.dds", false, true, false, true},
      {"\\\\x41.dds", "d/A.dds", false, false, false, false},
      {"caf\xc3\xa9", "CAF\xc3\x89", false, false, false, false},  // ASCII
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "', path '" + c.path +
                 "'");
    const auto names = [&c](bool anchored, bool ignoreCase) {
      MatchChoices choices;
      choices.anchored = anchored;
      choices.ignoreCase = ignoreCase;
      return namesPath(PathPattern(c.pattern, choices), c.path);
    };
    EXPECT_EQ(names(true, false), c.anchored);
    EXPECT_EQ(names(false, false), c.unanchored);
    EXPECT_EQ(names(true, true), c.ignoreCase);
    EXPECT_EQ(names(false, true), c.both);
  }
}

TEST(PathPattern, ThePrintedFormNamesAPathAtAnyLevel) {
  MatchChoices unanchored;
  unanchored.anchored = false;
  // A name with a control byte and a set's brackets, given as printed.
  const std::string path = std::string("tex/d\x1b[2]/a\x01.dds");
  EXPECT_TRUE(namesPath(PathPattern("a\\x01.dds", unanchored), path));
  EXPECT_TRUE(namesPath(PathPattern("d\\x1b[2]/a\\x01.dds", unanchored), path));
  EXPECT_FALSE(namesPath(PathPattern("d\\x1b[2]/a\\x01.dds"), path));
}

// Below, a matcher written from the rules alone, by plain backtracking over
// the pattern's text: slow, and simple enough to be plainly right.

// The byte at p[*i], escapes read whole ("\\xHH", "\\c"); moves *i past it.
unsigned char referenceByte(const std::string& p, std::size_t* i) {
  const auto hex = [](char c) {
    return std::string("0123456789abcdef")
        .find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
  };
  if (p[*i] == '\\' && *i + 3 < p.size() && p[*i + 1] == 'x' &&
      hex(p[*i + 2]) != std::string::npos &&
      hex(p[*i + 3]) != std::string::npos) {
    const auto byte = hex(p[*i + 2]) * 16 + hex(p[*i + 3]);
    *i += 4;
    return static_cast<unsigned char>(byte);
  }
  if (p[*i] == '\\' && *i + 1 < p.size()) ++*i;
  return static_cast<unsigned char>(p[(*i)++]);
}

bool referenceSet(const std::string& p, std::size_t open, unsigned char c,
                  std::size_t* next, bool* takes) {
  const auto member = [&p](std::size_t* i) { return referenceByte(p, i); };
  std::size_t i = open + 1;
  const bool negated = i < p.size() && (p[i] == '!' || p[i] == '^');
  if (negated) ++i;
  bool in = false;
  for (bool first = true;; first = false) {
    if (i >= p.size()) return false;  // no "]": not a set
    if (p[i] == ']' && !first) break;
    const unsigned char low = member(&i);
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      ++i;
      const unsigned char high = member(&i);
      in = in || (low <= c && c <= high);
    } else {
      in = in || c == low;
    }
  }
  *next = i + 1;
  *takes = in != negated;
  return true;
}

// Whether p[pi...] matches s[si...]; each answer is kept in |memo| (-1:
// not known yet), so that many stars over long paths stay quick.
bool referenceFrom(const std::string& p, std::size_t pi, const std::string& s,
                   std::size_t si, std::vector<signed char>* memo) {
  signed char& known = (*memo)[pi * (s.size() + 1) + si];
  if (known >= 0) return known != 0;
  bool result;
  if (pi == p.size()) {
    result = si == s.size();
  } else if (p[pi] == '*') {
    result = false;
    for (std::size_t k = si; k <= s.size() && !result; ++k)
      result = referenceFrom(p, pi + 1, s, k, memo);
  } else if (si == s.size()) {
    result = false;  // every other token takes one byte
  } else {
    const unsigned char c = static_cast<unsigned char>(s[si]);
    std::size_t next = pi + 1;
    bool takes;
    if (p[pi] == '?') {
      takes = true;
    } else if (p[pi] == '[' && referenceSet(p, pi, c, &next, &takes)) {
    } else {
      next = pi;
      takes = c == referenceByte(p, &next);
    }
    result = takes && referenceFrom(p, next, s, si + 1, memo);
  }
  known = result ? 1 : 0;
  return result;
}

bool referenceMatch(const std::string& p, const std::string& s) {
  std::vector<signed char> memo((p.size() + 1) * (s.size() + 1), -1);
  return referenceFrom(p, 0, s, 0, &memo);
}

std::string randomText(std::mt19937* random, const std::string& alphabet,
                       std::size_t maxLength) {
  std::string text(
      std::uniform_int_distribution<std::size_t>(0, maxLength)(*random), ' ');
  for (char& c : text)
    c = alphabet[std::uniform_int_distribution<std::size_t>(
        0, alphabet.size() - 1)(*random)];
  return text;
}

TEST(PathPattern, AgreesWithABacktrackingMatcherOnRandomPatterns) {
  std::mt19937 random(20261211);
  // Every byte the syntax gives a meaning, and a few plain ones.
  const std::vector<std::string> pieces = {
      "a", "b", "/",  "*", "?",     "[",     "]",     "!",
      "^", "-", "\\", "x", "\\x01", "\\x2A", "\\x5d", "\\x0"};
  for (int i = 0; i < 200000; ++i) {
    std::string pattern;
    for (std::size_t n = random() % 8; n > 0; --n)
      pattern += pieces[random() % pieces.size()];
    const std::string path =
        randomText(&random, std::string("ab/*?[]-\\x\x01", 11), 10);
    ASSERT_EQ(PathPattern(pattern).matches(path), referenceMatch(pattern, path))
        << "pattern '" << pattern << "', path '" << path << "'";
  }
}

TEST(PathPattern, AgreesWithABacktrackingMatcherOnLongPartsBetweenStars) {
  // Parts long enough for each of the matcher's searches (literal parts,
  // short parts with sets, parts of more than 64 tokens with sets), over
  // paths of few distinct bytes, where a search that skipped too far would
  // miss a match.
  std::mt19937 random(7);
  const char* tokens[] = {"a", "a", "a", "b", "?", "[ab]", "[!b]", "[a]"};
  const auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int i = 0; i < 3000; ++i) {
    std::string pattern;
    const std::size_t parts = 1 + pick(5);  // at most four stars
    for (std::size_t part = 0; part < parts; ++part) {
      if (part > 0) pattern += '*';
      const std::size_t length = pick(3) == 0 ? pick(80) : pick(12);
      const bool literal = pick(2) == 0;
      for (std::size_t t = 0; t < length; ++t)
        pattern += literal ? tokens[pick(4)] : tokens[pick(8)];
    }
    // Paths mostly of "a", so that parts nearly match in many places.
    std::string path(pick(200), 'a');
    for (char& c : path)
      if (pick(8) == 0) c = 'b';
    SCOPED_TRACE("pattern '" + pattern + "', path '" + path + "'");
    ASSERT_EQ(PathPattern(pattern).matches(path),
              referenceMatch(pattern, path));
    // The pattern's own instance, with its sets and "?" filled in, matches.
    std::string instance;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
      if (pattern[at] == '*') {
        instance += path.substr(0, pick(10));
      } else if (pattern[at] == '[') {
        const std::size_t close = pattern.find(']', at);
        instance += pattern[at + 1] == '!' ? 'a' : pattern[at + 1];
        at = close;
      } else {
        instance += pattern[at] == '?' ? 'b' : pattern[at];
      }
    }
    ASSERT_TRUE(PathPattern(pattern).matches(instance)) << instance;
    ASSERT_TRUE(referenceMatch(pattern, instance)) << instance;
  }
}

TEST(PathPattern, ALongPartAfterAStarIsFoundInALongPath) {
  // The shape that made each path cost its length times the part's:
  // "*", 300 "a", "b", over names of 500 bytes that are nearly all "a".
  const std::string part = std::string(300, 'a') + "b";
  const PathPattern literal("*" + part);
  const PathPattern withSets("*" + std::string(150, '?') + "[a]" +
                             std::string(149, 'a') + "[b]*");
  const std::string miss(500, 'a');
  std::string hit = miss;
  hit[400] = 'b';
  EXPECT_FALSE(literal.matches(miss));
  EXPECT_FALSE(literal.matches(hit));  // "b" not last
  EXPECT_TRUE(literal.matches(hit.substr(0, 401)));
  EXPECT_FALSE(withSets.matches(miss));
  EXPECT_TRUE(withSets.matches(hit));
  EXPECT_FALSE(withSets.matches(hit.substr(101)));  // 299 bytes before "b"
}

}  // namespace
