#include "UOpts.h"

#include "dialogs.h"
#include "errorbox.h"
#include "flatbutton.h"
#include "audioreader.h"
#include "outputplace.h"
#include "look.h"
#include "konfig.h"
#include "paint.h"
#include "radiogroup.h"
#include "settingstable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <stdexcept>

TFormOptions *FormOptions = nullptr;

namespace {

// A raised horizontal line: a light line over a dark one.
class Bevel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(platform::edgeLight());
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(platform::edgeDark());
        painter.drawLine(0, 1, width() - 1, 1);
    }
};

QFrame *bevel(QWidget *parent, int top)
{
    auto *line = new Bevel(parent);
    line->setGeometry(8, top, 294, 2);
    return line;
}

// An open folder, 16 by 16.
QPixmap openFolderGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor back(128, 128, 0), front(255, 255, 0), outline(0, 0, 0);
    painter.setPen(outline);
    painter.setBrush(back);
    painter.drawPolygon(QPolygon({QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(12, 4),
                                  QPoint(12, 13), QPoint(1, 13)}));
    painter.setBrush(front);
    painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
    return pixmap;
}

// Greyed text for a disabled list or box, which the black window colours would otherwise
// show as they are; the box's square turns light grey, its mark stays black.
void greyWhenDisabled(QWidget *control)
{
    QPalette palette = control->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    control->setPalette(palette);
}

// A check box on a row of its own, its square white with a black mark as the radio
// buttons' circles are.
QCheckBox *checkBox(const QString &text, int top, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setGeometry(8, top, 294, 17);
    box->setAccessibleName(text);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(192, 192, 192));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    box->setPalette(palette);
    return box;
}

// The made-up input of the example while the main window has no entry selected: a file
// added with its folder, with a tag of each kind.
const QString SampleInput = QStringLiteral("/music/Roads/night_drive.flac");
const QString SampleFolder = QStringLiteral("/music");

InputTags sampleTags()
{
    InputTags tags;
    tags.Title = QStringLiteral("Night Drive");
    tags.Artist = QStringLiteral("The Band");
    tags.Album = QStringLiteral("Roads");
    tags.Date = QStringLiteral("2004");
    tags.Genre = QStringLiteral("Rock");
    tags.TrackNumber = QStringLiteral("3");
    return tags;
}

// The integer in `text`, as the platform's conversion reads it; raises otherwise.
int32_t toInteger(const QString &text)
{
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

}  // namespace

