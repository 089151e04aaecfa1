// cfsi's pictures of textures in very large entries, run as a process and
// measured by the peak memory the system reports for it (where it reports
// one; the entries are holes in sparse files, which cost no disk).
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.h"
#include "cfsi_process.h"
#include "scratch.h"
#include "texture_fixture.h"

namespace {

constexpr std::uint32_t kEntryBytes = 256u << 20;
// Far below the entry, far above what a 4x4 picture needs (the sanitizer
// build's own memory included).
constexpr long kMostKib = 64 << 10;

// An archive of one entry "big.dds" of kEntryBytes whose first bytes are
// |head|, the rest a hole.
void writeBigEntryArchive(const std::string& path, const std::string& head) {
  const std::string index =
      fixture::rawIndex({{"", {{"big.dds", 0, kEntryBytes}}}});
  const std::string archive = fixture::withDataArea(index, head);
  fixture::writeFile(path, archive);
  std::filesystem::resize_file(path,
                               archive.size() - head.size() + kEntryBytes);
}

TEST(CfsiCatPngPosix, ReadsTheHeaderAndPictureNotTheWholeEntry) {
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"a 4x4 texture",
       texture_fixture::ddsHeader(texture_fixture::fourCcFields("DXT1", 4, 4)) +
           texture_fixture::solidBc1Block(0xf800),
       0},
      {"no texture", "not a DDS header at all", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchDir work;
    writeBigEntryArchive(work.at("big.cfsi"), c.head);
    fixture::ProcessOptions options;
    options.stdoutPath = work.at("out.png");
    const auto result = fixture::runCfsiProcess(
        work.path(), {"cat", "--png", "big.cfsi", "big.dds"}, options);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    ASSERT_GT(result.peakMemoryKib, 0);
    RecordProperty(c.status == 0 ? "texture_peak_kib" : "other_peak_kib",
                   static_cast<int>(result.peakMemoryKib));
    EXPECT_LT(result.peakMemoryKib, kMostKib);
  }
}

}  // namespace
