/*
 * Holds the about window's fixed texts and words the encoder library line from its load state and
 * version bytes.
 */
#include "about.h"

const QString AboutProductLine = QStringLiteral("Sorvane MP3 v1.11");
const QString HomePage = QStringLiteral("https://sorvane-mp3.example.org/");

QString BladeVersionLine(const BladeVersionBytes &version)
{
    return QStringLiteral("BladeDLL v%1.%2 using BladeEnc v%3.%4")
        .arg(version[0])
        .arg(version[1])
        .arg(version[2])
        .arg(version[3]);
}

QString BladeInfoLine(const BladeEncAccess &access)
{
    // An access struct with no functions set also ends here.
    if (!access.loadLibrary || !access.loadLibrary())
        return QStringLiteral("(not loaded)");
    BladeVersionBytes version = access.storedVersion ? access.storedVersion() : BladeVersionBytes{};
    // The stored bytes are used unless all four are zero: 0, 0, 0, 92 would be shown without
    // asking the library.
    if (version == BladeVersionBytes{} && access.queryVersion)
        version = access.queryVersion();
    return BladeVersionLine(version);
}
