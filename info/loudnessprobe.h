#pragma once
// The wave info window's loudness line: a recording measured on demand, on a thread of its
// own so that the window stays responsive, as EBU R 128 integrated loudness and true peak.
#include "trackmeter.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class QThread;

// The line for a measurement: "-14.20 LUFS, peak -0.10 dBTP"; "silence" for a recording
// without any sound; "no loudness (too short), peak -3.00 dBTP" for one with sound but no
// 400 ms block above the gate; "unknown" when it could not be measured.
QString LoudnessText(const std::optional<loudness::FileLoudness> &measured);

class LoudnessProbe : public QObject {
    Q_OBJECT
public:
    explicit LoudnessProbe(QObject *parent = nullptr);
    // Stops a measurement still running and waits for its thread.
    ~LoudnessProbe() override;

    // Measures the recording at `path` as the audio reader decodes it (a measurement still
    // running is stopped first); `measured` follows on this object's thread.
    void start(const QString &path);
    // Stops a running measurement and waits for its thread; nothing is reported for it.
    void stop();
    bool running() const;

signals:
    void measured(const QString &text);

private:
    QThread *thread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_;
};
