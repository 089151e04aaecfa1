// The viewer's catalog on a texture of hundreds of megabytes (a hole in a
// sparse file, which costs no disk), measured by the peak memory the
// system reports for this process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "archive_builder.h"
#include "scratch.h"
#include "texture_fixture.h"
#include "view/catalog.h"

namespace {

long peakKib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

TEST(ViewCatalogPosix, AThumbnailReadsOnlyTheLevelItShows) {
  // 8192x8192 RGBA with every level: 341 MiB, of which the thumbnail's
  // level (128x128) is 64 KiB.
  texture_fixture::DdsFields fields = texture_fixture::maskFields(
      texture_fixture::kRgb | texture_fixture::kAlphaPixels, 32, 0xff0000,
      0xff00, 0xff, 0xff000000, 8192, 8192);
  fields.mips = 14;
  std::uint64_t size = 128;
  for (std::uint64_t side = 8192; side > 0; side /= 2) size += side * side * 4;
  const std::string head = texture_fixture::ddsHeader(fields);
  const std::string archive = fixture::withDataArea(
      fixture::rawIndex(
          {{"", {{"huge.dds", 0, static_cast<std::uint32_t>(size)}}}}),
      head);
  fixture::ScratchDir work;
  fixture::writeFile(work.at("huge.cfsi"), archive);
  std::filesystem::resize_file(work.at("huge.cfsi"),
                               archive.size() - head.size() + size);

  view::Catalog catalog;
  std::string error;
  ASSERT_TRUE(catalog.open(work.at("huge.cfsi"), &error)) << error;
  const long before = peakKib();
  const view::Reply reply = catalog.thumbnail(0);
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body.compare(0, 4, "\x89PNG"), 0);
  // Far below the 341 MiB before the level, far above 64 KiB.
  EXPECT_LT(peakKib() - before, 32 << 10);
}

}  // namespace
