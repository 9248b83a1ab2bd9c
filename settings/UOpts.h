#pragma once
// The options dialog: edits the output directory, the three MPEG header flags, the bit
// rate, the encoding quality and info frame, the file-exists policy and the number of
// files encoded at once of `Konfig`. Controls are loaded from `Konfig` at each showing
// and copied back only by OK.
#include "form.h"

class QCheckBox;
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
    QLabel *LblQuality;
    QComboBox *ComboQuality;  // "Constant bit rate", then "VBR 0 (best)" to "VBR 9 (smallest)"
    QFrame *Bevel2;
    platform::RadioGroup *RadioFileExists;
    QFrame *Bevel3;
    QCheckBox *CheckInfoFrame;
    QCheckBox *CheckWriteTags;
    QLabel *LblThreads;
    QComboBox *ComboThreads;  // "Automatic", then "1" to "16"
    QFrame *Bevel4;
    platform::FlatButton *BtnOK;
    platform::FlatButton *BtnCancel;

    // Whether the loaded encoder library can encode with a VBR quality and write the info
    // frame; while it cannot, the quality list and the info frame box are disabled and
    // keep what is stored. False until told otherwise.
    void SetVbrAvailable(bool available);

protected:
    void FormShow() override;

private:
    void BtnOKClick();
    void BtnCancelClick();
    void BtnBrowseClick();
    // The bit rate list and the info frame box as the quality and the library allow.
    void UpdateQualityControls();

    bool vbrAvailable_ = false;
    bool infoFrame_ = false;  // the info frame choice for constant bit rate, kept while a VBR quality shows it on
};

extern TFormOptions *FormOptions;
