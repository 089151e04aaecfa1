#include "texture/encode.h"

#include <squish.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "texture/bc7_encode.h"
#include "texture/half.h"

namespace texture {

namespace {

// ---- Mask layouts --------------------------------------------------------

// One channel of a mask layout and, for each 8-bit value, the stored value
// whose decoding (decode.h: (q * 255 + max / 2) / max) is nearest to it.
struct MaskChannel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::array<std::uint32_t, 256> stored{};

  explicit MaskChannel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (!((mask >> shift) & 1)) ++shift;
    const std::uint64_t max = mask >> shift;
    const auto decoded = [max](std::uint64_t q) {
      return static_cast<int>((q * 255 + max / 2) / max);
    };
    for (int v = 0; v < 256; ++v) {
      const std::uint64_t guess =
          (static_cast<std::uint64_t>(v) * max + 127) / 255;
      std::uint64_t best = guess;
      for (std::uint64_t q = guess > 0 ? guess - 1 : 0;
           q <= std::min<std::uint64_t>(guess + 1, max); ++q)
        if (std::abs(decoded(q) - v) < std::abs(decoded(best) - v)) best = q;
      stored[v] = static_cast<std::uint32_t>(best);
    }
  }

  std::uint32_t of(std::uint8_t value) const {
    return mask == 0 ? 0 : (stored[value] << shift) & mask;
  }
};

void encodeMasks(const Format& format, const Picture& picture,
                 std::string* out) {
  const ChannelMasks& m = format.masks;
  const MaskChannel red(m.red), green(m.green), blue(m.blue), alpha(m.alpha);
  const unsigned bytes = format.bytesPerPixel;
  const std::uint32_t all =
      bytes >= 4 ? 0xffffffffu : (std::uint32_t{1} << (8 * bytes)) - 1;
  const std::uint32_t unused = all & ~(m.red | m.green | m.blue | m.alpha);
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  out->resize(pixels * bytes);
  const std::uint8_t* src = picture.rgba.data();
  char* dst = &(*out)[0];
  for (std::size_t i = 0; i < pixels; ++i, src += 4, dst += bytes) {
    std::uint32_t pixel = unused | alpha.of(src[3]);
    if (m.luminance) {
      const unsigned luma =
          (299u * src[0] + 587u * src[1] + 114u * src[2] + 500u) / 1000u;
      pixel |= red.of(static_cast<std::uint8_t>(luma));
    } else {
      pixel |= red.of(src[0]) | green.of(src[1]) | blue.of(src[2]);
    }
    for (unsigned b = 0; b < bytes; ++b)
      dst[b] = static_cast<char>((pixel >> (8 * b)) & 0xff);
  }
}

// ---- Half floats ---------------------------------------------------------

// For each 8-bit value v, the half float nearest to v / 255, which
// toneMapHalf turns back into v.
const std::array<std::uint16_t, 256>& halfOfByte() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const float target = static_cast<float>(v) / 255.0f;
      // Positive halves grow with their bit pattern; 0x3c00 is 1.0.
      std::uint16_t low = 0, high = 0x3c00;
      while (low < high) {
        const std::uint16_t mid = static_cast<std::uint16_t>((low + high) / 2);
        if (halfToFloat(mid) < target)
          low = static_cast<std::uint16_t>(mid + 1);
        else
          high = mid;
      }
      if (low > 0 && target - halfToFloat(static_cast<std::uint16_t>(low - 1)) <
                         halfToFloat(low) - target)
        --low;
      t[v] = low;
    }
    return t;
  }();
  return table;
}

void encodeHalfRgba(const Picture& picture, std::string* out) {
  const auto& half = halfOfByte();
  out->resize(picture.rgba.size() * 2);
  for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
    const std::uint16_t h = half[picture.rgba[i]];
    (*out)[2 * i] = static_cast<char>(h & 0xff);
    (*out)[2 * i + 1] = static_cast<char>(h >> 8);
  }
}

// ---- BC4 and BC5 ---------------------------------------------------------

Format bc4Format(bool isSigned) {
  Format format;
  format.encoding = Encoding::kBc4;
  format.name = "BC4";
  format.blockBytes = 8;
  format.isSigned = isSigned;
  return format;
}

BlockDecoder bc4Decoder(bool isSigned) {
  std::string unused;  // BC4 is always decoded
  return blockDecoderFor(bc4Format(isSigned), &unused);
}

