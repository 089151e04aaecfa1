#include "texture/bc7_encode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

#include "texture/bc7.h"
#include "texture/bptc.h"

namespace texture {
namespace {

// The block's texels, widened to int for the arithmetic below.
struct Texels {
  int v[16][4];
  unsigned mask;
};

// ---- Writing a block -----------------------------------------------------

class BitWriter {
 public:
  void put(unsigned width, std::uint32_t value) {
    if (width == 0) return;
    const std::uint64_t v = value & ((std::uint64_t{1} << width) - 1);
    if (position_ < 64) {
      low_ |= v << position_;
      if (position_ + width > 64) high_ |= v >> (64 - position_);
    } else {
      high_ |= v << (position_ - 64);
    }
    position_ += width;
  }

  void store(std::uint8_t out[16]) const {
    for (unsigned i = 0; i < 8; ++i) {
      out[i] = static_cast<std::uint8_t>(low_ >> (8 * i));
      out[8 + i] = static_cast<std::uint8_t>(high_ >> (8 * i));
    }
  }

 private:
  std::uint64_t low_ = 0, high_ = 0;
  unsigned position_ = 0;
};

// A block's fields as stored: endpoint values without their P-bits.
struct Fields {
  unsigned mode = 0, partition = 0, rotation = 0, selection = 0;
  int q[6][4] = {};
  int p[6] = {};
  std::uint8_t index[16] = {}, index2[16] = {};
};

void pack(const Fields& f, std::uint8_t out[16]) {
  const Bc7Mode& m = kBc7Modes[f.mode];
  BitWriter bits;
  bits.put(f.mode + 1, 1u << f.mode);
  bits.put(m.partitionBits, f.partition);
  bits.put(m.rotationBits, f.rotation);
  bits.put(m.selectionBits, f.selection);
  const unsigned endpoints = 2u * m.subsets;
  for (unsigned c = 0; c < 3; ++c)
    for (unsigned e = 0; e < endpoints; ++e)
      bits.put(m.colorBits, static_cast<std::uint32_t>(f.q[e][c]));
  for (unsigned e = 0; e < endpoints && m.alphaBits != 0; ++e)
    bits.put(m.alphaBits, static_cast<std::uint32_t>(f.q[e][3]));
  if (m.endpointPBits != 0)
    for (unsigned e = 0; e < endpoints; ++e)
      bits.put(1, static_cast<std::uint32_t>(f.p[e]));
  if (m.sharedPBits != 0)
    for (unsigned s = 0; s < m.subsets; ++s)
      bits.put(1, static_cast<std::uint32_t>(f.p[2 * s]));
  const bptc::Partition part = bptc::partitionFor(m.subsets, f.partition);
  for (unsigned t = 0; t < 16; ++t)
    bits.put(m.indexBits - (part.isAnchor(t) ? 1u : 0u), f.index[t]);
  for (unsigned t = 0; t < 16 && m.index2Bits != 0; ++t)
    bits.put(m.index2Bits - (t == 0 ? 1u : 0u), f.index2[t]);
  bits.store(out);
}

// ---- Rounding endpoints --------------------------------------------------

// For each stored width (4..8 bits before the P-bit), P-bit (none, 0, 1)
// and 8-bit value, the stored value whose widening is nearest to it.
class Rounding {
 public:
  Rounding() {
    for (unsigned bits = 4; bits <= 8; ++bits)
      for (int p = -1; p <= 1; ++p)
        for (int v = 0; v < 256; ++v) {
          const unsigned total = bits + (p >= 0 ? 1u : 0u);
          if (total > 8) continue;  // no mode stores 8 bits and a P-bit
          int best = 0, bestGap = INT_MAX;
          for (int q = 0; q < (1 << bits); ++q) {
            const unsigned full =
                p >= 0 ? (static_cast<unsigned>(q) << 1) | unsigned(p)
                       : static_cast<unsigned>(q);
            const int gap = std::abs(widenBc7(full, total) - v);
            if (gap < bestGap) {
              bestGap = gap;
              best = q;
            }
          }
          stored_[bits - 4][p + 1][v] = static_cast<std::uint8_t>(best);
        }
  }

