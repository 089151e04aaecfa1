/*
 * Decodes UTF-8 in its strict form one sequence at a time through decodeOne, which every function
 * here that reads UTF-8 shares, so that validation, lookup at an offset and conversion to UTF-16
 * agree on what is well-formed. Conversion to UTF-16 turns each offending byte into U+FFFD,
 * conversion back turns each unpaired surrogate into U+FFFD, and wholeCharactersPrefix looks only
 * at the tail for a sequence cut short.
 */
#include "util/utf8.h"

namespace {

// Decodes the UTF-8 sequence at |s[*i]|, advancing |*i| past it. Returns
// false, leaving |*i| anywhere, at the first byte that breaks the strict form.
bool decodeOne(const std::string& s, std::size_t* i, char32_t* out) {
  const auto byte = [&s](std::size_t k) {
    return static_cast<unsigned char>(s[k]);
  };
  const unsigned lead = byte(*i);
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    *out = lead;
    ++*i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    // Each branch keeps the lead's payload bits and the least value that needs this length: for C3
    // A9 the lead gives 3 and the loop makes 3 << 6 | 0x29 = 0xE9, above the minimum 0x80, while
    // C0 80 yields 0 and is refused as overlong.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return false;  // a continuation byte, or 0xF8-0xFF
  }
  if (s.size() - *i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byte(*i + k);
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3F);
  }
  // Refuses overlong forms, values beyond U+10FFFF that a four-byte form can carry (up to
  // 0x1FFFFF), and the surrogate range that a three-byte form can carry.
  if (value < minimum || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *i += length;
  *out = value;
  return true;
}

}  // namespace

std::size_t utf8SequenceAt(const std::string& bytes, std::size_t at,
                           char32_t* codePoint) {
  std::size_t next = at;
  return decodeOne(bytes, &next, codePoint) ? next - at : 0;
}

namespace {

void appendUtf16(std::u16string* out, char32_t c) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // Above the BMP the value less 0x10000 splits into two 10-bit halves: U+1F600 gives 0xF600, so
    // 0xD83D and 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool isValidUtf8(const std::string& bytes) {
  char32_t c;
  for (std::size_t i = 0; i < bytes.size();)
    if (!decodeOne(bytes, &i, &c)) return false;
  return true;
}

std::u16string utf16Of(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  char32_t c;
  while (i < text.size()) {
    if (decodeOne(text, &i, &c)) {
      appendUtf16(&out, c);
    } else {
      appendUtf16(&out, 0xFFFD);
      // decodeOne advances i only on success, so this step skips exactly the one offending byte
      // and decoding resumes at the next.
      ++i;
    }
  }
  return out;
}

std::string utf8Of(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate is paired only when a low one follows: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600, and the index then skips the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(&out, c);
  }
  return out;
}

std::size_t wholeCharactersPrefix(const std::string& bytes) {
  // The lead byte of the last sequence is within its last 4 bytes; the
  // sequence is cut when fewer bytes follow it than its lead announces.
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    std::size_t length = 1;
    if ((c & 0xE0) == 0xC0)
      length = 2;
    else if ((c & 0xF0) == 0xE0)
      length = 3;
    else if ((c & 0xF8) == 0xF0)
      length = 4;
    // A lead announcing more bytes than remain marks a cut: for "ab" E2 82, the lead E2 at back 2
    // announces 3, so 2 is returned; a lone trailing E9 gives n - 1.
    return length > back ? n - back : n;
  }
  return n;
}
