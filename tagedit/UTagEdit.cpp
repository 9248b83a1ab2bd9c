/*
 * Builds the ID3v1 editor window and connects its buttons to the tag functions in namespace
 * tagedit. Those functions receive the form itself, and its accessors give out the file name, the
 * loaded flag and the texts of the fields. Opening a file sets the name and the flag and then
 * loads the tag; saving takes the fields into the tag before writing it. FileLoaded, the text of
 * EdFile and the shared tagedit::TagBody together make up the state, and FormShow resets all
 * three. Errors derived from std::exception end in a message box within the open, save and remove
 * handlers.
 */
#include "UTagEdit.h"

#include "errorbox.h"
#include "flatbutton.h"
#include "look.h"
#include "genres.h"
#include "messagebox.h"
#include "programtitle.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

// The constructor does not set this pointer; it is null until assigned.
TFormTagEditor *FormTagEditor = nullptr;

namespace {

// tagFileName returns this text too while no file is open, so ask isFileLoaded, not the text,
// whether there is a file.
const QString NoFile = QStringLiteral("(none)");

// The sunken edge of an edit; set on each edit, since a style sheet on the window would
// reach the dialogs it owns.
const QString EditStyle = QStringLiteral(
    "QLineEdit { background: black; color: white; border: 2px inset rgb(160,160,160); padding: 0px; }");
// The genre list drops down below the box, black like the edits.
const QString ComboStyle = QStringLiteral(
    "QComboBox { combobox-popup: 0; background-color: black; color: white; }"
    "QComboBox QAbstractItemView { background: black; color: white; border: 1px solid rgb(160,160,160);"
    " selection-background-color: rgb(0,0,128); selection-color: white; }");

// Gives the genre list's items their fixed height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), height_(height) {}
    // Keeps the width the base class works out and replaces only the height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

private:
    int height_;
};

}  // namespace

TFormTagEditor::TFormTagEditor(QWidget *parent)
    : platform::Form(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("ID3 Editor"));
    setClientSize(353, 243);
    // Has to precede buildControls, which copies the window's font to the controls through font().
    setFont(platform::classicFont(11));
    platform::setBlackWindowColours(this);

    MyOpenDlg.filter = QStringLiteral("MP3 files|*.mp3;*.mp2|All files|*.*");
    MyOpenDlg.filterIndex = 1;
    MyOpenDlg.defaultExtension = QStringLiteral("mp3");
    MyOpenDlg.multiSelect = false;
    MyOpenDlg.fileMustExist = true;
    MyOpenDlg.pathMustExist = true;

    buildControls();
    // Needs ComboGenre, which buildControls has just made.
    FormCreate();
}

