/*
 * Builds the wording of the message boxes: titles from the program's title plus a suffix, texts
 * from fixed literals. Texts about one particular file pass through a shared helper that puts the
 * path in front, while the add-time warnings come without a path and are chosen by a verdict or a
 * fit result. Each call makes a new string and no state is kept.
 */
#include "encodertexts.h"

#include "programtitle.h"

namespace {

// The carriage return splits path and message, so "a.wav" gives "a.wav:", a break, then "Invalid
// wave file.".
QString aboutFile(const QString &input, const QString &text)
{
    return input + QStringLiteral(":\r") + text;
}

}  // namespace

QString EncoderErrorTitle()
{
    return platform::ProgramTitle() + QStringLiteral(" Error");
}

QString EntryErrorTitle()
{
    return platform::ProgramTitle() + QStringLiteral(" - Error");
}

// A verdict without a case here leaves the switch and gives the same empty text as Opened, so a
// new refusal needs its own case.
QString RefusalText(audio::Verdict verdict)
{
    switch (verdict) {
    case audio::Verdict::Opened:
        break;
    case audio::Verdict::NotAContainer:
    case audio::Verdict::NotDecodable:
        return QStringLiteral("Invalid wave file.");
    case audio::Verdict::UnsupportedChannels:
        return QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
    case audio::Verdict::Protected:
        return QStringLiteral("Unsupported sample format. (the file is protected)");
    }
    return QString();
}

// Pass the limits that CheckInputFit was given, or the rates named may not be those that were
// tested: 22050 Hz refused without wide samples gets the 32/44/48 kHz text.
QString InputFitText(InputFit fit, const EncoderLimits &limits)
{
    switch (fit) {
    case InputFit::Fits:
        break;
    case InputFit::RateNotTaken:
        return limits.WideSamples ? QStringLiteral("Unsupported sample rate. (has to be 8kHz to 192kHz)")
                                  : QStringLiteral("Unsupported sample rate. (the encoder library takes "
                                                   "32kHz/44kHz/48kHz only)");
    case InputFit::TooDeep:
        return QStringLiteral("Unsupported sample format. (the encoder library takes up to 16bit; "
                              "24bit, 32bit and float samples need a newer BLADEENC.DLL)");
    }
    return QString();
}

QString InvalidInputText(const QString &input)
{
    return aboutFile(input, QStringLiteral("Invalid wave file."));
}

QString UnsupportedInputText(const QString &input)
{
    return aboutFile(input, QStringLiteral("Unsupported wave file."));
}

QString SamplesEndEarlyText(const QString &input)
{
    return aboutFile(input, QStringLiteral("The samples end early: the file is damaged or was cut."));
}

QString TagsRewriteFailedText(const QString &mp3, const QString &why)
{
    // The reason is filled in before the path is joined on, so a "%1" in a file name stays as it
    // is.
    return aboutFile(mp3, QStringLiteral("The tags could not be written anew: %1").arg(why));
}

QString OutputIsInputText(const QString &input)
{
    return aboutFile(input, QStringLiteral("The output file would overwrite the input file."));
}

QString StreamOpenErrorText()
{
    return QStringLiteral("Error opening encoding stream.");
}

QString EncodingErrorText()
{
    return QStringLiteral("Encoding Error");
}

QString FlushWarningText()
{
    return QStringLiteral("Unable to flush encoding buffer");
}

QString InfoFrameWarningText()
{
    return QStringLiteral("Unable to write the info frame");
}

QString ReplayGainWarningText()
{
    return QStringLiteral("Unable to write the ReplayGain tags");
}

QString StreamCloseWarningText()
{
    return QStringLiteral("Error closing encoding stream.");
}

QString UnknownErrorText()
{
    return QStringLiteral("Unknown error");
}
