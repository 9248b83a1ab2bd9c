#pragma once
// The main window: the input list, the command buttons, and the two tiny buttons to
// minimise and close. It loads the settings and the encoder library when it is created,
// runs batches, and saves the settings when it closes.
#include "about.h"
#include "batchhost.h"
#include "bladeencbinding.h"
#include "form.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QString>
#include <QStringList>

class FileListView;
class QLabel;
class SizeGrip;
class TFormAdding;

namespace entrylist {
class EntryListModel;
struct EntryFacts;
}  // namespace entrylist

namespace platform {
class FlatButton;
class Panel;
}  // namespace platform

class THaupt : public platform::Form, public BatchHost {
    Q_OBJECT
public:
    explicit THaupt(QWidget *parent = nullptr);

    // Controls, in the order of the form.
    QLabel *Image1 = nullptr;
    platform::Panel *PanButtons = nullptr;
    platform::FlatButton *BtnEncode = nullptr;
    platform::FlatButton *BtnOptions = nullptr;
    platform::FlatButton *BtnIDEditor = nullptr;
    platform::FlatButton *BtnQuit = nullptr;
    platform::FlatButton *BtnAbout = nullptr;
    platform::Panel *PanTop = nullptr;
    platform::FlatButton *BtnClose = nullptr;
    platform::FlatButton *BtnMinimize = nullptr;
    platform::Panel *PanLeft = nullptr;
    FileListView *BoxFiles = nullptr;
    QLabel *Label1 = nullptr;
    platform::FlatButton *BtnRemoveFile = nullptr;
    platform::FlatButton *BtnAddFile = nullptr;
    QLabel *Label2 = nullptr;
    platform::FlatButton *BtnFileInfo = nullptr;
    // Shown while a folder is added.
    TFormAdding *FormAdding = nullptr;
    // The entries that BoxFiles shows, with each one's kind, length and state.
    entrylist::EntryListModel *Entries = nullptr;
    // Resizes the window from its lower right corner.
    SizeGrip *Grip = nullptr;

    // The window's first and smallest size, at which it looks as it always did.
    static constexpr int SmallestWidth = 337;
    static constexpr int SmallestHeight = 222;

    // The encoder library's version, zero until it is filled when the window is created
    // (or when the about window first finds the library loaded).
    BE_VERSION BladeVersion;

    // Event handlers.
    void FormCreate();
    void BtnMinimizeClick();
    void BtnCloseClick();
    void BtnQuitClick();
    void BtnOptionsClick();
    void BtnAboutClick();
    void BtnIDEditorClick();
    void BtnEncodeClick();
    void BtnAddFileClick();
    void BtnRemoveFileClick();
    void BtnFileInfoClick();

    // Checks each file and appends the accepted ones to the list, in the given order; a
    // folder adds the files under it, each entry keeping the folder it was added from.
    // The directory that holds the first becomes the add dialog's directory. Used by the
    // add dialog and by files and folders dropped on the list.
    void AddFiles(const QStringList &files);
    // The files and folders of the command line, each added as a selection of its own.
    void AddEachFile(const QStringList &files);

    // The exit's save, forwarded to the settings store with this window as the boxes'
    // owner; the start-up's InitConfig and LoadConfig run in settings::StartConfig.
    bool SaveConfig();

    // BatchHost: what the batch run needs of this window.
    QObject *boxOwner() override { return this; }
    void ProcessMessages() override;
    int FileCount() override;
    QString FileAt(int index) override;
    QString FolderAt(int index) override;
    void SelectFile(int index) override;
    void SetPanLeftEnabled(bool enabled) override;
    void SetPanButtonsEnabled(bool enabled) override;
    int WindowTop() override;
    int ListBottom() override;
    ProgressWindow &Progress() override;
    bool IsApplicationMinimised() override;
    void FlashApplication(bool invert) override;
    void RestoreApplication() override;
    void SetDefaultCursor() override;
    // The entries' ids, facts and states (the list's model); a run's states stay on their
    // rows until the list changes or the next run starts.
    uint64_t EntryIdAt(int index) override;
    int EntryIndexOf(uint64_t id) override;
    QString KindAt(int index) override;
    int64_t FramesAt(int index) override;
    int SampleRateAt(int index) override;
    void RunStarting() override;
    void EntryStateChanged(int index, const run::Job &job) override;
    bool CanRemoveEntries() override { return true; }
    void RemoveEntries(const std::vector<uint64_t> &ids) override;

    // How the about window loads the encoder library and reads or refreshes BladeVersion.
    BladeEncAccess bladeEncAccess();

protected:
    bool FormCloseQuery() override;
    void FormClose() override;
    void FormKeyPress(QChar key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void connectClick(platform::FlatButton *button, void (THaupt::*handler)());

    void appendFile(const QString &path, const QString &folder, const entrylist::EntryFacts &facts);
    // Lays the controls out for the window's size: at the smallest size where they always
    // stood; larger, the list grows with the window and the buttons keep to its edges.
    void layOut();

    // The running file's row, selected and painted at most once a frame of ListFrameMs:
    // short files start hundreds of times a second, and each move and repaint of the list
    // costs the time of a file (more, the larger the window).
    void showFollowedRow();
    static constexpr int ListFrameMs = 40;
    QElapsedTimer sinceListPainted_;  // the list's last repaint at once, during a batch
    QTimer followTimer_;              // shows the row asked for within a frame
    int followedRow_ = -1;            // the row asked for and not shown yet; -1: none
    bool adding_ = false;
};

// The help file's name; made absolute, beside the program, when the main window is created.
extern QString HelpFileName;

// The main window, created first at start-up.
extern THaupt *Haupt;
