// The options dialog: settings to controls at each showing, controls to settings on OK
// only, the folder browser, the failed bit-rate conversion that keeps it open, and the
// file name pattern with its example and the box that puts the files beside their inputs.
#include "UOpts.h"
#include "dialogs.h"
#include "flatbutton.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "radiogroup.h"
#include "testencoder/wavefixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using platform::MessageBoxRecorder;
using platform::MsgIcon;

// Tests the dialog through the global Konfig: a test writes the stored values there, shows the
// form, works the controls as a user would, and reads Konfig again after OK or Cancel. The values
// have to be written before show(), since a showing is what copies them into the controls. QtTest
// calls init() and cleanup() around each test and each data row, so no row sees the dialog or the
// settings of the one before.
class TestOptions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Owned here and made anew by init(). Between tests it is null, so it may be used only from a
    // test body or the helpers a test calls.
    std::unique_ptr<TFormOptions> form;
    // The program's own directory with a trailing slash. It is both directories' value at the
    // start of a test, so finding it in Konfig.OutputDir later shows that nothing was stored
    // there.
    QString defaultDir;
    // Prompts the folder browser was opened with, in order. init() empties the list, so its size
    // is the number of times the running test opened the browser.
    QStringList prompts;
    // The owner passed with each prompt, at the same index as in prompts. The pointers are not
    // owned and the forms behind them die with their test, which is why init() clears this list
    // too.
    QList<QObject *> browseOwners;

    // The folder browser answers `folder` (empty: cancelled).
    void browseAnswers(const QString &folder)
    {
        // The handler outlives this call, so it takes `folder` by value. It also holds `this` to
        // fill the two lists, and stays installed until cleanup() takes it off.
        platform::setBrowseFolderHandler([this, folder](QObject *owner, const QString &prompt) {
            browseOwners << owner;
            prompts << prompt;
            return folder;
        });
    }
    // findText matches the whole text, so "32" does not find "320". A text that is not in the list
    // gives -1, which would clear the selection, so callers pass rates the list holds.
    void selectBitrate(const QString &text)
    {
        form->ComboBitrate->setCurrentIndex(form->ComboBitrate->findText(text));
    }

