#pragma once
// The ID3 editor window: opens one MP3 file, shows its ID3v1 tag (or, when it has none,
// its ID3v2 tag) in six fields, and saves or removes the tags through the operations of
// tagfile.h, which keep the ID3v2 tag in step. Created once, shown modally.
#include "dialogs.h"
#include "form.h"
#include "tagfile.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace platform {
class FlatButton;
}

class TFormTagEditor : public platform::Form, public tagedit::TagEditorFields {
    Q_OBJECT
public:
    explicit TFormTagEditor(QWidget *parent = nullptr);

    // Controls, in the order of the form.
    QGroupBox *GroupBox1 = nullptr;
    platform::FlatButton *BtnOpen = nullptr;
    platform::FlatButton *BtnSave = nullptr;
    QLineEdit *EdFile = nullptr;
    platform::FlatButton *BtnRemove = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    platform::FlatButton *BtnClose = nullptr;
    platform::OpenFileOptions MyOpenDlg;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *EdTitle = nullptr;
    QLineEdit *EdArtist = nullptr;
    QLineEdit *EdAlbum = nullptr;
    QLineEdit *EdComment = nullptr;
    QLineEdit *EdYear = nullptr;
    QComboBox *ComboGenre = nullptr;
    // A file has been picked and is the target of Save and Remove.
    bool FileLoaded = false;

    // Event handlers.
    void FormCreate();
    void BtnOpenClick();
    void BtnSaveClick();
    void BtnRemoveClick();
    void BtnCloseClick();

    // The tag operations on this window's file and fields (see tagfile.h).
    bool TagExists() const;
    void LoadTag();
    void RemoveTag();
    void WriteTag();
    void ControlsToTag();
    void TagToControls();

    // What the tag operations read and write.
    QString tagFileName() const override;
    bool isFileLoaded() const override;
    tagedit::TagFields tagFields() const override;
    void showTagFields(const tagedit::TagFields &fields) override;

protected:
    void FormShow() override;

private:
    void buildControls();
    void setFileText(const QString &text);
    void showFailure(const QString &text);
};

// The one editor window of the program, created at start-up.
extern TFormTagEditor *FormTagEditor;
