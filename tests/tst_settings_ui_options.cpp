// The options dialog: settings to controls at each showing, controls to settings on OK
// only, the folder browser, and the failed bit-rate conversion that keeps it open.
#include "UOpts.h"
#include "dialogs.h"
#include "flatbutton.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "radiogroup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using platform::MessageBoxRecorder;
using platform::MsgIcon;

class TestOptions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TFormOptions> form;
    QString defaultDir;
    QStringList prompts;
    QList<QObject *> browseOwners;

    // The folder browser answers `folder` (empty: cancelled).
    void browseAnswers(const QString &folder)
    {
        platform::setBrowseFolderHandler([this, folder](QObject *owner, const QString &prompt) {
            browseOwners << owner;
            prompts << prompt;
            return folder;
        });
    }
    void selectBitrate(const QString &text)
    {
        form->ComboBitrate->setCurrentIndex(form->ComboBitrate->findText(text));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        defaultDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    }
    void init()
    {
        Konfig = TKonfig{};
        Konfig.OutputDir = defaultDir;
        Konfig.LastOpenDir = defaultDir;
        form = std::make_unique<TFormOptions>();
        prompts.clear();
        browseOwners.clear();
    }
    void cleanup()
    {
        form.reset();
        platform::setBrowseFolderHandler(nullptr);
    }

    void layout()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Options"));
        QCOMPARE(form->size(), QSize(310, 258));
        QVERIFY(form->windowFlags() & Qt::Tool);
        QStringList bitrates;
        for (int i = 0; i < form->ComboBitrate->count(); ++i)
            bitrates << form->ComboBitrate->itemText(i);
        QCOMPARE(bitrates.join(' '), QStringLiteral("32 40 48 56 64 80 96 112 128 160 192 224 256 320"));
        QVERIFY(!form->ComboBitrate->isEditable());
        QVERIFY(form->EdOutput->isReadOnly());
        QCOMPARE(form->RadioFileExists->items(), QStringList({"Overwrite", "Skip", "Ask user"}));
        // Copyright, Private, Original from left to right, each 73 by 57.
        QVERIFY(form->RadioCopyright->x() < form->RadioPrivate->x());
        QVERIFY(form->RadioPrivate->x() < form->RadioOriginal->x());
        QCOMPARE(form->RadioPrivate->size(), QSize(73, 57));
        QCOMPARE(form->BtnOK->size(), QSize(65, 22));
        QCOMPARE(form->BtnBrowse->size(), QSize(23, 22));
        // Nothing is selected before the first showing.
        QCOMPARE(form->RadioPrivate->itemIndex(), -1);
        QCOMPARE(form->ComboBitrate->currentIndex(), -1);
        // Tab order: the edit, the three flag groups, the list, the file-exists group.
        const QList<QWidget *> order = {form->EdOutput, form->RadioCopyright->button(0),
                                        form->RadioPrivate->button(0), form->RadioOriginal->button(0),
                                        form->ComboBitrate, form->RadioFileExists->button(0)};
        QWidget *w = form->EdOutput;
        for (int i = 1; i < order.size(); ++i) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !order.contains(w));
            QCOMPARE(w, order.at(i));
        }
    }

    void defaultsShown()
    {
        form->show();
        QCOMPARE(form->RadioPrivate->itemIndex(), 0);
        QCOMPARE(form->RadioCopyright->itemIndex(), 0);
        QCOMPARE(form->RadioOriginal->itemIndex(), 0);
        QCOMPARE(form->RadioFileExists->itemIndex(), 0);
        QCOMPARE(form->ComboBitrate->currentText(), QStringLiteral("160"));
        QCOMPARE(form->EdOutput->text(), defaultDir);
        QWidget *focused = form->focusWidget();
        QVERIFY(focused == nullptr || focused == form.get());
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<bool>("priv");
        QTest::addColumn<bool>("copyright");
        QTest::addColumn<bool>("original");
        QTest::addColumn<int>("bitrate");
        QTest::newRow("all off, lowest") << false << false << false << 32;
        QTest::newRow("all on, highest") << true << true << true << 320;
        QTest::newRow("private and original") << true << false << true << 128;
        QTest::newRow("copyright only") << false << true << false << 224;
    }
    // OK without a change rewrites the same values; the groups map false/true to No/Yes.
    void settingsRoundTrip()
    {
        QFETCH(bool, priv);
        QFETCH(bool, copyright);
        QFETCH(bool, original);
        QFETCH(int, bitrate);
        Konfig.Private = priv;
        Konfig.Copyright = copyright;
        Konfig.Original = original;
        Konfig.ExistAction = 1;
        Konfig.Bitrate = bitrate;
        Konfig.OutputDir = QStringLiteral("/srv/music");
        form->show();
        QCOMPARE(form->RadioPrivate->itemIndex(), int(priv));
        QCOMPARE(form->RadioCopyright->itemIndex(), int(copyright));
        QCOMPARE(form->RadioOriginal->itemIndex(), int(original));
        QCOMPARE(form->EdOutput->text(), QStringLiteral("/srv/music"));
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(platform::Form::mrOk));
        QCOMPARE(Konfig.Private, priv);
        QCOMPARE(Konfig.Copyright, copyright);
        QCOMPARE(Konfig.Original, original);
        QCOMPARE(Konfig.ExistAction, 1);
        QCOMPARE(Konfig.Bitrate, bitrate);
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/srv/music"));
        QCOMPARE(Konfig.LastOpenDir, defaultDir);
    }

    void userChangesStoredOnOk()
    {
        Konfig.LastOpenDir = QStringLiteral("/home/ann/waves");
        form->show();
        form->RadioPrivate->button(1)->click();
        form->RadioCopyright->button(1)->click();
        form->RadioFileExists->button(2)->click();
        selectBitrate("256");
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QVERIFY(Konfig.Private);
        QVERIFY(Konfig.Copyright);
        QVERIFY(!Konfig.Original);
        QCOMPARE(Konfig.ExistAction, 2);
        QCOMPARE(Konfig.Bitrate, 256);
        QCOMPARE(Konfig.LastOpenDir, QStringLiteral("/home/ann/waves"));
    }

    void existAction_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("overwrite") << 0 << 0;
        QTest::newRow("skip") << 1 << 1;
        QTest::newRow("ask") << 2 << 2;
        QTest::newRow("one above the last") << 3 << 2;
        QTest::newRow("7 selects the last") << 7 << 2;
        QTest::newRow("-1 selects none") << -1 << -1;
        QTest::newRow("-5 selects none") << -5 << -1;
    }
    // The radio group bounds the index; OK stores what is selected (-1 for none).
    void existAction()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        Konfig.ExistAction = stored;
        form->show();
        QCOMPARE(form->RadioFileExists->itemIndex(), shown);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form->RadioFileExists->button(i)->isChecked(), i == shown);
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.ExistAction, shown);
    }

    // The index of one showing does not linger: a later showing with a negative value
    // clears the selection left by the one before.
    void noSelectionAfterASelection()
    {
        form->show();
        QCOMPARE(form->RadioFileExists->itemIndex(), 0);
        form->hide();
        Konfig.ExistAction = -5;
        form->show();
        QCOMPARE(form->RadioFileExists->itemIndex(), -1);
        QCOMPARE(form->RadioFileExists->button(0)->isChecked(), false);
    }

    void folderChosenThenOk_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("folder") << "/home/ann/Music" << "/home/ann/Music";
        QTest::newRow("trailing slash dropped") << "/home/ann/Music/" << "/home/ann/Music";
        QTest::newRow("root keeps its slash") << "/" << "/";
    }
    void folderChosenThenOk()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        browseAnswers(chosen);
        form->show();
        QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);
        QCOMPARE(prompts, QStringList{"Select an output directory"});
        QCOMPARE(browseOwners.value(0), form.get());
        QCOMPARE(form->EdOutput->text(), stored);
        QCOMPARE(Konfig.OutputDir, defaultDir);  // only OK copies it
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.OutputDir, stored);
    }

    void folderChosenThenCancel()
    {
        browseAnswers("/home/ann/Music");
        form->show();
        QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);
        QCOMPARE(form->EdOutput->text(), QStringLiteral("/home/ann/Music"));
        QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(platform::Form::mrCancel));
        QCOMPARE(Konfig.OutputDir, defaultDir);
        form->show();
        QCOMPARE(form->EdOutput->text(), defaultDir);
    }

    void browserCancelledKeepsTheEdit()
    {
        Konfig.OutputDir = QStringLiteral("/data/");
        browseAnswers(QString());
        form->show();
        QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(form->EdOutput->text(), QStringLiteral("/data/"));
    }

    // A stored bit rate outside the list shows no selection. OK then fails in the
    // conversion after the flags and the file-exists policy were stored; the error goes
    // to the top-level error box and the dialog stays open. Picking 128 completes it.
    void bitrateNotInTheList()
    {
        Konfig.Bitrate = 150;
        browseAnswers("/home/ann/mp3");
        MessageBoxRecorder recorder;
        form->show();
        QCOMPARE(form->ComboBitrate->currentIndex(), -1);
        QCOMPARE(form->ComboBitrate->currentText(), QString());
        form->RadioPrivate->button(1)->click();
        form->RadioOriginal->button(1)->click();
        form->RadioFileExists->button(1)->click();
        QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);

        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(recorder.boxes.size(), 1);
        QCOMPARE(recorder.boxes.at(0).text, QStringLiteral("'' is not a valid integer value"));
        QCOMPARE(recorder.boxes.at(0).icon, MsgIcon::Error);
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), int(platform::Form::mrNone));
        QVERIFY(Konfig.Private);
        QVERIFY(!Konfig.Copyright);
        QVERIFY(Konfig.Original);
        QCOMPARE(Konfig.ExistAction, 1);
        QCOMPARE(Konfig.Bitrate, 150);
        QCOMPARE(Konfig.OutputDir, defaultDir);

        selectBitrate("128");
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(recorder.boxes.size(), 1);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(platform::Form::mrOk));
        QCOMPARE(Konfig.Bitrate, 128);
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/home/ann/mp3"));
    }

    void failedOkThenCancelKeepsWhatWasStored()
    {
        Konfig.Bitrate = 150;
        MessageBoxRecorder recorder;
        form->show();
        form->RadioCopyright->button(1)->click();
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QVERIFY(Konfig.Copyright);
        QCOMPARE(Konfig.Bitrate, 150);
    }

    // Modal showings: OK answers mrOk; the caption's close button answers mrCancel and
    // changes nothing.
    void modalResults_data()
    {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("OK") << true;
        QTest::newRow("caption close") << false;
    }
    void modalResults()
    {
        QFETCH(bool, byOk);
        browseAnswers("/elsewhere");
        const TKonfig before = Konfig;
        QTimer::singleShot(0, form.get(), [&] {
            QVERIFY(form->isVisible());
            form->RadioPrivate->button(1)->click();
            form->RadioFileExists->button(2)->click();
            selectBitrate("64");
            QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);
            if (byOk)
                QTest::mouseClick(form->BtnOK, Qt::LeftButton);
            else
                form->close();
        });
        const int result = form->ShowModal();
        QVERIFY(!form->isVisible());
        if (byOk) {
            QCOMPARE(result, int(platform::Form::mrOk));
            QVERIFY(Konfig.Private);
            QCOMPARE(Konfig.ExistAction, 2);
            QCOMPARE(Konfig.Bitrate, 64);
            QCOMPARE(Konfig.OutputDir, QStringLiteral("/elsewhere"));
        } else {
            QCOMPARE(result, int(platform::Form::mrCancel));
            QCOMPARE(Konfig.Private, before.Private);
            QCOMPARE(Konfig.ExistAction, before.ExistAction);
            QCOMPARE(Konfig.Bitrate, before.Bitrate);
            QCOMPARE(Konfig.OutputDir, before.OutputDir);
        }
        QCOMPARE(Konfig.LastOpenDir, before.LastOpenDir);
    }
};

QTEST_MAIN(TestOptions)
#include "tst_settings_ui_options.moc"
