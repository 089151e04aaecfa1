// UTF-8 and UTF-16, the two forms text takes on its way between an archive's
// names, JSON and the Windows API.
#ifndef EXTRACTGAMEFILE_UTIL_UTF8_H_
#define EXTRACTGAMEFILE_UTIL_UTF8_H_

#include <string>

// True when |bytes| is well-formed UTF-8 as RFC 3629 defines it: no overlong
// forms, no UTF-16 surrogates, nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(const std::string& bytes);

// The length of the well-formed UTF-8 sequence (as isValidUtf8 takes it)
// that starts at |bytes[at]|, its code point in |*codePoint|; 0 when the
// byte there starts none (a continuation byte, a cut or overlong sequence).
std::size_t utf8SequenceAt(const std::string& bytes, std::size_t at,
                           char32_t* codePoint);

// |text| as UTF-16. Meant for valid UTF-8; each byte that breaks the form
// becomes U+FFFD.
std::u16string utf16Of(const std::string& text);

// |text| as UTF-8. A surrogate without its pair (which a Windows name may
// hold) becomes U+FFFD, so the result is always valid UTF-8.
std::string utf8Of(const std::u16string& text);

// The length of the longest start of |bytes| that does not stop inside a
// UTF-8 sequence: what a writer that converts its text can pass on now,
// holding the rest until the sequence's other bytes come. A cut sequence is
// at most the last 3 bytes, from a lead byte on (a Latin-1 letter at the
// end looks like one); other bytes that break the form count as whole.
std::size_t wholeCharactersPrefix(const std::string& bytes);

#endif  // EXTRACTGAMEFILE_UTIL_UTF8_H_