// The eight values a BC4 block with endpoints |e0| and |e1| shows, as the
// decoder reads them: the block whose first eight pixels take codes 0..7,
// decoded.
void bc4Palette(std::uint8_t e0, std::uint8_t e1, BlockDecoder decoder,
                int palette[8]) {
  std::uint8_t block[8] = {e0, e1, 0, 0, 0, 0, 0, 0};
  std::uint64_t codes = 0;
  for (std::uint64_t code = 0; code < 8; ++code) codes |= code << (3 * code);
  for (int i = 0; i < 6; ++i)
    block[2 + i] = static_cast<std::uint8_t>((codes >> (8 * i)) & 0xff);
  std::uint8_t rgba[64];
  decoder(block, rgba);
  for (int code = 0; code < 8; ++code) palette[code] = rgba[code * 4];
}

// Gives each pixel of |block| the code of the palette value nearest to its
// target; returns the block's squared error over the pixels |mask| keeps.
int indexBc4Block(std::uint8_t* block, const int target[16], unsigned mask,
                  BlockDecoder decoder) {
  int palette[8];
  bc4Palette(block[0], block[1], decoder, palette);
  std::uint64_t codes = 0;
  int error = 0;
  for (int pixel = 0; pixel < 16; ++pixel) {
    if (!(mask & (1u << pixel))) continue;
    int best = 0, bestError = 1 << 30;
    for (int code = 0; code < 8; ++code) {
      const int d = palette[code] - target[pixel];
      if (d * d < bestError) {
        bestError = d * d;
        best = code;
      }
    }
    error += bestError;
    codes |= static_cast<std::uint64_t>(best) << (3 * pixel);
  }
  for (int i = 0; i < 6; ++i)
    block[2 + i] = static_cast<std::uint8_t>((codes >> (8 * i)) & 0xff);
  return error;
}

// The signed step (-127..127) whose decoding is nearest to each 8-bit value.
const std::array<int, 256>& signedStepOf() {
  static const std::array<int, 256> table = [] {
    const BlockDecoder decoder = bc4Decoder(true);
    std::array<int, 256> shown{};  // decoding of step s - 127
    for (int s = -127; s <= 127; ++s) {
      int palette[8];
      const auto e = static_cast<std::uint8_t>(static_cast<std::int8_t>(s));
      bc4Palette(e, e, decoder, palette);
      shown[s + 127] = palette[0];
    }
    std::array<int, 256> t{};
    for (int v = 0; v < 256; ++v) {
      int best = 0;
      for (int s = 0; s < 255; ++s)
        if (std::abs(shown[s] - v) < std::abs(shown[best] - v)) best = s;
      t[v] = best - 127;
    }
    return t;
  }();
  return table;
}

// The endpoints that best fit |target| (in stored units) when each pixel of
// |mask| keeps the code |block| gives it: a least-squares fit of the two
// endpoints to the pixels' positions between them, rounded into
// [low, high]. False when the codes leave the fit undetermined (every
// pixel at one end, or on the fixed values of six-value blocks).
bool fitBc4Endpoints(const std::uint8_t* block, const int target[16],
                     unsigned mask, bool isSigned, int low, int high, int* e0,
                     int* e1) {
  const int a = isSigned ? static_cast<std::int8_t>(block[0]) : block[0];
  const int b = isSigned ? static_cast<std::int8_t>(block[1]) : block[1];
  const bool eight = a > b;
  std::uint64_t codes = 0;
  for (int i = 7; i >= 2; --i) codes = codes << 8 | block[i];
  // Sums of the normal equations of min sum ((1-w) e0 + w e1 - t)^2.
  double aa = 0, ab = 0, bb = 0, at = 0, bt = 0;
  for (int pixel = 0; pixel < 16; ++pixel) {
    if (!(mask & (1u << pixel))) continue;
    const int code = static_cast<int>((codes >> (3 * pixel)) & 7);
    if (!eight && code >= 6) continue;  // the fixed ends: no endpoint's part
    const double w = code == 0   ? 0.0
                     : code == 1 ? 1.0
                                 : (code - 1) / (eight ? 7.0 : 5.0);
    aa += (1 - w) * (1 - w);
    ab += (1 - w) * w;
    bb += w * w;
    at += (1 - w) * target[pixel];
    bt += w * target[pixel];
  }
  const double det = aa * bb - ab * ab;
  if (det < 1e-9) return false;
  const auto rounded = [low, high](double v) {
    return std::clamp(static_cast<int>(std::lround(v)), low, high);
  };
  *e0 = rounded((at * bb - ab * bt) / det);
  *e1 = rounded((aa * bt - ab * at) / det);
  return true;
}

