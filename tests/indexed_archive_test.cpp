/*
 * Checks openIndexedArchive, which opens an archive only while it is still the file readIndex
 * read. A different file renamed over it, or the same file grown afterwards, is refused with a "no
 * longer the file whose index was read" message; a file that opens reports its length through the
 * size argument. A second test checks that a failed open says "cannot open " first and prints a
 * control byte in the name escaped.
 */
#include "engine/indexed_archive.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "archive_builder.h"
#include "platform/platform.h"
#include "scratch.h"

namespace {

TEST(IndexedArchive, OpensOnlyTheFileTheIndexWasReadFrom) {
  const std::string archive = fixture::buildArchive({{"d/", "a", "bytes"}});
  struct Case {
    const char* what;
    std::string replacement;  // empty: the archive stays
    bool sameFileAppended;
    bool opens;
  };
  // The rows separate two changes: a different file of equal length put in place by rename, and
  // the same file with four bytes appended.
  const Case cases[] = {
      {"the same file", "", false, true},
      {"another file put in its place, of the same length",
       fixture::buildArchive({{"d/", "a", "BYTES"}}), false, false},
      {"the same file grown since", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    const std::string path = work.at("a.cfsi");
    fixture::writeFile(path, archive);
    archive::Index index;
    std::string error;
    ASSERT_EQ(archive::readIndex(path, &index, &error),
              archive::IndexStatus::kComplete);
    if (!c.replacement.empty()) {
      fixture::writeFile(work.at("new"), c.replacement);
      fixture::renameFile(work.at("new"), path);
    }
    if (c.sameFileAppended) {
      std::FILE* file = std::fopen(path.c_str(), "ab");
      ASSERT_NE(file, nullptr);
      std::fputs("more", file);
      std::fclose(file);
    }
    std::int64_t size = -1;
    const int fd = openIndexedArchive(path, index, &size, &error);
    EXPECT_EQ(fd >= 0, c.opens) << error;
    if (fd >= 0) {
      // The size reported is that of the archive as written, which the first row leaves unchanged.
      EXPECT_EQ(size, static_cast<std::int64_t>(archive.size()));
      platform::closeFile(fd);
    } else {
      EXPECT_NE(error.find("is no longer the file whose index was read"),
                std::string::npos)
          << error;
    }
  }
}

TEST(IndexedArchive, SaysWhyAnArchiveCannotBeOpened) {
  fixture::ScratchDir work;
  archive::Index index;
  std::string error;
  std::int64_t size = -1;
  EXPECT_EQ(openIndexedArchive(work.at("none\x1b.cfsi"), index, &size, &error),
            -1);
  // rfind with a start position of 0 matches only at the beginning, so this checks that the
  // message starts with "cannot open ".
  EXPECT_EQ(error.rfind("cannot open ", 0), 0u) << error;
  // Windows forbids the control character in a name: its reason differs.
  EXPECT_NE(
      error.find(platform::windowsPaths() ? "none\\x1b.cfsi: "
                                          : "none\\x1b.cfsi: No such file"),
      std::string::npos)
      << error;
}

}  // namespace
