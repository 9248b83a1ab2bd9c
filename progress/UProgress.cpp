#include "UProgress.h"

#include "flatbutton.h"
#include "look.h"
#include "gauge.h"
#include "messagebox.h"
#include "panel.h"
#include "programtitle.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

TFormProgress *FormProgress = nullptr;

namespace {

// Set on every control itself: the platform's theme may give labels and group boxes
// fonts of their own, which would win over the one inherited from the window.
// Black surfaces with white text; the group boxes' etched frames use the light and
// dark shades.
QPalette blackPalette(const QPalette &base)
{
    QPalette pal = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, Qt::black);
        pal.setColor(group, QPalette::Base, Qt::black);
        pal.setColor(group, QPalette::Button, Qt::black);
        pal.setColor(group, QPalette::WindowText, Qt::white);
        pal.setColor(group, QPalette::Text, Qt::white);
        pal.setColor(group, QPalette::ButtonText, Qt::white);
        pal.setColor(group, QPalette::Light, Qt::white);
        pal.setColor(group, QPalette::Midlight, QColor(192, 192, 192));
        pal.setColor(group, QPalette::Mid, QColor(128, 128, 128));
        pal.setColor(group, QPalette::Dark, QColor(128, 128, 128));
        pal.setColor(group, QPalette::Shadow, QColor(64, 64, 64));
    }
    return pal;
}

// The strip along the top edge: a dark-red bar, 440 × 13, a shade lighter along its
// top and darker along its bottom.
QPixmap borderStrip()
{
    QPixmap strip(440, 13);
    strip.fill(platform::darkRed());
    QPainter painter(&strip);
    painter.setPen(QColor(176, 0, 0));
    painter.drawLine(0, 0, 439, 0);
    painter.setPen(QColor(88, 0, 0));
    painter.drawLine(0, 12, 439, 12);
    return strip;
}

QGroupBox *groupBox(QWidget *parent, const QString &caption, const QRect &place)
{
    auto *group = new QGroupBox(caption, parent);
    group->setFont(platform::classicFont(11));
    group->setGeometry(place);
    group->setStyleSheet(platform::groupBoxStyle());
    return group;
}

QLabel *label(QWidget *parent, const QString &text, const QPoint &at)
{
    auto *result = new QLabel(text, parent);
    result->setFont(platform::classicFont(11));
    result->move(at);
    result->adjustSize();
    return result;
}

QLabel *fixedLabel(QWidget *parent, const QString &text, const QRect &place,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *result = new QLabel(text, parent);
    result->setFont(platform::classicFont(11));
    result->setGeometry(place);
    result->setFixedSize(place.size());
    result->setAlignment(alignment);
    return result;
}

platform::Gauge *gauge(QWidget *parent, platform::Gauge::Kind kind, const QRect &place,
                       const QString &name)
{
    auto *result = new platform::Gauge(kind, parent);
    result->setFont(platform::classicFont(11));
    result->setGeometry(place);
    result->setForeColor(Qt::blue);
    result->setBackColor(QColor(0, 0, 128));  // navy
    result->setBorder(false);
    result->setTextColor(Qt::white);
    result->setProgress(0);
    result->setAccessibleName(name);
    return result;
}

}  // namespace

TFormProgress::TFormProgress(QWidget *parent)
    : platform::Form(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setWindowTitle(QStringLiteral("Progress"));
    setClientSize(441, 119);
    setFont(platform::classicFont(11));
    setPalette(blackPalette(palette()));
    setAutoFillBackground(true);
    setCentreOnFirstShow(true);
    setRaisedInnerEdge(true);
    buildControls();
    setDragBySurface(true);
}

