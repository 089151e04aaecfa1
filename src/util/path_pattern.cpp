#include "util/path_pattern.h"

#include <utility>

#include "util/report.h"

PathPattern::PathPattern(const std::string& pattern, MatchChoices choices)
    : text_(pattern), choices_(choices) {
  std::size_t at = 0;
  while (at < text_.size()) {
    const char c = text_[at];
    if (c == '*') {
      // A run of stars matches what one star matches.
      if (tokens_.empty() || !tokens_.back().star) {
        tokens_.emplace_back();
        tokens_.back().star = true;
      }
      ++at;
      continue;
    }
    if (c == '[') {
      const std::size_t after = parseSet(at);
      if (after != std::string::npos) {
        at = after;
        continue;
      }
    }
    Token token;
    if (c == '?') {
      token.bytes.set();
      ++at;
    } else {
      token.bytes.set(byteAt(&at));
      foldCase(&token.bytes);
    }
    tokens_.push_back(token);
  }
  makeParts();
}

unsigned char PathPattern::byteAt(std::size_t* at) const {
  const std::size_t left = text_.size() - *at;
  if (text_[*at] != '\\' || left == 1)
    return static_cast<unsigned char>(text_[(*at)++]);
  // "\xHH" is the byte printable() writes that way, so that a name is
  // picked by the form list prints it in.
  if (left >= 4 && text_[*at + 1] == 'x') {
    const int high = hexDigitValue(text_[*at + 2]);
    const int low = hexDigitValue(text_[*at + 3]);
    if (high >= 0 && low >= 0) {
      *at += 4;
      return static_cast<unsigned char>(high * 16 + low);
    }
  }
  *at += 2;
  return static_cast<unsigned char>(text_[*at - 1]);
}

std::size_t PathPattern::parseSet(std::size_t open) {
  Token token;
  std::size_t at = open + 1;
  const bool negated =
      at < text_.size() && (text_[at] == '!' || text_[at] == '^');
  if (negated) ++at;
  for (bool first = true;; first = false) {
    if (at >= text_.size()) return std::string::npos;
    if (text_[at] == ']' && !first) break;
    const unsigned char low = byteAt(&at);
    if (at + 1 < text_.size() && text_[at] == '-' && text_[at + 1] != ']') {
      ++at;
      const unsigned char high = byteAt(&at);
      for (unsigned byte = low; byte <= high; ++byte) token.bytes.set(byte);
    } else {
      token.bytes.set(low);
    }
  }
  // Folded before the negation: "[!a]" takes neither "a" nor "A".
  foldCase(&token.bytes);
  if (negated) token.bytes.flip();
  tokens_.push_back(token);
  return at + 1;
}

void PathPattern::foldCase(std::bitset<256>* bytes) const {
  if (!choices_.ignoreCase) return;
  for (unsigned lower = 'a'; lower <= 'z'; ++lower)
    if (bytes->test(lower) || bytes->test(lower - 32)) {
      bytes->set(lower);
      bytes->set(lower - 32);
    }
}

namespace {

// A part with "?" or a set this short is tried at each place in turn: a few
// steps a byte, and no table to build.
constexpr std::size_t kShortPart = 8;

}  // namespace

void PathPattern::makeParts() {
  Part part;
  const auto finish = [this, &part](std::size_t end) {
    part.length = end - part.first;
    part.literal = true;
    for (std::size_t i = part.first; i < end && part.literal; ++i)
      part.literal = tokens_[i].bytes.count() == 1;
    if (part.literal) {
      for (std::size_t i = part.first; i < end; ++i) {
        unsigned byte = 0;
        while (!tokens_[i].bytes.test(byte)) ++byte;
        part.bytes += static_cast<char>(byte);
      }
      part.border.assign(part.length, 0);
      for (std::size_t i = 1, k = 0; i < part.length; ++i) {
        while (k > 0 && part.bytes[i] != part.bytes[k]) k = part.border[k - 1];
        if (part.bytes[i] == part.bytes[k]) ++k;
        part.border[i] = static_cast<std::uint32_t>(k);
      }
    } else if (part.length > kShortPart) {
      const std::size_t words = (part.length + 63) / 64;
      part.masks.assign(256 * words, 0);
      for (std::size_t i = 0; i < part.length; ++i)
        for (unsigned byte = 0; byte < 256; ++byte)
          if (tokens_[part.first + i].bytes.test(byte))
            part.masks[byte * words + i / 64] |= std::uint64_t{1} << (i % 64);
    }
    parts_.push_back(std::move(part));
    part = Part();
  };
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (!tokens_[i].star) continue;
    hasStar_ = true;
    finish(i);
    part.first = i + 1;
  }
  finish(tokens_.size());
}

