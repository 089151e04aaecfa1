// Text between UTF-8 and UTF-16.
#include "util/utf8.h"

#include <gtest/gtest.h>

#include "util/report.h"

namespace {

TEST(IsValidUtf8, AcceptsOnlyTheStrictFormOfEveryLength) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain.dds", true},
      {"caf\xc3\xa9", true},            // U+00E9
      {"\xe2\x82\xac", true},           // U+20AC, three bytes
      {"\xf0\x9f\x98\x80", true},       // U+1F600, four bytes
      {"\xf4\x8f\xbf\xbf", true},       // U+10FFFF, the last
      {"caf\xe9", false},               // Latin-1 "é"
      {"\xc3", false},                  // cut short
      {"\xe2\x82", false},              // cut short
      {"\xa9", false},                  // a lone continuation byte
      {"\xc0\xaf", false},              // overlong "/"
      {"\xe0\x80\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},          // surrogate U+D800
      {"\xf4\x90\x80\x80", false},      // U+110000
      {"\xf8\x88\x80\x80\x80", false},  // five-byte form
      {"\xc3\x28", false},              // continuation missing
  };
  for (const auto& c : cases)
    EXPECT_EQ(isValidUtf8(c.first), c.second) << printable(c.first);
}

TEST(Utf16Of, DecodesEveryLengthAndReplacesBrokenBytes) {
  EXPECT_EQ(utf16Of("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
            u"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(utf16Of("a\xe9"
                    "b"),
            u"a\uFFFD"
            "b");
}

TEST(Utf8Of, IsTheInverseOfUtf16OfAndMendsLoneSurrogates) {
  for (const std::string s :
       {"", "a/b.dds", "caf\xc3\xa9", "\xf0\x9f\x98\x80/\xe2\x82\xac"})
    EXPECT_EQ(utf8Of(utf16Of(s)), s) << printable(s);
  EXPECT_EQ(utf8Of(u"a\xD800"
                   "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(utf8Of(u"\xDC00"), "\xef\xbf\xbd");
  EXPECT_EQ(utf8Of(u"\xD83D\xDE00"), "\xf0\x9f\x98\x80");
}

TEST(WholeCharactersPrefix, HoldsBackOnlyASequenceCutAtTheEnd) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"line\n", 5},
      {"caf\xc3\xa9", 5},
      {"caf\xc3", 3},               // 2-byte form, 1 byte come
      {"\xe2\x82", 0},              // 3-byte form, 2 come
      {"a\xf0\x9f\x98", 1},         // 4-byte form, 3 come
      {"a\xf0\x9f\x98\x80", 5},     // all 4 come
      {"caf\xe9", 3},               // Latin-1 "é" is a 3-byte lead
      {"caf\xe9!", 5},              // ... that nothing continued
      {"\xa9\xa9\xa9\xa9\xa9", 5},  // stray continuation bytes: whole
  };
  for (const auto& c : cases)
    EXPECT_EQ(wholeCharactersPrefix(c.first), c.second) << printable(c.first);
}

// What a console writer does with it: text arriving cut anywhere, each
// piece passed on up to its whole characters, gives every character whole.
TEST(WholeCharactersPrefix, TextCutAnywhereConvertsAsAWhole) {
  const std::string text = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.dds\n";
  for (std::size_t step = 1; step <= 4; ++step) {
    std::u16string shown;
    std::string pending;
    for (std::size_t i = 0; i < text.size(); i += step) {
      pending += text.substr(i, step);
      const std::size_t whole = wholeCharactersPrefix(pending);
      shown += utf16Of(pending.substr(0, whole));
      pending.erase(0, whole);
    }
    EXPECT_EQ(pending, "");
    EXPECT_EQ(shown, utf16Of(text)) << "pieces of " << step;
  }
}

}  // namespace
