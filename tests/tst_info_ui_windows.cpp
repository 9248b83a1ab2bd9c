// The wave info window and the about window: layout, texts, closing, the labels emptied
// on hide, the picture line, the library line at each showing, and the home page opened
// from the icon.
#include "UAbout.h"
#include "look.h"
#include "UWavInfo.h"
#include "dynamiclibrary.h"
#include "flatbutton.h"
#include "loudgainoracle.h"
#include "loudnessprobe.h"
#include "messageboxrecorder.h"
#include "panel.h"
#include "spawnprocess.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QGroupBox>
#include <cmath>
#include <limits>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

using platform::MessageBoxRecorder;
using platform::MsgIcon;

namespace {

// Drives the wave info window and the about window with simulated clicks and keys, real sound
// files and a loadable encoder library, and reads the labels back. ShowWavFileInfo and ShowModal
// block until the window closes, so those tests queue a zero timer first: its lambda runs inside
// the modal loop, looks at the window and closes it, and the remaining checks follow once the call
// returns. Wave info labels have to be read in that lambda, because hiding the window empties
// them. The programs sox, flac and metaflac must be installed, as they make some of the input
// files.
const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");

// The about window's access to an encoder library loaded from `path`, with a version
// record that, as in the main window, is filled only when asked.
struct LibraryAccess {
    explicit LibraryAccess(const QString &libraryPath) : path(libraryPath) {}
    QString path;
    platform::DynamicLibrary library;
    BladeVersionBytes record{};

    // The three functions hold this object's address, so it must stay in place and outlive their
    // use by the form. The tests declare it before the form, which is therefore destroyed first.
    BladeEncAccess access()
    {
        // In order: load the library, give the record, ask the library for its version. A library
        // already loaded is not loaded again, while a failed load is tried anew at the next call.
        return BladeEncAccess{
            [this] { return library.isLoaded() || library.load(path); },
            [this] { return record; },
            [this] {
                uint8_t version[256] = {};  // room for all that a library may write
                // Without the symbol beVersion the buffer stays zero, and so does the record made
                // from it.
                if (auto fn = reinterpret_cast<void (*)(void *)>(library.symbol("beVersion")))
                    fn(version);
                record = {version[0], version[1], version[2], version[3]};
                return record;
            }};
    }
};

// The order is fixed, with the file name first and the picture line last, and the tests compare by
// position. The loudness line is not included. An emptied window equals QStringList(8), a list of
// eight empty strings.
QStringList labelTexts(const TFormWavInfo &form)
{
    return {form.LblFile->text(), form.LblFormat->text(), form.LblSamplerate->text(), form.LblChannels->text(),
            form.LblBits->text(), form.LblSize->text(), form.LblTime->text(), form.LblPicture->text()};
}

}  // namespace

