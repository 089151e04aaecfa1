// Files that take their name only once complete: made in an open folder, as
// extraction makes them, or in place of a path, as a pack makes its archive.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "scratch.h"

namespace {

// The ways replace() makes its file: with no name where the system has
// such files, and beside the path, as every system can.
struct Way {
  // `nameless` selects whether replace() may use a file with no name, through useNamelessFiles.
  const char* what;
  bool nameless;
};
// Each replace() test runs once per entry, so both ways are exercised on every system.
const Way kWays[] = {{"nameless where the system allows", true},
                     {"beside the path", false}};

// Puts the default way back however a test ends.
struct NamelessFilesRestored {
  // Because ASSERT failures leave a test early, restoring in a destructor keeps a test that ends
  // mid-loop from leaving later tests in the beside-the-path way.
  ~NamelessFilesRestored() { platform::useNamelessFiles(true); }
};

// A temporary name is 12 bytes: the 6-byte prefix ".cfsi-" followed by six more.
bool isTemporaryName(const std::string& name) {
  return name.size() == 12 && name.compare(0, 6, ".cfsi-") == 0;
}

// The names |after| has that |before| has not, each checked to be a
// temporary one.
int temporariesAdded(const fixture::Tree& before, const fixture::Tree& after) {
  // Counts only names new in `after` and fails the test for any that does not look temporary, so a
  // stray output name cannot pass as a temporary.
  int added = 0;
  for (const auto& item : after) {
    if (before.count(item.first) != 0) continue;
    EXPECT_TRUE(isTemporaryName(item.first)) << item.first;
    ++added;
  }
  return added;
}

// One writeSome call must write every byte, so a short write fails here; the ASSERT returns only
// from this helper, not from the calling test.
void writeBytes(const platform::OutputFile& file, const std::string& bytes) {
  ASSERT_EQ(platform::writeSome(file.descriptor(), bytes.data(), bytes.size()),
            static_cast<std::int64_t>(bytes.size()));
}

// While writing, every existing entry keeps its content and at most one temporary name appears;
// after commit, only "out" changes.
TEST(OutputFile, AReplacingFileTakesThePathOnlyOnceCompleteAndOnlyThere) {
  NamelessFilesRestored restored;
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    platform::useNamelessFiles(way.nameless);
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(existed ? "over a file with another name"
                           : "where nothing was");
      fixture::ScratchDir work;
      if (existed) {
        fixture::writeFile(work.at("out"), "old");
        // The hard link keeps the old bytes reachable as "other", so "other" still holding "old"
        // after commit shows the path got a new file rather than a rewrite of the old one.
        fixture::makeHardLink(work.at("out"), work.at("other"));
      }
      const fixture::Tree before = fixture::treeOf(work.path());

      platform::OutputFile file;
      ASSERT_EQ(file.replace(work.at("out")), 0);
      writeBytes(file, "new bytes");
      const fixture::Tree during = fixture::treeOf(work.path());
      for (const auto& item : before)
        EXPECT_EQ(during.at(item.first), item.second) << item.first;
      const int added = temporariesAdded(before, during);
      // Where the system has no nameless files, the nameless way shows one temporary name, hence
      // at most one; the beside way always shows exactly one.
      if (way.nameless)
        EXPECT_LE(added, 1);
      else
        EXPECT_EQ(added, 1);

      ASSERT_EQ(file.commit(), 0);
      fixture::Tree expected = before;
      expected["out"] = "new bytes";
      EXPECT_EQ(fixture::treeOf(work.path()), expected);
    }
  }
}

