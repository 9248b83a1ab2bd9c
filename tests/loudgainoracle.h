#pragma once
// The ReplayGain oracle: Debian's loudgain, run on MP3 files without writing to them, and
// the TXXX frames that a file's ID3v2 tag holds, read back with TagLib.
#include "spawnprocess.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace loudgainoracle {

struct Figures {
    double loudness = 0;  // LUFS
    double peak = 0;      // true peak, linear
    double gain = 0;      // dB
};

// What `loudgain -O` (with -a: for the album too, under "Album") finds for `files`, by
// file path; empty when it could not be run or its output not read.
inline QMap<QString, Figures> measure(const QStringList &files, bool album)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("s"), QStringLiteral("-O")};
    if (album)
        args << QStringLiteral("-a");
    QByteArray out;
    if (spawn::run(QStringLiteral("loudgain"), args + files, &out) != 0)
        return {};
    QMap<QString, Figures> figures;
    const QList<QByteArray> lines = out.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() < 9 || cells.at(0) == "File")
            continue;
        Figures f;
        f.loudness = cells.at(1).split(' ').value(0).toDouble();
        f.peak = cells.at(3).toDouble();
        f.gain = cells.at(8).split(' ').value(0).toDouble();
        figures.insert(QString::fromUtf8(cells.at(0)), f);
    }
    return figures;
}

// The REPLAYGAIN_* TXXX texts of the MP3 file's ID3v2 tag, by description.
inline QMap<QString, QString> replayGainTexts(const QString &mp3)
{
    QMap<QString, QString> texts;
    TagLib::MPEG::File file(QFile::encodeName(mp3).constData(), false);
    TagLib::ID3v2::Tag *tag = file.isValid() ? file.ID3v2Tag(false) : nullptr;
    if (!tag)
        return texts;
    for (TagLib::ID3v2::Frame *frame : tag->frameList("TXXX")) {
        auto *txxx = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
        if (!txxx || txxx->fieldList().size() < 2)
            continue;
        const QString description = QString::fromStdString(txxx->description().to8Bit(true));
        if (description.startsWith(QStringLiteral("REPLAYGAIN_")))
            texts.insert(description, QString::fromStdString(txxx->fieldList()[1].to8Bit(true)));
    }
    return texts;
}

// "-6.52 dB" as a number of dB; NaN when it is not such a text.
inline double gainOf(const QString &text)
{
    bool ok = false;
    const double db = text.endsWith(QStringLiteral(" dB")) ? text.chopped(3).toDouble(&ok) : 0;
    return ok ? db : std::nan("");
}

}  // namespace loudgainoracle
