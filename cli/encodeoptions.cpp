/*
 * Turns the command's arguments into EncodeOptions and lays those over the saved settings.
 * ParseEncodeArguments sorts each argument into an input or an option, finds the option's entry
 * with longOption or shortOption and hands it to take, which checks and stores the value; "-b 128"
 * and "--bitrate=128" thus get the same check. The first error ends the parsing and stays in the
 * result. Optional values that were not given stay unset, which lets ApplyOptions keep the saved
 * setting for them.
 */
#include "encodeoptions.h"

#include "commandline.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace cli {
namespace {

// Every long option: its name, its short letter (0: none), whether it takes a value.
struct OptionSpec {
    const char *Long;
    char Short;
    bool TakesValue;
};

const std::vector<OptionSpec> &optionSpecs()
{
    // Static because longOption and shortOption return pointers into it, which have to outlive the
    // call. A new entry also needs its branch in take; without one the option would be accepted
    // and do nothing.
    static const std::vector<OptionSpec> specs = {
        {"encode", 0, false},        {"output", 'o', true},        {"beside", 0, false},
        {"pattern", 0, true},        {"bitrate", 'b', true},       {"vbr", 'V', true},
        {"info-frame", 0, false},    {"no-info-frame", 0, false},  {"tags", 0, false},
        {"no-tags", 0, false},       {"cover", 0, false},          {"no-cover", 0, false},
        {"replaygain", 0, true},     {"threads", 'j', true},       {"exists", 0, true},
        {"mp3-in-folders", 0, false}, {"report", 0, true},         {"quiet", 'q', false},
        {"help", 'h', false},        {"version", 0, false},
    };
    return specs;
}

// The bit rates the options dialog offers.
const int Bitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// A whole number in decimal digits only, or none.
std::optional<int> number(const QString &text)
{
    // Six digits at most keep the number within an int. A sign does not match, so "-1" gives none
    // and callers need to test the upper bound only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

QString quoted(const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// Takes one option with its value into `o`; an error text when the value is bad.
QString take(const OptionSpec &spec, const QString &value, EncodeOptions &o)
{
    // For an option without a value, `value` is empty and is not looked at.
    const QString name = QLatin1String(spec.Long);
    const auto invalid = [&](const QString &expected) {
        return QStringLiteral("invalid value %1 for --%2: %3").arg(quoted(value), name, expected);
    };
    if (name == QLatin1String("encode")) {
    } else if (name == QLatin1String("output")) {
        // "--output=" gets here with an empty value.
        if (value.isEmpty())
            return invalid(QStringLiteral("a folder is expected"));
        o.OutputDir = value;
    } else if (name == QLatin1String("beside")) {
        o.Beside = true;
    } else if (name == QLatin1String("pattern")) {
        o.Pattern = value;
    } else if (name == QLatin1String("bitrate")) {
        const std::optional<int> kbps = number(value);
        if (!kbps || std::find(std::begin(Bitrates), std::end(Bitrates), *kbps) == std::end(Bitrates))
            return invalid(QStringLiteral("one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 "
                                          "is expected"));
        o.Bitrate = *kbps;
    } else if (name == QLatin1String("vbr")) {
        const std::optional<int> quality = number(value);
        if (!quality || *quality > 9)
            return invalid(QStringLiteral("a quality from 0 (best) to 9 (smallest) is expected"));
        o.Vbr = *quality;
    } else if (name == QLatin1String("info-frame") || name == QLatin1String("no-info-frame")) {
        // Both names set one field, so the later of the two on the command line wins.
        o.InfoFrame = name == QLatin1String("info-frame");
    } else if (name == QLatin1String("tags") || name == QLatin1String("no-tags")) {
        o.Tags = name == QLatin1String("tags");
    } else if (name == QLatin1String("cover") || name == QLatin1String("no-cover")) {
        o.Cover = name == QLatin1String("cover");
    } else if (name == QLatin1String("replaygain")) {
        const QStringList kinds = {QStringLiteral("off"), QStringLiteral("track"), QStringLiteral("album")};
        if (!kinds.contains(value))
            return invalid(QStringLiteral("off, track or album is expected"));
        // The position in the list is the stored number: off 0, track 1, album 2. Reordering the
        // list would change its meaning.
        o.ReplayGain = int(kinds.indexOf(value));
    } else if (name == QLatin1String("threads")) {
        const std::optional<int> threads = number(value);
        if (!threads || *threads > MaxThreads)
            return invalid(QStringLiteral("0 (one per processor core) to %1 is expected").arg(MaxThreads));
        o.Threads = *threads;
    } else if (name == QLatin1String("exists")) {
        const QStringList policies = {QStringLiteral("skip"), QStringLiteral("overwrite"), QStringLiteral("ask"),
                                      QStringLiteral("fail")};
        if (!policies.contains(value))
            return invalid(QStringLiteral("skip, overwrite, ask or fail is expected"));
        // The position is cast to ExistPolicy, so this list and the enumeration must keep the same
        // order.
        o.Exists = ExistPolicy(policies.indexOf(value));
    } else if (name == QLatin1String("mp3-in-folders")) {
        o.Mp3InFolders = true;
    } else if (name == QLatin1String("report")) {
        if (value.isEmpty())
            return invalid(QStringLiteral("a file, or - for standard output, is expected"));
        o.Report = value;
    } else if (name == QLatin1String("quiet")) {
        o.Quiet = true;
    } else if (name == QLatin1String("help")) {
        o.Help = true;
    } else if (name == QLatin1String("version")) {
        o.Version = true;
    }
    // An empty text means success; the parsing loops run on only while the error is empty.
    return QString();
}

// The long option that `given` (without its "--") names: the one of that name, else the
// one it begins, when only one does.
const OptionSpec *longOption(const QString &given, QString *error)
{
    std::vector<const OptionSpec *> begun;
    for (const OptionSpec &spec : optionSpecs()) {
        const QString name = QLatin1String(spec.Long);
        // An exact name wins at once, even if a longer name also began with it.
        if (name == given)
            return &spec;
        // "repo" begins only "report" and is taken for it; "rep" also begins "replaygain", so it
        // is ambiguous and the error lists both.
        if (name.startsWith(given))
            begun.push_back(&spec);
    }
    if (begun.size() == 1)
        return begun.front();
    if (begun.empty()) {
        *error = QStringLiteral("unrecognized option '--%1'").arg(given);
    } else {
        QStringList names;
        for (const OptionSpec *spec : begun)
            names << QStringLiteral("'--%1'").arg(QLatin1String(spec->Long));
        *error = QStringLiteral("option '--%1' is ambiguous; possibilities: %2").arg(given, names.join(QLatin1Char(' ')));
    }
    return nullptr;
}

const OptionSpec *shortOption(QChar letter)
{
    // The test for 0 comes first, so entries without a letter can never match.
    for (const OptionSpec &spec : optionSpecs())
        if (spec.Short != 0 && QLatin1Char(spec.Short) == letter)
            return &spec;
    return nullptr;
}

}  // namespace

bool AsksForEncode(const QStringList &arguments)
{
    // Only the full word counts here, although the parser itself also takes a shortened "--enc".
    // After "--" the same word is an input's name.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--encode"))
            return true;
    }
    return false;
}

ParsedEncode ParseEncodeArguments(const QStringList &arguments, const QString &workingDir)
{
    ParsedEncode parsed;
    EncodeOptions &o = parsed.Options;
    // Turns false at "--"; from then on every argument is an input, even one that begins with a
    // dash.
    bool options = true;
    for (int i = 0; i < arguments.size() && parsed.Error.isEmpty(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" is an input too. An empty argument has no dash, so it also comes here and is
        // refused.
        if (!options || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            if (argument.isEmpty())
                parsed.Error = QStringLiteral("an empty input name");
            else
                o.Inputs << AbsoluteArgumentPath(argument, workingDir);
        } else if (argument == QLatin1String("--")) {
            options = false;
        } else if (argument.startsWith(QLatin1String("--"))) {
            // Cut at the first "=", so a value may hold more of them. In "--bitrate=128" it is at
            // 9: the name is the 7 characters from 2, the value starts at 10.
            const int equals = int(argument.indexOf(QLatin1Char('=')));
            const QString given = equals < 0 ? argument.mid(2) : argument.mid(2, equals - 2);
            const OptionSpec *spec = longOption(given, &parsed.Error);
            if (!spec)
                break;
            const QString name = QLatin1String(spec->Long);
            QString value;
            if (!spec->TakesValue) {
                // Even "--quiet=" with nothing behind the sign is refused.
                if (equals >= 0) {
                    parsed.Error = QStringLiteral("option '--%1' doesn't allow an argument").arg(name);
                    break;
                }
            } else if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: "--output --quiet" names a
                // folder "--quiet". Moving `i` on keeps it from being parsed again.
                value = arguments.at(++i);
            } else {
                parsed.Error = QStringLiteral("option '--%1' requires an argument").arg(name);
                break;
            }
            parsed.Error = take(*spec, value, o);
        } else {
            // Short options, bundled: the first that takes a value takes the rest of the
            // argument, or the next argument.
            for (int c = 1; c < argument.size() && parsed.Error.isEmpty(); ++c) {
                const OptionSpec *spec = shortOption(argument.at(c));
                if (!spec) {
                    parsed.Error = QStringLiteral("invalid option -- '%1'").arg(argument.at(c));
                    break;
                }
                if (!spec->TakesValue) {
                    parsed.Error = take(*spec, QString(), o);
                    // The next letter of the bundle follows, so "-qh" sets both options.
                    continue;
                }
                QString value;
                if (c + 1 < argument.size()) {
                    // In "-qb128" the letter b takes "128". An equals sign would become part of
                    // the value, so "-b=128" is refused as no number.
                    value = argument.mid(c + 1);
                } else if (i + 1 < arguments.size()) {
                    value = arguments.at(++i);
                } else {
                    parsed.Error = QStringLiteral("option requires an argument -- '%1'").arg(argument.at(c));
                    break;
                }
                parsed.Error = take(*spec, value, o);
                // The rest of the argument was the value or there was none, so no letters are left
                // to read.
                break;
            }
        }
    }
    // Help and version skip the checks below, so "--help" works without an input; an error in the
    // arguments still comes first.
    if (!parsed.Error.isEmpty() || o.Help || o.Version)
        return parsed;
    // Tested after the whole line is read, so the order of the options does not matter.
    if (o.OutputDir && o.Beside)
        parsed.Error = QStringLiteral("--output and --beside cannot be given together");
    else if (o.Bitrate && o.Vbr)
        parsed.Error = QStringLiteral("--bitrate and --vbr cannot be given together");
    else if (o.Inputs.isEmpty())
        parsed.Error = QStringLiteral("no input files or folders given");
    // Made absolute here, while inputs were as they came; the check for unwritable folders then
    // sees a full path.
    if (parsed.ok() && o.OutputDir)
        o.OutputDir = AbsoluteArgumentPath(*o.OutputDir, workingDir);
    // "-" must stay as it is, because writeReport compares with it to choose standard output.
    if (parsed.ok() && o.Report && *o.Report != QLatin1String("-"))
        o.Report = AbsoluteArgumentPath(*o.Report, workingDir);
    return parsed;
}

TKonfig ApplyOptions(const TKonfig &settings, const EncodeOptions &o)
{
    TKonfig k = settings;
    if (o.OutputDir) {
        k.OutputDir = *o.OutputDir;
        // A folder given for this run has to switch off a saved choice of writing beside the
        // inputs, or it would have no effect.
        k.OutputBesideInput = false;
    }
    // The parser refuses this together with --output, so the two settings of the field do not
    // meet.
    if (o.Beside)
        k.OutputBesideInput = true;
    if (o.Pattern)
        k.FileNamePattern = *o.Pattern;
    if (o.Bitrate) {
        k.Bitrate = *o.Bitrate;
        // A quality is 0 to 9, so -1 stands for none; otherwise a saved quality would stay set
        // next to the bit rate asked for.
        k.Vbr = -1;
    }
    if (o.Vbr)
        k.Vbr = *o.Vbr;
    if (o.InfoFrame)
        k.InfoFrame = *o.InfoFrame;
    if (o.Tags)
        k.WriteTags = *o.Tags;
    if (o.Cover)
        k.WriteCover = *o.Cover;
    if (o.ReplayGain)
        k.ReplayGain = *o.ReplayGain;
    if (o.Threads)
        k.Threads = *o.Threads;
    // Without the option the saved action stays, whatever it is.
    if (o.Exists) {
        switch (*o.Exists) {
        case ExistPolicy::Overwrite:
            k.ExistAction = 0;
            break;
        case ExistPolicy::Skip:
        case ExistPolicy::Fail:  // the run fails such outputs before the setting is asked
            k.ExistAction = 1;
            break;
        case ExistPolicy::Ask:
            k.ExistAction = 2;
            break;
        }
    }
    // Not optional like the others: the saved setting is always replaced, and without the option
    // it is off for this run.
    k.AddMp3InFolders = o.Mp3InFolders;
    return k;
}

}  // namespace cli