private slots:
    // Runs once, before the first test. With XDG_CONFIG_HOME pointing into the temporary
    // directory, whatever is looked up through it stays away from the settings of the user who
    // runs the tests.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        // applicationDirPath() returns the path without a slash at its end, so one is added.
        defaultDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    }
    // Runs before each test and each data row. A value-initialized TKonfig brings back the
    // defaults, then both directories get a known value, so a test sets just the fields it is
    // about.
    void init()
    {
        Konfig = TKonfig{};
        Konfig.OutputDir = defaultDir;
        Konfig.LastOpenDir = defaultDir;
        // Making the form does not yet fill its controls: the lists and groups stay without a
        // selection until the first show(), so a test may still change Konfig after this point.
        form = std::make_unique<TFormOptions>();
        prompts.clear();
        browseOwners.clear();
    }
    // QtTest runs this after a failed test as well, so a failure leaves neither a dialog on the
    // screen nor a browser answer for the next test.
    void cleanup()
    {
        form.reset();
        // Takes off the handler browseAnswers() may have set, so a folder answered in one test
        // cannot reach a later one.
        platform::setBrowseFolderHandler(nullptr);
    }

    // Looks at the form as it was constructed. It must not be shown here, because a showing fills
    // in the selections that are expected to be -1 further down.
    void layout()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Options"));
        // 310 by 258, grown by 81 at the bottom for the info frame and tag boxes and the
        // number of files at once, then by 77 for the file names and the beside box, then by
        // 21 for the cover box, by 32 for the box that adds the MP3 files found in folders and
        // by 27 for the ReplayGain list.
        QCOMPARE(form->size(), QSize(310, 517));
        QVERIFY(form->windowFlags() & Qt::Tool);
        QStringList bitrates;
        // The entries are read in list order and joined into one string, so a missing, added or
        // moved rate shows in a single comparison.
        for (int i = 0; i < form->ComboBitrate->count(); ++i)
            bitrates << form->ComboBitrate->itemText(i);
        QCOMPARE(bitrates.join(' '), QStringLiteral("32 40 48 56 64 80 96 112 128 160 192 224 256 320"));
        QVERIFY(!form->ComboBitrate->isEditable());
        // With a read-only edit the user changes the directory through the browse button, the way
        // the folder tests do it.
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
        // Follows the focus chain from the edit. The loop steps at least once, then passes over
        // widgets that take no focus and widgets not in `order`. The quality list, which sits
        // between the bit rate list and the file-exists group, is skipped that way, so a control
        // added in between does not fail this test. The chain is a ring, so the walk comes back to
        // a listed widget at the latest at its start.
        QWidget *w = form->EdOutput;
        for (int i = 1; i < order.size(); ++i) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !order.contains(w));
            QCOMPARE(w, order.at(i));
        }
    }

    // The controls of the first layout keep their places; the new ones come beside the
    // bit rate list and in bands above the buttons, which moved down with them.
    void existingLayoutKept()
    {
        // The numbers agree with the form's size: Cancel ends at 237 + 65 = 302 and the bevels at
        // 8 + 294 = 302, which leaves 8 of the 310 on the right. The buttons end at 487 + 22 =
        // 509, which leaves 8 of the 517 below. A form made taller has to move the two buttons by
        // the same amount.
        const QList<QPair<QWidget *, QRect>> places = {
            {form->Label1, QRect(8, 8, 200, 13)},        {form->EdOutput, QRect(8, 24, 265, 21)},
            {form->BtnBrowse, QRect(279, 23, 23, 22)},   {form->Bevel1, QRect(8, 53, 294, 2)},
            {form->RadioCopyright, QRect(8, 61, 73, 57)}, {form->RadioPrivate, QRect(89, 61, 73, 57)},
            {form->RadioOriginal, QRect(170, 61, 73, 57)}, {form->Label6, QRect(8, 130, 40, 13)},
            {form->ComboBitrate, QRect(52, 126, 73, 21)}, {form->Bevel2, QRect(8, 155, 294, 2)},
            {form->RadioFileExists, QRect(8, 163, 294, 47)}, {form->Bevel3, QRect(8, 218, 294, 2)},
            {form->BtnOK, QRect(164, 487, 65, 22)},      {form->BtnCancel, QRect(237, 487, 65, 22)},
        };
        for (const auto &[widget, place] : places)
            QCOMPARE(widget->geometry(), place);
    }

    // Compares each added control with every other widget directly on the form, old or new. A new
    // control belongs in this list, or it is checked just as a neighbour of the listed ones.
    void newControlsOverlapNothing()
    {
        const QList<QWidget *> added = {form->LblQuality,     form->ComboQuality, form->CheckInfoFrame,
                                        form->CheckWriteTags, form->CheckWriteCover, form->LblThreads,
                                        form->ComboThreads,   form->LblReplayGain, form->ComboReplayGain,
                                        form->Bevel4,         form->LblPattern,
                                        form->EdPattern,      form->LblExample,   form->CheckBeside,
                                        form->Bevel5,         form->CheckMp3InFolders, form->CheckErrorsInList,
                                        form->Bevel6};
        // A child's geometry is relative to the form, so the area to stay inside starts at 0, 0
        // and not at the form's place on the screen.
        const QRect client(QPoint(0, 0), form->size());
        for (QWidget *widget : added) {
            QVERIFY2(client.contains(widget->geometry()), qPrintable(widget->accessibleName()));
            for (QObject *child : form->children()) {
                // The cast gives null for children that are not widgets. The control itself would
                // overlap itself, and a child that is a window has its geometry in screen
                // coordinates, so both are left out.
                auto *other = qobject_cast<QWidget *>(child);
                if (!other || other == widget || other->isWindow())
                    continue;
                // Rectangles that merely touch do not intersect. The output edit at y 24 with a
                // height of 21 covers the rows 24 to 44, so a control starting at 45 would pass.
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(QStringLiteral("%1 overlaps %2").arg(widget->metaObject()->className(),
                                                                        other->metaObject()->className())));
            }
        }
    }

    // Checks the entries, captions, look and tab order of the added controls on a form that has
    // not been shown. What they do with the stored values is left to the tests that follow.
    void newControls()
    {
        QStringList qualities;
        for (int i = 0; i < form->ComboQuality->count(); ++i)
            qualities << form->ComboQuality->itemText(i);
        // The order is part of the rule between list and setting: the index is Konfig.Vbr + 1.
        // Index 0 stands for -1, the constant bit rate, and index 3, "VBR 2", for 2. An entry put
        // in between would shift the stored numbers.
        QCOMPARE(qualities, QStringList({"Constant bit rate", "VBR 0 (best)", "VBR 1", "VBR 2", "VBR 3", "VBR 4",
                                         "VBR 5", "VBR 6", "VBR 7", "VBR 8", "VBR 9 (smallest)"}));
        QStringList threads;
        for (int i = 0; i < form->ComboThreads->count(); ++i)
            threads << form->ComboThreads->itemText(i);
        // Here the index is the stored number itself: 0 is Automatic and index 16 is sixteen
        // files.
        QCOMPARE(threads.join(' '), QStringLiteral("Automatic 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"));
        QVERIFY(!form->ComboQuality->isEditable());
        QVERIFY(!form->ComboThreads->isEditable());
        QCOMPARE(form->CheckInfoFrame->text(), QStringLiteral("Info frame (exact length, gapless playback)"));
        QCOMPARE(form->LblQuality->text(), QStringLiteral("Quality:"));
        QCOMPARE(form->LblThreads->text(), QStringLiteral("Files at once:"));
        QCOMPARE(form->ComboQuality->accessibleName(), QStringLiteral("Quality"));
        QCOMPARE(form->ComboThreads->accessibleName(), QStringLiteral("Files at once"));
        QCOMPARE(form->CheckInfoFrame->accessibleName(), form->CheckInfoFrame->text());
        // In the window's look: the lists and the box take the window's colours and font.
        for (QWidget *widget : QList<QWidget *>{form->ComboQuality, form->ComboThreads, form->CheckInfoFrame}) {
            // The colour is asked for the active group by name, so the result does not depend on
            // whether the window has the focus while the test runs.
            QCOMPARE(widget->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::black));
            QCOMPARE(widget->font(), form->ComboBitrate->font());
        }
        QCOMPARE(form->ComboThreads->palette().color(QPalette::Active, QPalette::ButtonText),
                 form->ComboBitrate->palette().color(QPalette::Active, QPalette::ButtonText));
        // Tab order: the quality after the bit rate, the two new ones after the groups.
        const QList<QWidget *> order = {form->ComboBitrate, form->ComboQuality, form->RadioFileExists->button(0),
                                        form->CheckInfoFrame, form->ComboThreads};
        // The same walk as in layout(), with the new controls among the listed ones. Focusable
        // widgets that are not listed, such as the tag boxes, are passed over.
        QWidget *w = form->ComboBitrate;
        for (int i = 1; i < order.size(); ++i) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !order.contains(w));
            QCOMPARE(w, order.at(i));
        }
    }

    // What the quality list, the bit rate list and the info frame box show and allow, from
    // the stored values and what the user picks; and what OK stores.
    void qualityStates_data()
    {
        // A row gives the stored values, then the user's actions, then what the controls show,
        // then what OK stores. Shown and saved differ on purpose in several rows, because a
        // disabled control may show something other than the setting it belongs to.
        QTest::addColumn<bool>("available");   // the library offers VBR
        QTest::addColumn<int>("storedVbr");
        QTest::addColumn<bool>("storedInfo");
        QTest::addColumn<QList<int>>("picks");  // quality indices picked one after another
        QTest::addColumn<bool>("clickInfo");    // the box clicked after the picks
        QTest::addColumn<int>("shownQuality");
        QTest::addColumn<bool>("bitrateEnabled");
        QTest::addColumn<bool>("infoEnabled");
        QTest::addColumn<bool>("infoChecked");
        QTest::addColumn<int>("savedVbr");
        QTest::addColumn<bool>("savedInfo");
        const QList<int> none;
        QTest::newRow("constant bit rate") << true << -1 << false << none << false << 0 << true << true << false << -1 << false;
        QTest::newRow("constant, info frame on") << true << -1 << true << none << false << 0 << true << true << true << -1 << true;
        QTest::newRow("constant, box clicked") << true << -1 << false << none << true << 0 << true << true << true << -1 << true;
        // With a VBR quality the info frame box is ticked and disabled, yet the stored false comes
        // out as false: the tick is for show and OK does not store it.
        QTest::newRow("stored VBR 0") << true << 0 << false << none << false << 1 << false << false << true << 0 << false;
        QTest::newRow("stored VBR 9") << true << 9 << true << none << false << 10 << false << false << true << 9 << true;
        // Index 3 is picked, so 3 - 1 = 2 is stored. The box turns ticked and disabled, while the
        // stored info frame stays false.
        QTest::newRow("VBR 2 picked") << true << -1 << false << QList<int>{3} << false << 3 << false << false << true << 2 << false;
        // Index 5 ticks and disables the box, and index 0 enables it again. It must then show the
        // stored false and not the tick it had during VBR. The next row does the same with a
        // stored true.
        QTest::newRow("VBR picked and back: box as stored")
            << true << -1 << false << QList<int>{5, 0} << false << 0 << true << true << false << -1 << false;
        QTest::newRow("VBR picked and back: stored box on")
            << true << -1 << true << QList<int>{1, 0} << false << 0 << true << true << true << -1 << true;
        // Going back to the constant bit rate enables the box with the stored false, so the click
        // that follows the pick turns it on and OK stores true.
        QTest::newRow("stored VBR, constant picked")
            << true << 4 << false << QList<int>{0} << true << 0 << true << true << true << -1 << true;
        // The qualities end at 9. A stored 10 has no entry, shows as the constant bit rate, and OK
        // then replaces it with -1.
        QTest::newRow("out of range shows constant") << true << 10 << false << none << false << 0 << true << true << false << -1 << false;
        // Without VBR in the library the box is disabled and shown without its tick, although true
        // is stored. OK keeps the true.
        QTest::newRow("no VBR in the library") << false << -1 << true << none << false << 0 << true << false << true << -1 << true;
        // A stored VBR 3 still shows as index 4 in the disabled list, but the bit rate list is
        // enabled, as the constant rate is what applies. OK keeps the 3, so the choice is there
        // again once the library offers VBR.
        QTest::newRow("no VBR in the library, VBR stored")
            << false << 3 << false << none << false << 4 << true << false << false << 3 << false;
    }
    // Plays one row: store, tell the availability, show, pick, click, compare what is shown, then
    // press OK and compare what is stored.
    void qualityStates()
    {
        QFETCH(bool, available);
        QFETCH(int, storedVbr);
        QFETCH(bool, storedInfo);
        QFETCH(QList<int>, picks);
        QFETCH(bool, clickInfo);
        QFETCH(int, shownQuality);
        QFETCH(bool, bitrateEnabled);
        QFETCH(bool, infoEnabled);
        QFETCH(bool, infoChecked);
        QFETCH(int, savedVbr);
        QFETCH(bool, savedInfo);
        Konfig.Vbr = storedVbr;
        Konfig.InfoFrame = storedInfo;
        Konfig.Bitrate = 192;
        form->SetVbrAvailable(available);
        form->show();
        // Picks are made one after another on the same showing, so the state left by the first is
        // what the second starts from.
        for (const int pick : picks)
            form->ComboQuality->setCurrentIndex(pick);
        // The click is aimed at the left end, where the box is drawn. mouseClick aims at the
        // middle of the widget unless told otherwise, and that can lie beyond the end of a short
        // caption.
        if (clickInfo)
            QTest::mouseClick(form->CheckInfoFrame, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(form->ComboQuality->currentIndex(), shownQuality);
        QCOMPARE(form->ComboQuality->isEnabled(), available);
        QCOMPARE(form->ComboBitrate->isEnabled(), bitrateEnabled);
        QCOMPARE(form->CheckInfoFrame->isEnabled(), infoEnabled);
        QCOMPARE(form->CheckInfoFrame->isChecked(), infoChecked);
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(form->result(), int(platform::Form::mrOk));
        QCOMPARE(Konfig.Vbr, savedVbr);
        QCOMPARE(Konfig.InfoFrame, savedInfo);
        // 192 is in the list and no row picks another rate, so it has to come through OK unchanged
        // whether the bit rate list is enabled or not.
        QCOMPARE(Konfig.Bitrate, 192);
    }

    // The library's answer may come after the dialog was made or shown.
    void vbrAvailabilityToldLater()
    {
        // SetVbrAvailable has not been called at this point, so the dialog takes VBR as not
        // offered: the quality list is disabled and the bit rate list is in use despite the stored
        // 2.
        Konfig.Vbr = 2;
        form->show();
        QVERIFY(!form->ComboQuality->isEnabled());
        QVERIFY(form->ComboBitrate->isEnabled());
        form->SetVbrAvailable(true);
        QVERIFY(form->ComboQuality->isEnabled());
        QVERIFY(!form->ComboBitrate->isEnabled());
        // The answer alone, without a new showing, has to bring the controls in line with the
        // stored VBR 2, including the tick that a VBR quality gives this box.
        QVERIFY(form->CheckInfoFrame->isChecked());
        form->SetVbrAvailable(false);
        QVERIFY(form->ComboBitrate->isEnabled());
        // Taking the answer back clears the tick as well: without VBR the disabled box shows no
        // info frame.
        QVERIFY(!form->CheckInfoFrame->isChecked());
    }

    // A stored bit rate outside the list with a VBR quality: the disabled list cannot be
    // picked from, so OK keeps the stored bit rate instead of failing on it.
    void vbrWithABitrateNotInTheList()
    {
        // 150 leaves the bit rate list without a selection. With a constant bit rate the same
        // value makes OK fail, as bitrateNotInTheList() shows, so it is the VBR quality that lets
        // this OK go through.
        Konfig.Bitrate = 150;
        Konfig.Vbr = 2;
        // Made before the click on OK, so that an error box raised by it would be counted.
        MessageBoxRecorder recorder;
        form->SetVbrAvailable(true);
        form->show();
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(recorder.boxes.size(), 0);
        QCOMPARE(form->result(), int(platform::Form::mrOk));
        QCOMPARE(Konfig.Bitrate, 150);
        QCOMPARE(Konfig.Vbr, 2);
    }

    // `pick` is a list index, which for this list is also the number of files, so picking index 4
    // stores 4.
    void filesAtOnce_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("pick");  // -1: none
        QTest::addColumn<int>("saved");
        QTest::newRow("automatic") << 0 << "Automatic" << -1 << 0;
        QTest::newRow("one") << 1 << "1" << -1 << 1;
        QTest::newRow("sixteen") << 16 << "16" << -1 << 16;
        // A number outside 0 to 16 has no entry. It shows as Automatic, and OK without a change
        // then stores 0 in its place.
        QTest::newRow("out of range shows automatic") << 17 << "Automatic" << -1 << 0;
        QTest::newRow("negative shows automatic") << -1 << "Automatic" << -1 << 0;
        QTest::newRow("4 picked") << 0 << "Automatic" << 4 << 4;
        QTest::newRow("automatic picked") << 8 << "8" << 0 << 0;
    }
    void filesAtOnce()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, pick);
        QFETCH(int, saved);
        Konfig.Threads = stored;
        form->show();
        QCOMPARE(form->ComboThreads->currentText(), shown);
        // -1 means that the row picks nothing. Passed on to setCurrentIndex it would clear the
        // selection instead.
        if (pick >= 0)
            form->ComboThreads->setCurrentIndex(pick);
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.Threads, saved);
    }

    // The ReplayGain list shows the stored choice (a value out of range as off) and OK
    // stores the pick.
    void replayGainChoice_data()
    {
        // The list holds the stored numbers in order, 0 to 2, so index and setting are the same
        // number.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("pick");  // -1: none
        QTest::addColumn<int>("saved");
        QTest::newRow("off") << 0 << "Off" << -1 << 0;
        QTest::newRow("track") << 1 << "Track gain" << -1 << 1;
        QTest::newRow("track and album") << 2 << "Track and album gain" << -1 << 2;
        // 3 is one above the last choice: it shows as Off, and OK writes 0 over it.
        QTest::newRow("out of range shows off") << 3 << "Off" << -1 << 0;
        QTest::newRow("album picked") << 0 << "Off" << 2 << 2;
        QTest::newRow("off picked") << 1 << "Track gain" << 0 << 0;
    }
    void replayGainChoice()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, pick);
        QFETCH(int, saved);
        QCOMPARE(form->LblReplayGain->text(), QStringLiteral("ReplayGain:"));
        QCOMPARE(form->ComboReplayGain->accessibleName(), QStringLiteral("ReplayGain"));
        QVERIFY(!form->ComboReplayGain->isEditable());
        Konfig.ReplayGain = stored;
        form->show();
        QCOMPARE(form->ComboReplayGain->currentText(), shown);
        // Skipped for -1, which would leave the list with no selection and test something else.
        if (pick >= 0)
            form->ComboReplayGain->setCurrentIndex(pick);
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.ReplayGain, saved);
    }

    // The tag box shows the stored choice and OK stores the box; Cancel keeps the choice.
    void writeTags_data()
    {
        // The box is clicked at most once, so with OK the saved value is the stored one, turned
        // over if there was a click. With Cancel it is the stored one either way.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("saved");
        QTest::newRow("on, kept") << true << false << true << true;
        QTest::newRow("on, cleared") << true << true << true << false;
        QTest::newRow("off, set") << false << true << true << true;
        QTest::newRow("on, cleared, cancelled") << true << true << false << true;
    }
    void writeTags()
    {
        QFETCH(bool, stored);
        QFETCH(bool, click);
        QFETCH(bool, ok);
        QFETCH(bool, saved);
        Konfig.WriteTags = stored;
        form->show();
        QCOMPARE(form->CheckWriteTags->text(), QStringLiteral("Copy the tags of each file onto its MP3 file"));
        QVERIFY(form->CheckWriteTags->isEnabled());
        QCOMPARE(form->CheckWriteTags->isChecked(), stored);
        if (click)
            QTest::mouseClick(form->CheckWriteTags, Qt::LeftButton, {}, QPoint(6, 8));
        // Both buttons end the showing. The comparison after it tells whether the box went into
        // the setting.
        QTest::mouseClick(ok ? form->BtnOK : form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.WriteTags, saved);
    }

    // The cover box sits under the tag box, set in from it, and follows it in the tab
    // order. It shows the stored choice and is enabled while the tag box is on; disabled,
    // it keeps its choice, and OK stores the box as it shows; Cancel keeps the choice.
    void writeCover_data()
    {
        // Two boxes are in play, and the click on the tag box comes first, since it decides
        // whether the cover box can be clicked.
        QTest::addColumn<bool>("storedTags");
        QTest::addColumn<bool>("storedCover");
        QTest::addColumn<bool>("clickTags");
        QTest::addColumn<bool>("clickCover");  // after the tag box, where it is enabled
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("enabled");     // the cover box at the end
        QTest::addColumn<bool>("savedTags");
        QTest::addColumn<bool>("savedCover");
        QTest::newRow("both on, kept") << true << true << false << false << true << true << true << true;
        QTest::newRow("cover cleared") << true << true << false << true << true << true << true << false;
        QTest::newRow("cover set") << true << false << false << true << true << true << true << true;
        // OK stores false for the tags but true for the cover, so the cover choice is still there
        // when the tags are turned on again.
        QTest::newRow("tags cleared: cover disabled, kept") << true << true << true << false << true << false << false
                                                            << true;
        QTest::newRow("tags off: cover disabled") << false << false << false << false << true << false << false
                                                  << false;
        // The tag box starts off and the cover box disabled. The first click enables the cover
        // box, so the second click reaches it and turns the stored true into false.
        QTest::newRow("tags set: cover enabled, cleared") << false << true << true << true << true << true << true
                                                          << false;
        QTest::newRow("cover cleared, cancelled") << true << true << false << true << false << true << true << true;
    }
    void writeCover()
    {
        QFETCH(bool, storedTags);
        QFETCH(bool, storedCover);
        QFETCH(bool, clickTags);
        QFETCH(bool, clickCover);
        QFETCH(bool, ok);
        QFETCH(bool, enabled);
        QFETCH(bool, savedTags);
        QFETCH(bool, savedCover);
        Konfig.WriteTags = storedTags;
        Konfig.WriteCover = storedCover;
        form->show();
        QCOMPARE(form->CheckWriteCover->text(), QStringLiteral("Copy the cover picture"));
        QCOMPARE(form->CheckWriteCover->accessibleName(), form->CheckWriteCover->text());
        // The right edge is 24 + 278 = 302, the same as that of the bevels, so the box is set in
        // on the left without running past the others.
        QCOMPARE(form->CheckWriteCover->geometry(), QRect(24, 268, 278, 17));
        QCOMPARE(form->CheckWriteCover->font(), form->CheckWriteTags->font());
        QCOMPARE(form->CheckWriteCover->isEnabled(), storedTags);
        QCOMPARE(form->CheckWriteCover->isChecked(), storedCover);
        // Unlike the walks in layout() and newControls(), this one skips just the widgets that
        // take no focus. The cover box therefore has to be the very next stop, and a focusable
        // control put in between fails the test.
        QWidget *next = form->CheckWriteTags->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, form->CheckWriteCover);
        if (clickTags)
            QTest::mouseClick(form->CheckWriteTags, Qt::LeftButton, {}, QPoint(6, 8));
        if (clickCover)
            QTest::mouseClick(form->CheckWriteCover, Qt::LeftButton, {}, QPoint(6, 8));
        // Asked before OK or Cancel, while the tag box still shows what the user last chose.
        QCOMPARE(form->CheckWriteCover->isEnabled(), enabled);
        QTest::mouseClick(ok ? form->BtnOK : form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.WriteTags, savedTags);
        QCOMPARE(Konfig.WriteCover, savedCover);
    }

    // The pattern's field shows the stored pattern and OK stores what it holds; Cancel
    // keeps the stored one.
    void fileNamePattern_data()
    {
        // The typed column has two kinds of empty: a null QString() leaves the field alone, while
        // "" clears it. Giving one for the other turns "kept" into "cleared".
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");  // replaces the field's text when not null
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("saved");
        QTest::newRow("none, kept") << "" << QString() << true << "";
        QTest::newRow("typed") << "" << "{artist}/{title}" << true << "{artist}/{title}";
        QTest::newRow("stored, kept") << "{album}/{track}" << QString() << true << "{album}/{track}";
        QTest::newRow("stored, cleared") << "{album}/{track}" << "" << true << "";
        QTest::newRow("typed, cancelled") << "{name}" << "{genre}" << false << "{name}";
    }
    void fileNamePattern()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, saved);
        Konfig.FileNamePattern = stored;
        form->show();
        QCOMPARE(form->LblPattern->text(), QStringLiteral("File names:"));
        QCOMPARE(form->EdPattern->text(), stored);
        QVERIFY(!form->EdPattern->isReadOnly());
        // isNull() and not isEmpty(), so that the row with "" still clears the field. The text is
        // replaced through key presses, as a user would do it, and for "" the Delete key alone
        // does the work.
        if (!typed.isNull()) {
            form->EdPattern->selectAll();
            QTest::keyClick(form->EdPattern, Qt::Key_Delete);
            QTest::keyClicks(form->EdPattern, typed);
        }
        QTest::mouseClick(ok ? form->BtnOK : form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.FileNamePattern, saved);
    }

    // Without a selected input the example names a made-up one with a tag of each kind,
    // added with its folder; it follows the field and the beside box as they change.
    void exampleOfAMadeUpInput_data()
    {
        // The same made-up input serves all the rows, so the differences come from the pattern and
        // the beside box.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("example");
        QTest::newRow("no pattern") << "" << false << "night_drive.mp3";
        // Shows the tags the made-up input carries, among them a track number written with two
        // digits, 03. The slashes of the pattern become folders in the name.
        QTest::newRow("every tag") << "{artist}/{album}/{year} {genre} {track} {title}" << false
                                   << "The Band/Roads/2004 Rock 03 Night Drive.mp3";
        QTest::newRow("folder") << "{folder}/{name}" << false << "Roads/night_drive.mp3";
        // The same pattern as the row above with the beside box on: the folder part is gone and
        // night_drive.mp3 is left.
        QTest::newRow("folder, beside") << "{folder}/{name}" << true << "night_drive.mp3";
        // The pattern cannot be used as it stands. The leading ".." is dropped, and the ":" and
        // the "?" each become "_", so "Night Drive: live?" ends as "Night Drive_ live_".
        QTest::newRow("made fit") << "../{title}: live?" << false << "Night Drive_ live_.mp3";
    }
    void exampleOfAMadeUpInput()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, beside);
        QFETCH(QString, example);
        // Two empty strings stand for no selected input. They are given before the showing, which
        // is when the dialog takes up its example input.
        form->SetExampleInput(QString(), QString());
        form->show();
        // The stored pattern is empty by default, so the first example is the input's own name in
        // every row, whatever pattern the row sets next.
        QCOMPARE(form->LblExample->text(), QStringLiteral("Example: night_drive.mp3"));
        // Set after the showing, so a correct example proves that the label follows the field
        // while the dialog is open.
        form->EdPattern->setText(pattern);
        if (beside)
            QTest::mouseClick(form->CheckBeside, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(form->ExampleName(), example);
        QCOMPARE(form->LblExample->text(), QStringLiteral("Example: ") + example);
        QCOMPARE(form->LblExample->toolTip(), QStringLiteral("Example: ") + example);
    }

    // The selected input's tags are read once, as the dialog shows: the example follows the
    // field without reading the file again. A name too long for the line is shown shortened
    // in its middle, whole in its tip.
    void exampleOfTheSelectedInput()
    {
        // The file lies one folder below the one it was added with, which gives {folder} something
        // to show. It carries an artist and a title but no album or track, so a pattern that asks
        // for those has to fall back on something.
        QVERIFY(QDir().mkpath(dir.filePath("in/Live")));
        const QString path = dir.filePath("in/Live/take.wav");
        QVERIFY(wavefixture::writeFile(path, wavefixture::taggedWave({1, 1, 8000, 16}, QByteArray(4, '\0'),
                                                                     {{"IART", "Someone"}, {"INAM", "Take One"}})));

        Konfig.FileNamePattern = QStringLiteral("{folder}/{artist} - {title}");
        // The second argument is the folder the input was added with. Taken off the file's path it
        // leaves "Live", the first part of the example expected below.
        form->SetExampleInput(path, dir.filePath("in"));
        form->show();
        QCOMPARE(form->ExampleName(), QStringLiteral("Live/Someone - Take One.mp3"));
        // Deletes the file while the dialog is open. The examples from here on still name its
        // title, which can come only from tags read before this line.
        QVERIFY(QFile::remove(path));
        form->EdPattern->setText(QStringLiteral("{title} ({album}, {track})"));
        // A tag the file does not have gets a fixed text: "Unknown album" for the album and 00 for
        // the track.
        QCOMPARE(form->ExampleName(), QStringLiteral("Take One (Unknown album, 00).mp3"));
        form->EdPattern->setText(QStringLiteral("{name}"));
        QCOMPARE(form->LblExample->text(), QStringLiteral("Example: take.mp3"));

        // The line comes to 82 characters: 9 for "Example: ", 60 for the folder and 13 for "/Take
        // One.mp3". That is more than the label has room for.
        form->EdPattern->setText(QString(60, QLatin1Char('w')) + QStringLiteral("/{title}"));
        const QString whole = QStringLiteral("Example: ") + QString(60, QLatin1Char('w')) + QStringLiteral("/Take One.mp3");
        QCOMPARE(form->LblExample->toolTip(), whole);
        // U+2026 is the ellipsis that takes the place of the removed middle. The end must survive,
        // since that is where the file's name is, and the shortened text is measured in the
        // label's own font against its width.
        QVERIFY(form->LblExample->text().contains(QChar(0x2026)));
        QVERIFY(form->LblExample->text().endsWith(QStringLiteral("Take One.mp3")));
        QVERIFY(form->LblExample->fontMetrics().horizontalAdvance(form->LblExample->text()) <= form->LblExample->width());

        // The next showing without a selection takes the made-up input again.
        form->hide();
        // The form was hidden first because show() on a visible form is not a new showing, and it
        // takes a new one to pick up the changed input and the changed stored pattern.
        form->SetExampleInput(QString(), QString());
        Konfig.FileNamePattern = QStringLiteral("{artist}");
        form->show();
        QCOMPARE(form->ExampleName(), QStringLiteral("The Band.mp3"));
    }

    // The beside box shows the stored choice; while it is on, the output directory's edit
    // and browse button are disabled. OK stores the box, and the output directory as the
    // edit holds it.
    void besideTheInputs_data()
    {
        // The box is clicked at most once, and the last row ends with Cancel, which has to leave
        // the stored false although the box was set.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("saved");
        QTest::newRow("off, kept") << false << false << true << false;
        QTest::newRow("off, set") << false << true << true << true;
        QTest::newRow("on, kept") << true << false << true << true;
        QTest::newRow("on, cleared") << true << true << true << false;
        QTest::newRow("off, set, cancelled") << false << true << false << false;
    }
    void besideTheInputs()
    {
        QFETCH(bool, stored);
        QFETCH(bool, click);
        QFETCH(bool, ok);
        QFETCH(bool, saved);
        Konfig.OutputBesideInput = stored;
        Konfig.OutputDir = QStringLiteral("/srv/mp3/");
        form->show();
        QCOMPARE(form->CheckBeside->text(), QStringLiteral("Beside the input files"));
        QCOMPARE(form->CheckBeside->accessibleName(), form->CheckBeside->text());
        QCOMPARE(form->CheckBeside->isChecked(), stored);
        QCOMPARE(form->EdOutput->isEnabled(), !stored);
        QCOMPARE(form->BtnBrowse->isEnabled(), !stored);
        if (click)
            QTest::mouseClick(form->CheckBeside, Qt::LeftButton, {}, QPoint(6, 8));
        // A click turns the stored value over, so the box is on when exactly one of the two is
        // true: stored and clicked gives off again.
        const bool on = stored != click;
        QCOMPARE(form->CheckBeside->isChecked(), on);
        QCOMPARE(form->EdOutput->isEnabled(), !on);
        QCOMPARE(form->BtnBrowse->isEnabled(), !on);
        // Disabling the edit must not empty it. OK stores what it holds, so a cleared text would
        // lose the directory for the time the box is turned off again.
        QCOMPARE(form->EdOutput->text(), QStringLiteral("/srv/mp3/"));
        // Greyed while disabled, white otherwise.
        QCOMPARE(form->EdOutput->palette().color(QPalette::Disabled, QPalette::Text), QColor(128, 128, 128));
        // A palette can be asked for either state at any time, so both colours are checked in
        // every row and not just the one now in use.
        QCOMPARE(form->EdOutput->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));
        QTest::mouseClick(ok ? form->BtnOK : form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.OutputBesideInput, saved);
        // The same in all the rows, also where the files go beside their inputs: the box decides
        // whether the directory is used, not whether it is kept.
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/srv/mp3/"));
    }

    // The boxes of the band above the buttons, each for a setting of its own (the MP3 files
    // of added folders, errors reported in the list): each shows the stored choice, OK
    // stores the box, Cancel keeps the choice, and the other is left as it was.
    void bandBoxes_data()
    {
        // Both boxes go through the same five cases, ten rows in all, so their behaviour cannot
        // drift apart without a failure.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("saved");
        for (const char *setting : {"AddMp3InFolders", "ErrorsInList"}) {
            QTest::addRow("%s: off, kept", setting) << setting << false << false << true << false;
            QTest::addRow("%s: off, set", setting) << setting << false << true << true << true;
            QTest::addRow("%s: on, kept", setting) << setting << true << false << true << true;
            QTest::addRow("%s: on, cleared", setting) << setting << true << true << true << false;
            QTest::addRow("%s: off, set, cancelled", setting) << setting << false << true << false << false;
        }
    }
    void bandBoxes()
    {
        QFETCH(QString, setting);
        QFETCH(bool, stored);
        QFETCH(bool, click);
        QFETCH(bool, ok);
        QFETCH(bool, saved);
        const bool mp3 = setting == QLatin1String("AddMp3InFolders");
        // Pointers to members let one body test both settings. The other field is set to false and
        // compared again after OK or Cancel, so a box wired to the wrong setting would be noticed:
        // its click would make that one true.
        bool TKonfig::*field = mp3 ? &TKonfig::AddMp3InFolders : &TKonfig::ErrorsInList;
        bool TKonfig::*other = mp3 ? &TKonfig::ErrorsInList : &TKonfig::AddMp3InFolders;
        Konfig.*field = stored;
        Konfig.*other = false;
        form->show();
        QCheckBox *box = mp3 ? form->CheckMp3InFolders : form->CheckErrorsInList;
        QCOMPARE(box->text(), mp3 ? QStringLiteral("Add MP3 files found in folders")
                                  : QStringLiteral("Report errors in the list, without a box"));
        QCOMPARE(box->accessibleName(), box->text());
        // The caption's width plus 20 has to stay below the width of the box, so that a longer
        // text is noticed here before it is cut off.
        QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) + 20 < box->width());
        // From top to bottom the order is Bevel5, the MP3 box, the error box, Bevel6, the buttons.
        // These three checks and the one after them fix it without naming coordinates, so the band
        // may move as a whole.
        QVERIFY(form->Bevel5->y() < box->y() && box->geometry().bottom() < form->Bevel6->y());
        QVERIFY(form->Bevel6->y() < form->BtnOK->y());
        QVERIFY(form->CheckMp3InFolders->geometry().bottom() < form->CheckErrorsInList->y());
        QVERIFY(box->isEnabled());
        QCOMPARE(box->isChecked(), stored);
        if (click)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(box->isChecked(), stored != click);
        QTest::mouseClick(ok ? form->BtnOK : form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.*field, saved);
        QCOMPARE(Konfig.*other, false);
        // The next showing starts from what is stored.
        form->show();
        // After Cancel this has to be the stored value and not the clicked one, so a state left in
        // the box from the first showing would fail here.
        QCOMPARE(box->isChecked(), saved);
    }

    // Cancel keeps the stored quality, info frame and number of files at once.
    void newChoicesCancelled()
    {
        // The values picked below differ from these three, so a Cancel that stored one of them
        // would be seen.
        Konfig.Threads = 2;
        Konfig.Vbr = -1;
        Konfig.InfoFrame = false;
        form->SetVbrAvailable(true);
        form->show();
        // The click has to come before the quality is picked: index 1 is VBR 0, which disables
        // this box, and the click would then have no effect.
        QTest::mouseClick(form->CheckInfoFrame, Qt::LeftButton, {}, QPoint(6, 8));
        form->ComboQuality->setCurrentIndex(1);
        form->ComboThreads->setCurrentIndex(16);
        QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
        QCOMPARE(Konfig.Threads, 2);
        QCOMPARE(Konfig.Vbr, -1);
        QCOMPARE(Konfig.InfoFrame, false);
        // The next showing starts from what is stored.
        form->show();
        // Index 0 is the stored -1, and index 2 in the next line is the stored two files, so the
        // picks of the cancelled showing are gone.
        QCOMPARE(form->ComboQuality->currentIndex(), 0);
        QCOMPARE(form->ComboThreads->currentIndex(), 2);
        QVERIFY(!form->CheckInfoFrame->isChecked());
    }

    // Shows the form with the defaults of TKonfig. A changed default that the dialog displays has
    // to be changed here as well.
    void defaultsShown()
    {
        form->show();
        QCOMPARE(form->RadioPrivate->itemIndex(), 0);
        QCOMPARE(form->RadioCopyright->itemIndex(), 0);
        QCOMPARE(form->RadioOriginal->itemIndex(), 0);
        QCOMPARE(form->RadioFileExists->itemIndex(), 0);
        QCOMPARE(form->ComboBitrate->currentText(), QStringLiteral("160"));
        QCOMPARE(form->EdOutput->text(), defaultDir);
        QCOMPARE(form->ComboQuality->currentText(), QStringLiteral("Constant bit rate"));
        QVERIFY(!form->CheckInfoFrame->isChecked());
        QCOMPARE(form->ComboThreads->currentText(), QStringLiteral("Automatic"));
        // After the showing no control has the focus: either nothing has it or the form itself
        // does.
        QWidget *focused = form->focusWidget();
        QVERIFY(focused == nullptr || focused == form.get());
    }

    // 32 and 320 are the first and the last entry of the bit rate list. In the two mixed rows the
    // flags differ from each other, so two groups that were swapped would be noticed.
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
        // A flag converts to 0 or 1, the position of No or Yes in its group.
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
        // The directory was stored without a trailing slash and must come back that way: OK copies
        // the text as it is and adds nothing.
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/srv/music"));
        // The dialog has no control for this directory, so OK has to leave it alone.
        QCOMPARE(Konfig.LastOpenDir, defaultDir);
    }

    // Changes some of the controls and leaves others, so it shows both that OK stores the changes
    // and that an untouched group, Original, keeps its No.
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

    // The group has three buttons, 0 to 2. A larger number is brought down to 2 and a negative one
    // becomes -1, no selection. OK stores the result, so a 7 in the settings turns into 2 and a -5
    // into -1.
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
        // Asks the buttons as well as the index, so that the two cannot disagree. For -1 none of
        // the three may be checked.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form->RadioFileExists->button(i)->isChecked(), i == shown);
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.ExistAction, shown);
    }

    // The index of one showing does not linger: a later showing with a negative value
    // clears the selection left by the one before.
    void noSelectionAfterASelection()
    {
        // This first showing selects button 0 from the default. Without it the group would still
        // be in its initial state, and -1 below would prove nothing.
        form->show();
        QCOMPARE(form->RadioFileExists->itemIndex(), 0);
        form->hide();
        Konfig.ExistAction = -5;
        form->show();
        QCOMPARE(form->RadioFileExists->itemIndex(), -1);
        // An exclusive set of radio buttons does not let go of its checked button by itself, so
        // the button is asked as well as the index.
        QCOMPARE(form->RadioFileExists->button(0)->isChecked(), false);
    }

    // A folder may come back from the browser with a slash at its end. It is dropped before the
    // edit shows the folder, except for the root, which would be left empty without it.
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
        // value(0) gives null for an empty list, so the comparison fails in the normal way if the
        // browser was not opened. The owner has to be the dialog.
        QCOMPARE(browseOwners.value(0), form.get());
        QCOMPARE(form->EdOutput->text(), stored);
        QCOMPARE(Konfig.OutputDir, defaultDir);  // only OK copies it
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        QCOMPARE(Konfig.OutputDir, stored);
    }

    // The chosen folder lives in the edit until OK. Cancel has to drop it, and the second showing
    // has to put the stored directory back into the edit.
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
        // An empty answer is how the handler says that the browser was cancelled.
        browseAnswers(QString());
        form->show();
        QTest::mouseClick(form->BtnBrowse, Qt::LeftButton);
        // Without this count the test would also pass if the button had not opened the browser.
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(form->EdOutput->text(), QStringLiteral("/data/"));
    }

    // A stored bit rate outside the list shows no selection. OK then fails in the
    // conversion after the flags and the file-exists policy were stored; the error goes
    // to the top-level error box and the dialog stays open. Picking 128 completes it.
    void bitrateNotInTheList()
    {
        // 150 lies between the entries 128 and 160. The bit rate stays constant here, so OK has to
        // read the rate from the list, which has none selected.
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
        // With nothing selected the list's text is empty, hence the two quotes with nothing in
        // between. The text must have gone through the conversion for this message to appear.
        QCOMPARE(recorder.boxes.at(0).text, QStringLiteral("'' is not a valid integer value"));
        QCOMPARE(recorder.boxes.at(0).icon, MsgIcon::Error);
        QVERIFY(form->isVisible());
        // The result is still mrNone, so the failed OK has not ended the showing with an answer.
        QCOMPARE(form->result(), int(platform::Form::mrNone));
        // These checks fix the order in which OK stores: the flags and the file-exists choice come
        // before the conversion and are changed, while the bit rate and the output directory come
        // after the failure and keep their old values. Moving a step in that order changes what a
        // failed OK leaves behind.
        QVERIFY(Konfig.Private);
        QVERIFY(!Konfig.Copyright);
        QVERIFY(Konfig.Original);
        QCOMPARE(Konfig.ExistAction, 1);
        QCOMPARE(Konfig.Bitrate, 150);
        QCOMPARE(Konfig.OutputDir, defaultDir);

        selectBitrate("128");
        QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        // Still the one box of the first attempt, so the second OK raised none.
        QCOMPARE(recorder.boxes.size(), 1);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(platform::Form::mrOk));
        QCOMPARE(Konfig.Bitrate, 128);
        // The folder was chosen before the failed OK and not chosen again, so the edit kept it
        // while the dialog stayed open.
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
    // Makes the same changes in both rows and ends the showing in two ways, so the difference in
    // Konfig comes from the way it was ended.
    void modalResults()
    {
        QFETCH(bool, byOk);
        browseAnswers("/elsewhere");
        const TKonfig before = Konfig;
        // ShowModal does not return until the dialog is closed, so the user's part is queued
        // beforehand and runs from the event loop of the modal showing. The lambda may capture by
        // reference because this function is still waiting in ShowModal at that time.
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
            // All of the changes made in the lambda, the folder included, have to be absent after
            // the caption's close, just as after Cancel.
            QCOMPARE(Konfig.Private, before.Private);
            QCOMPARE(Konfig.ExistAction, before.ExistAction);
            QCOMPARE(Konfig.Bitrate, before.Bitrate);
            QCOMPARE(Konfig.OutputDir, before.OutputDir);
        }
        QCOMPARE(Konfig.LastOpenDir, before.LastOpenDir);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestOptions)
#include "tst_settings_ui_options.moc"
