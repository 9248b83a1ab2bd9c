/*
 * Shows the texts of one recording and measures its loudness on request. showWavInfo fills the
 * labels and keeps the path; the Measure button passes that path to the probe, whose signal later
 * puts the figures in the label that took the button's place. Hiding the window stops the probe
 * and empties everything, so the window has to be filled again before each showing.
 */
#include "UWavInfo.h"

#include "flatbutton.h"
#include "look.h"
#include "loudnessprobe.h"

#include <QGroupBox>
#include <QLabel>

TFormWavInfo *FormWavInfo = nullptr;

namespace {

QLabel *label(QWidget *parent, int left, int top, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    // A label made without text is a value and gets 128 pixels, a caption 64. Captions at 16 thus
    // end at 80, before the values at 88, which end at 216 inside the 224 wide group.
    l->setGeometry(left, top, text.isEmpty() ? 128 : 64, 13);
    return l;
}

}  // namespace

TFormWavInfo::TFormWavInfo(QWidget *parent)
    : platform::Form(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Wave Info"));
    setClientSize(224, 326);
    const QFont font = platform::classicFont(11);
    setFont(font);
    platform::setBlackWindowColours(this);

    GroupBox1 = new QGroupBox(QStringLiteral("File"), this);
    GroupBox1->setGeometry(0, 0, 224, 41);
    GroupBox2 = new QGroupBox(QStringLiteral("Info"), this);
    GroupBox2->setGeometry(0, 41, 224, 243);

    LblFile = new QLabel(GroupBox1);
    LblFile->setGeometry(2, 15, 220, 24);
    LblFile->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = label(GroupBox2, 16, 24, QStringLiteral("Format:"));
    Label2 = label(GroupBox2, 16, 48, QStringLiteral("Samplerate:"));
    Label3 = label(GroupBox2, 16, 72, QStringLiteral("Channels:"));
    Label4 = label(GroupBox2, 16, 96, QStringLiteral("Bits:"));
    Label5 = label(GroupBox2, 16, 120, QStringLiteral("Size:"));
    LblFormat = label(GroupBox2, 88, 24);
    LblSamplerate = label(GroupBox2, 88, 48);
    LblChannels = label(GroupBox2, 88, 72);
    LblBits = label(GroupBox2, 88, 96);
    LblSize = label(GroupBox2, 88, 120);
    Label11 = label(GroupBox2, 16, 144, QStringLiteral("Time:"));
    LblTime = label(GroupBox2, 88, 144);
    // The picture's kind and size on one line, where it comes from on the next.
    Label12 = label(GroupBox2, 16, 168, QStringLiteral("Picture:"));
    LblPicture = label(GroupBox2, 88, 168);
    // Two lines of 13 pixels: the label ends at 194, just above the loudness row.
    LblPicture->setGeometry(88, 168, 128, 26);
    LblPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The loudness takes a while to measure: it is measured when asked, on a thread of its
    // own, the figures on two lines as the picture's.
    Label13 = label(GroupBox2, 16, 200, QStringLiteral("Loudness:"));
    BtnMeasure = new platform::FlatButton(QStringLiteral("&Measure"), GroupBox2);
    BtnMeasure->setFont(font);
    BtnMeasure->setGeometry(78, 197, 64, 20);
    LblLoudness = label(GroupBox2, 88, 200);
    LblLoudness->setGeometry(88, 200, 128, 26);
    LblLoudness->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label overlaps the button, which spans 78 to 142 on the same row, so just one of the two
    // is visible at a time.
    LblLoudness->hide();
    probe_ = new LoudnessProbe(this);
    connect(BtnMeasure, &platform::FlatButton::clicked, this, [this] { BtnMeasureClick(); });
    connect(probe_, &LoudnessProbe::measured, this, [this](const QString &text) {
        // "-14.20 LUFS, peak -0.10 dBTP" breaks at the comma into two lines; "silence" has no
        // comma and stays on one.
        LblLoudness->setText(text.split(QStringLiteral(", ")).join(QLatin1Char('\n')));
    });

    BtnOk = new platform::FlatButton(QStringLiteral("&OK"), this);
    BtnOk->setFont(font);
    BtnOk->setGeometry(76, 297, 73, 22);
    connect(BtnOk, &platform::FlatButton::clicked, this, [this] { BtnOkClick(); });
}

void TFormWavInfo::showWavInfo(const WavInfoTexts &texts)
{
    path_ = texts.Path;
    LblFile->setText(texts.File);
    LblFormat->setText(texts.Format);
    LblSamplerate->setText(texts.Samplerate);
    LblChannels->setText(texts.Channels);
    LblBits->setText(texts.Bits);
    LblSize->setText(texts.Size);
    LblTime->setText(texts.Time);
    // "JPEG 600 × 600, in the file" shows as "JPEG 600 × 600" over "in the file"; a line
    // wider than the label (a size that no real picture has) is cut short with "...".
    QStringList lines = texts.Picture.split(QStringLiteral(", "));
    // Each line is shortened in place before the join, so a long file name loses its own end and
    // leaves the other line whole. An empty text gives one empty line, which clears the label.
    for (QString &line : lines)
        line = LblPicture->fontMetrics().elidedText(line, Qt::ElideRight, LblPicture->width());
    LblPicture->setText(lines.join(QLatin1Char('\n')));
}

void TFormWavInfo::BtnOkClick()
{
    close();
}

void TFormWavInfo::BtnMeasureClick()
{
    // The path is empty until the first fill and again after each hide.
    if (path_.isEmpty())
        return;
    // The button stays hidden until FormHide, so a recording is measured at most once per showing.
    BtnMeasure->hide();
    LblLoudness->setText(QStringLiteral("Measuring..."));
    LblLoudness->show();
    // The probe posts its result through the event loop, so it cannot arrive before "Measuring..."
    // is set.
    probe_->start(path_);
}

void TFormWavInfo::FormKeyPress(QChar key)
{
    // Character 27 is Escape.
    if (key == QChar(27))
        close();
}

// Nothing of one file may be seen with the next.
void TFormWavInfo::FormHide()
{
    // Comes before the clearing: stop() raises the stop flag and waits for the thread, and a
    // result already queued is dropped on seeing the flag. Otherwise a late figure could fill the
    // emptied label.
    probe_->stop();
    path_.clear();
    for (QLabel *l : {LblFile, LblFormat, LblSamplerate, LblBits, LblSize, LblChannels, LblTime, LblPicture, LblLoudness})
        l->clear();
    LblLoudness->hide();
    BtnMeasure->show();
}