TFormOptions::TFormOptions(QWidget *parent)
    : platform::Form(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Options"));
    setClientSize(310, 517);
    const QFont font = platform::classicFont(11);
    setFont(font);
    platform::setBlackWindowColours(this);
    // The window itself takes the focus when it shows, so that no control has it.
    setFocusPolicy(Qt::StrongFocus);

    // Created in tab order.
    Label1 = new QLabel(QStringLiteral("Output directory:"), this);
    Label1->setGeometry(8, 8, 200, 13);
    EdOutput = new QLineEdit(this);
    EdOutput->setReadOnly(true);
    EdOutput->setGeometry(8, 24, 265, 21);
    EdOutput->setAccessibleName(QStringLiteral("Output directory"));
    greyWhenDisabled(EdOutput);
    BtnBrowse = new platform::FlatButton(this);
    BtnBrowse->setGlyph(openFolderGlyph(), QStringLiteral("Browse"));
    BtnBrowse->setGeometry(279, 23, 23, 22);
    Bevel1 = bevel(this, 53);

    const QStringList noYes = {QStringLiteral("No"), QStringLiteral("Yes")};
    RadioCopyright = new platform::RadioGroup(QStringLiteral("Copyright"), this);
    RadioCopyright->setGeometry(8, 61, 73, 57);
    RadioCopyright->setItems(noYes);
    RadioPrivate = new platform::RadioGroup(QStringLiteral("Private"), this);
    RadioPrivate->setGeometry(89, 61, 73, 57);
    RadioPrivate->setItems(noYes);
    RadioOriginal = new platform::RadioGroup(QStringLiteral("Original"), this);
    RadioOriginal->setGeometry(170, 61, 73, 57);
    RadioOriginal->setItems(noYes);

    Label6 = new QLabel(QStringLiteral("Bitrate:"), this);
    Label6->setGeometry(8, 130, 40, 13);
    ComboBitrate = new QComboBox(this);
    ComboBitrate->setEditable(false);
    ComboBitrate->setGeometry(52, 126, 73, 21);
    ComboBitrate->setAccessibleName(QStringLiteral("Bitrate"));
    ComboBitrate->addItems({QStringLiteral("32"), QStringLiteral("40"), QStringLiteral("48"),
                            QStringLiteral("56"), QStringLiteral("64"), QStringLiteral("80"),
                            QStringLiteral("96"), QStringLiteral("112"), QStringLiteral("128"),
                            QStringLiteral("160"), QStringLiteral("192"), QStringLiteral("224"),
                            QStringLiteral("256"), QStringLiteral("320")});
    ComboBitrate->setCurrentIndex(-1);
    greyWhenDisabled(ComboBitrate);
    LblQuality = new QLabel(QStringLiteral("Quality:"), this);
    LblQuality->setGeometry(141, 130, 40, 13);
    ComboQuality = new QComboBox(this);
    ComboQuality->setEditable(false);
    ComboQuality->setGeometry(185, 126, 117, 21);
    ComboQuality->setAccessibleName(QStringLiteral("Quality"));
    // The lists offer the valid values of their settings: constant bit rate (-1), then the
    // VBR qualities; automatic (0), then the counts of files.
    const int32_t smallest = settings::SettingOf(&TKonfig::Vbr).high;
    ComboQuality->addItem(QStringLiteral("Constant bit rate"));
    for (int quality = 0; quality <= smallest; ++quality) {
        ComboQuality->addItem(QStringLiteral("VBR %1%2").arg(quality).arg(
            quality == 0 ? QStringLiteral(" (best)") : quality == smallest ? QStringLiteral(" (smallest)") : QString()));
    }
    ComboQuality->setCurrentIndex(-1);
    greyWhenDisabled(ComboQuality);
    Bevel2 = bevel(this, 155);

    RadioFileExists = new platform::RadioGroup(QStringLiteral("If a file already exists"), this);
    RadioFileExists->setGeometry(8, 163, 294, 47);
    RadioFileExists->setColumns(3);
    RadioFileExists->setItems({QStringLiteral("Overwrite"), QStringLiteral("Skip"), QStringLiteral("Ask user")});
    Bevel3 = bevel(this, 218);

    CheckInfoFrame = checkBox(QStringLiteral("Info frame (exact length, gapless playback)"), 226, this);
    CheckWriteTags = checkBox(QStringLiteral("Copy the tags of each file onto its MP3 file"), 247, this);
    // Under the tag box and set in from it: the picture goes with the tags.
    CheckWriteCover = checkBox(QStringLiteral("Copy the cover picture"), 268, this);
    CheckWriteCover->setGeometry(24, 268, 278, 17);
    LblThreads = new QLabel(QStringLiteral("Files at once:"), this);
    LblThreads->setGeometry(8, 295, 70, 13);
    ComboThreads = new QComboBox(this);
    ComboThreads->setEditable(false);
    ComboThreads->setGeometry(80, 291, 85, 21);
    ComboThreads->setAccessibleName(QStringLiteral("Files at once"));
    ComboThreads->addItem(QStringLiteral("Automatic"));
    const int32_t mostThreads = settings::SettingOf(&TKonfig::Threads).high;
    for (int threads = 1; threads <= mostThreads; ++threads)
        ComboThreads->addItem(QString::number(threads));
    ComboThreads->setCurrentIndex(-1);
    LblReplayGain = new QLabel(QStringLiteral("ReplayGain:"), this);
    LblReplayGain->setGeometry(8, 322, 70, 13);
    ComboReplayGain = new QComboBox(this);
    ComboReplayGain->setEditable(false);
    ComboReplayGain->setGeometry(80, 318, 150, 21);
    ComboReplayGain->setAccessibleName(QStringLiteral("ReplayGain"));
    // In the order of the setting's values: 0, 1, 2.
    ComboReplayGain->addItems({QStringLiteral("Off"), QStringLiteral("Track gain"),
                               QStringLiteral("Track and album gain")});
    ComboReplayGain->setCurrentIndex(-1);
    LblReplayGain->setBuddy(ComboReplayGain);
    Bevel4 = bevel(this, 347);

    LblPattern = new QLabel(QStringLiteral("File names:"), this);
    LblPattern->setGeometry(8, 359, 60, 13);
    EdPattern = new QLineEdit(this);
    EdPattern->setGeometry(72, 355, 230, 21);
    EdPattern->setAccessibleName(QStringLiteral("File names"));
    EdPattern->setPlaceholderText(QStringLiteral("{name}"));
    EdPattern->setToolTip(QStringLiteral("Fields: {name} {folder} {artist} {album} {title} {track} {year} {genre}; "
                                         "a \"/\" makes a folder. Empty: the input's own name."));
    LblPattern->setBuddy(EdPattern);
    LblExample = new QLabel(this);
    LblExample->setGeometry(8, 381, 294, 13);
    LblExample->setAccessibleName(QStringLiteral("Example"));
    CheckBeside = checkBox(QStringLiteral("Beside the input files"), 400, this);
    Bevel5 = bevel(this, 424);

    // Off, an added folder's MP3 and MP2 files are passed over: they are most often the
    // program's own outputs.
    CheckMp3InFolders = checkBox(QStringLiteral("Add MP3 files found in folders"), 432, this);
    // On, a file that fails is marked in the list and the run goes on without its box.
    CheckErrorsInList = checkBox(QStringLiteral("Report errors in the list, without a box"), 453, this);
    Bevel6 = bevel(this, 477);

    BtnOK = new platform::FlatButton(QStringLiteral("&OK"), this);
    BtnOK->setFont(font);
    BtnOK->setGeometry(164, 487, 65, 22);
    BtnCancel = new platform::FlatButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setFont(font);
    BtnCancel->setGeometry(237, 487, 65, 22);

    connect(ComboQuality, &QComboBox::currentIndexChanged, this, [this] { UpdateQualityControls(); });
    connect(CheckInfoFrame, &QCheckBox::clicked, this, [this](bool checked) { infoFrame_ = checked; });
    UpdateQualityControls();
    connect(CheckWriteTags, &QCheckBox::toggled, this, [this] { UpdateCoverControl(); });
    connect(EdPattern, &QLineEdit::textChanged, this, [this] { UpdateExample(); });
    connect(CheckBeside, &QCheckBox::toggled, this, [this] {
        UpdateOutputControls();
        UpdateExample();
    });

    connect(BtnOK, &platform::FlatButton::clicked, this, [this] { platform::runGuarded(this, [this] { BtnOKClick(); }); });
    connect(BtnCancel, &platform::FlatButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnBrowse, &platform::FlatButton::clicked, this, [this] { BtnBrowseClick(); });
}

