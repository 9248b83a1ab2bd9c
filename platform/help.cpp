/*
 * Shows an HTML file in a single viewer window, built at the first successful call and reused
 * afterwards. The path and the viewer live in function-local statics, and setHelpFile must have
 * set the path before showHelp can succeed. The file is read again at each call, so a new path or
 * text also reaches a viewer that is already open.
 */
#include "help.h"

#include "messagebox.h"
#include "programtitle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>

namespace platform {
namespace {

QString &helpPath()
{
    static QString path;
    return path;
}

// The QPointer turns null when the browser is deleted, so helpViewer() then returns null instead
// of a dangling pointer.
QPointer<QTextBrowser> &viewer()
{
    static QPointer<QTextBrowser> browser;
    return browser;
}

}  // namespace

void setHelpFile(const QString &path)
{
    helpPath() = path;
}

QString helpFile()
{
    return helpPath();
}

bool showHelp(QWidget *owner)
{
    QFile file(helpPath());
    // Only a regular file: opening a pipe put in its place would wait for a writer.
    if (helpPath().isEmpty() || !QFileInfo(helpPath()).isFile() || !file.open(QIODevice::ReadOnly)) {
        MessageBox(owner,
                   QStringLiteral("Cannot open the help file \"%1\".").arg(helpPath()),
                   ProgramTitle(), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    const QString html = QString::fromUtf8(file.readAll());
    if (!viewer()) {
        // Created without a parent, so it outlives the window that asked for it; aboutToQuit
        // arranges its deletion instead.
        viewer() = new QTextBrowser;
        viewer()->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer()->setOpenExternalLinks(true);
        viewer()->resize(560, 480);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, viewer(), &QObject::deleteLater);
    }
    viewer()->setWindowTitle(ProgramTitle() + QStringLiteral(" Help"));
    viewer()->setHtml(html);
    viewer()->show();
    viewer()->raise();
    viewer()->activateWindow();
    return true;
}

QTextBrowser *helpViewer()
{
    return viewer();
}

}  // namespace platform
