/*
 * Maps the verdict of CheckWaveHeader, the same test EncodeFile applies to its input, to a warning
 * text for the caller to show.
 */
#include "checkwavefile.h"

#include "file.h"

WaveFileCheck CheckWaveFile(const QString &path)
{
    QByteArray header(WaveHeaderSize, '\0');
    {
        platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
        // Cut to the bytes really read: a 20-byte file is tested as 20 bytes, not as 36 padded
        // with zeros.
        header.resize(int(file.read(header.data(), WaveHeaderSize)));
        file.close();
    }

    WaveFileCheck check;
    check.Verdict = CheckWaveHeader(header);
    switch (check.Verdict) {
    case WaveCheck::Accepted:
    // No text here either, so an empty WarningText alone does not prove acceptance.
    case WaveCheck::HeaderTooShort:
        break;
    case WaveCheck::NotRiffWave:
        check.WarningText = QStringLiteral("Invalid wave file.");
        break;
    case WaveCheck::NotPcmMonoStereo:
        check.WarningText = QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
        break;
    case WaveCheck::NotSupportedRate:
        check.WarningText = QStringLiteral("Unsupported wave format. (has to be 16bit, 32kHz/44kHz/48kHz)");
        break;
    }
    return check;
}
