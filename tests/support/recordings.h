#pragma once
// The catalogue of recordings that the suites make with real writers (sox, ffmpeg, flac,
// metaflac, oggenc, opusenc, lame) from samples generated here, or write as a few bytes:
// one row per recording, with the decoder that reads it and a column for what each suite
// expects of it; and the one function that makes a row's file in a folder. A suite takes
// the rows that have its column, or names the rows it wants.
//
// Header only: the rows hold the audio reader's own types, and every suite that uses
// the catalogue links the audio library, which testsupport does not.
#include "audioinfo.h"
#include "inputtags.h"
#include "spawnprocess.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace recordings {

// The warnings of the add-time check.
inline const QString Invalid = QStringLiteral("Invalid wave file.");
inline const QString Channels = QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
inline const QString WideRate = QStringLiteral("Unsupported sample rate. (has to be 8kHz to 192kHz)");
inline const QString OldRate =
    QStringLiteral("Unsupported sample rate. (the encoder library takes 32kHz/44kHz/48kHz only)");
inline const QString OldDepth = QStringLiteral("Unsupported sample format. (the encoder library takes up to 16bit; "
                                               "24bit, 32bit and float samples need a newer BLADEENC.DLL)");

// The raw samples a row's writer is given: interleaved little-endian signed integers of
// `bits` bits, or 32-bit floats when `bits` is Float.
constexpr int Float = 0;
struct Raw {
    int bits = 16;
    int rate = 44100;
    int channels = 2;
};

// tst_audio_reader, a recording it opens: what the reader says of it and how close the
// samples read come to the ones written.
struct Reading {
    audio::Container container;
    QString format;     // AudioInfo::Format
    QString bits;       // AudioInfo::Bits
    bool floats;        // read as floats
    bool wholeBlocks;   // at least the frames written, not exactly them (ADPCM fills its last block)
    double tolerance;   // 0: the samples read are the ones written; else the most error energy
                        // allowed against the signal's
    int waveTag;        // the WAVE format tag the writer must have used; 0: not looked at
    QString title;      // the title tag read
};

// tst_encoder_inputcheck: the add-time check's verdict and warning for a library with wide
// samples and for an old one. The verdicts by the names of InputCheck's values, which the
// suites that do not link the encoder cannot see.
struct AddCheck {
    QString wide;
    QString wideText;
    QString old;
    QString oldText;
};

// tst_info_wavinfo: the wave info window's texts for the recording made two and a half
// seconds long.
struct InfoTexts {
    QString format;
    QString samplerate;
    QString channels;
    QString bits;
    int sizeAfter;  // the bytes not counted in the size (36: a plain header's); -1: no size
    QString time;
};

// How tst_encoder_oracle and tst_encoder_taggedinputs encode the recording, at its own rate
// and channels, and compare it with lame's MP3 of the same file.
struct LameMode {
    int vbr = -1;  // -1 constant bit rate, else the VBR quality
    int bitrate = 160;
    bool infoFrame = false;
    bool isPrivate = false;
    bool copyright = false;
    bool original = false;
};

// tst_encoder_taggedinputs: the tags that the reader reads from the recording, and the mode.
struct TagsRead {
    InputTags tags;
    LameMode mode;
};

struct Recording {
    QString name;
    QString file;                 // the file's name in the folder it is made in
    Raw raw;                      // what the commands are given
    QList<QStringList> commands;  // run in turn: "{raw}" stands for the raw samples with the
                                  // options that describe them to the writer, "{out}" for the file
    QByteArray bytes;             // the file, for a row without commands
    int keep = 0;                 // the bytes kept of what the commands wrote; 0: all
    QString decoder;              // the decoder that reads it; empty: the container gate refuses it
    // What each suite expects of it; a suite takes the rows that have its column.
    std::optional<Reading> reading;          // tst_audio_reader, kinds
    std::optional<audio::Verdict> refusal;   // tst_audio_reader, refusals
    std::optional<AddCheck> check;           // tst_encoder_inputcheck
    std::optional<InfoTexts> info;           // tst_info_wavinfo
    std::optional<LameMode> sameAsLame;      // tst_encoder_oracle: byte for byte as lame
    std::optional<TagsRead> tagged;          // tst_encoder_taggedinputs