// Encodes channel |channel| of the 4x4 |rgba| (pixels outside the picture
// left out of |mask|) as one BC4 block.
void encodeBc4Block(const std::uint8_t* rgba, unsigned mask, int channel,
                    bool isSigned, EncodeEffort effort, std::uint8_t* block) {
  const BlockDecoder decoder = bc4Decoder(isSigned);
  int target[16];
  int stored[16];  // the targets in stored units: signed steps or bytes
  std::uint8_t squishIn[64] = {};
  for (int pixel = 0; pixel < 16; ++pixel) {
    target[pixel] = rgba[pixel * 4 + channel];
    stored[pixel] = isSigned ? signedStepOf()[target[pixel]] : target[pixel];
    // libsquish knows only unsigned blocks: a signed step s goes in as
    // s + 127, and its endpoints come back moved down by 127.
    squishIn[pixel * 4] = static_cast<std::uint8_t>(
        isSigned ? stored[pixel] + 127 : stored[pixel]);
  }
  squish::CompressMasked(squishIn, static_cast<int>(mask), block, squish::kBc4);
  if (isSigned)
    for (int i = 0; i < 2; ++i)
      block[i] = static_cast<std::uint8_t>(
          static_cast<std::int8_t>(std::min<int>(block[i], 254) - 127));
  int error = indexBc4Block(block, target, mask, decoder);
  if (effort == EncodeEffort::kFast || error == 0) return;

  const int low = isSigned ? -127 : 0, high = isSigned ? 127 : 255;
  std::uint8_t trial[8];
  // Indexes |trial| with endpoints |e0|, |e1|; keeps it if it is better.
  const auto tryEnds = [&](int e0, int e1) {
    if (e0 < low || e0 > high || e1 < low || e1 > high) return false;
    trial[0] = static_cast<std::uint8_t>(e0 & 0xff);
    trial[1] = static_cast<std::uint8_t>(e1 & 0xff);
    const int trialError = indexBc4Block(trial, target, mask, decoder);
    if (trialError >= error) return false;
    error = trialError;
    std::memcpy(block, trial, 8);
    return true;
  };
  const auto asInt = [isSigned](std::uint8_t e) {
    return isSigned ? static_cast<int>(static_cast<std::int8_t>(e))
                    : static_cast<int>(e);
  };
  // libsquish fits its endpoints to a palette of exact values; the
  // decoder's palette is rounded, and codes chosen for one pair of
  // endpoints often fit another better. Starting from libsquish's block
  // and from the block's own extremes (eight values between them, and six
  // with the fixed ends free for the rest), each start is refitted to its
  // codes until that stops helping.
  int lowest = high, highest = low, lowestInner = high, highestInner = low;
  for (int pixel = 0; pixel < 16; ++pixel) {
    if (!(mask & (1u << pixel))) continue;
    lowest = std::min(lowest, stored[pixel]);
    highest = std::max(highest, stored[pixel]);
    if (stored[pixel] != low && stored[pixel] != high) {
      lowestInner = std::min(lowestInner, stored[pixel]);
      highestInner = std::max(highestInner, stored[pixel]);
    }
  }
  // Endpoints near libsquish's, in both orders (eight or six values).
  constexpr int kReach = 2;
  const int sa = asInt(block[0]), sb = asInt(block[1]);
  for (const auto& ends : {std::make_pair(sa, sb), std::make_pair(sb, sa)})
    for (int d0 = -kReach; d0 <= kReach; ++d0)
      for (int d1 = -kReach; d1 <= kReach; ++d1)
        tryEnds(ends.first + d0, ends.second + d1);
  // Ramps that put the block's extremes on palette values: the lowest at
  // position i of the ramp, the highest at position j, the endpoints
  // extended past them when i is above the ramp's start or j below its
  // end (eight values: 7 steps from e1 up to e0; six: 5 steps from e0 up
  // to e1, with the fixed ends free for the extreme pixels). A block of a
  // few distinct levels, as in drawings and text, often fits best with an
  // endpoint beyond the block's own range.
  const auto tryRamps = [&](int lo, int hi, int steps, bool eight) {
    for (int i = 0; i < steps && lo < hi; ++i)
      for (int j = i + 1; j <= steps; ++j) {
        const double step = static_cast<double>(hi - lo) / (j - i);
        const int bottom = static_cast<int>(std::lround(lo - i * step));
        const int top = static_cast<int>(std::lround(hi + (steps - j) * step));
        if (eight)
          tryEnds(top, bottom);
        else
          tryEnds(bottom, top);
      }
  };
  tryRamps(lowest, highest, 7, true);
  tryRamps(lowestInner, highestInner, 5, false);
  // The best so far refitted to its own codes (least squares), until that
  // stops helping: libsquish's endpoints fit a palette of exact values,
  // the decoder's is rounded.
  for (int round = 0; round < 8 && error > 0; ++round) {
    int e0 = 0, e1 = 0;
    if (!fitBc4Endpoints(block, stored, mask, isSigned, low, high, &e0, &e1))
      break;
    // A fit may cross its endpoints, which switches between eight and six
    // values; keep the order the codes were chosen for.
    if ((e0 > e1) != (asInt(block[0]) > asInt(block[1]))) std::swap(e0, e1);
    if (!tryEnds(e0, e1)) break;
  }
  // Then the pairs within kReach steps of the best, both endpoints moved,
  // and each endpoint moved alone further while that lowers the error.
  const int a = asInt(block[0]), b = asInt(block[1]);
  for (int d0 = -kReach; d0 <= kReach; ++d0)
    for (int d1 = -kReach; d1 <= kReach; ++d1) tryEnds(a + d0, b + d1);
  for (bool moved = true; moved && error > 0;) {
    moved = false;
    for (int d = 1; d <= 2 * kReach && !moved; ++d) {
      const int e0 = asInt(block[0]), e1 = asInt(block[1]);
      moved = tryEnds(e0 - d, e1) || tryEnds(e0 + d, e1) ||
              tryEnds(e0, e1 - d) || tryEnds(e0, e1 + d);
    }
  }
}

