// What a stop request does to the files in progress, seen from a child
// process that receives it: signals and the way they end a process are
// POSIX's. Windows builds leave this file out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "scratch.h"

namespace {

// In the child: makes a file of each way in |root| (which holds "a" and
// nothing else), checks they all show, then asks itself to stop with
// |sig|. Returns only when something went wrong, with what.
int makeFilesThenStop(const std::string& root, int sig) {
  platform::removeFilesInProgressOnStop();
  // Beside its path, so that the file has a name to remove.
  platform::useNamelessFiles(false);
  platform::Folder folder;
  if (platform::openRootFolder(root, &folder) != 0) return 1;
  platform::OutputFile underItsName, besideAFile, replacingAFile;
  if (underItsName.create(folder, "new", false) != 0 ||
      besideAFile.create(folder, "a", true) != 0 ||
      replacingAFile.replace(root + "/a") != 0)
    return 2;
  for (const platform::OutputFile* file :
       {&underItsName, &besideAFile, &replacingAFile})
    if (platform::writeSome(file->descriptor(), "half", 4) != 4) return 3;
  if (fixture::namesIn(root).size() != 4) return 4;
  std::raise(sig);
  return 5;
}

TEST(OutputFileDeathTest, AStopRemovesEveryFileInProgressThenEndsTheProcess) {
  // Forked, so that the child works in this very scratch folder (a child
  // started afresh would make its own).
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int sig : platform::stopSignals()) {
    SCOPED_TRACE(sig);
    fixture::ScratchDir work;
    fixture::writeFile(work.at("a"), "kept as it was");
    const fixture::Tree before = fixture::treeOf(work.path());
    EXPECT_EXIT(std::_Exit(makeFilesThenStop(work.path(), sig)),
                ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(fixture::treeOf(work.path()), before);
  }
}

}  // namespace
