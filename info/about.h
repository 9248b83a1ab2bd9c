#pragma once
// What the about window shows: the product line, the home page, and the line about the
// encoder library, made from whether it loads and from its four version bytes.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// The product name and version shown in the about window.
extern const QString AboutProductLine;
// The home page that the about window's icon opens.
extern const QString HomePage;

// The first four bytes of the library's version record: the library's major and minor
// version, then its encoding engine's major and minor version.
using BladeVersionBytes = std::array<uint8_t, 4>;

// "BladeDLL v1.2 using BladeEnc v0.92" from the bytes 1, 2, 0, 92.
QString BladeVersionLine(const BladeVersionBytes &version);

// How the about window reaches the encoder library binding.
struct BladeEncAccess {
    // LoadBladeEnc: loads the library unless it is held; true while it is held.
    std::function<bool()> loadLibrary;
    // The four bytes of the version record filled when the library loaded at start-up
    // (zeros when it did not load then).
    std::function<BladeVersionBytes()> storedVersion;
    // Asks the loaded library for its version now, keeps it in the record and returns it.
    std::function<BladeVersionBytes()> queryVersion;
};

// The about window's library line: "(not loaded)" when the library cannot be loaded,
// else its version. A library first loaded after start-up left the record empty: it is
// asked for its version then, so a loaded library never shows as version 0.0.
QString BladeInfoLine(const BladeEncAccess &access);
