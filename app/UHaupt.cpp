/*
 * Runs the main window: it builds the controls, fills the list of input files, opens the other
 * dialogs and serves a batch run as its BatchHost. Files come from the add dialog, a drop or the
 * command line, pass through inputlist and end up in Entries, the model that BoxFiles shows and
 * the batch reads by row. Adding a folder and encoding both let the event loop turn inside a
 * handler, so adding_ holds off drops and IsEncoding holds off a close. The window size and the
 * last folder are kept in Konfig, which is saved on closing.
 */
#include "UHaupt.h"

#include "UAbout.h"
#include "UAdding.h"
#include "UOpts.h"
#include "UProgress.h"
#include "UTagEdit.h"
#include "UWavInfo.h"
#include "batchrun.h"
#include "configstore.h"
#include "dialogs.h"
#include "entrylist.h"
#include "errorbox.h"
#include "filelistview.h"
#include "flatbutton.h"
#include "help.h"
#include "inputlist.h"
#include "messagebox.h"
#include "panel.h"
#include "konfig.h"
#include "look.h"
#include "pictures.h"
#include "programtitle.h"
#include "sizegrip.h"
#include "wavinfo.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <algorithm>

// A bare name until FormCreate joins it to the program's directory, so it must not be used as a
// path before then.
QString HelpFileName = QStringLiteral("tavrixmp3.hlp");
THaupt *Haupt = nullptr;

namespace {

const QColor maroon(128, 0, 0);

// What a folder's scan does with the MP3 and MP2 files it meets, as the settings say.
folderscan::Mp3InFolders mp3InFolders()
{
    return Konfig.AddMp3InFolders ? folderscan::Mp3InFolders::Check : folderscan::Mp3InFolders::PassOver;
}

}  // namespace

THaupt::THaupt(QWidget *parent)
    : platform::Form(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(platform::ProgramTitle());
    // Single shot, because each start stands for one postponed selection; SelectFile starts it
    // again when another row has to wait.
    followTimer_.setSingleShot(true);
    connect(&followTimer_, &QTimer::timeout, this, [this] { showFollowedRow(); });
    // Larger than its first size, the list grows with the window (layOut).
    setMinimumSize(SmallestWidth, SmallestHeight);
    resize(SmallestWidth, SmallestHeight);
    setFont(platform::classicFont(11));
    platform::setBlackWindowColours(this);
    setWindowIcon(QIcon(platform::programIcon(32)));
    // Must come before FormCreate and before the first resize event: FormCreate uses the list and
    // the button panel, and layOut uses the controls without checking for null.
    buildControls();
    setRaisedInnerEdge(true);
    setDragBySurface(true);
    // After the labels were made to drag this window: the adding window's are its own.
    FormAdding = new TFormAdding(this);
    // An error raised by a step of the creation skips the steps after it; the window
    // opens all the same.
    platform::runGuarded(this, [this] { FormCreate(); });
}

// Ties a button to a member function and runs it under runGuarded, so an error raised in a handler
// is dealt with there and does not escape into Qt's event dispatch. The member pointer is captured
// by value, since the lambda outlives this call.
void THaupt::connectClick(platform::FlatButton *button, void (THaupt::*handler)())
{
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { platform::runGuarded(this, [this, handler] { (this->*handler)(); }); });
}

