#pragma once
// Helpers for tests of the settings file: its section line, reading and writing it
// whole, and a store made of a few value lines.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

namespace storefixture {

const QByteArray Section = "[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n";

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Writes the file whole, creating its folder.
inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A store whose one key holds the given value lines.
inline QByteArray storeWith(const QByteArray &valueLines)
{
    return "REGEDIT4\n\n" + Section + valueLines + "\n";
}

}  // namespace storefixture