    Recording readAs(const Reading &r) &&
    {
        reading = r;
        return std::move(*this);
    }
    Recording refusedAs(audio::Verdict v) &&
    {
        refusal = v;
        return std::move(*this);
    }
    Recording checkedAs(const AddCheck &c) &&
    {
        check = c;
        return std::move(*this);
    }
    Recording shownAs(const InfoTexts &i) &&
    {
        info = i;
        return std::move(*this);
    }
    Recording encodedAs(const LameMode &m) &&
    {
        sameAsLame = m;
        return std::move(*this);
    }
    Recording taggedAs(const InputTags &tags, const LameMode &m) &&
    {
        tagged = TagsRead{tags, m};
        return std::move(*this);
    }
    Recording then(const QStringList &command) &&
    {
        commands << command;
        return std::move(*this);
    }
    Recording keeping(int kept) &&
    {
        keep = kept;
        return std::move(*this);
    }
};

// A row made by `command` from `raw`, and one that is `bytes`.
inline Recording written(const QString &name, const QString &file, const Raw &raw, const QStringList &command)
{
    Recording r;
    r.name = name;
    r.file = file;
    r.raw = raw;
    r.commands = {command};
    return r;
}

inline Recording bytes(const QString &name, const QString &file, const QByteArray &content)
{
    Recording r;
    r.name = name;
    r.file = file;
    r.bytes = content;
    return r;
}

// The writers' command lines around their output options.
inline QStringList sox(const QStringList &out, const QStringList &effects = {})
{
    return QStringList{"sox", "{raw}"} + out + QStringList{"{out}"} + effects;
}

inline QStringList ffmpeg(const QStringList &out)
{
    return QStringList{"ffmpeg", "-v", "error", "-y", "{raw}"} + out + QStringList{"{out}"};
}

inline QStringList flac(const QStringList &tags = {})
{
    QStringList args{"flac", "-s", "-f"};
    for (const QString &t : tags)
        args << "-T" << t;
    return args + QStringList{"{raw}", "-o", "{out}"};
}