  // The stored value for |value| (clamped to 0..255), and its widening.
  int stored(float value, unsigned bits, int p, int* widened) const {
    const int v = value <= 0     ? 0
                  : value >= 255 ? 255
                                 : static_cast<int>(value + 0.5f);
    const int q = stored_[bits - 4][p + 1][v];
    const unsigned full = p >= 0 ? (static_cast<unsigned>(q) << 1) | unsigned(p)
                                 : static_cast<unsigned>(q);
    *widened = widenBc7(full, bits + (p >= 0 ? 1u : 0u));
    return q;
  }

 private:
  std::uint8_t stored_[5][3][256];
};

const Rounding& rounding() {
  static const Rounding table;
  return table;
}

// ---- Fitting one subset --------------------------------------------------

// How one subset's endpoints are stored and indexed: channels [first,
// first + count) of the texels, each of |bits| stored bits.
struct SubsetShape {
  unsigned first = 0, count = 3;
  unsigned bits = 7;
  unsigned alphaBits = 0;  // channel 3's width when it differs (modes 6, 7)
  int pBits = 0;           // 0: none, 1: one per endpoint, 2: shared
  bool opaque = false;     // P-bits 1, so that alpha stays 255
  unsigned indexBits = 2;
  unsigned widthOf(unsigned channel) const {
    return channel == 3 && alphaBits != 0 ? alphaBits : bits;
  }
};

struct Fit {
  int q[2][4] = {};
  int p[2] = {0, 0};
  int e[2][4] = {};
  std::uint8_t index[16] = {};
  int error = INT_MAX;
};

// One subset: the texels it holds and the effort it gets.
struct Subset {
  const Texels* texels;
  std::uint8_t list[16];
  unsigned n = 0;
};

// The ends of the principal axis of the subset's texels in the channels of
// |shape|, clipped to the texels' projections. False when the subset is
// empty.
bool principalEnds(const Subset& s, const SubsetShape& shape, float a[4],
                   float b[4]) {
  if (s.n == 0) return false;
  const unsigned f = shape.first, k = shape.count;
  float mean[4] = {0, 0, 0, 0};
  for (unsigned i = 0; i < s.n; ++i)
    for (unsigned c = 0; c < k; ++c) mean[c] += s.texels->v[s.list[i]][f + c];
  for (unsigned c = 0; c < k; ++c) mean[c] /= static_cast<float>(s.n);
  float m[4][4] = {};
  for (unsigned i = 0; i < s.n; ++i) {
    float d[4];
    for (unsigned c = 0; c < k; ++c)
      d[c] = static_cast<float>(s.texels->v[s.list[i]][f + c]) - mean[c];
    for (unsigned r = 0; r < k; ++r)
      for (unsigned c = r; c < k; ++c) m[r][c] += d[r] * d[c];
  }
  for (unsigned r = 0; r < k; ++r)
    for (unsigned c = 0; c < r; ++c) m[r][c] = m[c][r];
  unsigned widest = 0;
  for (unsigned c = 1; c < k; ++c)
    if (m[c][c] > m[widest][widest]) widest = c;
  float axis[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c < k; ++c) axis[c] = m[c][widest];
  for (int round = 0; round < 4; ++round) {
    float next[4] = {0, 0, 0, 0}, length = 0;
    for (unsigned r = 0; r < k; ++r) {
      for (unsigned c = 0; c < k; ++c) next[r] += m[r][c] * axis[c];
      length = std::max(length, std::fabs(next[r]));
    }
    if (length < 1e-12f) break;
    for (unsigned c = 0; c < k; ++c) axis[c] = next[c] / length;
  }
  float norm = 0;
  for (unsigned c = 0; c < k; ++c) norm += axis[c] * axis[c];
  float low = 0, high = 0;
  if (norm > 1e-12f) {
    const float scale = 1.0f / std::sqrt(norm);
    for (unsigned c = 0; c < k; ++c) axis[c] *= scale;
    low = 1e30f;
    high = -1e30f;
    for (unsigned i = 0; i < s.n; ++i) {
      float t = 0;
      for (unsigned c = 0; c < k; ++c)
        t += (static_cast<float>(s.texels->v[s.list[i]][f + c]) - mean[c]) *
             axis[c];
      low = std::min(low, t);
      high = std::max(high, t);
    }
  }
  for (unsigned c = 0; c < k; ++c) {
    a[c] = mean[c] + axis[c] * low;
    b[c] = mean[c] + axis[c] * high;
  }
  return true;
}

// Gives each texel of the subset the index of the palette value nearest to
// it, for the endpoints |fit| holds; sets and returns |fit|'s error.
int indexTexels(const Subset& s, const SubsetShape& shape, Fit* fit) {
  const unsigned f = shape.first, k = shape.count;
  const unsigned levels = 1u << shape.indexBits;
  const std::uint8_t* weights = bptc::weightsFor(shape.indexBits);
  int palette[16][4];
  for (unsigned i = 0; i < levels; ++i)
    for (unsigned c = 0; c < k; ++c)
      palette[i][c] =
          ((64 - weights[i]) * fit->e[0][c] + weights[i] * fit->e[1][c] + 32) >>
          6;
  int dir[4], dd = 0;
  for (unsigned c = 0; c < k; ++c) {
    dir[c] = fit->e[1][c] - fit->e[0][c];
    dd += dir[c] * dir[c];
  }
  int error = 0;
  for (unsigned i = 0; i < s.n; ++i) {
    const int* x = s.texels->v[s.list[i]] + f;
    // The projection onto the endpoints' line gives the index to within
    // one step (the weights are nearly even); its neighbours settle it.
    unsigned guess = 0;
    if (dd > 0) {
      int dot = 0;
      for (unsigned c = 0; c < k; ++c) dot += (x[c] - fit->e[0][c]) * dir[c];
      const int top = static_cast<int>(levels - 1);
      guess = static_cast<unsigned>(
          std::clamp((dot * top * 2 + dd) / (2 * dd), 0, top));
    }
    const unsigned from = guess > 0 ? guess - 1 : 0;
    const unsigned to = std::min(guess + 1, levels - 1);
    int best = INT_MAX;
    unsigned bestIndex = guess;
    for (unsigned j = from; j <= to; ++j) {
      int e = 0;
      for (unsigned c = 0; c < k; ++c) {
        const int d = palette[j][c] - x[c];
        e += d * d;
      }
      if (e < best) {
        best = e;
        bestIndex = j;
      }
    }
    fit->index[s.list[i]] = static_cast<std::uint8_t>(bestIndex);
    error += best;
  }
  fit->error = error;
  return error;
}

// Rounds the endpoints |a|, |b| with P-bits |p0|, |p1| into |fit|.
void roundEnds(const SubsetShape& shape, const float a[4], const float b[4],
               int p0, int p1, Fit* fit) {
  const Rounding& r = rounding();
  fit->p[0] = p0 < 0 ? 0 : p0;
  fit->p[1] = p1 < 0 ? 0 : p1;
  for (unsigned c = 0; c < shape.count; ++c) {
    const unsigned bits = shape.widthOf(shape.first + c);
    fit->q[0][c] = r.stored(a[c], bits, p0, &fit->e[0][c]);
    fit->q[1][c] = r.stored(b[c], bits, p1, &fit->e[1][c]);
  }
}

// The P-bit of one endpoint that rounds |v| with the least squared error.
int nearerPBit(const SubsetShape& shape, const float v[4]) {
  const Rounding& r = rounding();
  float gap[2] = {0, 0};
  for (int p = 0; p < 2; ++p)
    for (unsigned c = 0; c < shape.count; ++c) {
      int w = 0;
      r.stored(v[c], shape.widthOf(shape.first + c), p, &w);
      gap[p] += (w - v[c]) * (w - v[c]);
    }
  return gap[1] < gap[0] ? 1 : 0;
}

// Rounds |a|, |b| under each choice of P-bits the effort allows and keeps
// the best indexing in |best|. True when it improved on |best|.
bool tryEnds(const Subset& s, const SubsetShape& shape, const float a[4],
             const float b[4], bool everyPBit, Fit* best) {
  std::pair<int, int> choices[4];
  unsigned count = 0;
  if (shape.pBits == 0) {
    choices[count++] = {-1, -1};
  } else if (shape.opaque) {
    choices[count++] = {1, 1};
  } else if (shape.pBits == 2) {
    choices[count++] = {0, 0};
    choices[count++] = {1, 1};
  } else if (everyPBit) {
    for (int p = 0; p < 4; ++p) choices[count++] = {p & 1, p >> 1};
  } else {
    choices[count++] = {nearerPBit(shape, a), nearerPBit(shape, b)};
  }
  bool improved = false;
  for (unsigned i = 0; i < count; ++i) {
    Fit trial;
    roundEnds(shape, a, b, choices[i].first, choices[i].second, &trial);
    if (indexTexels(s, shape, &trial) < best->error) {
      *best = trial;
      improved = true;
    }
  }
  return improved;
}

// The endpoints that best fit the subset's texels when each keeps its index
// in |fit| (least squares, each channel alone). False when the indices
// leave them undetermined (all one index).
bool refit(const Subset& s, const SubsetShape& shape, const Fit& fit,
           float a[4], float b[4]) {
  const std::uint8_t* weights = bptc::weightsFor(shape.indexBits);
  float aa = 0, ab = 0, bb = 0, ax[4] = {0, 0, 0, 0}, bx[4] = {0, 0, 0, 0};
  for (unsigned i = 0; i < s.n; ++i) {
    const unsigned t = s.list[i];
    const float w = weights[fit.index[t]] / 64.0f;
    aa += (1 - w) * (1 - w);
    ab += (1 - w) * w;
    bb += w * w;
    for (unsigned c = 0; c < shape.count; ++c) {
      const float x = static_cast<float>(s.texels->v[t][shape.first + c]);
      ax[c] += (1 - w) * x;
      bx[c] += w * x;
    }
  }
  const float det = aa * bb - ab * ab;
  if (std::fabs(det) < 1e-6f) return false;
  for (unsigned c = 0; c < shape.count; ++c) {
    a[c] = (ax[c] * bb - ab * bx[c]) / det;
    b[c] = (aa * bx[c] - ab * ax[c]) / det;
  }
  return true;
}

// Fits one subset: the principal axis's ends, then refits while they help,
// the P-bits chosen by their rounding error; at the default effort every
// choice of P-bits is tried on the endpoints of the last refit.
Fit fitSubset(const Subset& s, const SubsetShape& shape, bool fast) {
  Fit best;
  float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
  if (!principalEnds(s, shape, a, b)) {
    best.error = 0;
    if (shape.opaque) best.p[0] = best.p[1] = 1;
    return best;
  }
  tryEnds(s, shape, a, b, false, &best);
  const int rounds = fast ? 1 : 2;
  for (int round = 0; round < rounds && best.error > 0; ++round) {
    if (!refit(s, shape, best, a, b)) break;
    if (!tryEnds(s, shape, a, b, false, &best)) break;
  }
  if (!fast && shape.pBits == 1 && !shape.opaque && best.error > 0)
    tryEnds(s, shape, a, b, true, &best);
  return best;
}

// ---- Ranking partitions and rotations ------------------------------------

// The sums a subset's line residual needs over its texels, in |K|
// channels: the count, each channel, and each product of two channels.
template <unsigned K>
struct Moments {
  static constexpr unsigned kSize = 1 + K + K * (K + 1) / 2;
  int value[kSize] = {};

