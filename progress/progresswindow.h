#pragma once
// The progress window as the batch run and the progress operations see it: what they
// write into it and how they show and place it. TFormProgress implements it; tests use
// a stand-in. Every call happens on the GUI thread.
#include <QString>
#include <functional>

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    // Shows the window modeless; its show handler resets it (AbortRequested cleared,
    // both time labels "00:00:00", status "Ready.", both gauges 0; LblBatch kept).
    virtual void ShowProgress() = 0;
    // Closes the window; it hides and lives on for the next run.
    virtual void CloseProgress() = 0;
    // Moves the window's top edge to `top` (screen coordinates); its left edge stays.
    virtual void SetProgressTop(int top) = 0;
    // Marks the whole window for repainting.
    virtual void InvalidateProgress() = 0;

    // Caption of LblBatch ("3 of 7").
    virtual void SetBatchCaption(const QString &text) = 0;
    // Caption of LblStatus, repainted at once.
    virtual void SetStatusCaption(const QString &text) = 0;
    // Sets a gauge (0 to 100; the gauge clamps above 100).
    virtual void SetFileGauge(int percent) = 0;
    virtual void SetBatchGauge(int percent) = 0;
    // Brings both gauges up to date on the screen at once, GaugeBatch first (a gauge
    // whose picture is current is left as it is).
    virtual void RepaintGauges() = 0;
    // Captions of LblTime and LblTimeRemain.
    virtual void SetTimeCaptions(const QString &elapsed, const QString &estimated) = 0;
    // The user confirmed "Abort encoding ?" since the window was last shown.
    virtual bool IsAbortRequested() const = 0;
    // Called with true just before "Abort encoding ?" is asked and with false once it is
    // answered (on Yes after the abort is requested). An empty handler removes it.
    virtual void SetAbortQuestionHandler(std::function<void(bool asking)> handler) = 0;
};