// The rows, grouped by the decoder that reads them.
inline const QList<Recording> &all()
{
    static const QList<Recording> rows = [] {
        using audio::Container;
        using audio::Verdict;
        const QString none;
        const AddCheck accepted{"Accepted", none, "Accepted", none};
        const AddCheck tooDeepForOld{"Accepted", none, "TooDeep", OldDepth};
        const AddCheck rateNotOld{"Accepted", none, "RateNotTaken", OldRate};
        const AddCheck notAudio{"NotAudio", Invalid, "NotAudio", Invalid};
        const AddCheck tooManyChannels{"UnsupportedChannels", Channels, "UnsupportedChannels", Channels};
        const InfoTexts unknown{"unknown", none, none, none, -1, none};
        const auto mode = [](int vbr, int bitrate, bool infoFrame = false) {
            LameMode m;
            m.vbr = vbr;
            m.bitrate = bitrate;
            m.infoFrame = infoFrame;
            return m;
        };
        const auto withFlags = [](LameMode m, bool isPrivate, bool copyright, bool original) {
            m.isPrivate = isPrivate;
            m.copyright = copyright;
            m.original = original;
            return m;
        };
        const LameMode cbr = mode(-1, 160);
        const QStringList allTags{"-metadata", "title=Night Drive", "-metadata", "artist=The Band",
                                  "-metadata", "album=Roads",       "-metadata", "date=2004",
                                  "-metadata", "comment=Live take", "-metadata", "genre=Rock",
                                  "-metadata", "track=3"};
        // Nine channels, more than are mixed down to stereo.
        const QStringList nineFromTwo{"remix", "1", "2", "1", "2", "1", "2", "1", "2", "1"};

        // Reading: container, format, bits, floats, whole blocks, tolerance, WAVE format tag,
        // title. InfoTexts: format, sample rate, channels, bits, bytes not in the size, time.
        // InputTags: title, artist, album, date, comment, genre, track, picture.
        QList<Recording> sndfile{
            written("WAVE 8-bit mono 8000", "u8.wav", {8, 8000, 1}, sox({"-t", "wav", "-e", "unsigned-integer"}))
                .readAs({Container::Wave, "PCM", "8", false, false, 0.0, 1, none}),
            written("WAVE 8-bit mono 22050", "u8-22k.wav", {24, 22050, 1},
                    sox({"-t", "wav", "-e", "unsigned-integer", "-b", "8"}))
                .encodedAs(mode(-1, 64)),
            written("WAVE 8-bit stereo 44100", "u8-44k.wav", {16, 44100, 2},
                    sox({"-b", "8", "-e", "unsigned-integer", "-t", "wav"}))
                .shownAs({"Wave PCM", "44100", "2 (Stereo)", "8", 36, "00:00:02"}),
            written("WAVE 8-bit stereo 48000", "u8-48k.wav", {16, 48000, 2},
                    sox({"-b", "8", "-e", "unsigned-integer", "-t", "wav"}))
                .checkedAs(accepted),
            written("WAVE 16-bit stereo 44100", "s16.wav", {16, 44100, 2}, sox({"-t", "wav"}))
                .readAs({Container::Wave, "PCM", "16", false, false, 0.0, 1, none})
                .checkedAs(accepted)
                .shownAs({"Wave PCM", "44100", "2 (Stereo)", "16", 36, "00:00:02"}),
            written("WAVE 16-bit stereo 4000", "s16-4k.wav", {16, 4000, 2}, sox({"-t", "wav"}))
                .checkedAs({"RateNotTaken", WideRate, "RateNotTaken", OldRate}),
            written("WAVE 16-bit stereo 88200", "s16-88k.wav", {24, 88200, 2}, sox({"-t", "wav", "-b", "16"}))
                .encodedAs(mode(-1, 192)),
            written("WAVE 16-bit stereo 192000", "s16-192k.wav", {16, 192000, 2}, sox({"-t", "wav"}))
                .checkedAs(rateNotOld),
            written("WAVE 24-bit mono 48000", "s24.wav", {24, 48000, 1}, sox({"-t", "wavpcm"}))
                .readAs({Container::Wave, "PCM", "24", false, false, 0.0, 1, none})
                .encodedAs(mode(0, 160)),
            written("WAVE 24-bit extensible stereo 44100", "s24x.wav", {24, 44100, 2}, sox({"-t", "wav"}))
                .readAs({Container::Wave, "PCM", "24", false, false, 0.0, 0xFFFE, none})
                .checkedAs(tooDeepForOld)
                .shownAs({"Wave PCM", "44100", "2 (Stereo)", "24", 0, "00:00:02"})
                .encodedAs(mode(-1, 192)),
            written("WAVE 32-bit extensible stereo 96000", "s32.wav", {32, 96000, 2}, sox({"-t", "wav"}))
                .readAs({Container::Wave, "PCM", "32", false, false, 0.0, 0xFFFE, none})
                .encodedAs(mode(-1, 256)),
            // sox carries samples as 32-bit integers: floats come back within rounding.
            written("WAVE 32-bit float mono 44100", "f32.wav", {Float, 44100, 1},
                    sox({"-t", "wavpcm", "-e", "floating-point"}))
                .readAs({Container::Wave, "IEEE float", "32 (float)", true, false, 1e-12, 3, none}),
            written("WAVE 32-bit float mono 48000", "f32-48k.wav", {Float, 48000, 1},
                    sox({"-e", "floating-point", "-b", "32", "-t", "wav"}))
                .shownAs({"Wave IEEE float", "48000", "1 (Mono)", "32 (float)", 0, "00:00:02"}),
            written("WAVE 32-bit float extensible stereo 44100", "f32x.wav", {Float, 44100, 2},
                    ffmpeg({"-c:a", "pcm_f32le"}))
                .readAs({Container::Wave, "IEEE float", "32 (float)", true, false, 0.0, 0xFFFE, none})
                .checkedAs(tooDeepForOld),
            written("WAVE 64-bit float extensible stereo 48000", "f64.wav", {Float, 48000, 2},
                    ffmpeg({"-c:a", "pcm_f64le"}))
                .readAs({Container::Wave, "IEEE float", "64 (float)", true, false, 0.0, 0xFFFE, none}),
            written("WAVE A-law mono 8000", "alaw.wav", {16, 8000, 1}, sox({"-t", "wav", "-e", "a-law"}))
                .readAs({Container::Wave, "A-law", "8", false, false, 0.01, 6, none})
                .checkedAs(rateNotOld)
                .encodedAs(mode(-1, 32)),
            written("WAVE \u00b5-law stereo 8000", "ulaw.wav", {16, 8000, 2}, sox({"-t", "wav", "-e", "u-law"}))
                .readAs({Container::Wave, "\u00b5-law", "8", false, false, 0.01, 7, none}),
            written("WAVE \u00b5-law stereo 16000", "ulaw-16k.wav", {24, 16000, 2}, sox({"-t", "wav", "-e", "u-law"}))
                .encodedAs(mode(4, 160)),
            written("WAVE IMA ADPCM mono 22050", "ima.wav", {16, 22050, 1}, sox({"-t", "wav", "-e", "ima-adpcm"}))
                .readAs({Container::Wave, "IMA ADPCM", "4", false, true, 0.02, 0x11, none})
                .encodedAs(mode(-1, 64)),
            written("WAVE IMA ADPCM stereo 32000", "ima-32k.wav", {16, 32000, 2}, sox({"-t", "wav", "-e", "ima-adpcm"}))
                .checkedAs(accepted),
            written("WAVE MS ADPCM stereo 22050", "ms.wav", {16, 22050, 2}, sox({"-t", "wav", "-e", "ms-adpcm"}))
                .readAs({Container::Wave, "MS ADPCM", "4", false, true, 0.02, 2, none}),
            written("WAVE MS ADPCM stereo 44100", "ms-44k.wav", {24, 44100, 2}, sox({"-t", "wav", "-e", "ms-adpcm"}))
                .encodedAs(mode(-1, 128, true)),
            written("RF64 16-bit stereo 44100", "rf64.wav", {16, 44100, 2},
                    ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always"}))
                .readAs({Container::Rf64, "PCM", "16", false, false, 0.0, 0, none})
                .checkedAs(accepted)
                .shownAs({"RF64 PCM", "44100", "2 (Stereo)", "16", 0, "00:00:02"})
                .encodedAs(cbr),
            written("Wave64 16-bit mono 44100", "s16.w64", {16, 44100, 1}, sox({"-t", "w64"}))
                .readAs({Container::Wave64, "PCM", "16", false, false, 0.0, 0, none}),
            written("Wave64 16-bit mono 32000", "s16-32k.w64", {24, 32000, 1}, sox({"-t", "w64", "-b", "16"}))
                .encodedAs(withFlags(mode(-1, 96), false, true, false)),
            written("Wave64 16-bit stereo 22050", "s16-22k.w64", {16, 22050, 2}, sox({"-t", "w64"}))
                .checkedAs(rateNotOld),
            written("AIFF 16-bit stereo 32000", "s16-32k.aiff", {16, 32000, 2}, sox({"-t", "aiff"}))
                .checkedAs(accepted),
            written("AIFF 16-bit stereo 44100", "s16.aiff", {16, 44100, 2}, sox({"-t", "aiff"}))
                .readAs({Container::Aiff, "PCM", "16", false, false, 0.0, 0, none})
                .shownAs({"AIFF PCM", "44100", "2 (Stereo)", "16", 0, "00:00:02"})
                .encodedAs(withFlags(mode(-1, 128), false, false, true)),
            written("AIFF-C 24-bit mono 48000", "s24.aifc", {24, 48000, 1}, sox({"-t", "aifc"}))
                .readAs({Container::Aifc, "PCM", "24", false, false, 0.0, 0, none})
                .encodedAs(withFlags(mode(-1, 128), true, false, false)),
            written("AIFF-C 24-bit stereo 48000", "s24-st.aifc", {24, 48000, 2}, sox({"-t", "aifc"}))
                .checkedAs(tooDeepForOld),
            written("AIFF-C IMA ADPCM stereo 44100", "ima4.aifc", {16, 44100, 2},
                    ffmpeg({"-c:a", "adpcm_ima_qt", "-f", "aiff"}))
                .readAs({Container::Aifc, "IMA ADPCM", "4", false, true, 0.02, 0, none})
                .encodedAs(cbr),
            written("FLAC 16-bit stereo 44100, titled", "s16.flac", {16, 44100, 2}, flac({"TITLE=Lossless"}))
                .readAs({Container::Flac, "FLAC", "16", false, false, 0.0, 0, "Lossless"})
                .checkedAs(accepted)
                .shownAs({"FLAC", "44100", "2 (Stereo)", "16", 0, "00:00:02"}),
            written("FLAC 16-bit stereo 44100 by sox", "sox16.flac", {16, 44100, 2}, sox({"-t", "flac"})),
            written("FLAC 24-bit mono 96000, titled", "s24.flac", {24, 96000, 1}, flac({"TITLE=Lossless"}))
                .readAs({Container::Flac, "FLAC", "24", false, false, 0.0, 0, "Lossless"})
                .shownAs({"FLAC", "96000", "1 (Mono)", "24", 0, "00:00:02"}),
            written("FLAC 24-bit mono 96000", "s24-96k.flac", {24, 96000, 1}, flac()).encodedAs(mode(-1, 128)),
            written("FLAC 24-bit stereo 44100", "s24-44k.flac", {24, 44100, 2}, flac()).encodedAs(mode(2, 160)),
            written("FLAC 24-bit stereo 48000", "s24-48k.flac", {24, 48000, 2}, flac()).encodedAs(mode(-1, 320, true)),
            written("FLAC 24-bit stereo 96000", "s24-96k-st.flac", {24, 96000, 2}, sox({"-t", "flac"}))
                .checkedAs(rateNotOld),
            written("Ogg Vorbis stereo 44100, titled", "vorbis.ogg", {16, 44100, 2},
                    {"oggenc", "-Q", "-t", "Lossy", "-o", "{out}", "{raw}"})
                .readAs({Container::OggVorbis, "Ogg Vorbis", "32 (float)", true, false, 0.05, 0, "Lossy"})
                .checkedAs(tooDeepForOld)
                .shownAs({"Ogg Vorbis", "44100", "2 (Stereo)", "32 (float)", 0, "00:00:02"}),
            written("Ogg Opus mono 48000, titled", "mono.opus", {16, 48000, 1},
                    {"opusenc", "--quiet", "--title", "Lossy", "{raw}", "{out}"})
                .readAs({Container::OggOpus, "Ogg Opus", "32 (float)", true, false, 0.05, 0, "Lossy"}),
            written("Ogg Opus stereo 48000", "stereo.opus", {16, 48000, 2}, {"opusenc", "--quiet", "{raw}", "{out}"})
                .checkedAs(tooDeepForOld),
            written("CAF 16-bit stereo 44100", "s16.caf", {16, 44100, 2}, ffmpeg({"-c:a", "pcm_s16le", "-f", "caf"}))
                .readAs({Container::Caf, "PCM", "16", false, false, 0.0, 0, none})
                .checkedAs(accepted)
                .encodedAs(cbr),
            written("CAF 24-bit mono 11025", "s24-11k.caf", {24, 11025, 1}, ffmpeg({"-c:a", "pcm_s24be", "-f", "caf"}))
                .encodedAs(mode(-1, 64)),
            written("CAF A-law stereo 8000", "alaw.caf", {16, 8000, 2}, ffmpeg({"-c:a", "pcm_alaw", "-f", "caf"}))
                .shownAs({"CAF A-law", "8000", "2 (Stereo)", "8", 0, "00:00:02"}),

            // Tagged by their writers. ffmpeg writes a WAVE file's track as IPRT, which
            // TagLib reads where libsndfile does not.
            written("WAVE, ffmpeg", "ff.wav", {16, 44100, 2}, ffmpeg(allTags + QStringList{"-c:a", "pcm_s16le"}))
                .taggedAs({"Night Drive", "The Band", "Roads", "2004", "Live take", "Rock", "3", {}}, cbr),
            written("FLAC, sox comment", "sox.flac", {16, 44100, 1},
                    sox({"--comment", "Recorded at home", "-t", "flac"}))
                .taggedAs({none, none, none, none, "Recorded at home", none, none, {}}, mode(-1, 128)),
            written("FLAC, flac -T", "t.flac", {16, 44100, 2},
                    flac({"TITLE=Night Drive", "ARTIST=The Band", "ALBUM=Roads", "DATE=2004", "COMMENT=Live take",
                          "GENRE=Chiptune", "TRACKNUMBER=7"}))
                .taggedAs({"Night Drive", "The Band", "Roads", "2004", "Live take", "Chiptune", "7", {}}, mode(2, 160)),
            written("FLAC, metaflac", "meta.flac", {16, 44100, 2}, flac())
                .then({"metaflac", "--set-tag=TITLE=Second", "--set-tag=ARTIST=Someone", "--set-tag=TRACKNUMBER=3/12",
                       "{out}"})
                .taggedAs({"Second", "Someone", none, none, none, none, "3/12", {}}, mode(-1, 192, true)),
            written("FLAC, DESCRIPTION as the comment", "desc.flac", {16, 44100, 2},
                    flac({"TITLE=Described", "DESCRIPTION=Recorded live"}))
                .taggedAs({"Described", none, none, none, "Recorded live", none, none, {}}, cbr),
            written("FLAC, Latin-1 accents", "latin.flac", {16, 44100, 2},
                    flac({"TITLE=Café Müller", "ARTIST=Åsa Øberg", "ALBUM=Ça ira"}))
                .taggedAs({"Café Müller", "Åsa Øberg", "Ça ira", none, none, none, none, {}}, cbr),
            written("FLAC, Japanese title", "jp.flac", {16, 44100, 2}, flac({"TITLE=東京の夜", "ARTIST=Tōkyō Trio"}))
                .taggedAs({"東京の夜", "Tōkyō Trio", none, none, none, none, none, {}}, mode(0, 160)),
            written("Ogg Vorbis, ffmpeg", "v.ogg", {16, 44100, 2},
                    ffmpeg({"-metadata", "title=Lossy", "-metadata", "artist=The Band", "-metadata", "genre=Jazz",
                            "-c:a", "libvorbis"}))
                .taggedAs({"Lossy", "The Band", none, none, none, "Jazz", none, {}}, cbr),
            written("WAVE float, ffmpeg", "f.wav", {16, 44100, 2},
                    ffmpeg({"-metadata", "title=Floating", "-c:a", "pcm_f32le"}))
                .taggedAs({"Floating", none, none, none, none, none, none, {}}, cbr),

            // Refused once libsndfile has looked at them.
            written("truncated header", "cut.wav", {16, 44100, 2}, sox({"-t", "wav"}))
                .keeping(30)
                .refusedAs(Verdict::NotDecodable),
            written("GSM 6.10 in WAVE, an encoding not taken", "gsm.wav", {16, 44100, 2},
                    sox({"-t", "wav", "-e", "gsm-full-rate", "-r", "8000", "-c", "1"}))
                .refusedAs(Verdict::NotDecodable)
                .checkedAs(notAudio),
            written("9 channels", "nine.wav", {16, 44100, 2}, sox({"-t", "wav"}, nineFromTwo))
                .refusedAs(Verdict::UnsupportedChannels)
                .checkedAs(tooManyChannels)
                .shownAs(unknown),
            written("9 channels, 24-bit at 4000", "nine4k.wav", {24, 4000, 2}, sox({"-t", "wav"}, nineFromTwo))
                .checkedAs(tooManyChannels),
        };
        for (Recording &r : sndfile)
            r.decoder = QStringLiteral("libsndfile");

        // Refused by the container gate, before any decoder sees them.
        const QList<Recording> gate{
            bytes("text", "notes.wav", "Just some text, and no sound in it at all.\n")
                .refusedAs(Verdict::NotAContainer)
                .checkedAs(notAudio)
                .shownAs(unknown),
            bytes("empty", "empty.wav", QByteArray())
                .refusedAs(Verdict::NotAContainer)
                .checkedAs({"TooShort", none, "TooShort", none}),
            written("AU, a container not taken", "s16.au", {16, 44100, 2}, sox({"-t", "au"}))
                .refusedAs(Verdict::NotAContainer),
            bytes("big-endian RIFX", "rifx.wav", QByteArray("RIFX") + QByteArray(60, '\0')).checkedAs(notAudio),
        };

        // Read by FFmpeg's libraries.
        QList<Recording> ffmpegRows{
            written("AAC in M4A stereo 44100, titled", "aac.m4a", {16, 44100, 2},
                    ffmpeg({"-metadata", "title=Lossy", "-c:a", "aac", "-b:a", "256k"}))
                .readAs({Container::Mp4, "AAC", "32 (float)", true, true, 0.05, 0, "Lossy"})
                .checkedAs(tooDeepForOld)
                .shownAs({"AAC in MP4", "44100", "2 (Stereo)", "32 (float)", 0, "00:00:02"}),
            written("ALAC 16-bit stereo 44100", "alac16.m4a", {16, 44100, 2}, ffmpeg({"-c:a", "alac"}))
                .readAs({Container::Mp4, "ALAC", "16", false, false, 0, 0, none})
                .checkedAs(accepted)
                .shownAs({"ALAC in MP4", "44100", "2 (Stereo)", "16", 0, "00:00:02"}),
            written("ALAC 24-bit mono 48000", "alac24.m4a", {24, 48000, 1}, ffmpeg({"-c:a", "alac"}))
                .readAs({Container::Mp4, "ALAC", "24", false, false, 0, 0, none})
                .checkedAs(tooDeepForOld),
            written("MP3", "song.mp3", {16, 44100, 2}, {"lame", "--quiet", "{raw}", "{out}"})
                .readAs({Container::MpegAudio, "MP3", "32 (float)", true, true, 0.05, 0, none})
                .checkedAs(tooDeepForOld)
                .shownAs({"MP3", "44100", "2 (Stereo)", "32 (float)", 0, "00:00:02"}),
            written("MP3 with ID3v2", "id3.mp3", {16, 44100, 2}, ffmpeg({"-metadata", "title=Song", "-f", "mp3"}))
                .readAs({Container::MpegAudio, "MP3", "32 (float)", true, true, 0.05, 0, "Song"}),
            written("MP4 cut before its index", "cut.m4a", {16, 44100, 2}, ffmpeg({"-c:a", "aac"}))
                .keeping(2000)
                .refusedAs(Verdict::NotDecodable)
                .checkedAs(notAudio)
                .shownAs(unknown),
        };
        for (Recording &r : ffmpegRows)
            r.decoder = QStringLiteral("FFmpeg");

        const QList<Recording> catalogue = sndfile + ffmpegRows + gate;
        QSet<QString> names;
        QSet<QString> files;
        for (const Recording &r : catalogue) {
            if (names.contains(r.name) || files.contains(r.file))
                qFatal("recordings: %s or %s twice", qPrintable(r.name), qPrintable(r.file));
            names << r.name;
            files << r.file;
        }
        return catalogue;
    }();
    return rows;
}

// The row of that name.
inline const Recording &named(const QString &name)
{
    for (const Recording &r : all())
        if (r.name == name)
            return r;
    qFatal("recordings: no row named %s", qPrintable(name));
}

// The samples a writer is given, interleaved, at full scale 1.0 (as the raw format holds
// them): a tone at half scale on each channel (440 Hz, 660 Hz, ... at 44.1 kHz), except
// that the first two frames of the first channel are a quarter of full scale and one step
// of the raw format apart, so that a reader that drops low bits cannot pass.
inline std::vector<double> samples(const Raw &raw, int frames)
{
    const double full = raw.bits == Float ? 0 : std::ldexp(1.0, raw.bits - 1);
    std::vector<double> out;
    out.reserve(size_t(frames) * size_t(raw.channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < raw.channels; ++c) {
            const double v = f < 2 && c == 0 ? 0.25 : 0.5 * std::sin(2 * M_PI * (440.0 + 220.0 * c) * f / 44100.0);
            if (raw.bits == Float)
                out.push_back(float(v));
            else
                out.push_back(double(std::lround(v * full) + (f == 1 && c == 0 ? 1 : 0)) / full);
        }
    return out;
}

// `samples` in the raw format, little-endian.
inline QByteArray rawBytes(const Raw &raw, const std::vector<double> &samples)
{
    QByteArray out;
    for (const double v : samples) {
        if (raw.bits == Float) {
            const float f = float(v);
            char b[4];
            std::memcpy(b, &f, 4);
            out.append(b, 4);
        } else {
            const auto n = uint32_t(int32_t(std::lround(std::ldexp(v, raw.bits - 1))));
            for (int i = 0; i < raw.bits / 8; ++i)
                out += char(n >> (8 * i) & 0xff);
        }
    }
    return out;
}

// The options that tell `writer` what the raw samples at `path` are, with the path.
inline QStringList rawInput(const QString &writer, const Raw &raw, const QString &path)
{
    const QString bits = QString::number(raw.bits == Float ? 32 : raw.bits);
    const QString rate = QString::number(raw.rate);
    const QString channels = QString::number(raw.channels);
    if (writer == QLatin1String("sox"))
        return {"-t", "raw", "-e", raw.bits == Float ? "floating-point" : "signed-integer", "-b", bits, "-L", "-r",
                rate, "-c", channels, path};
    if (writer == QLatin1String("ffmpeg")) {
        const QString format = raw.bits == Float ? QStringLiteral("f32le")
                               : raw.bits == 8   ? QStringLiteral("s8")
                                                 : QStringLiteral("s%1le").arg(raw.bits);
        return {"-f", format, "-ar", rate, "-ac", channels, "-i", path};
    }
    if (writer == QLatin1String("flac"))
        return {"--force-raw-format", "--endian=little", "--sign=signed", "--channels=" + channels, "--bps=" + bits,
                "--sample-rate=" + rate, path};
    if (writer == QLatin1String("oggenc"))
        return {"-r", "-B", bits, "-C", channels, "-R", rate, path};
    if (writer == QLatin1String("opusenc"))
        return {"--raw", "--raw-bits", bits, "--raw-rate", rate, "--raw-chan", channels, path};
    if (writer == QLatin1String("lame"))
        return QStringList{"-r", "-s", QString::number(raw.rate / 1000.0), "--bitwidth", bits, "--signed",
                           "--little-endian"}
               + (raw.channels == 1 ? QStringList{"-m", "m"} : QStringList()) + QStringList{path};
    qFatal("recordings: no raw input for %s", qPrintable(writer));
}

// Makes the file of `r` in `folder`: its bytes, or what its commands write from `raw` (in
// its raw format). Answers the file's path; empty, with a warning, when a command failed.
inline QString make(const Recording &r, const QString &folder, const QByteArray &raw)
{
    const QString out = QDir(folder).filePath(r.file);
    const QString rawPath = out + QStringLiteral(".raw");
    QFile file(r.commands.isEmpty() ? out : rawPath);
    const QByteArray &first = r.commands.isEmpty() ? r.bytes : raw;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(first) != first.size()) {
        qWarning() << "recordings: cannot write" << file.fileName();
        return QString();
    }
    file.close();
    for (const QStringList &command : r.commands) {
        QStringList args;
        for (const QString &arg : command.mid(1))
            args += arg == QLatin1String("{raw}") ? rawInput(command.first(), r.raw, rawPath)
                                                  : QStringList{arg == QLatin1String("{out}") ? out : arg};
        if (spawn::run(command.first(), args) != 0) {
            qWarning() << "recordings: failed:" << command.first() << args;
            return QString();
        }
    }
    if (!r.commands.isEmpty())
        QFile::remove(rawPath);
    if (r.keep && !QFile::resize(out, r.keep))
        return QString();
    return out;
}

// The same, from `frames` frames of the generated samples.
inline QString make(const Recording &r, const QString &folder, int frames)
{
    return make(r, folder, rawBytes(r.raw, samples(r.raw, frames)));
}

}  // namespace recordings

Q_DECLARE_METATYPE(recordings::Recording)
