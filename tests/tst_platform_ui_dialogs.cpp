// The window-system open dialog: the file type list shows each description exactly as
// given (not with its patterns appended again), filters by the patterns, and reports the
// type chosen last.
#include "dialogs.h"
#include "ui.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs `act` on the open dialog as soon as it is shown.
void onDialog(std::function<void(QFileDialog *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();  // a failed check must not leave the test waiting
    });
    poll->start(20);
}

QStringList typeList(QFileDialog *dialog)
{
    QStringList items;
    if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    return items;
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        platform::installUi();
        for (const char *name : {"a.wav", "b.mp3", "c.txt"}) {
            QFile f(dir_.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void typeListShowsTheDescriptions_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        // The name filters the dialog filters by: the patterns in the last parentheses.
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("one type") << "wave files (*.wav)|*.wav" << QStringList{"wave files (*.wav)"}
                                  << QStringList{"wave files (*.wav) (*.wav)"};
        QTest::newRow("add dialog")
            << "Audio files (*.wav *.flac *.ogg)|*.wav;*.flac;*.ogg|wave files (*.wav)|*.wav|All files (*)|*"
            << QStringList{"Audio files (*.wav *.flac *.ogg)", "wave files (*.wav)", "All files (*)"}
            << QStringList{"Audio files (*.wav *.flac *.ogg) (*.wav *.flac *.ogg)", "wave files (*.wav) (*.wav)",
                           "All files (*) (*)"};
        QTest::newRow("tag editor") << "MP3 files|*.mp3;*.mp2|All files|*.*"
                                    << QStringList{"MP3 files", "All files"}
                                    << QStringList{"MP3 files (*.mp3 *.mp2)", "All files (*.*)"};
    }
    void typeListShowsTheDescriptions()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, nameFilters);
        platform::OpenFileOptions options;
        options.title = QStringLiteral("Add file(s)");
        options.filter = filter;
        options.initialDir = dir_.path();
        options.multiSelect = true;
        QStringList seen;
        QStringList seenFilters;
        QString selected;
        QString seenTitle;
        onDialog([&](QFileDialog *dialog) {
            seen = typeList(dialog);
            seenFilters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            seenTitle = dialog->windowTitle();
            dialog->reject();
        });
        const platform::OpenFileResult result = platform::OpenFileDialog(nullptr, options);
        QVERIFY(!result.accepted);
        QCOMPARE(seen, shown);
        QCOMPARE(seenFilters, nameFilters);
        QVERIFY(selected == nameFilters.first() || selected == shown.first());
        QCOMPARE(seenTitle, QStringLiteral("Add file(s)"));
    }

    // The type chosen last comes back as its 1-based place in the filter.
    void reportsTheTypeChosen()
    {
        platform::OpenFileOptions options;
        options.filter = QStringLiteral("MP3 files|*.mp3;*.mp2|All files|*.*");
        options.initialDir = dir_.path();
        onDialog([&](QFileDialog *dialog) {
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(combo);
            combo->setCurrentIndex(1);
            // Typed into the name field as a person would: selectFile() leaves a focused
            // field alone and picks the file in the list, which the dialog fills from
            // another thread, so it may not hold the file yet.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("c.txt"));
            static_cast<QDialog *>(dialog)->accept();  // as the Open button does
        });
        const platform::OpenFileResult result = platform::OpenFileDialog(nullptr, options);
        QVERIFY(result.accepted);
        QCOMPARE(result.files, QStringList{dir_.filePath(QStringLiteral("c.txt"))});
        QCOMPARE(result.filterIndex, 2);
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_platform_ui_dialogs.moc"
