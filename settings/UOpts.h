#pragma once
// The options dialog: edits the output directory, the three MPEG header flags, the bit
// rate and the file-exists policy of `Konfig`. Controls are loaded from `Konfig` at each
// showing and copied back only by OK.
#include "form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;
namespace platform { class FlatButton; class RadioGroup; }

class TFormOptions : public platform::Form {
    Q_OBJECT
public:
    explicit TFormOptions(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *EdOutput;
    platform::FlatButton *BtnBrowse;
    QFrame *Bevel1;
    platform::RadioGroup *RadioCopyright;
    platform::RadioGroup *RadioPrivate;
    platform::RadioGroup *RadioOriginal;
    QLabel *Label6;
    QComboBox *ComboBitrate;
    QFrame *Bevel2;
    platform::RadioGroup *RadioFileExists;
    QFrame *Bevel3;
    platform::FlatButton *BtnOK;
    platform::FlatButton *BtnCancel;

protected:
    void FormShow() override;

private:
    void BtnOKClick();
    void BtnCancelClick();
    void BtnBrowseClick();
};

extern TFormOptions *FormOptions;
