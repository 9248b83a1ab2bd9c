#pragma once
// MP3 files with ID3v2 tags for the tag editor's tests, made by real tools: lame encodes a
// sox tone, eyeD3 and mid3v2 write the tags, and mutagen reads them back. Needs sox, lame,
// eyed3 and python3-mutagen (tools/install-deps.sh).
#include "spawnprocess.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace id3fixture {

// The tools the fixtures need, with the first one missing; empty when all are there.
inline QString missingTool()
{
    for (const char *name : {"sox", "lame", "eyeD3", "mid3v2"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return QString::fromLatin1(name);
    }
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QString() : QStringLiteral("/usr/bin/python3");
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A short mono tone encoded by lame: the bytes lame wrote, without any tag. Empty when a
// tool failed.
inline QByteArray makeMp3(const QString &folder)
{
    const QString wav = folder + QStringLiteral("/tone.wav");
    const QString mp3 = folder + QStringLiteral("/tone.mp3");
    if (spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.3",
                                           "sine", "440"}) != 0
        || spawn::run(QStringLiteral("lame"), {"--quiet", "-b", "64", wav, mp3}) != 0)
        return {};
    return readAll(mp3);
}

// Both tags, as eyeD3 writes them: an ID3v2.3 tag with a Japanese title, a year (TYER), a
// genre, a comment and a TXXX frame; an ID3v1.1 tag with Latin texts.
inline bool tagBoth23(const QString &path)
{
    return spawn::run(QStringLiteral("eyeD3"), {"--to-v2.3", path}) == 0
        && spawn::run(QStringLiteral("eyeD3"),
                      {"-t", QStringLiteral("東京の夜"), "-a", "Artist", "-A", "Album", "--recording-date", "2001",
                       "-G", "Rock", "-c", "A comment", "--user-text-frame", "MOOD:calm", path}) == 0
        && spawn::run(QStringLiteral("eyeD3"), {"-1", "-t", "Tokyo no Yoru", "-a", "Artist", "-A", "Album", "-Y",
                                                "2001", "-G", "Rock", "-c", "v1 comment", path}) == 0;
}

// The title of tagOnly24: longer than the title slot, and not all Latin-1.
inline const QString LongTitle = QStringLiteral("A title of more than thirty characters — ünïcödé");

// Only an ID3v2.4 tag, as mid3v2 writes it (UTF-8 texts): the long title, an artist with
// umlauts, an album, a full date, a genre by name, a comment, a TXXX and an APIC frame.
inline bool tagOnly24(const QString &path, const QString &genre = QStringLiteral("Bebob"))
{
    const QString cover = path + QStringLiteral(".cover.png");
    const bool made = writeAll(cover, QByteArray("\x89PNG\r\n\x1a\n picture bytes \x00\x01\xff", 26))
                   && spawn::run(QStringLiteral("mid3v2"),
                                 {"-t", LongTitle, "-a", QStringLiteral("Ärtist"), "-A", "Album", "-y", "2019-04-01",
                                  "-g", genre, "-c", "A comment", "--TXXX", "MOOD:calm", "-p",
                                  cover + QStringLiteral(":Cover:3:image/png"), path}) == 0;
    QFile::remove(cover);
    return made;
}

// The file's ID3v2 tag as mutagen reads it, untranslated and without the ID3v1 tag:
// {"version": "2.3.0", "frames": {hash key: {attribute: text}}}; {"version": "none"} when
// the file has no ID3v2 tag, an empty object when mutagen could not be run.
inline QJsonObject readId3v2(const QString &path)
{
    static const char *const script = R"(
import json, sys
from mutagen.id3 import ID3, ID3NoHeaderError
try:
    tag = ID3(sys.argv[1], translate=False, load_v1=False)
except ID3NoHeaderError:
    print(json.dumps({"version": "none"}))
    sys.exit(0)
frames = {}
for frame in tag.values():
    frames[frame.HashKey] = {k: (v.hex() if isinstance(v, bytes) else str(v)) for k, v in vars(frame).items()}
print(json.dumps({"version": ".".join(map(str, tag.version)), "frames": frames}))
)";
    QByteArray out;
    if (spawn::run(QStringLiteral("/usr/bin/python3"), {"-c", QString::fromLatin1(script), path}, &out) != 0)
        return {};
    return QJsonDocument::fromJson(out).object();
}

// The size of the ID3v2 tag the bytes begin with (header, frames, padding, footer); 0
// when they begin with none.
inline int id3v2Size(const QByteArray &bytes)
{
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    int size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(bytes[i]) & 0x7f);
    const bool footer = uchar(bytes[5]) & 0x10;  // as TagLib counts it, in any version
    return 10 + size + (footer ? 10 : 0);
}

}  // namespace id3fixture