// Calls |encode|(rgba, mask, block) for each 4x4 block of |picture|, row of
// blocks by row of blocks, with the texels outside the picture (at a right
// or bottom edge) zero and left out of |mask|; the blocks go to |out|.
template <typename EncodeBlock>
void encodeBlocks(const Picture& picture, unsigned blockBytes,
                  EncodeBlock encode, std::string* out) {
  const std::uint32_t across = (picture.width + 3) / 4;
  const std::uint32_t down = (picture.height + 3) / 4;
  out->assign(std::size_t{across} * down * blockBytes, '\0');
  auto* dst = reinterpret_cast<std::uint8_t*>(&(*out)[0]);
  std::uint8_t rgba[64];
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx, dst += blockBytes) {
      unsigned mask = 0;
      std::memset(rgba, 0, sizeof rgba);
      for (std::uint32_t row = 0; row < 4; ++row) {
        const std::uint32_t y = by * 4 + row;
        for (std::uint32_t column = 0; column < 4; ++column) {
          const std::uint32_t x = bx * 4 + column;
          if (x >= picture.width || y >= picture.height) continue;
          mask |= 1u << (row * 4 + column);
          std::memcpy(rgba + (row * 4 + column) * 4,
                      &picture.rgba[(std::size_t{y} * picture.width + x) * 4],
                      4);
        }
      }
      encode(rgba, mask, dst);
    }
  }
}

void encodeBc45(const Format& format, const Picture& picture,
                EncodeEffort effort, std::string* out) {
  encodeBlocks(
      picture, format.blockBytes,
      [&](const std::uint8_t* rgba, unsigned mask, std::uint8_t* dst) {
        encodeBc4Block(rgba, mask, 0, format.isSigned, effort, dst);
        if (format.encoding == Encoding::kBc5)
          encodeBc4Block(rgba, mask, 1, format.isSigned, effort, dst + 8);
      },
      out);
}

void encodeBc7(const Picture& picture, EncodeEffort effort, std::string* out) {
  Bc7Settings settings;
  settings.fast = effort == EncodeEffort::kFast;
  encodeBlocks(
      picture, 16,
      [&](const std::uint8_t* rgba, unsigned mask, std::uint8_t* dst) {
        encodeBc7Block(rgba, mask, settings, dst);
      },
      out);
}

