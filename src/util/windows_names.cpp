/*
 * Turns byte paths into UTF-16 Windows names level by level: each stretch between separators is
 * checked for valid UTF-8 on its own, converted through utf16Of if it is, and widened byte for
 * byte as Latin-1 if not, so one odd level does not change how its neighbours read.
 */
#include "util/windows_names.h"

#include "util/utf8.h"

namespace windows_names {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

void appendLevel(std::u16string* out, const std::string& level) {
  if (isValidUtf8(level)) {
    *out += utf16Of(level);
  } else {
    for (const char byte : level)
      out->push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
  }
}

}  // namespace

std::u16string nameOf(const std::string& level) {
  std::u16string name;
  appendLevel(&name, level);
  return name;
}

std::u16string pathOf(const std::string& path) {
  std::u16string wide;
  wide.reserve(path.size());
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    appendLevel(&wide, path.substr(start, end - start));
    if (end == path.size()) return wide;
    // The separator is copied as its own unit; an empty path, or a trailing separator, ends with
    // an empty last level.
    wide.push_back(static_cast<char16_t>(path[end]));
    start = end + 1;
  }
}

bool mayBeShortName(const std::string& level) {
  const std::u16string name = nameOf(level);
  const std::size_t dot = name.find(u'.');
  const std::size_t base = dot == std::u16string::npos ? name.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::u16string::npos &&
      (name.size() - dot - 1 > 3 ||
       name.find(u'.', dot + 1) != std::u16string::npos))
    return false;
  const std::size_t tilde = name.find(u'~');
  // Counts UTF-16 units, not bytes: "abcd~12.txt" has its dot at 7 and its tilde at 4, so true;
  // "ABC~" has nothing after the tilde, so false.
  return tilde != std::u16string::npos && tilde + 1 < base;
}

std::string utf8SpellingOf(const std::string& path) {
  return utf8Of(pathOf(path));
}

}  // namespace windows_names
