/*
 * Converts between text and Windows-1252 bytes through one 32-entry table, indexed when decoding
 * and searched when encoding, so that both directions agree.
 */
#include "ansi.h"

#include <QList>

namespace tagedit {
namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page is ISO 8859-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char toByte(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    // The index of the match gives the byte: U+20AC is entry 0 and becomes 0x80, U+0178 is entry
    // 31 and becomes 0x9F.
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == ch)
            return char(0x80 + i);
    return '?';
}

}  // namespace

QString fromAnsi(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        text.append(b >= 0x80 && b <= 0x9F ? QChar(HighControls[b - 0x80]) : QChar(b));
    }
    return text;
}

QByteArray toAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Going through UCS-4 joins surrogate pairs, so a character above U+FFFF becomes one "?" and
    // not two.
    for (const char32_t ch : text.toUcs4())
        bytes.append(toByte(ch));
    return bytes;
}

}  // namespace tagedit