bool PathPattern::partAt(const Part& part, std::string_view path,
                         std::size_t at) const {
  for (std::size_t i = 0; i < part.length; ++i)
    if (!tokens_[part.first + i].bytes.test(
            static_cast<unsigned char>(path[at + i])))
      return false;
  return true;
}

std::size_t PathPattern::find(const Part& part, std::string_view path,
                              std::size_t from, std::size_t limit) const {
  const std::size_t length = part.length;
  if (limit < from || limit - from < length) return std::string::npos;
  if (part.literal) {
    // Knuth-Morris-Pratt: each byte of the path is read once, and the
    // matched length falls back along the borders without rereading.
    std::size_t k = 0;
    for (std::size_t at = from; at < limit; ++at) {
      while (k > 0 && path[at] != part.bytes[k]) k = part.border[k - 1];
      if (path[at] == part.bytes[k]) ++k;
      if (k == length) return at + 1 - length;
    }
    return std::string::npos;
  }
  if (part.masks.empty()) {
    for (std::size_t at = from; at + length <= limit; ++at)
      if (partAt(part, path, at)) return at;
    return std::string::npos;
  }
  // Shift-and: bit i of |state| says that the part's first i + 1 tokens
  // take the bytes that end at the current one.
  const std::size_t words = (length + 63) / 64;
  std::vector<std::uint64_t> state(words, 0);
  const std::size_t lastWord = (length - 1) / 64;
  const std::uint64_t lastBit = std::uint64_t{1} << ((length - 1) % 64);
  for (std::size_t at = from; at < limit; ++at) {
    const std::uint64_t* mask =
        &part.masks[static_cast<unsigned char>(path[at]) * words];
    std::uint64_t carry = 1;  // a match may start at every byte
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t out = state[w] >> 63;
      state[w] = (state[w] << 1 | carry) & mask[w];
      carry = out;
    }
    if (state[lastWord] & lastBit) return at + 1 - length;
  }
  return std::string::npos;
}

bool PathPattern::matches(std::string_view path) const {
  const Part& head = parts_.front();
  if (!hasStar_) return path.size() == head.length && partAt(head, path, 0);
  // Every token but a star takes exactly one byte, so each part takes a
  // fixed number of bytes, and taking each middle part at its first place
  // leaves the most room to the parts after it: if any choice of places
  // matches, this one does. The first and last parts are held at the ends.
  const Part& tail = parts_.back();
  if (head.length + tail.length > path.size()) return false;
  const std::size_t limit = path.size() - tail.length;
  if (!partAt(head, path, 0) || !partAt(tail, path, limit)) return false;
  std::size_t from = head.length;
  for (std::size_t i = 1; i + 1 < parts_.size(); ++i) {
    const std::size_t at = find(parts_[i], path, from, limit);
    if (at == std::string::npos) return false;
    from = at + parts_[i].length;
  }
  return true;
}

namespace {

unsigned char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte;
}

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  if (!ignoreCase) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// namesPath's rule at one place: |path| and its printed form |printed|.
bool namesWhole(const PathPattern& pattern, std::string_view path,
                std::string_view printed) {
  const bool fold = pattern.choices().ignoreCase;
  return sameText(path, pattern.text(), fold) || pattern.matches(path) ||
         sameText(printed, pattern.text(), fold);
}

}  // namespace

bool namesPath(const PathPattern& pattern, const std::string& path) {
  const std::string printed = printable(path);
  if (namesWhole(pattern, path, printed)) return true;
  if (pattern.choices().anchored) return false;
  // printable() leaves "/" as it is and writes no "/" of its own, so the
  // n-th "/" of |path| is the n-th of |printed|, and what follows one
  // prints as what follows the other.
  std::size_t at = 0, printedAt = 0;
  while ((at = path.find('/', at)) != std::string::npos) {
    printedAt = printed.find('/', printedAt);
    ++at;
    ++printedAt;
    const std::string_view rest = std::string_view(path).substr(at);
    if (namesWhole(pattern, rest, std::string_view(printed).substr(printedAt)))
      return true;
  }
  return false;
}