// ---- BC1 to BC3 ----------------------------------------------------------

void encodeSquish(const Format& format, const Picture& picture,
                  EncodeEffort effort, std::string* out) {
  int flags = format.encoding == Encoding::kBc1   ? squish::kDxt1
              : format.encoding == Encoding::kBc2 ? squish::kDxt3
                                                  : squish::kDxt5;
  flags |= effort == EncodeEffort::kBest ? squish::kColourIterativeClusterFit
                                         : squish::kColourRangeFit;
  std::uint64_t bytes = 0;
  sliceBytes(format, picture.width, picture.height, &bytes);
  out->assign(static_cast<std::size_t>(bytes), '\0');
  squish::CompressImage(picture.rgba.data(), static_cast<int>(picture.width),
                        static_cast<int>(picture.height), &(*out)[0], flags);
}

// ---- Levels --------------------------------------------------------------

const std::array<float, 256>& linearOfSrgb() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      t[v] = static_cast<float>(
          c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

std::uint8_t srgbOfLinear(double linear) {
  const double c = linear <= 0.0031308
                       ? linear * 12.92
                       : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::clamp(c * 255.0 + 0.5, 0.0, 255.0));
}

}  // namespace

std::string encodeRefusal(const Format& format) {
  if (format.encoding == Encoding::kBc6h)
    return format.name + " is not encoded by this build";
  return "";
}

bool hasOneBitAlpha(const Format& format) {
  if (format.encoding == Encoding::kBc1) return true;
  const std::uint32_t alpha = format.masks.alpha;
  return format.encoding == Encoding::kMasks && alpha != 0 &&
         (alpha & (alpha - 1)) == 0;
}

void encodeSlice(const Format& format, const Picture& picture,
                 EncodeEffort effort, std::string* out) {
  switch (format.encoding) {
    case Encoding::kBc1:
    case Encoding::kBc2:
    case Encoding::kBc3:
      encodeSquish(format, picture, effort, out);
      return;
    case Encoding::kBc4:
    case Encoding::kBc5:
      encodeBc45(format, picture, effort, out);
      return;
    case Encoding::kMasks:
      encodeMasks(format, picture, out);
      return;
    case Encoding::kHalfRgba:
      encodeHalfRgba(picture, out);
      return;
    case Encoding::kBc7:
      encodeBc7(picture, effort, out);
      return;
    case Encoding::kBc6h:
      break;
  }
  out->clear();
}

Picture boxFiltered(const Picture& top, std::uint32_t width,
                    std::uint32_t height, bool srgb) {
  Picture level;
  level.width = width;
  level.height = height;
  level.rgba.resize(std::size_t{width} * height * 4);
  const auto& linear = linearOfSrgb();
  std::uint8_t* dst = level.rgba.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint64_t y0 = std::uint64_t{y} * top.height / height;
    const std::uint64_t y1 = (std::uint64_t{y} + 1) * top.height / height;
    for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
      const std::uint64_t x0 = std::uint64_t{x} * top.width / width;
      const std::uint64_t x1 = (std::uint64_t{x} + 1) * top.width / width;
      const std::uint64_t n = (y1 - y0) * (x1 - x0);
      std::uint64_t sums[4] = {0, 0, 0, 0};
      double linearSums[3] = {0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* src = &top.rgba[(sy * top.width + x0) * 4];
        for (std::uint64_t sx = x0; sx < x1; ++sx, src += 4) {
          for (int c = 0; c < 4; ++c) sums[c] += src[c];
          if (srgb)
            for (int c = 0; c < 3; ++c) linearSums[c] += linear[src[c]];
        }
      }
      for (int c = 0; c < 4; ++c)
        dst[c] = static_cast<std::uint8_t>((sums[c] + n / 2) / n);
      if (srgb)
        for (int c = 0; c < 3; ++c)
          dst[c] = srgbOfLinear(linearSums[c] / static_cast<double>(n));
    }
  }
  return level;
}

double opaqueShare(const Picture& picture) {
  const std::size_t pixels = picture.rgba.size() / 4;
  if (pixels == 0) return 1.0;
  std::size_t opaque = 0;
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
    if (picture.rgba[i] >= 128) ++opaque;
  return static_cast<double>(opaque) / static_cast<double>(pixels);
}

