// BC6H and BC7 blocks built field by field, and an independent decoder to
// compare with: Pillow, run as a separate program on a DDS file.
#ifndef EXTRACTGAMEFILE_TESTS_BPTC_FIXTURE_H_
#define EXTRACTGAMEFILE_TESTS_BPTC_FIXTURE_H_

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bptc_fixture {

using Block = std::array<std::uint8_t, 16>;

// (width in bits, value) pairs, stored one after the other from bit 0 of
// the block up, each value lowest bit first: the order both formats use.
using Fields = std::vector<std::pair<unsigned, std::uint32_t>>;

// The block holding |fields|; they must fill exactly 128 bits.
Block packBlock(const Fields& fields);

// Overwrites |width| bits of |block| from bit |position| up with |value|.
void setBits(Block* block, unsigned position, unsigned width,
             std::uint32_t value);

// Why a test built for Windows compares with no oracle: ImageMagick, NVIDIA
// Texture Tools and Pillow are Debian's Linux programs, and Wine, though it
// starts a Linux program when asked, gives no handle to wait for it or to
// read its exit status. The Linux build makes the same comparisons.
extern const char* const kNoOracleOnWindows;

// A Python interpreter that can import Pillow ("" when there is none):
// each python3 on PATH, then /usr/bin/python3. On Windows there is none,
// and the running test is marked skipped with kNoOracleOnWindows.
std::string pythonWithPillow();

// Decodes |blocks| (16 bytes each, row by row) as a |width| x |height|
// texture of DXGI format |dxgi| by running |python| with Pillow on a DDS
// file. On success returns true with |pixels| the raw bytes Pillow gives
// (RGBA for BC7, RGB for BC6H) and |mode| Pillow's name for that layout;
// otherwise false with the reason in |why|.
bool decodeWithPillow(const std::string& python, std::uint32_t dxgi,
                      std::uint32_t width, std::uint32_t height,
                      const std::vector<Block>& blocks, std::string* pixels,
                      std::string* mode, std::string* why);

}  // namespace bptc_fixture

#endif  // EXTRACTGAMEFILE_TESTS_BPTC_FIXTURE_H_
