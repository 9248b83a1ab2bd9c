#pragma once
// The options of `sorvane-mp3 --encode [OPTIONS] INPUT...`, read as GNU programs read
// theirs: long options as "--name VALUE" or "--name=VALUE" (a unique beginning of a name
// is taken for it), short ones as "-b 192", "-b192" or bundled ("-qj2"), "--" before
// inputs that look like options. Each option given overrides the user's setting of the
// same meaning for this run only; what is not given comes from the settings.
#include "konfig.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// What an output that exists meets.
enum class ExistPolicy { Skip, Overwrite, Ask, Fail };

struct EncodeOptions {
    QStringList Inputs;                 // absolute, in the order given
    std::optional<QString> OutputDir;   // -o, --output
    bool Beside = false;                // --beside
    std::optional<QString> Pattern;     // --pattern ("" names each MP3 after its input)
    std::optional<int> Bitrate;         // -b, --bitrate: constant bit rate
    std::optional<int> Vbr;             // -V, --vbr: VBR quality 0 to 9
    std::optional<bool> InfoFrame;      // --info-frame, --no-info-frame
    std::optional<bool> Tags;           // --tags, --no-tags
    std::optional<bool> Cover;          // --cover, --no-cover
    std::optional<int> ReplayGain;      // --replaygain: 0 off, 1 track, 2 album
    std::optional<int> Threads;         // -j, --threads: 0 automatic, 1 to MaxThreads
    std::optional<ExistPolicy> Exists;  // --exists
    bool Mp3InFolders = false;          // --mp3-in-folders
    std::optional<QString> Report;      // --report FILE ("-": standard output)
    bool Quiet = false;                 // -q, --quiet
    bool Help = false;                  // -h, --help
    bool Version = false;               // --version
};

struct ParsedEncode {
    EncodeOptions Options;
    QString Error;  // a usage error, as one line without the program's name; empty when none
    bool ok() const { return Error.isEmpty(); }
};

// True when the arguments (those after the program's name) ask for the run without a
// window: "--encode" among the options, before any "--".
bool AsksForEncode(const QStringList &arguments);

// Reads the arguments after the program's name ("--encode" among them); relative paths
// are taken from `workingDir`. Inputs are required unless --help or --version is given.
ParsedEncode ParseEncodeArguments(const QStringList &arguments, const QString &workingDir);

// The settings of a run: `settings` with what `options` override.
TKonfig ApplyOptions(const TKonfig &settings, const EncodeOptions &options);

}  // namespace cli