void keepCoverage(Picture* level, double opaque) {
  const std::size_t pixels = level->rgba.size() / 4;
  if (pixels == 0) return;
  std::array<std::size_t, 257> atLeast{};  // pixels with alpha >= t
  for (std::size_t i = 3; i < level->rgba.size(); i += 4)
    ++atLeast[level->rgba[i]];
  for (int t = 254; t >= 0; --t) atLeast[t] += atLeast[t + 1];
  int threshold = 128;
  double bestGap = 2.0;
  for (int t = 0; t <= 256; ++t) {
    const double gap = std::fabs(
        static_cast<double>(atLeast[t]) / static_cast<double>(pixels) - opaque);
    // Among equally good thresholds, the one nearest the middle.
    if (gap < bestGap ||
        (gap == bestGap && std::abs(t - 128) < std::abs(threshold - 128))) {
      bestGap = gap;
      threshold = t;
    }
  }
  for (std::size_t i = 3; i < level->rgba.size(); i += 4)
    level->rgba[i] = level->rgba[i] >= threshold ? 255 : 0;
}

namespace {

// Reads |old|'s header and checks that |edit| can replace its main picture.
bool checkEditable(const std::uint8_t* old, std::size_t size,
                   const Picture& edit, DdsInfo* info, std::string* err) {
  if (!readDds(old, size, info, err)) return false;
  const std::string refusal = encodeRefusal(info->format);
  if (!refusal.empty()) {
    *err = refusal;
    return false;
  }
  if (info->volume && info->mips > 1) {
    *err = "a volume texture's lower levels mix its slices";
    return false;
  }
  if (edit.width != info->width || edit.height != info->height ||
      edit.rgba.size() != std::size_t{edit.width} * edit.height * 4) {
    *err = "the picture is " + std::to_string(edit.width) + "x" +
           std::to_string(edit.height) + ", the texture " +
           std::to_string(info->width) + "x" + std::to_string(info->height);
    return false;
  }
  return true;
}

// Level |level| of the first layer as replaceMainPicture makes it from
// |edit|.
Picture levelOf(const DdsInfo& info, const Picture& edit, std::uint32_t level,
                bool coverage, double opaque) {
  if (level == 0) return edit;
  Picture smaller =
      boxFiltered(edit, levelSize(info.width, level),
                  levelSize(info.height, level), info.format.srgb);
  if (coverage) keepCoverage(&smaller, opaque);
  return smaller;
}

// The part of |picture| at |x|, |y| of at most |width| x |height| pixels.
Picture cropped(const Picture& picture, std::uint32_t x, std::uint32_t y,
                std::uint32_t width, std::uint32_t height) {
  Picture part;
  part.width = std::min(width, picture.width - x);
  part.height = std::min(height, picture.height - y);
  part.rgba.resize(std::size_t{part.width} * part.height * 4);
  for (std::uint32_t row = 0; row < part.height; ++row)
    std::memcpy(&part.rgba[std::size_t{row} * part.width * 4],
                &picture.rgba[((std::size_t{y} + row) * picture.width + x) * 4],
                std::size_t{part.width} * 4);
  return part;
}

// Counts of changed top-level pixels over rectangles, by a summed-area
// table.
class ChangedPixels {
 public:
  ChangedPixels(const Picture& before, const Picture& after)
      : width_(after.width),
        sums_((std::size_t{after.width} + 1) *
              (std::size_t{after.height} + 1)) {
    for (std::uint32_t y = 0; y < after.height; ++y) {
      std::uint32_t row = 0;
      for (std::uint32_t x = 0; x < after.width; ++x) {
        const std::size_t at = (std::size_t{y} * after.width + x) * 4;
        row += std::memcmp(&before.rgba[at], &after.rgba[at], 4) != 0;
        sums_[index(x + 1, y + 1)] = sums_[index(x + 1, y)] + row;
      }
    }
  }

  // Whether a pixel of columns [x0, x1) and rows [y0, y1) changed.
  bool any(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1,
           std::uint64_t y1) const {
    return sums_[index(x1, y1)] + sums_[index(x0, y0)] !=
           sums_[index(x0, y1)] + sums_[index(x1, y0)];
  }

 private:
  std::size_t index(std::uint64_t x, std::uint64_t y) const {
    return static_cast<std::size_t>(y * (width_ + 1) + x);
  }
  std::uint64_t width_;
  std::vector<std::uint32_t> sums_;
};

}  // namespace