// Settings to controls.
void TFormOptions::FormShow()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setFocus();
    RadioPrivate->setItemIndex(Konfig.Private ? 1 : 0);
    RadioCopyright->setItemIndex(Konfig.Copyright ? 1 : 0);
    RadioOriginal->setItemIndex(Konfig.Original ? 1 : 0);
    RadioFileExists->setItemIndex(Konfig.ExistAction);
    ComboBitrate->setCurrentIndex(ComboBitrate->findText(QString::number(Konfig.Bitrate), Qt::MatchExactly));
    EdOutput->setText(Konfig.OutputDir);
    infoFrame_ = Konfig.InfoFrame;
    CheckWriteTags->setChecked(Konfig.WriteTags);
    CheckWriteCover->setChecked(Konfig.WriteCover);
    UpdateCoverControl();
    // A value out of its range shows as the default, as a load would read it.
    ComboQuality->setCurrentIndex(settings::SettingOf(&TKonfig::Vbr).validOrDefault(Konfig.Vbr) + 1);
    ComboThreads->setCurrentIndex(settings::SettingOf(&TKonfig::Threads).validOrDefault(Konfig.Threads));
    ComboReplayGain->setCurrentIndex(settings::SettingOf(&TKonfig::ReplayGain).validOrDefault(Konfig.ReplayGain));
    UpdateQualityControls();
    exampleTags_ = examplePath_.isEmpty() ? sampleTags() : audio::ReadInputTags(examplePath_);
    EdPattern->setText(Konfig.FileNamePattern);
    CheckBeside->setChecked(Konfig.OutputBesideInput);
    CheckMp3InFolders->setChecked(Konfig.AddMp3InFolders);
    CheckErrorsInList->setChecked(Konfig.ErrorsInList);
    UpdateOutputControls();
    UpdateExample();
}

