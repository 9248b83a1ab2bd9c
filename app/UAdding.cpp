/*
 * Shows how far the adding of a folder has got and passes a wish to stop back to the code that
 * does the adding. BeginAdding comes first: it stores the stop callback and resets both texts.
 * ShowAdding places and shows the window, SetAddedCount refreshes the count, and EndAdding drops
 * the callback and hides the window.
 */
#include "UAdding.h"

#include "flatbutton.h"
#include "look.h"

#include <QFontMetrics>
#include <QLabel>

TFormAdding::TFormAdding(QWidget *parent)
    : platform::Form(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Adding files..."));
    setClientSize(280, 84);
    setFont(platform::classicFont(11));
    platform::setBlackWindowColours(this);
    setRaisedInnerEdge(true);
    setWindowModality(Qt::ApplicationModal);
    // Placed over the main window at each showing instead.
    setCentreOnFirstShow(false);

    LblFolder = new QLabel(this);
    LblFolder->setGeometry(12, 10, 256, 16);
    LblCount = new QLabel(this);
    LblCount->setGeometry(12, 30, 256, 16);
    BtnStop = new platform::FlatButton(QStringLiteral("&Stop"), this);
    BtnStop->setGeometry(103, 54, 73, 22);
    connect(BtnStop, &platform::FlatButton::clicked, this, [this] { BtnStopClick(); });
}

void TFormAdding::BtnStopClick()
{
    // Empty before BeginAdding and after EndAdding; calling an empty std::function would throw.
    if (stop_)
        stop_();
}

void TFormAdding::BeginAdding(const QString &folder, const std::function<void()> &stop)
{
    stop_ = stop;
    // Elided at the left: the folder's own name stays in sight.
    LblFolder->setText(QFontMetrics(LblFolder->font()).elidedText(folder, Qt::ElideLeft, LblFolder->width()));
    LblFolder->setToolTip(folder);
    SetAddedCount(0);
}

void TFormAdding::ShowAdding()
{
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    show();
    raise();
    activateWindow();
}

void TFormAdding::SetAddedCount(int count)
{
    LblCount->setText(count == 1 ? QStringLiteral("1 file added") : QStringLiteral("%1 files added").arg(count));
}

void TFormAdding::EndAdding()
{
    stop_ = nullptr;
    hide();
}

void TFormAdding::FormKeyPress(QChar key)
{
    if (key == QChar(27))
        BtnStopClick();
}

bool TFormAdding::FormCloseQuery()
{
    // Closing asks for the stop too, or the adding would carry on with no window to stop it from.
    BtnStopClick();
    return true;
}