// Places the controls at fixed pixel positions. Each is made with a parent, which deletes it, so
// the form needs no clean-up of its own.
void TFormTagEditor::buildControls()
{
    auto button = [this](const QString &caption, QWidget *parent, QRect place, void (TFormTagEditor::*handler)()) {
        auto *b = new platform::FlatButton(caption, parent);
        b->setFont(font());
        b->setGeometry(place);
        // The handler is captured by value because the click comes long after this helper has
        // returned. With `this` as the context object, Qt drops the connection when the form goes.
        connect(b, &QAbstractButton::clicked, this,
                [this, handler] { platform::runGuarded(this, [this, handler] { (this->*handler)(); }); });
        return b;
    };
    auto edit = [](const QString &name, QWidget *parent, QRect place, int maxLength) {
        auto *e = new QLineEdit(parent);
        e->setGeometry(place);
        e->setMaxLength(maxLength);
        e->setAccessibleName(name);
        e->setStyleSheet(EditStyle);
        return e;
    };
    auto label = [](const QString &text, QWidget *parent, QPoint at) {
        auto *l = new QLabel(text, parent);
        l->move(at);
        return l;
    };

    GroupBox1 = new QGroupBox(QStringLiteral("File"), this);
    GroupBox1->setGeometry(0, 0, 353, 49);
    GroupBox1->setStyleSheet(platform::groupBoxStyle());
    BtnOpen = button(QStringLiteral("&Open"), GroupBox1, {160, 16, 49, 22}, &TFormTagEditor::BtnOpenClick);
    BtnSave = button(QStringLiteral("&Save"), GroupBox1, {216, 16, 49, 22}, &TFormTagEditor::BtnSaveClick);
    // This edit also holds the path that tagFileName returns. QLineEdit cuts text beyond its
    // maximum length, so the limit must leave room for long paths.
    EdFile = edit(QStringLiteral("File"), GroupBox1, {8, 16, 145, 21}, 32767);
    EdFile->setReadOnly(true);
    setFileText(NoFile);
    BtnRemove = button(QStringLiteral("&Remove ID3"), GroupBox1, {272, 16, 73, 22}, &TFormTagEditor::BtnRemoveClick);

    GroupBox2 = new QGroupBox(QStringLiteral("ID3v1"), this);
    GroupBox2->setGeometry(0, 49, 353, 159);
    GroupBox2->setStyleSheet(platform::groupBoxStyle());
    // A child of the window, not of the group: the group ends at 49 + 159 = 208, and the button
    // stands below it at 216.
    BtnClose = button(QStringLiteral("&Close"), this, {136, 216, 81, 22}, &TFormTagEditor::BtnCloseClick);

    Label1 = label(QStringLiteral("Title:"), GroupBox2, {32, 20});
    Label2 = label(QStringLiteral("Artist:"), GroupBox2, {31, 46});
    Label3 = label(QStringLiteral("Album:"), GroupBox2, {24, 72});
    Label4 = label(QStringLiteral("Comment:"), GroupBox2, {8, 128});
    Label5 = label(QStringLiteral("Year:"), GroupBox2, {32, 100});
    Label6 = label(QStringLiteral("Genre:"), GroupBox2, {112, 100});
    // The limits of the text fields come from the widths of the tag's slots, so more characters
    // than a slot's width cannot be typed. They also cut longer text set by showTagFields.
    EdTitle = edit(QStringLiteral("Title"), GroupBox2, {64, 16, 193, 21}, tagedit::TitleSlot.width);
    EdArtist = edit(QStringLiteral("Artist"), GroupBox2, {64, 42, 193, 21}, tagedit::ArtistSlot.width);
    EdAlbum = edit(QStringLiteral("Album"), GroupBox2, {64, 68, 193, 21}, tagedit::AlbumSlot.width);
    EdComment = edit(QStringLiteral("Comment"), GroupBox2, {64, 124, 193, 21}, tagedit::CommentSlot.width);
    EdYear = edit(QStringLiteral("Year"), GroupBox2, {64, 96, 33, 21}, tagedit::YearSlot.width);
    ComboGenre = new QComboBox(GroupBox2);
    ComboGenre->setEditable(false);
    ComboGenre->setGeometry(152, 96, 105, 21);
    ComboGenre->setItemDelegate(new FixedHeightDelegate(13, ComboGenre));
    // Works together with `combobox-popup: 0` in ComboStyle; in styles that use a menu-like popup,
    // a box that is not editable ignores this limit. Eight rows of 13 pixels give 104 pixels
    // before the list scrolls.
    ComboGenre->setMaxVisibleItems(8);
    ComboGenre->setStyleSheet(ComboStyle);
    ComboGenre->setAccessibleName(QStringLiteral("Genre"));
    Label1->setBuddy(EdTitle);
    Label2->setBuddy(EdArtist);
    Label3->setBuddy(EdAlbum);
    Label4->setBuddy(EdComment);
    Label5->setBuddy(EdYear);
    Label6->setBuddy(ComboGenre);

    // Tab order: the file edit, then the fields as the second group box orders them.
    QWidget::setTabOrder(EdFile, EdTitle);
    // Each call links one pair, so the chain must be given from front to back. Comment comes
    // before Year although it stands lower in the window (124 against 96).
    QWidget::setTabOrder(EdTitle, EdArtist);
    QWidget::setTabOrder(EdArtist, EdAlbum);
    QWidget::setTabOrder(EdAlbum, EdComment);
    QWidget::setTabOrder(EdComment, EdYear);
    QWidget::setTabOrder(EdYear, ComboGenre);

    // The two lists are matched by position and must have the same length: the loop runs over
    // `named` and indexes `names` with the same number. Add a new control at the same place in
    // both, or the names after it shift.
    const QList<QWidget *> named = {GroupBox1, BtnOpen, BtnSave, EdFile, BtnRemove, GroupBox2, BtnClose,
                                    Label1, Label2, Label3, Label4, Label5, Label6, EdTitle, EdArtist,
                                    EdAlbum, EdComment, EdYear, ComboGenre};
    const QStringList names = {"GroupBox1", "BtnOpen", "BtnSave", "EdFile", "BtnRemove", "GroupBox2",
                               "BtnClose", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6",
                               "EdTitle", "EdArtist", "EdAlbum", "EdComment", "EdYear", "ComboGenre"};
    for (int i = 0; i < named.size(); ++i) {
        named[i]->setObjectName(names[i]);
        // Set on each control: a style sheet drops a font list inherited from the window.
        named[i]->setFont(font());
        // Labels were given only a position, and their size depends on the font, so they are
        // fitted after it is set.
        if (qobject_cast<QLabel *>(named[i]))
            named[i]->adjustSize();
    }
}

void TFormTagEditor::FormCreate()
{
    // The row number in the list is the index in GenreNames, and tagFields and showTagFields pass
    // it on as the genre. Sorting the list or adding an entry at its head would therefore change
    // what the numbers mean.
    for (const char *name : tagedit::GenreNames)
        ComboGenre->addItem(QString::fromLatin1(name));
    // Qt selects the first item added to an empty box; this takes the selection away again.
    ComboGenre->setCurrentIndex(-1);
}