// Creates the controls at their places for the smallest window. layOut repeats many of these
// numbers and adds the growth to them, so a changed position or size has to be changed in both:
// PanButtons, for example, stands at x 205 here and at 205 + dw there.
void THaupt::buildControls()
{
    auto whiteLabel = [](QLabel *label, int pixels) {
        label->setFont(platform::classicFont(pixels));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
    };
    auto speedButton = [this](const QString &caption, QWidget *parent, int x, int y, int w, int h,
                              void (THaupt::*handler)()) {
        auto *button = new platform::FlatButton(caption, parent);
        button->setGeometry(x, y, w, h);
        connectClick(button, handler);
        return button;
    };

    Image1 = new QLabel(this);
    Image1->setGeometry(1, 1, 335, 35);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(pictures::header());
    Image1->setAccessibleName(platform::ProgramTitle());

    PanButtons = new platform::Panel(this, platform::Panel::Raised, Qt::black);
    PanButtons->setGeometry(205, 16, 129, 201);
    BtnEncode = speedButton(QStringLiteral("&Encode"), PanButtons, 12, 16, 105, 22, &THaupt::BtnEncodeClick);
    BtnOptions = speedButton(QStringLiteral("&Options"), PanButtons, 12, 49, 105, 22, &THaupt::BtnOptionsClick);
    BtnIDEditor = speedButton(QStringLiteral("&ID3 Editor"), PanButtons, 12, 81, 105, 22, &THaupt::BtnIDEditorClick);
    BtnQuit = speedButton(QStringLiteral("&Quit"), PanButtons, 12, 168, 105, 22, &THaupt::BtnQuitClick);
    BtnAbout = speedButton(QStringLiteral("&About"), PanButtons, 12, 114, 105, 22, &THaupt::BtnAboutClick);

    PanTop = new platform::Panel(this, platform::Panel::None, platform::darkRed());
    PanTop->setGeometry(312, 2, 22, 10);
    BtnClose = speedButton(QString(), PanTop, 12, 0, 10, 10, &THaupt::BtnCloseClick);
    BtnClose->setGlyph(platform::closeGlyph(), QStringLiteral("Close"));
    BtnMinimize = speedButton(QString(), PanTop, 0, 0, 10, 10, &THaupt::BtnMinimizeClick);
    BtnMinimize->setGlyph(pictures::minimizeGlyph(), QStringLiteral("Minimize"));

    PanLeft = new platform::Panel(this, platform::Panel::Raised, maroon);
    PanLeft->setGeometry(5, 40, 196, 177);

    Entries = new entrylist::EntryListModel(this);
    BoxFiles = new FileListView(Entries, PanLeft);
    BoxFiles->setGeometry(8, 32, 177, 105);
    BoxFiles->setAcceptDrops(true);
    BoxFiles->viewport()->setAcceptDrops(true);
    BoxFiles->setDragDropMode(QAbstractItemView::DropOnly);
    // Both the list and its viewport are watched, because in a Qt scroll area drag and drop events
    // reach the viewport while key presses go to the view that has the focus.
    BoxFiles->installEventFilter(this);
    BoxFiles->viewport()->installEventFilter(this);
    BoxFiles->setAccessibleName(QStringLiteral("Input wave files"));

    Label1 = new QLabel(QStringLiteral("Input &wave files:"), PanLeft);
    Label1->move(8, 8);
    whiteLabel(Label1, 13);
    QFont underlined = Label1->font();
    underlined.setUnderline(true);
    Label1->setFont(underlined);
    Label1->adjustSize();
    // The buddy makes the label's mnemonic, Alt+W, move the focus to the list.
    Label1->setBuddy(BoxFiles);

    BtnRemoveFile = speedButton(QStringLiteral("&Remove file"), PanLeft, 112, 144, 73, 22, &THaupt::BtnRemoveFileClick);
    BtnAddFile = speedButton(QStringLiteral("A&dd file(s)"), PanLeft, 8, 144, 73, 22, &THaupt::BtnAddFileClick);

    Label2 = new QLabel(QStringLiteral("v1.11"), this);
    Label2->move(160, 16);
    whiteLabel(Label2, 11);
    Label2->adjustSize();

    BtnFileInfo = speedButton(QStringLiteral("?"), PanLeft, 88, 144, 17, 22, &THaupt::BtnFileInfoClick);
    BtnFileInfo->setAccessibleName(QStringLiteral("Wave file info"));

    // The two small buttons stay above the header picture.
    PanTop->raise();

    Grip = new SizeGrip(this);
}

// Works from the fixed places of the smallest window and never from the current ones, so repeated
// resizing cannot add up errors. At 400 by 300, dw is 63 and dh is 78: the list becomes 240 by 183
// and PanButtons moves to x 268, which keeps its gap of 3 pixels to the right edge.
void THaupt::layOut()
{
    // How much larger than its smallest size the window is.
    const int dw = std::max(0, width() - SmallestWidth);
    const int dh = std::max(0, height() - SmallestHeight);
    Image1->setGeometry(1, 1, 335 + dw, 35);
    Image1->setPixmap(pictures::header(335 + dw));
    PanButtons->move(205 + dw, 16);
    PanTop->move(312 + dw, 2);
    PanLeft->resize(196 + dw, 177 + dh);
    BoxFiles->resize(177 + dw, 105 + dh);
    BtnAddFile->move(8, 144 + dh);
    BtnFileInfo->move(88, 144 + dh);
    BtnRemoveFile->move(112, 144 + dh);
    Grip->place();
}

void THaupt::resizeEvent(QResizeEvent *event)
{
    platform::Form::resizeEvent(event);
    layOut();
    // The size that the next start opens with.
    Konfig.WindowWidth = width();
    Konfig.WindowHeight = height();
}

