/*
 * Builds the about window at fixed pixel positions and wires its two actions. A left click on the
 * icon passes through the event filter to ImgIconClick, which hands the home page to the current
 * URL opener; the OK button sets a modal result. The fixed texts are set once in the constructor,
 * while the encoder library line is worked out again at each showing from the functions given to
 * setBladeEncAccess. The opener is one value for the whole program, so replacing it affects later
 * clicks in any about window.
 */
#include "UAbout.h"

#include "flatbutton.h"
#include "look.h"
#include "messagebox.h"
#include "panel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

TFormAbout *FormAbout = nullptr;

namespace {

// Returned by reference so that setUrlOpener can assign to it. Being local to the function, the
// opener is made at the first call and does not depend on the order of static initialisation.
UrlOpener &urlOpener()
{
    static UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

QLabel *centredLine(QWidget *parent, const QString &text, int top, int height, int pixelSize)
{
    auto *label = new QLabel(text, parent);
    label->setFont(platform::classicFont(pixelSize));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(1, top, parent->width() - 2, height);
    return label;
}

}  // namespace

UrlOpener setUrlOpener(UrlOpener opener)
{
    UrlOpener old = urlOpener();
    urlOpener() = std::move(opener);
    return old;
}

TFormAbout::TFormAbout(QWidget *parent)
    : platform::Form(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About"));
    setClientSize(254, 220);
    setCentreOnFirstShow(false);
    move(274, 191);
    setFont(platform::classicFont(11));
    platform::setBlackWindowColours(this);

    PanelInfo = new platform::Panel(this, platform::Panel::Lowered);
    PanelInfo->setGeometry(0, 0, 254, 137);

    ImgIcon = new QLabel(PanelInfo);
    ImgIcon->setGeometry(8, 26, 44, 42);
    ImgIcon->setAlignment(Qt::AlignCenter);
    ImgIcon->setPixmap(platform::programIcon(32));
    ImgIcon->setCursor(Qt::UpArrowCursor);
    ImgIcon->setAccessibleName(QStringLiteral("Home page"));
    ImgIcon->setToolTip(HomePage);
    // A QLabel has no click signal, so the form watches the icon's events and eventFilter finds
    // the clicks.
    ImgIcon->installEventFilter(this);

    Panel2 = new platform::Panel(PanelInfo, platform::Panel::None);
    Panel2->setGeometry(60, 6, 185, 89);
    Label1 = centredLine(Panel2, AboutProductLine, 2, 20, 16);
    Label4 = centredLine(Panel2, QStringLiteral("Sorvane MP3 developers"), 24, 20, 16);
    Label2 = centredLine(Panel2, QStringLiteral("Copyright (C) 2026"), 46, 20, 16);
    Label3 = centredLine(Panel2, QStringLiteral("All rights reserved"), 68, 20, 16);

    LblFreeware = centredLine(PanelInfo, QStringLiteral("Freeware"), 102, 20, 16);
    Label6 = centredLine(PanelInfo, QString(), 123, 13, 11);

    Panel4 = new platform::Panel(this, platform::Panel::None);
    Panel4->setGeometry(0, 137, 254, 8);

    PanelBladeInfo = new platform::Panel(this, platform::Panel::Lowered);
    // The panels stack without gaps: 0 to 137, 137 to 145 and 145 to 185, with the button below at
    // 192. A change of one height moves all that follows.
    PanelBladeInfo->setGeometry(0, 145, 254, 40);
    Label7 = centredLine(PanelBladeInfo, QStringLiteral("MP3 encoding by the LAME project"), 3, 16, 13);
    // Holds only until FormShow replaces it.
    LblBladeInfo = centredLine(PanelBladeInfo, QStringLiteral("(not loaded)"), 20, 16, 13);

    BtnOK = new platform::FlatButton(QStringLiteral("&OK"), this);
    BtnOK->setFont(platform::classicFont(11));
    BtnOK->setGeometry(82, 192, 89, 22);
    connect(BtnOK, &platform::FlatButton::clicked, this, [this] { BtnOKClick(); });
}

// Set anew at every showing: a library that failed to load is tried again.
void TFormAbout::FormShow()
{
    LblBladeInfo->setText(BladeInfoLine(bladeEnc_));
}

void TFormAbout::ImgIconClick()
{
    if (!urlOpener()(QUrl(HomePage)))
        platform::MessageBox(this, QStringLiteral("Unable to open URL ") + HomePage,
                             QStringLiteral("Error"), platform::MsgIcon::Warning);
}

void TFormAbout::BtnOKClick()
{
    setModalResult(mrOk);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImgIcon && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release can arrive with the pointer already off the icon, so dragging away before
        // letting go cancels the click. The position is relative to the icon: in its 44 by 42 area
        // x = 43 counts and x = 44 does not.
        if (mouse->button() == Qt::LeftButton && ImgIcon->rect().contains(mouse->position().toPoint())) {
            ImgIconClick();
            return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}
