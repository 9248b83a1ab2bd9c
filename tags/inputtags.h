#pragma once
// The tags of an input recording as the program carries them onto its MP3 file and into
// its output name: seven texts and a picture. Empty means absent.
#include <QByteArray>
#include <QString>

// A picture that goes with the recording, carried as it is, byte for byte.
struct TagPicture {
    enum class Origin {
        None,        // no picture
        InFile,      // held by the input file itself
        BesideFile,  // a picture file in the input's folder
    };
    QByteArray Bytes;    // the picture file's bytes (JPEG, PNG or GIF)
    QString MimeType;    // "image/jpeg", "image/png" or "image/gif"
    int Type = 3;        // what it shows, by ID3v2's list of picture types: 3 front cover
    Origin From = Origin::None;
    QString FileName;    // the picture file's name when it lies beside the input

    bool isEmpty() const { return Bytes.isEmpty(); }
};

struct InputTags {
    QString Title;
    QString Artist;
    QString Album;
    QString Date;         // as the input holds it ("2004", "2004-05-01", ...)
    QString Comment;
    QString Genre;
    QString TrackNumber;  // as the input holds it ("3", "03", "3/12", ...)
    TagPicture Picture;

    // Whether any of the seven texts is there.
    bool hasTexts() const;
};
