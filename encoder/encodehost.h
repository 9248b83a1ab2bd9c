#pragma once
// What the single-file encoder needs from the window that runs it: the owner of its
// message boxes, the progress operations, the abort flag and the message pump.
#include <QObject>
#include <QString>

class EncodeHost {
public:
    virtual ~EncodeHost() = default;
    // Owner of the encoder's message boxes (the main window).
    virtual QObject *boxOwner() = 0;
    // Status line of the progress window, repainted at once; never throws.
    virtual void SetStatus(const QString &text) = 0;
    // Both gauges; a negative value leaves that gauge unchanged; never throws.
    virtual void SetProgress(int filePercent, int batchPercent) = 0;
    // Puts GetElapsedTime() into LblTime and GetEstimatedTime() into LblTimeRemain.
    virtual void UpdateTimeLabels() = 0;
    // The progress window's AbortRequested.
    virtual bool AbortRequested() = 0;
    // Processes all pending window messages.
    virtual void ProcessMessages() = 0;
};
