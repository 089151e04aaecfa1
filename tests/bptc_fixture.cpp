/*
 * Builds 128-bit BC6H and BC7 test blocks from bit fields and decodes them with Pillow, run as a
 * separate Python process. packBlock writes each field through setBits, lowest bit first, from bit
 * 0 up. pythonWithPillow finds an interpreter that can import Pillow's DDS plugin.
 * decodeWithPillow wraps the blocks in a DX10 DDS file in a scratch folder, runs a short script on
 * it and reads back the raw pixels and Pillow's mode name.
 */
#include "bptc_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "process.h"
#include "scratch.h"
#include "texture_fixture.h"

namespace bptc_fixture {

const char* const kNoOracleOnWindows =
    "the oracles are Linux programs, which Wine starts with no handle to wait "
    "for them or read their exit status: the Linux build compares with them";

Block packBlock(const Fields& fields) {
  Block block{};
  unsigned position = 0;
  for (const auto& [width, value] : fields) {
    // A field that would run past bit 128 is not written at all, so setBits never indexes past
    // byte 15. The position still advances, so fields of 2 and 128 bits report 130 below.
    if (position + width <= 128) setBits(&block, position, width, value);
    position += width;
  }
  // EXPECT rather than ASSERT: a wrong total fails the test, but the block is still returned.
  EXPECT_EQ(position, 128u) << "the fields of a block must fill 128 bits";
  return block;
}

void setBits(Block* block, unsigned position, unsigned width,
             std::uint32_t value) {
  // Block bit n is bit n % 8 of byte n / 8. For example, position 10 is mask 0x04 of byte 1.
  for (unsigned bit = 0; bit < width; ++bit, ++position) {
    const auto mask = static_cast<std::uint8_t>(1u << (position % 8));
    // Each bit is cleared as well as set, so the call overwrites whatever the block held there.
    if (((value >> bit) & 1u) != 0) {
      (*block)[position / 8] |= mask;
    } else {
      (*block)[position / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

namespace {

#ifdef _WIN32
// Records the reason for the test that asked, before its own skip for the
// empty answer.
void skipWithoutOracle() { GTEST_SKIP() << kNoOracleOnWindows; }
#else
// Checks that the file exists before starting a process for it. Only exit status 0 from importing
// the DDS plugin counts as success.
bool canImportPillow(const std::string& python) {
  if (!fixture::exists(python)) return false;
  fixture::ScratchDir scratch;
  fixture::ProcessOptions options;
  options.args = {"-c", "import PIL.DdsImagePlugin"};
  return fixture::runProcess(python, scratch.path(), options).exitStatus == 0;
}
#endif

}  // namespace

std::string pythonWithPillow() {
#ifdef _WIN32
  // GTEST_SKIP inside the helper returns only from the helper, so this still returns "" and the
  // caller must stop on it.
  skipWithoutOracle();
  return "";
#else
  std::vector<std::string> candidates;
  const char* path = std::getenv("PATH");
  // With PATH unset the stream is empty, and only /usr/bin/python3 is tried.
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // Empty PATH entries, as in "/a::/b", are dropped rather than read as the current folder.
    if (!folder.empty()) candidates.push_back(folder + "/python3");
  }
  candidates.push_back("/usr/bin/python3");
  for (const std::string& candidate : candidates) {
    // The first candidate that imports Pillow wins; a path listed twice is just tried twice.
    if (canImportPillow(candidate)) return candidate;
  }
  return "";
#endif
}

bool decodeWithPillow(const std::string& python, std::uint32_t dxgi,
                      std::uint32_t width, std::uint32_t height,
                      const std::vector<Block>& blocks, std::string* pixels,
                      std::string* mode, std::string* why) {
  fixture::ScratchDir scratch;
  std::string file = texture_fixture::ddsHeader(
      texture_fixture::dx10Fields(dxgi, width, height));
  // Blocks follow the header in the order given, with no padding between them.
  for (const Block& block : blocks) file.append(block.begin(), block.end());
  fixture::writeFile(scratch.at("in.dds"), file);

  fixture::ProcessOptions options;
  // The script takes the input path as argv[1] and the output path as argv[2], and prints the mode
  // on standard output.
  options.args = {"-c",
                  "import sys\n"
                  "from PIL import Image\n"
                  "image = Image.open(sys.argv[1])\n"
                  "image.load()\n"
                  "open(sys.argv[2], 'wb').write(image.tobytes())\n"
                  "print(image.mode)\n",
                  scratch.at("in.dds"), scratch.at("out.raw")};
  const fixture::ProcessResult result =
      fixture::runProcess(python, scratch.path(), options);
  // On failure only |why| is set; |pixels| and |mode| keep what they held.
  if (result.exitStatus != 0) {
    *why = "Pillow refused the texture: " + result.err;
    return false;
  }
  *mode = result.out.substr(0, result.out.find('\n'));
  *pixels = fixture::readFile(scratch.at("out.raw"));
  return true;
}

}  // namespace bptc_fixture