  static Moments of(const int* v) {
    Moments m;
    m.value[0] = 1;
    unsigned i = 1;
    for (unsigned c = 0; c < K; ++c) m.value[i++] = v[c];
    for (unsigned r = 0; r < K; ++r)
      for (unsigned c = r; c < K; ++c) m.value[i++] = v[r] * v[c];
    return m;
  }
  void add(const Moments& other) {
    for (unsigned i = 0; i < kSize; ++i) value[i] += other.value[i];
  }
  void remove(const Moments& other) {
    for (unsigned i = 0; i < kSize; ++i) value[i] -= other.value[i];
  }
};

// The squared distance of a subset's texels (their |moments|) from their
// own principal axis: the error no fit of the subset can beat, whatever its
// endpoints, as every palette value lies on the line between two endpoints
// (to within rounding).
template <unsigned K>
float lineResidual(const Moments<K>& moments) {
  const int count = moments.value[0];
  if (count < 2) return 0;
  float m[4][4];
  float trace = 0;
  const float n = static_cast<float>(count);
  unsigned i = 1 + K;
  for (unsigned r = 0; r < K; ++r) {
    for (unsigned c = r; c < K; ++c, ++i) {
      m[r][c] = static_cast<float>(moments.value[i]) -
                static_cast<float>(moments.value[1 + r]) *
                    static_cast<float>(moments.value[1 + c]) / n;
      m[c][r] = m[r][c];
    }
    trace += m[r][r];
  }
  unsigned widest = 0;
  for (unsigned c = 1; c < K; ++c)
    if (m[c][c] > m[widest][widest]) widest = c;
  float axis[4];
  for (unsigned c = 0; c < K; ++c) axis[c] = m[c][widest];
  float largest = 0;
  for (int round = 0; round < 2; ++round) {
    float next[4] = {0, 0, 0, 0}, norm = 0;
    for (unsigned r = 0; r < K; ++r) {
      for (unsigned c = 0; c < K; ++c) next[r] += m[r][c] * axis[c];
      norm += next[r] * next[r];
    }
    if (norm < 1e-12f) return trace;
    float dot = 0, self = 0;
    for (unsigned c = 0; c < K; ++c) {
      dot += next[c] * axis[c];
      self += axis[c] * axis[c];
    }
    largest = dot / self;  // the Rayleigh quotient of the axis so far
    const float scale = 1.0f / std::sqrt(norm);
    for (unsigned c = 0; c < K; ++c) axis[c] = next[c] * scale;
  }
  return std::max(0.0f, trace - largest);
}

// The texels of each subset of |partition|, those |mask| keeps.
void splitTexels(const Texels& x, const bptc::Partition& partition,
                 unsigned subsets, Subset out[3]) {
  for (unsigned s = 0; s < subsets; ++s) {
    out[s].texels = &x;
    out[s].n = 0;
  }
  for (unsigned t = 0; t < 16; ++t) {
    if (!(x.mask & (1u << t))) continue;
    Subset& s = out[subsets == 1 ? 0 : partition.subsetOf(t)];
    s.list[s.n++] = static_cast<std::uint8_t>(t);
  }
}

// For each partition, the texels of subsets 1 and 2 as bit masks.
struct SubsetMasks {
  std::uint16_t of[2][64][2] = {};  // [subsets - 2][partition][subset - 1]
  SubsetMasks() {
    for (unsigned subsets = 2; subsets <= 3; ++subsets)
      for (unsigned p = 0; p < 64; ++p) {
        const bptc::Partition part = bptc::partitionFor(subsets, p);
        for (unsigned t = 0; t < 16; ++t) {
          const unsigned s = part.subsetOf(t);
          if (s != 0) of[subsets - 2][p][s - 1] |= std::uint16_t(1u << t);
        }
      }
  }
};

template <unsigned K>
void estimateWith(const Texels& x, unsigned subsets, float estimates[64]) {
  static const SubsetMasks masks;
  Moments<K> texel[16], total;
  for (unsigned t = 0; t < 16; ++t) {
    if (!(x.mask & (1u << t))) continue;
    texel[t] = Moments<K>::of(x.v[t]);
    total.add(texel[t]);
  }
  for (unsigned p = 0; p < 64; ++p) {
    Moments<K> parts[3];
    parts[0] = total;
    for (unsigned s = 1; s < subsets; ++s) {
      for (unsigned bits = masks.of[subsets - 2][p][s - 1] & x.mask; bits != 0;
           bits &= bits - 1)
        parts[s].add(texel[__builtin_ctz(bits)]);
      parts[0].remove(parts[s]);
    }
    float estimate = 0;
    for (unsigned s = 0; s < subsets; ++s) estimate += lineResidual(parts[s]);
    estimates[p] = estimate;
  }
}

// The estimate of every partition of |subsets| subsets (2 or 3) into
// |estimates|: the sum of its subsets' line residuals in the first
// |channels| channels (3 or 4).
void estimatePartitions(const Texels& x, unsigned subsets, unsigned channels,
                        float estimates[64]) {
  if (channels == 3)
    estimateWith<3>(x, subsets, estimates);
  else
    estimateWith<4>(x, subsets, estimates);
}

// The |keep| partitions of least estimate among the first |candidates|,
// best first, into |out|; returns how many.
unsigned rankPartitions(const float estimates[64], unsigned candidates,
                        unsigned keep, unsigned* out) {
  std::pair<float, unsigned> ranked[64];
  for (unsigned p = 0; p < candidates; ++p) ranked[p] = {estimates[p], p};
  keep = std::min(keep, candidates);
  std::partial_sort(ranked, ranked + keep, ranked + candidates);
  for (unsigned i = 0; i < keep; ++i) out[i] = ranked[i].second;
  return keep;
}

// ---- Fitting whole blocks ------------------------------------------------

struct Candidate {
  Fields fields;
  int error = INT_MAX;
};

// Gives the anchor texel of each subset an index below half, swapping the
// subset's endpoints (channels [first, first + count)) and mirroring its
// indices where it has not.
void settleAnchors(const bptc::Partition& partition, unsigned subsets,
                   unsigned indexBits, unsigned first, unsigned count,
                   bool movePBits, std::uint8_t index[16], Fields* f) {
  const unsigned top = (1u << indexBits) - 1;
  for (unsigned s = 0; s < subsets; ++s) {
    unsigned anchor = 0;
    while (anchor < 16 && !(partition.isAnchor(anchor) &&
                            (subsets == 1 || partition.subsetOf(anchor) == s)))
      ++anchor;
    if (index[anchor] <= top / 2) continue;
    for (unsigned c = first; c < first + count; ++c)
      std::swap(f->q[2 * s][c], f->q[2 * s + 1][c]);
    if (movePBits) std::swap(f->p[2 * s], f->p[2 * s + 1]);
    for (unsigned t = 0; t < 16; ++t)
      if (subsets == 1 || partition.subsetOf(t) == s)
        index[t] = static_cast<std::uint8_t>(top - index[t]);
  }
}

// Error of modes without alpha: every texel shows alpha 255.
int missingAlphaError(const Texels& x) {
  int error = 0;
  for (unsigned t = 0; t < 16; ++t)
    if (x.mask & (1u << t)) error += (255 - x.v[t][3]) * (255 - x.v[t][3]);
  return error;
}

// Modes 0-3, 6 and 7: one set of indices for all the channels stored.
Candidate fitShared(const Texels& x, unsigned mode, unsigned partition,
                    bool opaque, bool fast, int alphaError) {
  const Bc7Mode& m = kBc7Modes[mode];
  SubsetShape shape;
  shape.count = m.alphaBits != 0 ? 4 : 3;
  shape.bits = m.colorBits;
  shape.alphaBits = m.alphaBits;
  shape.pBits = m.endpointPBits != 0 ? 1 : m.sharedPBits != 0 ? 2 : 0;
  shape.opaque = opaque && m.alphaBits != 0;
  shape.indexBits = m.indexBits;
  const bptc::Partition part = bptc::partitionFor(m.subsets, partition);
  Subset subsets[3];
  splitTexels(x, part, m.subsets, subsets);
  Candidate out;
  out.fields.mode = mode;
  out.fields.partition = partition;
  out.error = m.alphaBits != 0 ? 0 : alphaError;
  for (unsigned s = 0; s < m.subsets; ++s) {
    const Fit fit = fitSubset(subsets[s], shape, fast);
    out.error += fit.error;
    for (unsigned j = 0; j < 2; ++j) {
      for (unsigned c = 0; c < shape.count; ++c)
        out.fields.q[2 * s + j][c] = fit.q[j][c];
      out.fields.p[2 * s + j] = fit.p[j];
    }
    for (unsigned i = 0; i < subsets[s].n; ++i)
      out.fields.index[subsets[s].list[i]] = fit.index[subsets[s].list[i]];
  }
  settleAnchors(part, m.subsets, m.indexBits, 0, shape.count, true,
                out.fields.index, &out.fields);
  return out;
}

// Modes 4 and 5: colour and alpha (after the rotation swaps one colour
// channel into alpha's place) each with its own indices.
Candidate fitSeparate(const Texels& x, unsigned mode, unsigned rotation,
                      unsigned selection, bool fast) {
  const Bc7Mode& m = kBc7Modes[mode];
  Texels rotated = x;
  if (rotation != 0)
    for (unsigned t = 0; t < 16; ++t)
      std::swap(rotated.v[t][3], rotated.v[t][rotation - 1]);
  Subset all[1];
  splitTexels(rotated, bptc::partitionFor(1, 0), 1, all);
  SubsetShape color, alpha;
  color.count = 3;
  color.bits = m.colorBits;
  color.indexBits = selection != 0 ? m.index2Bits : m.indexBits;
  alpha.first = 3;
  alpha.count = 1;
  alpha.bits = m.alphaBits;
  alpha.indexBits = selection != 0 ? m.indexBits : m.index2Bits;
  const Fit colorFit = fitSubset(all[0], color, fast);
  const Fit alphaFit = fitSubset(all[0], alpha, fast);
  Candidate out;
  out.fields.mode = mode;
  out.fields.rotation = rotation;
  out.fields.selection = selection;
  out.error = colorFit.error + alphaFit.error;
  for (unsigned j = 0; j < 2; ++j) {
    for (unsigned c = 0; c < 3; ++c) out.fields.q[j][c] = colorFit.q[j][c];
    out.fields.q[j][3] = alphaFit.q[j][0];
  }
  std::uint8_t colorIndex[16], alphaIndex[16];
  std::copy(colorFit.index, colorFit.index + 16, colorIndex);
  std::copy(alphaFit.index, alphaFit.index + 16, alphaIndex);
  const bptc::Partition one = bptc::partitionFor(1, 0);
  settleAnchors(one, 1, color.indexBits, 0, 3, false, colorIndex, &out.fields);
  settleAnchors(one, 1, alpha.indexBits, 3, 1, false, alphaIndex, &out.fields);
  std::copy(selection != 0 ? alphaIndex : colorIndex,
            (selection != 0 ? alphaIndex : colorIndex) + 16, out.fields.index);
  std::copy(selection != 0 ? colorIndex : alphaIndex,
            (selection != 0 ? colorIndex : alphaIndex) + 16, out.fields.index2);
  return out;
}

// The rotation whose three colour channels lie nearest one line.
unsigned bestRotation(const Texels& x) {
  unsigned best = 0;
  float bestResidual = 0;
  for (unsigned rotation = 0; rotation < 4; ++rotation) {
    Moments<3> moments;
    for (unsigned t = 0; t < 16; ++t) {
      if (!(x.mask & (1u << t))) continue;
      int v[4] = {x.v[t][0], x.v[t][1], x.v[t][2], x.v[t][3]};
      if (rotation != 0) std::swap(v[3], v[rotation - 1]);
      moments.add(Moments<3>::of(v));
    }
    const float residual = lineResidual(moments);
    if (rotation == 0 || residual < bestResidual) {
      bestResidual = residual;
      best = rotation;
    }
  }
  return best;
}

void keepBetter(Candidate&& trial, Candidate* best) {
  if (trial.error < best->error) *best = std::move(trial);
}

// How many partitions of each kind are fitted fully, best estimate first.
constexpr unsigned kTwoSubsetTries = 2;
constexpr unsigned kThreeSubsetTries = 1;
constexpr int kThreeSubsetsWorth = 256;

bool wanted(const Bc7Settings& settings, unsigned mode) {
  return settings.mode < 0 || settings.mode == static_cast<int>(mode);
}

}  // namespace

void encodeBc7Block(const std::uint8_t rgba[64], unsigned mask,
                    const Bc7Settings& settings, std::uint8_t block[16]) {
  Texels x;
  x.mask = mask & 0xffffu;
  bool opaque = true;
  for (unsigned t = 0; t < 16; ++t) {
    for (unsigned c = 0; c < 4; ++c) x.v[t][c] = rgba[4 * t + c];
    if ((x.mask & (1u << t)) && rgba[4 * t + 3] != 255) opaque = false;
  }
  const bool fast = settings.fast;
  const int alphaError = missingAlphaError(x);
  Candidate best;
  // A fit within one unit per texel (squared) is not worth bettering; the
  // tests' forced modes are always fitted.
  const int goodEnough = settings.mode >= 0 ? -1 : __builtin_popcount(x.mask);

  // Mode 6 first: one subset of the finest endpoints, the usual winner on
  // smooth pictures, so that a perfect fit ends the search early.
  if (wanted(settings, 6))
    keepBetter(fitShared(x, 6, 0, opaque, fast, 0), &best);
  const auto separate = [&](unsigned mode) {
    if (!wanted(settings, mode) || best.error <= goodEnough) return;
    const unsigned rotation = settings.rotation >= 0
                                  ? static_cast<unsigned>(settings.rotation)
                              : opaque || fast ? 0u
                                               : bestRotation(x);
    for (unsigned selection = 0; selection < (mode == 4 ? 2u : 1u);
         ++selection) {
      if (settings.selection >= 0 &&
          selection != static_cast<unsigned>(settings.selection))
        continue;
      keepBetter(fitSeparate(x, mode, rotation, selection, fast), &best);
    }
  };
  if (!fast || !opaque || settings.mode == 5) separate(5);
  if (!fast || settings.mode == 4) separate(4);

  // Modes with subsets: the partitions of best estimate, fitted fully. Modes
  // 1, 3 and 7 share one ranking of the two-subset partitions, mode 2 one
  // of the three-subset ones; mode 0 has the first sixteen of those.
  const unsigned channels = opaque ? 3 : 4;
  float estimates[2][64];
  bool estimated[2] = {false, false};
  const auto partitioned = [&](unsigned mode, unsigned keep) {
    if (!wanted(settings, mode) || best.error <= goodEnough) return;
    if (mode == 7 && opaque && settings.mode != 7) return;
    const Bc7Mode& m = kBc7Modes[mode];
    if (settings.partition >= 0) {
      keepBetter(fitShared(x, mode, static_cast<unsigned>(settings.partition),
                           opaque, fast, alphaError),
                 &best);
      return;
    }
    const unsigned table = m.subsets - 2;
    if (!estimated[table]) {
      estimatePartitions(x, m.subsets, channels, estimates[table]);
      estimated[table] = true;
    }
    unsigned ranked[64];
    const unsigned count =
        rankPartitions(estimates[table], 1u << m.partitionBits, keep, ranked);
    // A partition whose estimate is no better than the best fit so far
    // cannot win: its error is at least the estimate.
    const float floor =
        m.alphaBits != 0 ? 0.0f : static_cast<float>(alphaError);
    for (unsigned i = 0; i < count; ++i) {
      if (estimates[table][ranked[i]] + floor >= static_cast<float>(best.error))
        break;
      keepBetter(fitShared(x, mode, ranked[i], opaque, fast, alphaError),
                 &best);
    }
  };
  if (!fast || settings.mode >= 0) {
    partitioned(3, kTwoSubsetTries);
    partitioned(1, kTwoSubsetTries);
    partitioned(7, kTwoSubsetTries);
    // Three subsets store coarser endpoints (4 or 5 bits): they win only
    // where two subsets leave a large error, so they are tried only there.
    if (best.error > kThreeSubsetsWorth || settings.mode >= 0) {
      partitioned(2, kThreeSubsetTries);
      partitioned(0, kThreeSubsetTries);
    }
  }
  pack(best.fields, block);
}

}  // namespace texture