void THaupt::BtnMinimizeClick()
{
    showMinimized();
}

void THaupt::BtnCloseClick()
{
    close();
}

void THaupt::BtnQuitClick()
{
    BtnCloseClick();
}

void THaupt::BtnRemoveFileClick()
{
    const int k = BoxFiles->selectedRow();
    if (k < 0)
        return;
    Entries->RemoveRow(k);
    BoxFiles->update();
    // The selection stays on the same row, where the following entry has moved up. Removing row 1
    // of three selects row 1 again; removing row 2, the last, selects row 1; removing the sole
    // entry gives -1, the value FormCreate uses for no selection.
    const int next = k < Entries->Count() ? k : Entries->Count() - 1;
    BoxFiles->setCurrentRow(next);
}

// Handles drags, drops and the Delete key for the list. Returning true ends the event here;
// whatever breaks out of the switch goes on to the base class.
bool THaupt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == BoxFiles || watched == BoxFiles->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            // A drag is refused while files are being added, since a second adding would run
            // inside the first one's event loop.
            if (drag->mimeData()->hasUrls() && !adding_) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            QStringList files;
            const QList<QUrl> urls = drop->mimeData()->urls();
            for (const QUrl &url : urls)
                if (url.isLocalFile())
                    files << url.toLocalFile();
            drop->acceptProposedAction();
            // Added once the drop has ended: a folder's adding runs the event loop, and
            // the program the files came from waits for the drop's end.
            if (!files.isEmpty())
                QTimer::singleShot(0, this, [this, files] {
                    // Asked again here, because another adding may have begun between the drop and
                    // this turn of the event loop; the dropped files are then left out.
                    if (!adding_)
                        platform::runGuarded(this, [this, files] { AddFiles(files); });
                });
            return true;
        }
        case QEvent::KeyPress:
            if (watched == BoxFiles && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
                platform::runGuarded(this, [this] { BtnRemoveFileClick(); });
                return true;
            }
            break;
        default:
            break;
        }
    }
    return platform::Form::eventFilter(watched, event);
}

void THaupt::appendFile(const QString &path, const QString &folder, const entrylist::EntryFacts &facts)
{
    Entries->Append(path, folder, facts);
}

void THaupt::AddFiles(const QStringList &files)
{
    // Set for as long as inputlist works, and put back on every way out, an exception included.
    // Without the reset, the list would refuse drops from then on.
    const QScopedValueRollback<bool> adding(adding_, true);
    inputlist::AddFiles(
        this, files, [this](const QString &path, const QString &folder, const entrylist::EntryFacts &facts) {
            appendFile(path, folder, facts);
        },
        Konfig.LastOpenDir, FormAdding, mp3InFolders());
}

void THaupt::AddEachFile(const QStringList &files)
{
    const QScopedValueRollback<bool> adding(adding_, true);
    inputlist::AddEachFile(
        this, files, [this](const QString &path, const QString &folder, const entrylist::EntryFacts &facts) {
            appendFile(path, folder, facts);
        },
        Konfig.LastOpenDir, FormAdding, mp3InFolders());
}

void THaupt::BtnAddFileClick()
{
    platform::OpenFileOptions options;
    options.title = QStringLiteral("Add file(s)");
    // Every kind of recording the reader takes is shown at first; the dialog shows the
    // files of the selected type, and a name with a wildcard selects no file, so "*.wav"
    // hides nothing.
    options.filter = QStringLiteral(
        "Audio files (*.wav *.wave *.rf64 *.w64 *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.caf *.m4a *.m4b "
        "*.mp4 *.mov *.3gp *.3g2 *.mp3 *.mp2 *.aac *.wv *.tta *.wma *.asf *.wmv *.ac3 *.eac3 *.mka *.mkv *.webm *.avi)|"
        "*.wav;*.wave;*.rf64;*.w64;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.oga;*.opus;*.caf;*.m4a;*.m4b;*.mp4;*.mov;*.3gp;*.3g2;"
        "*.mp3;*.mp2;*.aac;*.wv;*.tta;*.wma;*.asf;*.wmv;*.ac3;*.eac3;*.mka;*.mkv;*.webm;*.avi|"
        "wave files (*.wav)|*.wav|"
        "All files (*)|*");
    options.filterIndex = 1;
    options.defaultExtension = QStringLiteral("wav");
    options.fileName = QStringLiteral("*.wav");
    options.initialDir = Konfig.LastOpenDir;
    options.multiSelect = true;
    options.fileMustExist = true;
    options.pathMustExist = true;
    const platform::OpenFileResult chosen = platform::OpenFileDialog(this, options);
    if (!chosen.accepted || chosen.files.isEmpty())
        return;
    AddFiles(chosen.files);
}