bool replaceMainPicture(const std::uint8_t* old, std::size_t size,
                        const Picture& edit, EncodeEffort effort,
                        std::string* out, std::string* err) {
  DdsInfo info;
  if (!checkEditable(old, size, edit, &info, err)) return false;
  out->assign(reinterpret_cast<const char*>(old), size);
  const bool coverage = hasOneBitAlpha(info.format);
  const double opaque = coverage ? opaqueShare(edit) : 1.0;
  std::string slice;
  for (std::uint32_t level = 0; level < info.mips; ++level) {
    PictureSpan span;
    if (!locatePicture(info, PictureRef{0, level, 0}, &span, err)) return false;
    encodeSlice(info.format, levelOf(info, edit, level, coverage, opaque),
                effort, &slice);
    if (slice.size() != span.bytes) {
      *err = "encoded " + std::to_string(slice.size()) +
             " bytes for a level of " + std::to_string(span.bytes);
      return false;
    }
    out->replace(static_cast<std::size_t>(span.offset), slice.size(), slice);
  }
  return true;
}

bool editMainPicture(const std::uint8_t* old, std::size_t size,
                     const Picture& edit, EncodeEffort effort, bool remakeMips,
                     std::string* out, EditCount* count, std::string* err) {
  DdsInfo info;
  if (!checkEditable(old, size, edit, &info, err)) return false;
  Picture before;
  if (!decodePicture(old, size, info, PictureRef{0, 0, 0}, &before, err))
    return false;
  out->assign(reinterpret_cast<const char*>(old), size);
  *count = EditCount();
  const bool blocks = info.format.blockBytes != 0;
  count->blocks = blocks;
  const std::uint32_t side = blocks ? 4 : 1;
  const std::size_t unitBytes =
      blocks ? info.format.blockBytes : info.format.bytesPerPixel;
  const ChangedPixels changed(before, edit);
  const bool coverage = hasOneBitAlpha(info.format);
  const double opaque = coverage ? opaqueShare(edit) : 1.0;
  for (std::uint32_t level = 0; level < info.mips; ++level) {
    PictureSpan span;
    if (!locatePicture(info, PictureRef{0, level, 0}, &span, err)) return false;
    const std::uint32_t columns = (span.width + side - 1) / side;
    const std::uint32_t rows = (span.height + side - 1) / side;
    count->total += std::uint64_t{columns} * rows;
    // The units to remake: those whose footprint in the top level changed
    // (at the top, the unit itself).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> remade;
    for (std::uint32_t row = 0; row < rows; ++row)
      for (std::uint32_t column = 0; column < columns; ++column) {
        const std::uint64_t x0 = std::uint64_t{column} * side,
                            y0 = std::uint64_t{row} * side;
        const std::uint64_t x1 = std::min<std::uint64_t>(x0 + side, span.width),
                            y1 =
                                std::min<std::uint64_t>(y0 + side, span.height);
        if ((level > 0 && remakeMips) ||
            changed.any(
                x0 * info.width / span.width, y0 * info.height / span.height,
                x1 * info.width / span.width, y1 * info.height / span.height))
          remade.push_back({column, row});
      }
    if (remade.empty()) continue;
    count->changed += remade.size();
    const Picture picture = levelOf(info, edit, level, coverage, opaque);
    std::string slice;
    // Few blocks are encoded one by one; many, or pixels, all at once and
    // the changed ones taken from the result.
    const bool whole =
        !blocks || remade.size() * 4 > std::size_t{columns} * rows;
    if (whole) {
      encodeSlice(info.format, picture, effort, &slice);
      if (slice.size() != span.bytes) {
        *err = "encoded " + std::to_string(slice.size()) +
               " bytes for a level of " + std::to_string(span.bytes);
        return false;
      }
    }
    for (const auto& [column, row] : remade) {
      const std::size_t at = (std::size_t{row} * columns + column) * unitBytes;
      if (whole) {
        out->replace(static_cast<std::size_t>(span.offset) + at, unitBytes,
                     slice, at, unitBytes);
        continue;
      }
      encodeSlice(info.format,
                  cropped(picture, column * side, row * side, side, side),
                  effort, &slice);
      out->replace(static_cast<std::size_t>(span.offset) + at, unitBytes,
                   slice);
    }
  }
  return true;
}

}  // namespace texture
