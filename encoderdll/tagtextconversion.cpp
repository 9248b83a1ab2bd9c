/*
 * Turns UTF-8 tag text into the forms that MP3 tags need. decodeUtf8 checks the bytes and yields
 * code points; utf16 and latin1 do not check again, so it has to succeed first. latin1 takes the
 * bytes for iconv and the matching code points for the fallback without it. Its locale object is
 * shared by all calls but selected only for the calling thread.
 */
#include "tagtextconversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <locale.h>

namespace tagtext {

namespace {

// The C.UTF-8 locale, whose character class carries glibc's transliterations; null
// where it is not installed.
locale_t transliterationLocale()
{
    // Built once, on the first call, even when several threads arrive together, and freed at
    // program exit.
    static const struct Holder {
        Holder() : locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {}
        ~Holder()
        {
            if (locale)
                freelocale(locale);
        }
        locale_t locale;
    } holder;
    return holder.locale;
}

// The length of the UTF-8 sequence that starts with `lead` (valid UTF-8 only).
size_t sequenceLength(uint8_t lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

// On false, `points` keeps the characters decoded before the bad sequence.
bool decodeUtf8(const char *text, size_t length, std::u32string &points)
{
    points.clear();
    const auto *p = reinterpret_cast<const uint8_t *>(text);
    for (size_t i = 0; i < length;) {
        const uint8_t lead = p[i];
        int more = 0;
        char32_t c = lead;
        char32_t least = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, c = lead & 0x07, least = 0x10000;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        // `length - i` counts the lead byte too: a final 0xC3 leaves 1 byte with `more` 1, and is
        // refused before the loop reads past the end.
        if (length - i <= size_t(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + size_t(k)] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[i + size_t(k)] & 0x3F);
        }
        // `least` catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        points.push_back(c);
        i += size_t(more) + 1;
    }
    return true;
}

std::vector<unsigned short> utf16(const std::u32string &points)
{
    std::vector<unsigned short> units{0xFEFF};
    for (char32_t c : points) {
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600, giving 0xD83D here and 0xDE00 below.
            units.push_back(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<unsigned short>(c));
        }
    }
    units.push_back(0);
    return units;
}

std::string latin1(const char *text, size_t length, const std::u32string &points)
{
    std::string out;
    const locale_t locale = transliterationLocale();
    iconv_t converter = iconv_t(-1);
    locale_t previous = locale_t(nullptr);
    if (locale) {
        // iconv takes its transliterations from the thread's current locale, so this comes before
        // the conversion.
        previous = uselocale(locale);
        converter = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
    }
    if (converter != iconv_t(-1)) {
        char *in = const_cast<char *>(text);
        size_t inLeft = length;
        std::vector<char> buffer(length * 4 + 64);
        while (inLeft > 0) {
            char *to = buffer.data();
            size_t toLeft = buffer.size();
            const size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
            out.append(buffer.data(), buffer.size() - toLeft);
            if (result != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;  // the part converted is kept; the rest goes on in the next round
            // A character that even transliteration cannot write.
            const size_t skip = std::min(inLeft, sequenceLength(uint8_t(*in)));
            // iconv stops with `in` at the refused character; skipping its whole sequence gives
            // one "?" per character, not one per byte.
            out.push_back('?');
            in += skip;
            inLeft -= skip;
        }
        iconv_close(converter);
    } else {
        for (char32_t c : points)
            out.push_back(c < 0x100 ? char(c) : '?');
    }
    // Puts back the caller's locale, even when iconv_open failed.
    if (locale)
        uselocale(previous);
    return out;
}

}  // namespace tagtext
