#pragma once
// The progress window of a batch run: batch position and pie, the current file's status
// line and bar, elapsed and estimated time, and the abort request (close button, Esc).
// Borderless and on top; dragged by its surface; hidden, not destroyed, when closed.
#include "form.h"
#include "progresswindow.h"

class QGroupBox;
class QLabel;

namespace platform {
class FlatButton;
class Gauge;
class Panel;
}  // namespace platform

class TFormProgress : public platform::Form, public ProgressWindow {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget *parent = nullptr);

    // Controls, in the order of the form.
    QLabel *ImgBorder = nullptr;
    platform::Panel *PanHg = nullptr;
    QGroupBox *GroupBatchj = nullptr;
    QLabel *LblBatch = nullptr;
    platform::Gauge *GaugeBatch = nullptr;
    QGroupBox *GroupCurrent = nullptr;
    platform::Gauge *GaugeStatus = nullptr;
    QLabel *LblStatus = nullptr;
    QGroupBox *GroupTime = nullptr;
    QLabel *label3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LblTime = nullptr;
    QLabel *LblTimeRemain = nullptr;
    platform::Panel *PanBtns = nullptr;
    platform::FlatButton *BtnClose = nullptr;

    // The user confirmed "Abort encoding ?" during the current run. Cleared only when
    // the window is shown.
    bool AbortRequested = false;

    // Asks "Abort encoding ?"; Yes sets AbortRequested and the status
    // "Aborting, please wait...", No changes nothing. Also called by the main window's Esc.
    void AskAbort();
    void BtnCloseClick();

    // ProgressWindow
    void ShowProgress() override;
    void CloseProgress() override;
    void SetProgressTop(int top) override;
    void InvalidateProgress() override;
    void SetBatchCaption(const QString &text) override;
    void SetStatusCaption(const QString &text) override;
    void SetFileGauge(int percent) override;
    void SetBatchGauge(int percent) override;
    void RepaintGauges() override;
    void SetTimeCaptions(const QString &elapsed, const QString &estimated) override;
    bool IsAbortRequested() const override { return AbortRequested; }
    void SetAbortQuestionHandler(std::function<void(bool asking)> handler) override
    {
        abortQuestionHandler_ = std::move(handler);
    }

protected:
    void FormShow() override;
    void FormKeyPress(QChar key) override;

private:
    void buildControls();

    std::function<void(bool)> abortQuestionHandler_;
};

// The one progress window, created hidden at start-up.
extern TFormProgress *FormProgress;
