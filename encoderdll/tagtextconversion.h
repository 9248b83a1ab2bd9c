#pragma once
// The conversions of the tag texts that the encoder library hands to libmp3lame: UTF-8
// checked and decoded, UTF-16 for the ID3v2 frames, and Latin-1 for ID3v1 as the lame
// command line makes it in a UTF-8 locale.
#include <cstddef>
#include <string>
#include <vector>

namespace tagtext {

// The code points of the UTF-8 text `text` (`length` bytes); false when it is not UTF-8:
// overlong forms, surrogates and code points beyond U+10FFFF are not.
bool decodeUtf8(const char *text, size_t length, std::u32string &points);

// The text as lame's UTF-16 tag functions take it: a byte-order mark, the text (code
// points beyond the BMP as surrogate pairs) and a closing zero.
std::vector<unsigned short> utf16(const std::u32string &points);

// The text in Latin-1 for ID3v1, as the command line makes it in a UTF-8 locale: iconv's
// transliteration in the C.UTF-8 locale (on this thread only), which keeps Latin-1,
// writes "o" for "ō", "EUR" for "€" and "?" for a character it has nothing for. Where
// that locale or converter is missing, Latin-1 is kept and every other character is "?".
// `points` are the code points of the UTF-8 text `text` of `length` bytes.
std::string latin1(const char *text, size_t length, const std::u32string &points);

}  // namespace tagtext
