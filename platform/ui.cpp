/*
 * Shows the platform's message, open, save and folder requests as Qt widget dialogs, and keeps
 * exceptions from leaving event handling. installUi registers the widget functions as handlers;
 * each then builds a modal dialog on the stack, runs it and turns the outcome into the platform's
 * own result. The open and save dialogs share one filter format, which nameFilters translates for
 * Qt. Application catches whatever an event handler throws and reports it over the active window.
 */
#include "ui.h"

#include "dialogs.h"
#include "errorbox.h"
#include "messagebox.h"

#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QWidget>

namespace platform {
namespace {

// An owner that is null or not a widget gives way to the active window; when there is none either,
// the dialog has no parent.
QWidget *ownerWidget(QObject *owner)
{
    if (auto *widget = qobject_cast<QWidget *>(owner))
        return widget;
    return QApplication::activeWindow();
}

MsgAnswer widgetBox(QObject *owner, const QString &text, const QString &title, MsgIcon icon,
                    MsgButtons buttons)
{
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Pairs are replaced first, or "\r\n" would turn into two line breaks; only lone carriage
    // returns are left here.
    shown.replace(QChar(13), QChar(10));
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Enter answers Yes, while Escape or closing the box answers No.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (buttons == MsgButtons::YesNo)
        return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

// "desc|pat;pat|desc|pat" becomes the name filters "desc (pat pat)": the dialog filters by
// the patterns in the last parentheses and, with HideNameFilterDetails, lists each
// description exactly as given.
QStringList nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A description at the end without patterns is dropped, and an empty filter gives an empty
    // list: "Audio|*.wav;*.mp3|All" gives only "Audio (*.wav *.mp3)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns);
    }
    return result;
}

// Walks the filter in the same steps as nameFilters, so an index means the same pair in both
// lists. White space is collapsed because the dialog does that to its filters too.
QStringList descriptions(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts.at(i).simplified();
    return result;
}

OpenFileResult widgetOpenFile(QObject *owner, const OpenFileOptions &options)
{
    QFileDialog dialog(ownerWidget(owner));
    // Qt wants options, this one above all, set before the other properties.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.title.isEmpty())
        dialog.setWindowTitle(options.title);
    const QStringList filters = nameFilters(options.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1 and is clamped: with three filters, 0 selects the first and 9
        // the third.
        const int index = qBound(1, options.filterIndex, int(filters.size()));
        dialog.selectNameFilter(filters.at(index - 1));
    }
    dialog.setDefaultSuffix(options.defaultExtension);
    if (!options.initialDir.isEmpty())
        dialog.setDirectory(options.initialDir);
    // A name holding "*" is a pattern rather than a file, so it is not preselected.
    if (!options.fileName.isEmpty() && !options.fileName.contains(QLatin1Char('*')))
        dialog.selectFile(options.fileName);
    dialog.setSizeGripEnabled(true);
    OpenFileResult result;
    if (dialog.exec() == QDialog::Accepted) {
        result.accepted = true;
        result.files = dialog.selectedFiles();
        // The dialog answers with the filter or, hiding the details, its description.
        const QString chosen = dialog.selectedNameFilter();
        int index = int(filters.indexOf(chosen));
        if (index < 0)
            index = int(descriptions(options.filter).indexOf(chosen));
        // Back to counting from 1; a choice found in neither list gives 0.
        result.filterIndex = index + 1;
    }
    return result;
}

// Returns an empty string when cancelled. AnyFile admits a name that does not exist yet, and the
// default suffix is added to a typed name that has none.
QString widgetSaveFile(QObject *owner, const OpenFileOptions &options)
{
    QFileDialog dialog(ownerWidget(owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.title.isEmpty())
        dialog.setWindowTitle(options.title);
    const QStringList filters = nameFilters(options.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(options.defaultExtension);
    if (!options.initialDir.isEmpty())
        dialog.setDirectory(options.initialDir);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Starts at the root on each call and returns an empty string when cancelled. The prompt serves as
// both the title and the label of the folder list.
QString widgetBrowseFolder(QObject *owner, const QString &prompt)
{
    QFileDialog dialog(ownerWidget(owner), prompt);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::LookIn, prompt);
    dialog.setDirectory(QStringLiteral("/"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

// The widget functions above are reached only through these handlers, so none of them is used
// until this has run.
void installUi()
{
    // The windows ask for the classic dialog font by name; its metric stand-in here is
    // Liberation Sans (fontconfig would otherwise pick a wider default face).
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    setMessageBoxHandler(widgetBox);
    setOpenFileHandler(widgetOpenFile);
    setSaveFileHandler(widgetSaveFile);
    setBrowseFolderHandler(widgetBrowseFolder);
}

// QApplication keeps referring to argc and argv, so both must outlive this object.
Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
}

// Qt does not support exceptions crossing its event loop, so they stop here; the event then counts
// as not handled and the loop goes on.
bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(QApplication::activeWindow(), exceptionText(error));
    } catch (...) {
        ShowException(QApplication::activeWindow(), QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace platform
