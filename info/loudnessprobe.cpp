#include "loudnessprobe.h"

#include <QThread>
#include <cmath>
#include <functional>

QString LoudnessText(const std::optional<loudness::FileLoudness> &measured)
{
    if (!measured)
        return QStringLiteral("unknown");
    if (measured->Peak <= 0)
        return QStringLiteral("silence");
    const QString peak = QString::asprintf("peak %.2f dBTP", 20.0 * std::log10(measured->Peak));
    if (!std::isfinite(measured->Loudness))
        return QStringLiteral("no loudness (too short), ") + peak;
    return QString::asprintf("%.2f LUFS, ", measured->Loudness) + peak;
}

LoudnessProbe::LoudnessProbe(QObject *parent) : QObject(parent) {}

LoudnessProbe::~LoudnessProbe()
{
    stop();
}

namespace {

// The measurement's thread. A thread class of its own rather than QThread::create, whose
// deferred call brings std::call_once's thread-local state and with it the dynamic
// loader into the program's links.
class MeasureThread : public QThread {
public:
    MeasureThread(std::function<void()> work) : work_(std::move(work)) {}

protected:
    void run() override { work_(); }

private:
    std::function<void()> work_;
};

}  // namespace

void LoudnessProbe::start(const QString &path)
{
    stop();
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    stop_ = stopFlag;
    // The thread ends before the probe goes (stop() waits for it), so it may name the probe;
    // the result it posts is dropped with the probe, or when the probe was stopped.
    thread_ = new MeasureThread([this, path, stopFlag] {
        std::optional<loudness::FileLoudness> result;
        bool stopped = false;
        try {
            result = loudness::MeasureFile(path, loudness::Measure::AsDecoded, [&stopFlag] { return stopFlag->load(); },
                                           &stopped);
        } catch (...) {
            result.reset();
        }
        if (stopped)
            return;
        const QString text = LoudnessText(result);
        QMetaObject::invokeMethod(
            this,
            [this, stopFlag, text] {
                if (!stopFlag->load())
                    emit measured(text);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}

void LoudnessProbe::stop()
{
    if (!thread_)
        return;
    stop_->store(true);
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

bool LoudnessProbe::running() const
{
    return thread_ && thread_->isRunning();
}
