#pragma once
// Single-byte Windows-1252 text, the code page of the ID3v1 text slots.
#include <QByteArray>
#include <QString>

namespace tagedit {

// Every byte has a character: the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same value,
// so a slot read and written again keeps its bytes.
QString fromAnsi(const QByteArray &bytes);

// One byte per character; a character that the code page cannot hold becomes "?".
QByteArray toAnsi(const QString &text);

}  // namespace tagedit