void TFormProgress::buildControls()
{
    ImgBorder = new QLabel(this);
    ImgBorder->setGeometry(0, 0, 441, 13);
    ImgBorder->setAlignment(Qt::AlignCenter);
    ImgBorder->setPixmap(borderStrip());

    // The panel and its children are windows of their own in the form's design, so a
    // press on them does not reach the form's surface to drag it.
    PanHg = new platform::Panel(this, platform::Panel::RaisedDouble, Qt::black);
    PanHg->setGeometry(5, 17, 430, 96);
    PanHg->setAttribute(Qt::WA_NoMousePropagation);

    GroupBatchj = groupBox(PanHg, QStringLiteral("Batch"), QRect(7, 8, 49, 73));
    // Aligned to the bottom of the group's client area, inside its two-pixel border.
    LblBatch = fixedLabel(GroupBatchj, QStringLiteral("0 of 0"), QRect(2, 58, 45, 13), Qt::AlignCenter);
    GaugeBatch = gauge(GroupBatchj, platform::Gauge::Pie, QRect(5, 16, 40, 40), QStringLiteral("Batch progress"));
    GaugeBatch->setColor(Qt::black);

    GroupCurrent = groupBox(PanHg, QStringLiteral("File"), QRect(63, 8, 220, 73));
    GaugeStatus = gauge(GroupCurrent, platform::Gauge::HorizontalBar, QRect(16, 40, 193, 17),
                        QStringLiteral("File progress"));
    GaugeStatus->setColor(Qt::white);
    LblStatus = fixedLabel(GroupCurrent, QStringLiteral("Ready."), QRect(14, 16, 193, 13), Qt::AlignCenter);

    GroupTime = groupBox(PanHg, QStringLiteral("Duration"), QRect(287, 8, 137, 73));
    label3 = label(GroupTime, QStringLiteral("Estimated time:"), QPoint(8, 48));
    Label2 = label(GroupTime, QStringLiteral("Time:"), QPoint(8, 24));
    LblTime = fixedLabel(GroupTime, QStringLiteral("00:00:00"), QRect(88, 24, 42, 13));
    LblTimeRemain = fixedLabel(GroupTime, QStringLiteral("00:00:00"), QRect(88, 48, 42, 13));

    PanBtns = new platform::Panel(this, platform::Panel::None, platform::darkRed());
    PanBtns->setGeometry(429, 1, 10, 10);
    PanBtns->setAttribute(Qt::WA_NoMousePropagation);
    BtnClose = new platform::FlatButton(PanBtns);
    BtnClose->setGeometry(0, 0, 10, 10);
    BtnClose->setGlyph(platform::closeGlyph(), QStringLiteral("Close"));
    connect(BtnClose, &platform::FlatButton::clicked, this, [this] { BtnCloseClick(); });
}

void TFormProgress::AskAbort()
{
    // A copy: the handler may be replaced while the question is open.
    const std::function<void(bool)> handler = abortQuestionHandler_;
    if (handler)
        handler(true);
    const platform::MsgAnswer answer =
        platform::MessageBox(this, QStringLiteral("Abort encoding ?"), platform::ProgramTitle(),
                             platform::MsgIcon::Question, platform::MsgButtons::YesNo);
    if (answer == platform::MsgAnswer::Yes) {
        LblStatus->setText(QStringLiteral("Aborting, please wait..."));
        AbortRequested = true;
    }
    if (handler)
        handler(false);
}

void TFormProgress::BtnCloseClick()
{
    AskAbort();
}

void TFormProgress::FormShow()
{
    AbortRequested = false;
    LblTime->setText(QStringLiteral("00:00:00"));
    LblTimeRemain->setText(QStringLiteral("00:00:00"));
    LblStatus->setText(QStringLiteral("Ready."));
    GaugeBatch->setProgress(0);
    GaugeStatus->setProgress(0);
}

void TFormProgress::FormKeyPress(QChar key)
{
    if (key == QChar(27))
        AskAbort();
}

void TFormProgress::ShowProgress()
{
    show();
}

void TFormProgress::CloseProgress()
{
    close();
}

void TFormProgress::SetProgressTop(int top)
{
    move(x(), top);
}

void TFormProgress::InvalidateProgress()
{
    update();
}

void TFormProgress::SetBatchCaption(const QString &text)
{
    LblBatch->setText(text);
}

void TFormProgress::SetStatusCaption(const QString &text)
{
    LblStatus->setText(text);
    LblStatus->repaint();
}

void TFormProgress::SetFileGauge(int percent)
{
    GaugeStatus->setProgress(percent);
}

void TFormProgress::SetBatchGauge(int percent)
{
    GaugeBatch->setProgress(percent);
}

void TFormProgress::RepaintGauges()
{
    // A gauge already repaints itself at once when its percentage changes; what is left
    // to bring to the screen is any other change. Repainting an unchanged gauge for every
    // chunk would cost more than the encoding on a real display.
    GaugeBatch->repaintIfChanged();
    GaugeStatus->repaintIfChanged();
}

void TFormProgress::SetTimeCaptions(const QString &elapsed, const QString &estimated)
{
    LblTime->setText(elapsed);
    LblTimeRemain->setText(estimated);
}
