#pragma once
// A sink of the encoding core that keeps only the warnings, for the suites that encode
// with the real encoder library and look at the MP3 files alone.
#include "encoderecording.h"

#include <QStringList>

class QuietSink : public EncodeSink {
public:
    QStringList warnings;
    void Status(const QString &) override {}
    void Consumed(int64_t, int) override {}
    bool WaitWhilePausedThenAskStop() override { return false; }
    void Warning(const EncodeMessage &message) override { warnings << message.Text; }
};
