// Which file of a listed tree stands for an entry.
#include "cfsi/source_tree.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(TreeLookup, FindsTheFileSpeltAsTheEntryAmongNamesTheSystemTakesForOne) {
  // The expected results depend on the system: under Windows paths a file spelt in another case
  // can stand for the entry, elsewhere only the exact spelling can.
  const bool windows = platform::windowsPaths();
  struct Case {
    const char* what;
    std::vector<TreeFile> files;
    archive::Entry entry;
    const char* found;  // the file's name, or null
    std::size_t ambiguous;
  };
  // The exact spelling wins in either order. With only other-case files, Windows paths find none
  // and report both as ambiguous. "./d//" is taken to be the same folder as "d/".
  const Case cases[] = {
      {"the exact spelling after another case",
       {{"t/", "A.dds", 1}, {"t/", "a.dds", 2}},
       {0, 0, "t/", "a.dds"},
       "a.dds",
       0},
      {"the exact spelling before another case",
       {{"t/", "a.dds", 2}, {"t/", "A.dds", 1}},
       {0, 0, "t/", "a.dds"},
       "a.dds",
       0},
      {"other cases only",
       {{"t/", "B.dds", 1}, {"t/", "b.DDS", 2}},
       {0, 0, "t/", "b.dds"},
       nullptr,
       windows ? 2u : 0u},
      {"one file in another case",
       {{"t/", "A.dds", 1}},
       {0, 0, "t/", "a.dds"},
       windows ? "A.dds" : nullptr,
       0},
      {"another spelling of the entry's path",
       {{"d/", "b.dds", 1}},
       {0, 0, "./d//", "b.dds"},
       "b.dds",
       0},
  };
  for (const Case& c : cases) {
    TreeLookup lookup(c.files);
    std::vector<const TreeFile*> ambiguous;
    // When no single file can be chosen, find returns null and fills |ambiguous| with the
    // candidates.
    const TreeFile* file = lookup.find(c.entry, &ambiguous);
    if (c.found == nullptr) {
      EXPECT_EQ(file, nullptr) << c.what;
    } else {
      ASSERT_NE(file, nullptr) << c.what;
      EXPECT_EQ(file->name, c.found) << c.what;
    }
    EXPECT_EQ(ambiguous.size(), c.ambiguous) << c.what;
  }
}

}  // namespace
