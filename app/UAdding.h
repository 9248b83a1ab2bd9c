#pragma once
// The small window shown while a folder is added to the input list: the folder, how
// many of its files are listed so far, and "&Stop" (Esc and the close button stop too).
// Modal, so that the list cannot change under the adding; the main window paints on.
#include "form.h"
#include "inputlist.h"

#include <functional>

class QLabel;

namespace platform {
class FlatButton;
}  // namespace platform

class TFormAdding : public platform::Form, public inputlist::AddingView {
    Q_OBJECT
public:
    explicit TFormAdding(QWidget *parent = nullptr);

    QLabel *LblFolder = nullptr;
    QLabel *LblCount = nullptr;
    platform::FlatButton *BtnStop = nullptr;

    void BtnStopClick();

    // inputlist::AddingView
    void BeginAdding(const QString &folder, const std::function<void()> &stop) override;
    void ShowAdding() override;
    void SetAddedCount(int count) override;
    void EndAdding() override;

protected:
    void FormKeyPress(QChar key) override;
    bool FormCloseQuery() override;

private:
    std::function<void()> stop_;  // set from BeginAdding to EndAdding
};
