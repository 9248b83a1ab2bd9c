// The report window of a run: its table, which buttons it offers, the text it saves
// (exactly the report's text, UTF-8), a save that cannot be written, "Encode the failed
// files again" and the removal of the finished entries through the main window.
#include "URunReport.h"
#include "batchtesthost.h"
#include "dialogs.h"
#include "konfig.h"
#include "messageboxrecorder.h"

#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the main window as the report window's host. Whether the list can remove entries
// is set by the test, and a removal only records the ids it was handed, so a test can check
// exactly which entries the window asks to remove.
class RemovingHost : public TestBatchHost {
public:
    bool canRemove = true;
    // Overwritten by each call, so it holds the ids of the latest removal and stays empty until
    // there is one.
    std::vector<uint64_t> removed;
    bool CanRemoveEntries() override { return canRemove; }
    void RemoveEntries(const std::vector<uint64_t> &ids) override { removed = ids; }
};

// Builds a report whose counts agree with its lines. The ids 7, 8 and 9 differ from the row
// numbers, so mixing the two up would show. With a failure, the failed line is row 1 and the
// skipped one row 2; without it, the skipped line moves up to row 1.
run::RunReport sampleReport(bool withFailure)
{
    run::RunReport report;
    report.Counts.Encoded = 1;
    report.Counts.Skipped = 1;
    report.Counts.Failed = withFailure ? 1 : 0;
    report.Lines.push_back({7, QStringLiteral("/in/Tōkyō.wav"), run::JobState::Done, QString(), QStringLiteral("/out/Tōkyō.mp3"), 2500});
    // The reason begins with the file's own path, a colon and a carriage return, which lets the
    // table test check that the cell drops this prefix and the tooltip shows the break as a space.
    if (withFailure)
        report.Lines.push_back({8, QStringLiteral("/in/cut.flac"), run::JobState::Failed,
                                QStringLiteral("/in/cut.flac:\rThe samples end early: the file is damaged or was cut."),
                                QStringLiteral("/out/cut.mp3"), 40});
    report.Lines.push_back({9, QStringLiteral("/in/c.wav"), run::JobState::Skipped, QStringLiteral("The output file exists."),
                            QStringLiteral("/out/c.mp3"), -1});
    return report;
}

}  // namespace