// The constructor's last step, run under runGuarded. The order matters: StartConfig has to fill
// Konfig before the window size is taken from it. A missing encoder library brings up a warning
// but does not end the creation, and BladeVersion then stays at zero.
void THaupt::FormCreate()
{
    BoxFiles->setCurrentRow(-1);
    PanButtons->setFocus();
    HelpFileName = QDir(QCoreApplication::applicationDirPath()).filePath(HelpFileName);
    platform::setHelpFile(HelpFileName);
    settings::StartConfig(this);
    // The size the window had when it was last closed; the first start keeps the first.
    resize(std::max(int(Konfig.WindowWidth), SmallestWidth), std::max(int(Konfig.WindowHeight), SmallestHeight));
    if (LoadBladeEnc())
        GetBladeVersion(BladeVersion);
    else
        platform::MessageBox(this, QStringLiteral("Unable to load BLADEENC.DLL."),
                             platform::ProgramTitle(), platform::MsgIcon::Warning);
}

bool THaupt::SaveConfig()
{
    return settings::SaveConfig(this);
}

// A batch calls ProcessMessages, so a close can arrive in the middle of it. Refusing it keeps the
// window, which the batch uses as its host, alive until the run is over.
bool THaupt::FormCloseQuery()
{
    if (IsEncoding) {
        platform::MessageBox(this, QStringLiteral("Encoding in progress."), platform::ProgramTitle(),
                             platform::MsgIcon::Warning);
        return false;
    }
    return true;
}

void THaupt::FormClose()
{
    SaveConfig();
    // The main window's close ends the message loop and the program.
    if (this == Haupt)
        QCoreApplication::quit();
}

// During a batch, Esc pressed in this window is handed to the progress window, which asks about
// the abort. At other times it does nothing here.
void THaupt::FormKeyPress(QChar key)
{
    if (IsEncoding && key == QChar(27) && FormProgress)
        FormProgress->AskAbort();
}

void THaupt::BtnOptionsClick()
{
    // The library may have been loaded (or failed to load) since the last showing.
    FormOptions->SetVbrAvailable(BladeEncHasVbr());
    // The file name pattern's example names the selected entry, if any.
    const int selected = BoxFiles->selectedRow();
    if (selected >= 0)
        FormOptions->SetExampleInput(Entries->PathAt(selected), Entries->FolderAt(selected));
    else
        FormOptions->SetExampleInput(QString(), QString());
    FormOptions->ShowModal();
}

void THaupt::BtnAboutClick()
{
    FormAbout->ShowModal();
}

void THaupt::BtnIDEditorClick()
{
    FormTagEditor->ShowModal();
}

// The leading colons reach the free function that runs the batch, with this window passed to it.
// Without them the name would find this method itself, which takes no argument.
void THaupt::BtnEncodeClick()
{
    ::BtnEncodeClick(*this);
}

void THaupt::BtnFileInfoClick()
{
    ShowWavFileInfo(Entries->PathAt(BoxFiles->selectedRow()), *FormWavInfo);
}

// Bundles three callbacks around BladeVersion. storedVersion reads the four numbers as they stand,
// while queryVersion first has the library fill them again and then reads them. The callbacks hold
// a pointer to this window, so they must not be called after it is gone.
BladeEncAccess THaupt::bladeEncAccess()
{
    auto bytes = [this] {
        return BladeVersionBytes{BladeVersion.DLLMajorVersion, BladeVersion.DLLMinorVersion,
                                 BladeVersion.MajorVersion, BladeVersion.MinorVersion};
    };
    BladeEncAccess access;
    access.loadLibrary = [] { return bool(LoadBladeEnc()); };
    access.storedVersion = bytes;
    access.queryVersion = [this, bytes] {
        GetBladeVersion(BladeVersion);
        return bytes();
    };
    return access;
}

void THaupt::ProcessMessages()
{
    // Lets the windows repaint and take input during a batch. Event handlers can therefore run
    // inside the batch's own call.
    QCoreApplication::processEvents();
}

int THaupt::FileCount()
{
    return Entries->Count();
}

QString THaupt::FileAt(int index)
{
    return Entries->PathAt(index);
}

QString THaupt::FolderAt(int index)
{
    return Entries->FolderAt(index);
}

