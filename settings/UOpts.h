#pragma once
// The options dialog: edits the output directory, the three MPEG header flags, the bit
// rate, the encoding quality and info frame, the file-exists policy, whether the tags and
// the cover picture are copied, the number of files encoded at once, the file name
// pattern, whether the files go beside their inputs and whether added folders bring
// their MP3 files, of `Konfig`. Controls are loaded from `Konfig` at each showing and
// copied back only by OK.
#include "form.h"
#include "inputtags.h"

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
    QCheckBox *CheckWriteCover;  // "Copy the cover picture"; disabled while the tag box is off
    QLabel *LblThreads;
    QComboBox *ComboThreads;  // "Automatic", then "1" to "16"
    QLabel *LblReplayGain;
    QComboBox *ComboReplayGain;  // "Off", "Track gain", "Track and album gain"
    QFrame *Bevel4;
    QLabel *LblPattern;
    QLineEdit *EdPattern;     // the file name pattern; empty: each input's own name
    QLabel *LblExample;       // "Example: " and the name the pattern gives the example input
    QCheckBox *CheckBeside;   // "Beside the input files"; the output directory is disabled while on
    QFrame *Bevel5;
    QCheckBox *CheckMp3InFolders;  // "Add MP3 files found in folders"
    QCheckBox *CheckErrorsInList;  // "Report errors in the list, without a box"
    QFrame *Bevel6;
    platform::FlatButton *BtnOK;
    platform::FlatButton *BtnCancel;

    // Whether the loaded encoder library can encode with a VBR quality and write the info
    // frame; while it cannot, the quality list and the info frame box are disabled and
    // keep what is stored. False until told otherwise.
    void SetVbrAvailable(bool available);

    // The input whose name the example shows: the main window's selected entry, with the
    // folder it was added from (empty for a file added on its own); an empty path for
    // none, when a made-up input with sample tags stands in. The input's tags are read
    // once, when the dialog is next shown.
    void SetExampleInput(const QString &path, const QString &addedFrom);
    // The path below the output folder that the pattern and the beside box, as the
    // controls hold them, give the example input.
    QString ExampleName() const;

protected:
    void FormShow() override;

private:
    void BtnOKClick();
    void BtnCancelClick();
    void BtnBrowseClick();
    // The bit rate list and the info frame box as the quality and the library allow.
    void UpdateQualityControls();
    // The output directory's edit and browse button, disabled while the beside box is on.
    void UpdateOutputControls();
    // The cover box, disabled while the tag box is off: the picture goes with the tags.
    void UpdateCoverControl();
    void UpdateExample();

    bool vbrAvailable_ = false;
    bool infoFrame_ = false;  // the info frame choice for constant bit rate, kept while a VBR quality shows it on
    QString examplePath_;     // the example input; empty for the made-up one
    QString exampleFolder_;   // the folder it was added from
    InputTags exampleTags_;
};

extern TFormOptions *FormOptions;