// The slots run in the order of their declaration and share one temporary folder, so a file
// written by one is still there for those after it.
class TestInfoWindows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Set before a window is built, so that settings looked up there come from the temporary
        // folder and not from the user's own.
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        // The metric stand-in for the windows' font, as on the desktop.
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    }

    void wavInfoLayout()
    {
        TFormWavInfo form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Wave Info"));
        QCOMPARE(form.size(), QSize(224, 326));
        QVERIFY(form.windowFlags() & Qt::Tool);
        QCOMPARE(form.GroupBox1->title(), QStringLiteral("File"));
        QCOMPARE(form.GroupBox2->title(), QStringLiteral("Info"));
        QCOMPARE(form.GroupBox2->geometry(), QRect(0, 41, 224, 243));
        QCOMPARE(form.LblFile->geometry(), QRect(2, 15, 220, 24));
        QCOMPARE(form.Label1->text(), QStringLiteral("Format:"));
        QCOMPARE(form.Label2->text(), QStringLiteral("Samplerate:"));
        QCOMPARE(form.Label11->text(), QStringLiteral("Time:"));
        QCOMPARE(form.LblTime->pos(), QPoint(88, 144));
        QCOMPARE(form.Label12->text(), QStringLiteral("Picture:"));
        QCOMPARE(form.Label12->pos(), QPoint(16, 168));
        QCOMPARE(form.LblPicture->geometry(), QRect(88, 168, 128, 26));
        QCOMPARE(form.Label13->text(), QStringLiteral("Loudness:"));
        QCOMPARE(form.Label13->pos(), QPoint(16, 200));
        QCOMPARE(form.BtnMeasure->text(), QStringLiteral("&Measure"));
        QCOMPARE(form.LblLoudness->geometry(), QRect(88, 200, 128, 26));
        // The form has not been shown yet, so isVisible() would be false for both. isHidden()
        // tells which of the two will appear with it: the button, not the label.
        QVERIFY(form.LblLoudness->isHidden() && !form.BtnMeasure->isHidden());
        QCOMPARE(form.BtnOk->geometry(), QRect(76, 297, 73, 22));
        QCOMPARE(form.BtnOk->text(), QStringLiteral("&OK"));
        QCOMPARE(form.LblFile->font().pixelSize(), 11);
        QCOMPARE(labelTexts(form), QStringList(8));
    }

    // Measure while the window is shown: "Measuring...", then the loudness and
    // true peak on two lines, loudgain's figures for the file; the next showing starts
    // with the button again. Closing while it measures stops the measurement.
    void loudnessOnDemand()
    {
        const QString path = dir.filePath("pink.wav");
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "5",
                                                    "pinknoise", "gain", "-9"}),
                 0);
        const QMap<QString, loudgainoracle::Figures> oracle = loudgainoracle::measure({path}, false);
        QVERIFY(oracle.contains(path));
        // The peak is a factor of full scale and needs the logarithm to become decibels: 0.5 would
        // give -6.02 dBTP.
        const QString expected = QString::asprintf("%.2f LUFS\npeak %.2f dBTP", oracle[path].loudness,
                                                   20.0 * std::log10(oracle[path].peak));
        TFormWavInfo form;
        QString measuring, shown;
        // Queued before the blocking call below, this runs as soon as the modal loop handles
        // events.
        QTimer::singleShot(0, &form, [&] {
            // The check with a timeout returns from the lambda when it fails. The guard clicks OK
            // on that way out too; otherwise the modal loop would go on and the test would hang.
            const auto close = qScopeGuard([&] { QTest::mouseClick(form.BtnOk, Qt::LeftButton); });
            QTest::mouseClick(form.BtnMeasure, Qt::LeftButton);
            measuring = form.LblLoudness->text();
            // Waits by handling events, which lets the result reach the window. Any text other
            // than the one read right after the click counts as the result.
            QTRY_VERIFY_WITH_TIMEOUT(form.LblLoudness->text() != measuring, 20000);
            shown = form.LblLoudness->text();
        });
        ShowWavFileInfo(path, form);
        QCOMPARE(measuring, QStringLiteral("Measuring..."));
        // Two decimals each: loudgain's figures may round a hundredth apart.
        const QStringList got = shown.split('\n'), want = expected.split('\n');
        QCOMPARE(got.size(), 2);
        // The number is the first word of "-14.20 LUFS" but the second word of "peak -6.02 dBTP",
        // hence the different sections here and below.
        QVERIFY2(std::abs(got[0].section(' ', 0, 0).toDouble() - want[0].section(' ', 0, 0).toDouble()) <= 0.05,
                 qPrintable(shown + " / " + expected));
        QVERIFY2(std::abs(got[1].section(' ', 1, 1).toDouble() - want[1].section(' ', 1, 1).toDouble()) <= 0.05,
                 qPrintable(shown + " / " + expected));
        QVERIFY(form.LblLoudness->isHidden() && !form.BtnMeasure->isHidden());
        QVERIFY(form.LblLoudness->text().isEmpty());

        // Closed while measuring: the measurement is stopped, nothing comes afterwards.
        QTimer::singleShot(0, &form, [&] {
            QTest::mouseClick(form.BtnMeasure, Qt::LeftButton);
            form.close();
        });
        ShowWavFileInfo(path, form);
        // Gives a late result time to arrive, so that one still on its way would show up in the
        // label and fail the check.
        QTest::qWait(100);
        QVERIFY(form.LblLoudness->text().isEmpty());
    }

    // The loudness line's words for what a measurement found.
    void loudnessTexts()
    {
        // No value stands for a measurement that gave no result.
        QCOMPARE(LoudnessText(std::nullopt), QStringLiteral("unknown"));
        loudness::FileLoudness f;
        f.Loudness = -14.204;
        // The peak is linear here as well: 20 * log10(0.5) = -6.02.
        f.Peak = 0.5;
        QCOMPARE(LoudnessText(f), QStringLiteral("-14.20 LUFS, peak -6.02 dBTP"));
        f.Loudness = -std::numeric_limits<double>::infinity();
        QCOMPARE(LoudnessText(f), QStringLiteral("no loudness (too short), peak -6.02 dBTP"));
        // The loudness is still minus infinity from the case above. A peak of 0 decides for
        // "silence", ahead of the "too short" wording, and no logarithm of zero is shown.
        f.Peak = 0;
        QCOMPARE(LoudnessText(f), QStringLiteral("silence"));
    }

    // "?" on a listed file: the window shows the values while modal, and OK, Esc or
    // the close box end the showing and empty the labels.
    void wavInfoShownModally_data()
    {
        QTest::addColumn<int>("closeBy");
        QTest::newRow("OK") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    void wavInfoShownModally()
    {
        QFETCH(int, closeBy);
        using namespace wavefixture;
        const QString path = dir.filePath("minute.wav");
        // 60 s * 44100 frames * 4 bytes = 10584000 bytes of samples. The size label also counts
        // the 8 bytes of the data chunk header: 10584008 / 1024, rounded down, is the 10335 kb
        // expected below.
        QVERIFY(writeFile(path, plainWave(Format{1, 2, 44100, 16}, QByteArray(60 * 44100 * 4, '\0'))));
        TFormWavInfo form;
        QStringList seen;
        QTimer::singleShot(0, &form, [&] {
            seen = labelTexts(form);
            if (closeBy == 0)
                QTest::mouseClick(form.BtnOk, Qt::LeftButton);
            else if (closeBy == 1)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.close();
        });
        ShowWavFileInfo(path, form);
        QCOMPARE(seen, QStringList({" minute.wav", "Wave PCM", "44100", "2 (Stereo)", "16", "10335 kb", "00:01:00",
                                    "none"}));
        QVERIFY(!form.isVisible());
        QCOMPARE(labelTexts(form), QStringList(8));
    }

    void wavInfoOtherKeysDoNothing()
    {
        TFormWavInfo form;
        form.show();
        form.showWavInfo(WavInfoTexts{" a.wav", "unknown", {}, {}, {}, {}, {}, {}, {}});
        QTest::keyClick(&form, Qt::Key_A);
        // Return must not act as a click on OK: the window stays open and keeps its texts.
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QCOMPARE(form.LblFormat->text(), QStringLiteral("unknown"));
        form.hide();
        QCOMPARE(labelTexts(form), QStringList(8));
    }

    // The picture line of a FLAC file holding a JPEG front cover, and of a WAVE file with a
    // PNG beside it, shown in the window: kind and size over where it comes from, each
    // line within the label, and the window's other texts as they were.
    void wavInfoPictureLine_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("JPEG in the file") << "covered.flac" << "JPEG 600 \u00d7 600" << "in the file";
        QTest::newRow("PNG beside it") << "plain.wav" << "PNG 500 \u00d7 500" << "Cover.png beside it";
    }
    void wavInfoPictureLine()
    {
        QFETCH(QString, input);
        using namespace wavefixture;
        // Each row gets a folder of its own, so the Cover.png of one input does not lie beside
        // another file, such as the minute.wav that expects "none".
        const QString folder = dir.filePath(input + ".folder");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/" + input;
        // For the WAVE row this is the input itself. For the FLAC row it is only the source for
        // the encoder and is removed once the FLAC file exists.
        const QString wave = input.endsWith(".wav") ? path : folder + "/music.wav";
        QVERIFY(writeFile(wave, plainWave(Format{1, 2, 44100, 16}, QByteArray(44100 * 4, '\0'))));
        if (input.endsWith(".flac")) {
            // Drawn outside the row's folder, so the picture can only be found inside the FLAC
            // file and not beside it.
            const QString jpeg = dir.filePath("drawn.jpg");
            QVERIFY(QImage(600, 600, QImage::Format_RGB32).save(jpeg, "JPEG"));
            QCOMPARE(spawn::run("flac", {"-s", "-f", wave, "-o", path}), 0);
            // In metaflac's notation 3 is the front cover. The empty fields between the bars leave
            // type, description and dimensions to be taken from the picture.
            QCOMPARE(spawn::run("metaflac", {"--import-picture-from=3||||" + jpeg, path}), 0);
            QVERIFY(QFile::remove(wave));
        } else {
            QVERIFY(QImage(500, 500, QImage::Format_RGB32).save(folder + "/Cover.png", "PNG"));
        }
        TFormWavInfo form;
        QStringList seen;
        QTimer::singleShot(0, &form, [&] {
            seen = labelTexts(form);
            for (const QString &line : form.LblPicture->text().split('\n'))
                QVERIFY2(form.LblPicture->fontMetrics().horizontalAdvance(line) <= form.LblPicture->width(),
                         qPrintable(line));
            form.close();
        });
        ShowWavFileInfo(path, form);
        QCOMPARE(seen.mid(0, 2), QStringList({" " + input, input.endsWith(".flac") ? "FLAC" : "Wave PCM"}));
        // QTEST fetches the named column itself, which is why only the input is fetched at the
        // top. The label's two lines are compared one by one.
        QTEST(seen.last().section('\n', 0, 0), "firstLine");
        QTEST(seen.last().section('\n', 1), "secondLine");
    }

    void aboutLayout()
    {
        TFormAbout form;
        QCOMPARE(form.windowTitle(), QStringLiteral("About"));
        QCOMPARE(form.size(), QSize(254, 220));
        QVERIFY(form.windowFlags() & Qt::Tool);
        QCOMPARE(form.Label1->text(), QStringLiteral("Sorvane MP3 v1.11"));
        QCOMPARE(form.LblFreeware->text(), QStringLiteral("Freeware"));
        // No access to a library has been set on this form, and the line already has its fallback
        // text.
        QCOMPARE(form.LblBladeInfo->text(), QStringLiteral("(not loaded)"));
        QVERIFY(form.Label4->text().contains(QStringLiteral("Sorvane MP3 developers")));
        QVERIFY(form.Label7->text().contains(QStringLiteral("LAME")));
        QCOMPARE(form.Label1->font().pixelSize(), 16);
        QCOMPARE(form.LblBladeInfo->font().pixelSize(), 13);
        QCOMPARE(form.PanelInfo->geometry(), QRect(0, 0, 254, 137));
        QCOMPARE(form.PanelBladeInfo->geometry(), QRect(0, 145, 254, 40));
        QCOMPARE(form.ImgIcon->size(), QSize(44, 42));
        QCOMPARE(form.ImgIcon->cursor().shape(), Qt::UpArrowCursor);
        QCOMPARE(platform::programIcon().size(), QSize(32, 32));
        QCOMPARE(form.BtnOK->size(), QSize(89, 22));
        // Centred in the window's width, with the half pixel dropped: 165 / 2 = 82.
        QCOMPARE(form.BtnOK->x(), (254 - 89) / 2);
        // Every credit line fits its panel.
        for (QLabel *line : {form.Label1, form.Label4, form.Label2, form.Label3})
            QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= form.Panel2->width(),
                     qPrintable(line->text()));
        // Checked apart from the loop because this line is measured against the other, library
        // panel.
        QVERIFY(form.Label7->fontMetrics().horizontalAdvance(form.Label7->text()) <= form.PanelBladeInfo->width());
    }

    // Placed at 274,191, not centred; OK ends the modal showing with OK, the close box
    // with Cancel.
    void aboutShownModally()
    {
        TFormAbout form;
        int result = 0;
        QTimer::singleShot(0, &form, [&] {
            QCOMPARE(form.pos(), QPoint(274, 191));
            QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        });
        result = form.ShowModal();
        QCOMPARE(result, int(platform::Form::mrOk));
        // The same form is shown a second time, so the OK result of the first showing must not
        // carry over into this one.
        QTimer::singleShot(0, &form, [&] { form.close(); });
        result = form.ShowModal();
        QCOMPARE(result, int(platform::Form::mrCancel));
        QVERIFY(!form.isVisible());
    }

    // The line through a real library: the test encoder library reports the versions
    // it is told. Loaded first by this window, it is asked for its version then.
    void aboutLineFromTheLibrary_data()
    {
        QTest::addColumn<BladeVersionBytes>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("1.2 and 0.92") << BladeVersionBytes{1, 2, 0, 92} << "BladeDLL v1.2 using BladeEnc v0.92";
        // Differing neighbours, 255 beside 5 and 255 beside 0, would reveal swapped bytes or a
        // value cut short.
        QTest::newRow("255") << BladeVersionBytes{255, 5, 255, 0} << "BladeDLL v255.5 using BladeEnc v255.0";
    }
    void aboutLineFromTheLibrary()
    {
        QFETCH(BladeVersionBytes, version);
        // Works on the same library that the window loads: the version set through it is the one
        // the window must show, and calls() tells what the window called.
        TestEncoderControl control(TestEncoderPath.toUtf8().constData());
        QVERIFY2(control.isLoaded(), "bin/testencoder.so is built with the tests");
        control.reset();
        control.setVersion(version[0], version[1], version[2], version[3]);
        LibraryAccess library(TestEncoderPath);
        TFormAbout form;
        form.setBladeEncAccess(library.access());
        form.show();
        QTEST(form.LblBladeInfo->text(), "line");
        QCOMPARE(QString::fromLatin1(control.calls()), QStringLiteral("beVersion\n"));
        form.hide();
        form.show();
        QTEST(form.LblBladeInfo->text(), "line");
        // The first showing filled the record, so the second takes the version from there and the
        // log still holds a single call.
        QCOMPARE(QString::fromLatin1(control.calls()), QStringLiteral("beVersion\n"));
    }

    // Missing library: "(not loaded)" at each showing, and each showing tries again.
    void aboutLibraryMissing()
    {
        LibraryAccess library(dir.filePath("BLADEENC.DLL"));
        TFormAbout form;
        form.setBladeEncAccess(library.access());
        form.show();
        QCOMPARE(form.LblBladeInfo->text(), QStringLiteral("(not loaded)"));
        form.hide();
        // The library appears at the path that failed a moment ago. Only a form that tries to load
        // again at the next showing can pick it up.
        QVERIFY(QFile::copy(TestEncoderPath, library.path));
        form.show();
        // Only the beginning is compared, since this test sets no version.
        QVERIFY(form.LblBladeInfo->text().startsWith(QStringLiteral("BladeDLL v")));
    }

    void iconOpensTheHomePage_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("browser opens it") << true;
        QTest::newRow("no browser") << false;
    }
    void iconOpensTheHomePage()
    {
        QFETCH(bool, opened);
        QList<QUrl> urls;
        // The replacement opens nothing. It notes the address and returns the row's value as the
        // outcome, so both outcomes can be tested without a browser.
        const UrlOpener previous = setUrlOpener([&](const QUrl &url) { urls << url; return opened; });
        MessageBoxRecorder recorder;
        TFormAbout form;
        form.show();
        QTest::mouseClick(form.ImgIcon, Qt::LeftButton);
        // Put back before the first comparison: a failing one leaves the function at once, and the
        // replacement refers to local variables that would be gone by then.
        setUrlOpener(previous);
        QCOMPARE(urls, QList<QUrl>{QUrl(HomePage)});
        // A click on the icon leaves the window open, whether or not the page could be opened.
        QVERIFY(form.isVisible());
        if (opened) {
            QVERIFY(recorder.boxes.isEmpty());
            return;
        }
        QCOMPARE(recorder.boxes.size(), 1);
        const platform::RecordedBox &box = recorder.boxes.at(0);
        QCOMPARE(box.text, QStringLiteral("Unable to open URL ") + HomePage);
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.icon, MsgIcon::Warning);
        // The box must belong to the about window, so that it appears over the window the user
        // clicked in.
        QCOMPARE(box.ownerAtCall, &form);
    }
};

// Widgets need a full QApplication, so this program cannot use the guiless main of the tests
// without windows.
QTEST_MAIN(TestInfoWindows)
#include "tst_info_ui_windows.moc"