// A folder or symbolic link at the path is refused with kNotARegularFile, whether it is there
// before replace() or appears before commit(), and the folder keeps everything but the temporary
// file.
TEST(OutputFile, AReplacingFileRefusesAPathThatIsNotARegularFile) {
  NamelessFilesRestored restored;
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    platform::FileKind kind;
  };
  const Case cases[] = {
      {"a folder",
       [](const std::string& path) {
         fixture::makeFolder(path);
         return true;
       },
       platform::FileKind::kFolder},
      {"a symbolic link to a file",
       [](const std::string& path) {
         // Where symbolic links cannot be made, the case is reported as passed over and the break
         // leaves its inner loop.
         if (!fixture::systemHasSymbolicLinks()) return false;
         fixture::makeSymbolicLink("kept", path);
         return true;
       },
       platform::FileKind::kSymbolicLink},
  };
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    platform::useNamelessFiles(way.nameless);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (const bool meanwhile : {false, true}) {
        SCOPED_TRACE(meanwhile ? "made while the file was written"
                               : "there from the start");
        fixture::ScratchDir work;
        fixture::writeFile(work.at("kept"), "kept as it was");
        platform::OutputFile file;
        if (meanwhile) {
          ASSERT_EQ(file.replace(work.at("out")), 0);
          writeBytes(file, "new bytes");
        }
        if (!c.make(work.at("out"))) {
          fixture::passOver(c.what, "cannot make one");
          break;
        }
        // What was there, less the file being written.
        fixture::Tree before = fixture::treeOf(work.path());
        // Temporary names are dropped from the expected tree because a refusal must also remove
        // the file being written.
        for (auto item = before.begin(); item != before.end();)
          item = isTemporaryName(item->first) ? before.erase(item) : ++item;
        // When the obstacle appears during writing, only commit() can notice it; otherwise
        // replace() must refuse at once.
        const int err =
            meanwhile ? file.commit() : file.replace(work.at("out"));
        EXPECT_EQ(err, platform::kNotARegularFile);
        EXPECT_EQ(file.refused(), c.kind);
        EXPECT_EQ(fixture::treeOf(work.path()), before);
      }
    }
  }
}

TEST(OutputFile, ThePlatformsOwnReasonsHaveTheirTexts) {
  EXPECT_EQ(platform::errorText(platform::kNotARegularFile),
            "not a regular file");
  EXPECT_EQ(platform::errorText(platform::kNoFreeName),
            "no free temporary name");
}

// Whether ended by discard() or by the destructor, a file in progress must leave the folder
// exactly as before, for files made in a folder and replacing files alike.
TEST(OutputFile, ADiscardedFileLeavesTheFolderAsItWas) {
  NamelessFilesRestored restored;
  struct Case {
    const char* what;
    bool nameless;  // replace() may make a file that no listing shows
    std::function<int(const platform::Folder&, const std::string&,
                      platform::OutputFile*)>
        create;
  };
  // With `beside`, the file is made next to the existing "a"; without it, under the new name
  // "new".
  const auto inFolder = [](bool beside) {
    return [beside](const platform::Folder& folder, const std::string&,
                    platform::OutputFile* file) {
      return file->create(folder, beside ? "a" : "new", beside);
    };
  };
  const auto replacing = [](const platform::Folder&, const std::string& root,
                            platform::OutputFile* file) {
    return file->replace(root + "/a");
  };
  const Case cases[] = {
      {"made under its name in a folder", false, inFolder(false)},
      {"made beside a file in a folder", false, inFolder(true)},
      {"replacing a file, nameless where the system allows", true, replacing},
      {"replacing a file, beside it", false, replacing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::useNamelessFiles(c.nameless);
    for (const bool byDestructor : {false, true}) {
      SCOPED_TRACE(byDestructor ? "by the destructor" : "by discard()");
      fixture::ScratchDir work;
      fixture::writeFile(work.at("a"), "kept as it was");
      const fixture::Tree before = fixture::treeOf(work.path());
      platform::Folder folder;
      ASSERT_EQ(platform::openRootFolder(work.path(), &folder), 0);
      {
        platform::OutputFile file;
        ASSERT_EQ(c.create(folder, work.path(), &file), 0);
        writeBytes(file, "half of it");
        // A nameless file may show no name while it is written, so only visible ways check that
        // the tree changed.
        if (!c.nameless) {
          EXPECT_NE(fixture::treeOf(work.path()), before);
        }
        if (!byDestructor) {
          file.discard();
          EXPECT_EQ(fixture::treeOf(work.path()), before);
        }
      }
      // The inner block has ended, so this also checks what the destructor left when discard() was
      // not called.
      EXPECT_EQ(fixture::treeOf(work.path()), before);
    }
  }
}

}  // namespace
