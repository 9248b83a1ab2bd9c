#include "checkwavefile.h"

#include "file.h"
#include "messagebox.h"
#include "waveheader.h"

#include <QFileInfo>

bool CheckWaveFile(QObject *owner, const QString &path)
{
    QByteArray header(WaveHeaderSize, '\0');
    {
        platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
        header.resize(int(file.read(header.data(), WaveHeaderSize)));
        file.close();
    }

    QString text;
    switch (CheckWaveHeader(header)) {
    case WaveCheck::Accepted:
        return true;
    case WaveCheck::HeaderTooShort:
        return false;
    case WaveCheck::NotRiffWave:
        text = QStringLiteral("Invalid wave file.");
        break;
    case WaveCheck::NotPcmMonoStereo:
        text = QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
        break;
    case WaveCheck::NotSupportedRate:
        text = QStringLiteral("Unsupported wave format. (has to be 16bit, 32kHz/44kHz/48kHz)");
        break;
    }
    platform::MessageBox(owner, text, QFileInfo(path).fileName(), platform::MsgIcon::Warning,
                         platform::MsgButtons::Ok);
    return false;
}