class TstRunReportWindow : public QObject {
    Q_OBJECT
private slots:
    // The two rows give each flag both of its values, but always change them together.
    void tableAndButtons_data()
    {
        QTest::addColumn<bool>("withFailure");
        QTest::addColumn<bool>("canRemove");
        QTest::newRow("a failure, a list that removes") << true << true;
        QTest::newRow("skips only, a list that cannot remove") << false << false;
    }
    void tableAndButtons()
    {
        QFETCH(bool, withFailure);
        QFETCH(bool, canRemove);
        RemovingHost host;
        host.canRemove = canRemove;
        const run::RunReport report = sampleReport(withFailure);
        TFormRunReport form(host, report);
        QCOMPARE(form.Table->model()->rowCount(), int(report.Lines.size()));
        QCOMPARE(form.Table->model()->columnCount(), 5);
        QCOMPARE(form.Table->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Output file"));
        QCOMPARE(form.Table->model()->index(0, 0).data().toString(), QStringLiteral("Tōkyō.wav"));
        QCOMPARE(form.Table->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("/in/Tōkyō.wav"));
        // The line holds 2500 and the column is headed in seconds, so the cell reads 2.5.
        QCOMPARE(form.Table->model()->index(0, 4).data().toString(), QStringLiteral("2.5"));
        if (withFailure) {
            // The reason without the path it begins with; whole in its tooltip.
            const QModelIndex reason = form.Table->model()->index(1, 2);
            QCOMPARE(reason.data().toString(), QStringLiteral("The samples end early: the file is damaged or was cut."));
            QCOMPARE(reason.data(Qt::ToolTipRole).toString(),
                     QStringLiteral("/in/cut.flac: The samples end early: the file is damaged or was cut."));
        }
        QCOMPARE(form.BtnAgain->text(), QStringLiteral("Encode the failed files again"));
        QCOMPARE(form.BtnAgain->isEnabled(), withFailure);
        QCOMPARE(form.BtnRemove->isEnabled(), canRemove);
        if (canRemove) {
            form.BtnRemove->click();
            // The done entry 7 and the skipped entry 9 go, while the failed entry 8 stays in the
            // list. The parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            QCOMPARE(host.removed, (std::vector<uint64_t>{7, 9}));
            // The host still answers that it can remove, so it is the removal itself that disables
            // the button.
            QVERIFY(!form.BtnRemove->isEnabled());
        }
        if (withFailure) {
            // The click both records the choice and accepts the dialog, so the two are checked
            // together afterwards.
            form.BtnAgain->click();
            QVERIFY(form.EncodeFailedAgain());
            QCOMPARE(form.result(), int(QDialog::Accepted));
        } else {
            form.BtnClose->click();
            QVERIFY(!form.EncodeFailedAgain());
        }
    }

    void savedText()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RemovingHost host;
        const run::RunReport report = sampleReport(true);
        TFormRunReport form(host, report);
        const QString path = dir.filePath(QStringLiteral("report.txt"));
        QVERIFY(form.SaveTo(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        // Compared as raw bytes: the file is opened without text mode, so no line ending is
        // translated on reading.
        QCOMPARE(text, run::ReportText(report));
        QVERIFY(text.startsWith("File\tState\tReason\tOutput file\tTime (s)\n"));
        // One header line and one for each entry, here 1 + 3 = 4. A line feed let through from a
        // reason would raise the count.
        QCOMPARE(text.count('\n'), 1 + int(report.Lines.size()));
        // The empty reason keeps its column, hence two tabs in a row after the state.
        QVERIFY(text.contains(QStringLiteral("/in/Tōkyō.wav\tDone\t\t/out/Tōkyō.mp3\t2.5\n").toUtf8()));

        // A folder that is not there: a box, and nothing written.
        platform::MessageBoxRecorder boxes;
        // The recorder is set up before this call so that it catches the box which the failed save
        // raises.
        QVERIFY(!form.SaveTo(dir.filePath(QStringLiteral("gone/report.txt"))));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Cannot save \"%1\".").arg(dir.filePath(QStringLiteral("gone/report.txt")))));
    }

    // Save asks for the file through the layer's save dialog, in the output folder, and
    // writes nothing when it is cancelled.
    void saveButtonAsksWhere()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // These settings are global and decide the folder the dialog is expected to start in, so
        // they are set before the window is made and Save is clicked.
        Konfig.OutputBesideInput = false;
        Konfig.OutputDir = dir.path();
        RemovingHost host;
        const run::RunReport report = sampleReport(true);
        TFormRunReport form(host, report);
        platform::OpenFileOptions asked;
        // Captured by reference, so assigning it later changes what the installed handler replies.
        // While empty, it stands for a cancelled dialog.
        QString answer;
        // Installing a handler returns the one it replaces, which is kept to be put back after the
        // second click.
        const platform::SaveFileHandler old =
            platform::setSaveFileHandler([&](QObject *, const platform::OpenFileOptions &options) {
                asked = options;
                return answer;
            });
        form.BtnSave->click();
        QCOMPARE(asked.title, QStringLiteral("Save the report"));
        QCOMPARE(asked.initialDir, dir.path());
        QCOMPARE(asked.fileName, QStringLiteral("Encoding report.txt"));
        // The suggested name must not be written either, so the whole folder is checked for files.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        answer = dir.filePath(QStringLiteral("chosen.txt"));
        form.BtnSave->click();
        platform::setSaveFileHandler(old);
        QFile saved(answer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), run::ReportText(report));
    }
};

// The window under test is made of widgets, which need the application object that this macro
// creates before running the slots.
QTEST_MAIN(TstRunReportWindow)
#include "tst_app_ui_report.moc"