// Brings the window back to the state without a file, so nothing from an earlier use remains in
// the fields or in TagBody.
void TFormTagEditor::FormShow()
{
    FileLoaded = false;
    setFileText(NoFile);
    tagedit::TagBody.fill(0);
    TagToControls();
    // Comes after TagToControls, so that no genre is selected whatever row that call has chosen.
    ComboGenre->setCurrentIndex(-1);
    // The window itself holds the focus, so that no control has it (and activation does
    // not hand it to the first control).
    setFocus(Qt::OtherFocusReason);
}

void TFormTagEditor::BtnOpenClick()
{
    try {
        // The old file is let go before the dialog opens. Cancelling therefore leaves no file
        // loaded, and BtnSaveClick then does nothing, though the fields still show the earlier
        // texts.
        if (FileLoaded) {
            FileLoaded = false;
            setFileText(NoFile);
        }
        MyOpenDlg.filterIndex = 1;
        const platform::OpenFileResult chosen = platform::OpenFileDialog(this, MyOpenDlg);
        // The second test protects the calls of first() below.
        if (!chosen.accepted || chosen.files.isEmpty())
            return;
        MyOpenDlg.filterIndex = chosen.filterIndex;
        MyOpenDlg.fileName = chosen.files.first();
        setFileText(chosen.files.first());
        // Name and flag are both set before LoadTag, which is given nothing but the form to learn
        // the file from.
        FileLoaded = true;
        LoadTag();
    } catch (const std::exception &) {
        showFailure(QStringLiteral("Can't load ID3-tag."));
    }
}

void TFormTagEditor::BtnSaveClick()
{
    if (!FileLoaded)
        return;
    try {
        // Must run before WriteTag, so that what is written is what the fields show now. Handlers
        // are tried in order, so the refusal is caught ahead of the general failure and shown as a
        // warning with its reason.
        ControlsToTag();
        WriteTag();
    } catch (const tagedit::TagSaveRefused &refused) {
        // A refusal, not a failure: the reason is the user's to know, and nothing was written.
        platform::MessageBox(this,
                             QStringLiteral("Can't save ID3-tag.\r%1\rThe file has not been changed.")
                                 .arg(refused.reason()),
                             platform::ProgramTitle(), platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    } catch (const std::exception &) {
        showFailure(QStringLiteral("Can't save ID3-tag."));
    }
}

void TFormTagEditor::BtnRemoveClick()
{
    try {
        // The fields are refreshed only after the removal has succeeded; if it raises, they go on
        // showing the tag as before.
        RemoveTag();
        TagToControls();
        ComboGenre->setCurrentIndex(-1);
    } catch (const std::exception &) {
        showFailure(QStringLiteral("Can't remove ID3-tag."));
    }
}

void TFormTagEditor::BtnCloseClick()
{
    close();
}

bool TFormTagEditor::TagExists() const
{
    // The qualification is needed here and in the five methods below: the plain name would find
    // the member and not the function in tagedit.
    return tagedit::TagExists(*this);
}

void TFormTagEditor::LoadTag()
{
    tagedit::LoadTag(*this);
}

void TFormTagEditor::RemoveTag()
{
    tagedit::RemoveTag(*this);
}

void TFormTagEditor::WriteTag()
{
    tagedit::WriteTag(*this);
}

void TFormTagEditor::ControlsToTag()
{
    tagedit::ControlsToTag(*this);
}

void TFormTagEditor::TagToControls()
{
    tagedit::TagToControls(*this);
}

QString TFormTagEditor::tagFileName() const
{
    return EdFile->text();
}

bool TFormTagEditor::isFileLoaded() const
{
    return FileLoaded;
}

tagedit::TagFields TFormTagEditor::tagFields() const
{
    tagedit::TagFields fields;
    fields.title = EdTitle->text();
    fields.artist = EdArtist->text();
    fields.album = EdAlbum->text();
    fields.year = EdYear->text();
    fields.comment = EdComment->text();
    // -1 when no genre is selected; whoever takes the fields must allow for it.
    fields.genre = ComboGenre->currentIndex();
    return fields;
}

void TFormTagEditor::showTagFields(const tagedit::TagFields &fields)
{
    EdTitle->setText(fields.title);
    EdArtist->setText(fields.artist);
    EdAlbum->setText(fields.album);
    EdComment->setText(fields.comment);
    EdYear->setText(fields.year);
    // A number without a row in the list, such as -1, leaves the box with nothing selected.
    ComboGenre->setCurrentIndex(fields.genre);
}

// Changes only the text. FileLoaded is separate, and callers must keep the two in step.
void TFormTagEditor::setFileText(const QString &text)
{
    EdFile->setText(text);
    EdFile->setCursorPosition(0);  // a long path shows its beginning
}

// Shows the fixed text it is given; the handlers do not pass on what the exception said.
void TFormTagEditor::showFailure(const QString &text)
{
    platform::MessageBox(this, text, platform::ProgramTitle(), platform::MsgIcon::Error,
                         platform::MsgButtons::Ok);
}
