/*
 * Decides whether a file may join the input list by opening it once and then testing what was
 * learned. Size, reader verdict and fit to the encoder's limits are tested in that order, and the
 * first failure determines the answer. Refusals also carry the reader's information.
 */
#include "checkinputfile.h"

#include "audioreader.h"
#include "encodertexts.h"
#include "wavelayout.h"

#include <QFileInfo>

namespace {

InputFileCheck Refused(InputCheck verdict, const QString &text, const audio::AudioInfo &info)
{
    InputFileCheck check;
    check.Verdict = verdict;
    check.WarningText = text;
    check.Info = info;
    return check;
}

}  // namespace

InputFileCheck CheckInputFile(const QString &path, const EncoderLimits &limits)
{
    audio::Verdict verdict = audio::Verdict::NotAContainer;
    audio::AudioInfo info;
    int64_t size = 0;
    {
        // The file is held open while its size is taken, and closed before the verdict
        // is told: a warning box must not keep it from a writer.
        const audio::AudioReader reader = audio::AudioReader::open(path);
        verdict = reader.verdict();
        // Copied out, because the reader ends with this block while the tests below still need the
        // information.
        info = reader.info();
        size = QFileInfo(path).size();
    }

    // Comes before the verdict, so a 20-byte file is refused silently even when the reader also
    // finds no container in it.
    if (size < WaveHeaderSize)
        return Refused(InputCheck::TooShort, QString(), info);
    // Every verdict but Opened must return here: one without a case would go on to the fit test
    // and could be accepted.
    switch (verdict) {
    case audio::Verdict::Opened:
        break;
    case audio::Verdict::NotAContainer:
    case audio::Verdict::NotDecodable:
        return Refused(InputCheck::NotAudio, RefusalText(verdict), info);
    case audio::Verdict::UnsupportedChannels:
        return Refused(InputCheck::UnsupportedChannels, RefusalText(verdict), info);
    case audio::Verdict::Protected:
        return Refused(InputCheck::Protected, RefusalText(verdict), info);
    }

    const InputFit fit = CheckInputFit(info, limits);
    switch (fit) {
    case InputFit::Fits:
        break;
    case InputFit::RateNotTaken:
        return Refused(InputCheck::RateNotTaken, InputFitText(fit, limits), info);
    case InputFit::TooDeep:
        return Refused(InputCheck::TooDeep, InputFitText(fit, limits), info);
    }
    InputFileCheck accepted;
    accepted.Info = std::move(info);
    return accepted;
}
