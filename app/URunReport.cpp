/*
 * Shows the outcome of a batch run as a table, one row for each line of the report, and offers to
 * save it, to encode the failed files again or to take the finished ones off the list.
 * ShowRunReport opens the dialog modally and turns the way it was left into a ReportChoice; the
 * caller starts any second run. ReportModel feeds the table straight from the report, while
 * removing entries goes through the BatchHost.
 */
#include "URunReport.h"

#include "batchrun.h"
#include "dialogs.h"
#include "konfig.h"
#include "messagebox.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The report's lines as a table: file, state, reason, output file, time.
class ReportModel : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, and sends no change signals, so the report has to outlive the
    // model and keep its lines unchanged while the table is shown.
    explicit ReportModel(const run::RunReport &report, QObject *parent) : QAbstractTableModel(parent), report_(report) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A valid parent is a cell, and the cells of a flat table have no children.
        return parent.isValid() ? 0 : int(report_.Lines.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        // The titles come as one line divided by tabs, in the order of the columns in data().
        // value() gives an empty title, where indexing would fail, if there are fewer titles than
        // columns.
        return run::ReportHeader().split(QLatin1Char('\t')).value(section);
    }
    // Serves both the cell text and its tooltip. For "/music/a.wav" the first column shows "a.wav"
    // and its tooltip the whole path; the state, output and time columns give the same text for
    // both.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QVariant();
        const run::ReportLine &line = report_.Lines[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return role == Qt::ToolTipRole ? line.Input : QFileInfo(line.Input).fileName();
        case 1:
            return run::StateText(line.State);
        case 2: {
            // The box's words, without the path they begin with: the first column names
            // the file (its tooltip and the saved text give the whole reason).
            if (role == Qt::DisplayRole)
                return run::ReasonBesideItsFile(line.Reason, line.Input);
            // Works on a copy, since replace() changes the string in place. Carriage returns
            // become spaces, so a reason in several lines reads as one.
            return QString(line.Reason).replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed();
        }
        case 3:
            return line.Output;
        case 4:
            return run::ElapsedText(line.ElapsedMs);
        }
        return QVariant();
    }

private:
    const run::RunReport &report_;
};

}  // namespace

TFormRunReport::TFormRunReport(BatchHost &host, const run::RunReport &report, QWidget *parent)
    : QDialog(parent), host_(host), report_(report)
{
    setWindowTitle(QStringLiteral("Encoding report"));
    resize(760, 320);
    auto *layout = new QVBoxLayout(this);
    LblCounts = new QLabel(SummaryText(report_.Counts, report_.Aborted).replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed(),
                           this);
    layout->addWidget(LblCounts);
    Table = new QTableView(this);
    Table->setModel(new ReportModel(report_, Table));
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setWordWrap(false);
    Table->setAccessibleName(QStringLiteral("Report"));
    // Has to run before the loop below, which takes the smaller of the fitted width and a limit:
    // an output column fitted to 450 pixels is cut to 240, one fitted to 90 stays at 90.
    Table->resizeColumnsToContents();
    // A long reason or path is cut, shown whole in its tooltip and in the saved text.
    for (const auto &[column, widest] : {std::pair<int, int>{0, 180}, {2, 300}, {3, 240}})
        Table->setColumnWidth(column, std::min(Table->columnWidth(column), widest));
    layout->addWidget(Table, 1);

    auto *buttons = new QHBoxLayout;
    BtnSave = new QPushButton(QStringLiteral("&Save..."), this);
    BtnAgain = new QPushButton(QStringLiteral("Encode the failed files again"), this);
    BtnRemove = new QPushButton(QStringLiteral("Remove the finished files from the list"), this);
    BtnClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnAgain);
    buttons->addWidget(BtnRemove);
    buttons->addStretch(1);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);
    BtnAgain->setEnabled(!report_.FailedIds().empty());
    // Needs both a host that permits removal and at least one finished entry.
    BtnRemove->setEnabled(host_.CanRemoveEntries() && !report_.FinishedIds().empty());
    BtnClose->setDefault(true);

    connect(BtnSave, &QPushButton::clicked, this, [this] { save(); });
    connect(BtnAgain, &QPushButton::clicked, this, [this] {
        // Stored before accept() ends exec() in ShowRunReport, which then asks the form for the
        // choice.
        again_ = true;
        accept();
    });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { removeFinished(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

bool TFormRunReport::SaveTo(const QString &path)
{
    // QSaveFile writes to a temporary file and puts it in the place of the target at commit(). A
    // short write or a failed commit therefore leaves an existing report as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray text = run::ReportText(report_);
        if (file.write(text) == text.size() && file.commit())
            return true;
    }
    platform::MessageBox(this, QStringLiteral("Cannot save \"%1\". %2").arg(path, file.errorString()),
                         QStringLiteral("Encoding report"), platform::MsgIcon::Error, platform::MsgButtons::Ok);
    return false;
}

void TFormRunReport::save()
{
    // With output beside each input there is no single output folder to suggest, so the dialog
    // starts in the home directory, as it does when no folder is set.
    const QString folder = Konfig.OutputBesideInput || Konfig.OutputDir.isEmpty() ? QDir::homePath() : Konfig.OutputDir;
    platform::OpenFileOptions options;
    options.title = QStringLiteral("Save the report");
    options.filter = QStringLiteral("Text files|*.txt|All files|*");
    options.defaultExtension = QStringLiteral("txt");
    options.initialDir = folder;
    options.fileName = QStringLiteral("Encoding report.txt");
    const QString path = platform::SaveFileDialog(this, options);
    if (!path.isEmpty())
        SaveTo(path);
}

void TFormRunReport::removeFinished()
{
    host_.RemoveEntries(report_.FinishedIds());
    // The finished entries have left the list, so a second click would have nothing to remove.
    BtnRemove->setEnabled(false);
}

ReportChoice ShowRunReport(BatchHost &host, const run::RunReport &report, QWidget *parent)
{
    TFormRunReport form(host, report, parent);
    form.exec();
    return form.EncodeFailedAgain() ? ReportChoice::EncodeFailedAgain : ReportChoice::Close;
}