void TFormOptions::SetExampleInput(const QString &path, const QString &addedFrom)
{
    examplePath_ = path;
    exampleFolder_ = path.isEmpty() ? QString() : addedFrom;
}

QString TFormOptions::ExampleName() const
{
    const QString path = examplePath_.isEmpty() ? SampleInput : examplePath_;
    const QString folder = examplePath_.isEmpty() ? SampleFolder : exampleFolder_;
    const naming::PlaceSettings settings{EdOutput->text(), CheckBeside->isChecked(), EdPattern->text()};
    return naming::RelativeOutputPath(settings, path, folder, exampleTags_);
}

void TFormOptions::UpdateExample()
{
    const QString example = QStringLiteral("Example: ") + ExampleName();
    LblExample->setText(LblExample->fontMetrics().elidedText(example, Qt::ElideMiddle, LblExample->width()));
    LblExample->setToolTip(example);
}

void TFormOptions::UpdateOutputControls()
{
    const bool own = !CheckBeside->isChecked();
    EdOutput->setEnabled(own);
    BtnBrowse->setEnabled(own);
}

// The cover box keeps its own choice while it is disabled, and OK stores it as it shows.
void TFormOptions::UpdateCoverControl()
{
    CheckWriteCover->setEnabled(CheckWriteTags->isChecked());
}

void TFormOptions::SetVbrAvailable(bool available)
{
    vbrAvailable_ = available;
    UpdateQualityControls();
}

// A VBR quality sets the bit rate itself and always writes the info frame.
void TFormOptions::UpdateQualityControls()
{
    const bool vbr = vbrAvailable_ && ComboQuality->currentIndex() > 0;
    ComboQuality->setEnabled(vbrAvailable_);
    ComboBitrate->setEnabled(!vbr);
    CheckInfoFrame->setEnabled(vbrAvailable_ && !vbr);
    CheckInfoFrame->setChecked(vbr || infoFrame_);
}

// Controls to settings, in this order: an empty bit rate fails the conversion after the
// flags and the file-exists policy were stored, and the dialog stays open. While a VBR
// quality has the bit rate list disabled, an empty list keeps the stored bit rate: the
// user could not pick one there.
void TFormOptions::BtnOKClick()
{
    Konfig.Private = RadioPrivate->itemIndex() == 1;
    Konfig.Copyright = RadioCopyright->itemIndex() == 1;
    Konfig.Original = RadioOriginal->itemIndex() == 1;
    Konfig.ExistAction = RadioFileExists->itemIndex();
    if (ComboBitrate->isEnabledTo(this) || ComboBitrate->currentIndex() >= 0)
        Konfig.Bitrate = toInteger(ComboBitrate->currentText());
    Konfig.OutputDir = EdOutput->text();
    Konfig.Vbr = ComboQuality->currentIndex() - 1;
    Konfig.InfoFrame = infoFrame_;
    Konfig.WriteTags = CheckWriteTags->isChecked();
    Konfig.WriteCover = CheckWriteCover->isChecked();
    Konfig.Threads = ComboThreads->currentIndex();
    Konfig.ReplayGain = ComboReplayGain->currentIndex();
    Konfig.FileNamePattern = EdPattern->text();
    Konfig.OutputBesideInput = CheckBeside->isChecked();
    Konfig.AddMp3InFolders = CheckMp3InFolders->isChecked();
    Konfig.ErrorsInList = CheckErrorsInList->isChecked();
    setModalResult(mrOk);
}

void TFormOptions::BtnCancelClick()
{
    setModalResult(mrCancel);
}

void TFormOptions::BtnBrowseClick()
{
    QString folder;
    if (platform::BrowseForFolder(this, QStringLiteral("Select an output directory"), &folder))
        EdOutput->setText(folder);
}