void THaupt::SelectFile(int index)
{
    // Shown at once when the last frame is old enough, else when it is.
    followedRow_ = index;
    // The timer is invalid until the first showing, so the first row is shown at once. If the list
    // was last moved 15 ms ago, the new row waits 40 - 15 = 25 ms. Calls made meanwhile just
    // replace followedRow_, so the newest row wins; restarting the timer for each would put the
    // showing off for as long as files keep coming quickly. The lower limit of 1 covers a
    // difference that has run down to zero or below.
    if (!sinceListPainted_.isValid() || sinceListPainted_.hasExpired(ListFrameMs))
        showFollowedRow();
    else if (!followTimer_.isActive())
        followTimer_.start(int(std::max<qint64>(1, ListFrameMs - sinceListPainted_.elapsed())));
}

void THaupt::showFollowedRow()
{
    // The row may be shown straight from SelectFile while the timer still runs; stopping it spares
    // a second, empty call.
    followTimer_.stop();
    if (followedRow_ < 0)
        return;
    // What the move makes dirty (the two rows, or the rows a scroll brings in) is painted
    // at the next turn of the event loop, which follows at once.
    BoxFiles->setCurrentRow(followedRow_);
    // Marks the request as served. The clock starts after the move, so the next wait of
    // ListFrameMs is measured from here.
    followedRow_ = -1;
    sinceListPainted_.start();
}

void THaupt::SetPanLeftEnabled(bool enabled)
{
    PanLeft->setEnabled(enabled);
}

void THaupt::SetPanButtonsEnabled(bool enabled)
{
    PanButtons->setEnabled(enabled);
}

// Measured on the screen and with any window frame, unlike ListBottom, which counts from the top
// of this window.
int THaupt::WindowTop()
{
    return frameGeometry().top();
}

// Adds up the offsets of the nested controls, as BoxFiles->y() counts from the top of PanLeft. At
// the smallest size this gives 40 + 32 + 105 = 177.
int THaupt::ListBottom()
{
    return PanLeft->y() + BoxFiles->y() + BoxFiles->height();
}

ProgressWindow &THaupt::Progress()
{
    // FormProgress must exist by the time a batch asks for it; there is no check for null here.
    return *FormProgress;
}

bool THaupt::IsApplicationMinimised()
{
    return isMinimized();
}

void THaupt::FlashApplication(bool invert)
{
    // The window system stops the alert by itself once the window is activated.
    if (invert)
        QApplication::alert(this);
}

void THaupt::RestoreApplication()
{
    showNormal();
    raise();
    activateWindow();
}

void THaupt::SetDefaultCursor()
{
    // Override cursors form a stack in Qt, and each restore takes off one. The loop empties it, so
    // the normal cursor returns however many were set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

uint64_t THaupt::EntryIdAt(int index)
{
    return Entries->IdAt(index);
}

int THaupt::EntryIndexOf(uint64_t id)
{
    return Entries->RowOf(id);
}

QString THaupt::KindAt(int index)
{
    return Entries->FactsAt(index).Kind;
}

int64_t THaupt::FramesAt(int index)
{
    return Entries->FactsAt(index).Frames;
}

int THaupt::SampleRateAt(int index)
{
    return Entries->FactsAt(index).SampleRate;
}

void THaupt::RunStarting()
{
    Entries->ClearStates();
}

// Translates the state of a batch job into the state shown on its row. The switch has no default,
// so a new JobState needs its own case here, or state would reach SetState without a value from
// the job.
void THaupt::EntryStateChanged(int index, const run::Job &job)
{
    using entrylist::EntryState;
    EntryState state;
    switch (job.State) {
    case run::JobState::Waiting:
        state = EntryState::Waiting();
        break;
    case run::JobState::Encoding:
        state = EntryState::Encoding(job.Percent);
        break;
    case run::JobState::Done:
        // A negative byte count is shown as 0.
        state = EntryState::Done(std::max<int64_t>(0, job.Mp3Bytes));
        break;
    case run::JobState::Skipped:
        state = EntryState::Skipped(job.Outcome.Reason);
        break;
    case run::JobState::Failed: {
        // The box's words; the row names the file already, so not the path they begin with.
        state = EntryState::Failed(run::ReasonBesideItsFile(job.Outcome.Reason, job.Source.Path));
        break;
    }
    case run::JobState::NotReached:
        state = EntryState::NotReached();
        break;
    }
    // The model files states under the entry's id, so the row is turned into its id first.
    Entries->SetState(Entries->IdAt(index), state);
}

void THaupt::RemoveEntries(const std::vector<uint64_t> &ids)
{
    Entries->RemoveIds(ids);
    BoxFiles->update();
}
