// The progress window: its controls, places, colours and texts; the reset when shown;
// the abort question from the close button and Esc; hiding on close; dragging; and the
// writes of the batch run and the progress operations.
#include "UProgress.h"

#include "flatbutton.h"
#include "gauge.h"
#include "messageboxrecorder.h"
#include "panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using platform::MessageBoxRecorder;
using platform::MsgAnswer;

namespace {

// Records the order in which widgets are painted.
class PaintLog : public QObject {
public:
    // Plain pointers in the order of painting, with repeats kept; the log owns none of the
    // widgets.
    QList<QObject *> painted;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted << watched;
        // False passes the event on, so the widget still paints; true would swallow the paint and
        // change what is being measured.
        return false;
    }
};

}  // namespace

// Qt Test calls init and cleanup around each test function and each data row, so every one starts
// with a new, hidden window and no position, abort flag or caption carries over.
class TstProgressForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // Set before the first window is built, so that configuration looked up under this
        // variable comes from an empty temporary directory and not from the user's own.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void init() { form_.reset(new TFormProgress); }
    void cleanup() { form_.reset(); }

    void window()
    {
        TFormProgress &f = *form_;
        const Qt::WindowFlags flags = f.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        // The type shares its bits with the hints tested above, so the mask is needed before
        // comparing; testFlag on Qt::Tool alone would not tell it from types that contain its
        // bits.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);  // no taskbar entry
        QCOMPARE(f.windowTitle(), QStringLiteral("Progress"));
        QCOMPARE(f.size(), QSize(441, 119));
        QCOMPARE(f.palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(f.font().family(), QStringLiteral("MS Sans Serif"));
        // The size is fixed in pixels, like the controls' places; a size in points would grow with
        // the screen's resolution and no longer fit the labels.
        QCOMPARE(f.font().pixelSize(), 11);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.AbortRequested, false);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        // Places are relative to the parent, not to the window. GroupBatchj at (7, 8) inside PanHg
        // at (5, 17) therefore starts at (12, 25) of the window.
        QTest::newRow("ImgBorder") << "ImgBorder" << QRect(0, 0, 441, 13);
        QTest::newRow("PanHg") << "PanHg" << QRect(5, 17, 430, 96);
        QTest::newRow("GroupBatchj") << "GroupBatchj" << QRect(7, 8, 49, 73);
        QTest::newRow("LblBatch") << "LblBatch" << QRect(2, 58, 45, 13);
        QTest::newRow("GaugeBatch") << "GaugeBatch" << QRect(5, 16, 40, 40);
        QTest::newRow("GroupCurrent") << "GroupCurrent" << QRect(63, 8, 220, 73);
        QTest::newRow("GaugeStatus") << "GaugeStatus" << QRect(16, 40, 193, 17);
        QTest::newRow("LblStatus") << "LblStatus" << QRect(14, 16, 193, 13);
        QTest::newRow("GroupTime") << "GroupTime" << QRect(287, 8, 137, 73);
        QTest::newRow("LblTime") << "LblTime" << QRect(88, 24, 42, 13);
        QTest::newRow("LblTimeRemain") << "LblTimeRemain" << QRect(88, 48, 42, 13);
        QTest::newRow("PanBtns") << "PanBtns" << QRect(429, 1, 10, 10);
        QTest::newRow("BtnClose") << "BtnClose" << QRect(0, 0, 10, 10);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QWidget *widget = control(name);
        // A name missing from the table in control() gives null, which must stop the row before
        // the geometry is read.
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), place);
    }

    void parentsAndTexts()
    {
        TFormProgress &f = *form_;
        QCOMPARE(f.ImgBorder->parentWidget(), &f);
        QCOMPARE(f.PanHg->parentWidget(), &f);
        QCOMPARE(f.PanBtns->parentWidget(), &f);
        QCOMPARE(f.BtnClose->parentWidget(), f.PanBtns);
        for (QGroupBox *group : {f.GroupBatchj, f.GroupCurrent, f.GroupTime})
            QCOMPARE(group->parentWidget(), f.PanHg);
        QCOMPARE(f.GroupBatchj->title(), QStringLiteral("Batch"));
        QCOMPARE(f.GroupCurrent->title(), QStringLiteral("File"));
        QCOMPARE(f.GroupTime->title(), QStringLiteral("Duration"));
        QCOMPARE(f.LblBatch->parentWidget(), f.GroupBatchj);
        QCOMPARE(f.GaugeBatch->parentWidget(), f.GroupBatchj);
        QCOMPARE(f.GaugeStatus->parentWidget(), f.GroupCurrent);
        QCOMPARE(f.LblStatus->parentWidget(), f.GroupCurrent);
        for (QLabel *label : {f.label3, f.Label2, f.LblTime, f.LblTimeRemain})
            QCOMPARE(label->parentWidget(), f.GroupTime);
        QCOMPARE(f.LblBatch->text(), QStringLiteral("0 of 0"));
        QCOMPARE(f.LblBatch->alignment(), Qt::AlignCenter);
        QCOMPARE(f.LblStatus->text(), QStringLiteral("Ready."));
        QCOMPARE(f.LblStatus->alignment(), Qt::AlignCenter);
        QCOMPARE(f.label3->text(), QStringLiteral("Estimated time:"));
        QCOMPARE(f.label3->pos(), QPoint(8, 48));
        QCOMPARE(f.Label2->text(), QStringLiteral("Time:"));
        QCOMPARE(f.Label2->pos(), QPoint(8, 24));
        QCOMPARE(f.LblTime->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.LblTimeRemain->text(), QStringLiteral("00:00:00"));
        // The window has not been shown here, so its style may not have been applied yet;
        // polishing settles the palettes that are read next.
        f.ensurePolished();
        for (QLabel *label : {f.LblBatch, f.LblStatus, f.label3, f.Label2, f.LblTime, f.LblTimeRemain})
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(f.BtnClose->accessibleName(), QStringLiteral("Close"));
        // Each control carries the window's font itself, so that no theme font for
        // labels or group boxes takes its place.
        const QList<QWidget *> texts = {f.GroupBatchj, f.LblBatch, f.GaugeBatch, f.GroupCurrent, f.GaugeStatus,
                                        f.LblStatus, f.GroupTime, f.label3, f.Label2, f.LblTime, f.LblTimeRemain};
        for (QWidget *w : texts) {
            // An inherited font would give the same family and size, so only this attribute tells
            // a font set on the control from one passed down by its parent.
            QVERIFY(w->testAttribute(Qt::WA_SetFont));
            QCOMPARE(w->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(w->font().pixelSize(), 11);
        }
    }

    void gauges()
    {
        TFormProgress &f = *form_;
        QCOMPARE(f.GaugeBatch->kind(), platform::Gauge::Pie);
        QCOMPARE(f.GaugeStatus->kind(), platform::Gauge::HorizontalBar);
        for (platform::Gauge *gauge : {f.GaugeBatch, f.GaugeStatus}) {
            QCOMPARE(gauge->foreColor(), QColor(Qt::blue));
            QCOMPARE(gauge->backColor(), QColor(0, 0, 128));
            QCOMPARE(gauge->progress(), 0);
        }
    }

    void looks()
    {
        TFormProgress &f = *form_;
        // Partly filled gauges give both colours to sample: a quarter of the pie and half of the
        // bar.
        f.SetBatchGauge(25);
        f.SetFileGauge(50);
        // The grab draws the window into an image without showing it, so the pixels do not depend
        // on what else is on the screen.
        const QImage image = f.grab().toImage();
        QCOMPARE(image.pixelColor(100, 6), QColor(132, 0, 0));   // the dark-red strip
        QCOMPARE(image.pixelColor(3, 60), QColor(Qt::black));    // the window's surface
        // Column 440 is the last of the 441 and column 0 the first, so the two samples hit the
        // outermost line of the edge.
        QCOMPARE(image.pixelColor(440, 60), QColor(128, 128, 128));  // raised edge, dark side
        QCOMPARE(image.pixelColor(0, 60), QColor(Qt::white));    // raised edge, light side
        // The bar is 193 pixels wide and half full, so the filled part ends near 96: x = 5 lies
        // inside it and x = 188 beyond it.
        const QPoint bar = f.GaugeStatus->mapTo(&f, QPoint(5, 3));
        QCOMPARE(image.pixelColor(bar), QColor(Qt::blue));
        const QPoint barRest = f.GaugeStatus->mapTo(&f, QPoint(188, 3));
        QCOMPARE(image.pixelColor(barRest), QColor(0, 0, 128));
        // The pie is 40 pixels square with its centre at (20, 20). This point is 9 to the right
        // and 12 up, about 37 degrees past twelve o'clock, inside the 90 degrees that 25 percent
        // fills.
        const QPoint pie = f.GaugeBatch->mapTo(&f, QPoint(29, 8));
        QCOMPARE(image.pixelColor(pie), QColor(Qt::blue));
        // The captions of the three groups are white on black.
        for (QGroupBox *group : {f.GroupBatchj, f.GroupCurrent, f.GroupTime}) {
            const QRect caption(group->mapTo(&f, QPoint(10, 0)), QSize(18, 12));  // inside the text
            bool white = false;
            // Where the letters fall depends on the font in use, so a small area is searched and a
            // single light pixel is enough; both loops stop at the first one.
            for (int x = caption.left(); x <= caption.right() && !white; ++x)
                for (int y = caption.top(); y <= caption.bottom() && !white; ++y)
                    white = image.pixelColor(x, y).lightness() > 200;
            QVERIFY2(white, qPrintable(group->title()));
        }
    }

    void firstShowCentresThenKeepsPlace()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel of slack covers the rounding of a centre when widths are odd and even. The
        // vertical place is not checked.
        QVERIFY(qAbs(f.frameGeometry().center().x() - screen.center().x()) <= 1);
        // Moves the window down or up only; x is read afterwards to be compared with the second
        // show.
        f.SetProgressTop(300);
        QCOMPARE(f.y(), 300);
        const int x = f.x();
        f.CloseProgress();
        // The second show must leave the window where it was. Centring again would undo a place
        // chosen since the first show.
        f.ShowProgress();
        QCOMPARE(f.pos(), QPoint(x, 300));
    }

    void showResets()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        // Each value the reset touches is first moved away from its default; otherwise the checks
        // after the second show would pass without any reset.
        f.AbortRequested = true;
        f.SetTimeCaptions(QStringLiteral("00:01:00"), QStringLiteral("00:04:00"));
        f.SetStatusCaption(QStringLiteral("Encoding..."));
        f.SetBatchCaption(QStringLiteral("2 of 5"));
        f.SetFileGauge(40);
        f.SetBatchGauge(30);
        f.CloseProgress();
        QVERIFY(!f.isVisible());
        QCOMPARE(f.AbortRequested, true);  // kept while hidden
        f.ShowProgress();
        QVERIFY(f.isVisible());
        QCOMPARE(f.AbortRequested, false);
        QCOMPARE(f.LblTime->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.LblTimeRemain->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.LblStatus->text(), QStringLiteral("Ready."));
        QCOMPARE(f.GaugeBatch->progress(), 0);
        QCOMPARE(f.GaugeStatus->progress(), 0);
        QCOMPARE(f.LblBatch->text(), QStringLiteral("2 of 5"));  // keeps the last run's text
    }

    void closeHides()
    {
        TFormProgress &f = *form_;
        // A QPointer turns null when its object is deleted, which tells a hidden window from a
        // destroyed one. form_ owns the window, so closing must not delete it.
        QPointer<TFormProgress> alive(&f);
        f.ShowProgress();
        QVERIFY(f.close());
        QCoreApplication::processEvents();
        QVERIFY(alive);
        QVERIFY(!f.isVisible());
    }

    void askAbort_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("AskAbort") << "call";
    }
    void askAbort()
    {
        QFETCH(QString, how);
        TFormProgress &f = *form_;
        f.ShowProgress();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.SetStatusCaption(QStringLiteral("Encoding..."));
        // The batch run pauses its workers while the question is open: it hears of the
        // question before the box and of the answer after it.
        QStringList events;
        // The handler holds references to this function's locals and to the window, so it must be
        // taken off before the function returns.
        f.SetAbortQuestionHandler([&](bool asking) {
            // The flag is read at the moment of the call. "answered 1" therefore shows that the
            // abort was already recorded when the handler heard of the answer, so a batch run that
            // wakes its workers there can see it.
            events << (asking ? QStringLiteral("asking") : QStringLiteral("answered %1").arg(f.AbortRequested));
        });
        MessageBoxRecorder boxes;
        // One answer for each pass of the loop: the first question gets No, the second Yes.
        boxes.answers = {MsgAnswer::No, MsgAnswer::Yes};
        boxes.onBox = [&](const platform::RecordedBox &) { events << QStringLiteral("box"); };
        for (int i = 0; i < 2; ++i) {
            if (how == QLatin1String("button"))
                QTest::mouseClick(f.BtnClose, Qt::LeftButton);
            else if (how == QLatin1String("esc"))
                QTest::keyClick(&f, Qt::Key_Escape);
            else
                f.AskAbort();
            // Checked inside the loop because the second pass, answered Yes, changes both values.
            if (i == 0) {  // No: nothing changes
                QCOMPARE(f.AbortRequested, false);
                QCOMPARE(f.LblStatus->text(), QStringLiteral("Encoding..."));
            }
        }
        QCOMPARE(boxes.boxes.size(), 2);
        for (const platform::RecordedBox &box : boxes.boxes) {
            // The box belongs to the progress window; with another owner it could open behind this
            // window, which stays on top.
            QCOMPARE(box.ownerAtCall, &f);
            QCOMPARE(box.text, QStringLiteral("Abort encoding ?"));
            QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
            QCOMPARE(box.icon, platform::MsgIcon::Question);
            QCOMPARE(box.buttons, platform::MsgButtons::YesNo);
        }
        QCOMPARE(f.AbortRequested, true);
        QCOMPARE(f.IsAbortRequested(), true);
        QCOMPARE(f.LblStatus->text(), QStringLiteral("Aborting, please wait..."));
        // The full sequence fixes the order for both answers: the handler is told, the box opens,
        // the handler is told again. A No must also reach the handler, or paused workers would
        // never go on.
        QCOMPARE(events, QStringList({"asking", "box", "answered 0", "asking", "box", "answered 1"}));
        // Cleared while the captured locals still exist; the window itself lives on until cleanup.
        f.SetAbortQuestionHandler({});
    }

    void escAgainAnsweredNoKeepsTheAbort()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        MessageBoxRecorder boxes;
        // The abort is granted first, then the repeated question is declined.
        boxes.answers = {MsgAnswer::Yes, MsgAnswer::No};
        QTest::keyClick(&f, Qt::Key_Escape);
        QTest::keyClick(&f, Qt::Key_Escape);
        // A pending abort does not suppress the question: the second Esc opens a box too.
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Abort encoding ?"), QStringLiteral("Abort encoding ?")}));
        // No means "do not request an abort now"; it does not withdraw one already given, so
        // neither the flag nor the caption goes back.
        QCOMPARE(f.AbortRequested, true);
        QCOMPARE(f.LblStatus->text(), QStringLiteral("Aborting, please wait..."));
    }

    void otherKeysAskNothing()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        // While the recorder exists, a box opened by mistake is recorded for the check below.
        MessageBoxRecorder boxes;
        QTest::keyClick(&f, Qt::Key_A);
        // Return and Space can press a default or focused button, so they would bring up the
        // question if the close button reacted to the keyboard.
        QTest::keyClick(&f, Qt::Key_Return);
        QTest::keyClick(&f, Qt::Key_Space);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(f.isVisible());
    }

    void writes()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        // A window that is not exposed gets no paint events, and the paint checks further down
        // would find an empty log.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.SetStatusCaption(QStringLiteral("Processing file 1 of 2"));
        QCOMPARE(f.LblStatus->text(), QStringLiteral("Processing file 1 of 2"));
        f.SetBatchCaption(QStringLiteral("1 of 2"));
        QCOMPARE(f.LblBatch->text(), QStringLiteral("1 of 2"));
        f.SetTimeCaptions(QStringLiteral("00:00:03"), QStringLiteral("00:00:09"));
        QCOMPARE(f.LblTime->text(), QStringLiteral("00:00:03"));
        QCOMPARE(f.LblTimeRemain->text(), QStringLiteral("00:00:09"));
        // Percentages above 100 are cut to 100, whether far above (130) or just past the end
        // (101).
        f.SetFileGauge(130);
        f.SetBatchGauge(101);
        QCOMPARE(f.GaugeStatus->progress(), 100);
        QCOMPARE(f.GaugeBatch->progress(), 100);

        PaintLog log;
        f.GaugeBatch->installEventFilter(&log);
        f.GaugeStatus->installEventFilter(&log);
        f.SetFileGauge(20);  // a new percentage is painted at once
        // No event loop runs between the write and this check, so the paint must have happened
        // inside SetFileGauge; an update left for later would not be in the list. The batch gauge
        // must not be painted along with it.
        QCOMPARE(log.painted, QList<QObject *>({f.GaugeStatus}));
        log.painted.clear();
        f.RepaintGauges();  // both pictures are current: nothing to paint
        QVERIFY(log.painted.isEmpty());
        // A new back colour makes each gauge's picture stale, which gives the next RepaintGauges
        // something to paint.
        f.GaugeStatus->setBackColor(Qt::darkBlue);
        f.GaugeBatch->setBackColor(Qt::darkBlue);
        f.RepaintGauges();  // both at once, each once (Qt may paint both in one pass)
        // A size of two together with both names being present rules out one gauge painted twice
        // and the other not at all.
        QCOMPARE(log.painted.size(), 2);
        QVERIFY(log.painted.contains(f.GaugeBatch) && log.painted.contains(f.GaugeStatus));
        f.GaugeBatch->removeEventFilter(&log);
        f.GaugeStatus->removeEventFilter(&log);
    }

    void statusRepaintsAtOnce()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Paints still waiting from the first show are handled before the log is installed, so
        // they cannot be counted as the caption's.
        QCoreApplication::processEvents();
        PaintLog log;
        f.LblStatus->installEventFilter(&log);
        f.SetStatusCaption(QStringLiteral("Encoding..."));
        // Exactly one paint, made during SetStatusCaption itself: a caller that keeps the thread
        // busy afterwards still leaves the new text on the screen.
        QCOMPARE(log.painted.size(), 1);
        f.LblStatus->removeEventFilter(&log);
    }

    void dragBySurface()
    {
        TFormProgress &f = *form_;
        f.ShowProgress();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QPoint start = f.pos();
        // The strip along the top is the window's own surface.
        QTest::mousePress(f.ImgBorder, Qt::LeftButton, {}, QPoint(100, 6));
        // From (100, 6) to (130, 26) is an offset of (30, 20). The positions are local to the
        // strip, which moves along with the window.
        QTest::mouseMove(f.ImgBorder, QPoint(130, 26));
        // The window has moved by now, so the same local point lies another (30, 20) further on
        // the screen. The expected offset holds only if a release moves nothing.
        QTest::mouseRelease(f.ImgBorder, Qt::LeftButton, {}, QPoint(130, 26));
        QCOMPARE(f.pos(), start + QPoint(30, 20));
        // The panel is a control of its own: a press there drags nothing.
        const QPoint moved = f.pos();
        // The groups start at x = 7 and end at y = 81, so (2, 90) hits the panel's own surface and
        // not one of its children.
        QTest::mousePress(f.PanHg, Qt::LeftButton, {}, QPoint(2, 90));
        QTest::mouseMove(f.PanHg, QPoint(40, 60));
        QTest::mouseRelease(f.PanHg, Qt::LeftButton, {}, QPoint(40, 60));
        QCOMPARE(f.pos(), moved);
    }

private:
    // Finds a control of the current window by the name used in the data rows; an unknown name
    // gives null.
    QWidget *control(const QString &name)
    {
        TFormProgress &f = *form_;
        // Built anew on each call because init makes another window for each row; a table kept
        // between rows would hold pointers into a deleted window.
        const QHash<QString, QWidget *> controls = {
            {QStringLiteral("ImgBorder"), f.ImgBorder},       {QStringLiteral("PanHg"), f.PanHg},
            {QStringLiteral("GroupBatchj"), f.GroupBatchj},   {QStringLiteral("LblBatch"), f.LblBatch},
            {QStringLiteral("GaugeBatch"), f.GaugeBatch},     {QStringLiteral("GroupCurrent"), f.GroupCurrent},
            {QStringLiteral("GaugeStatus"), f.GaugeStatus},   {QStringLiteral("LblStatus"), f.LblStatus},
            {QStringLiteral("GroupTime"), f.GroupTime},       {QStringLiteral("LblTime"), f.LblTime},
            {QStringLiteral("LblTimeRemain"), f.LblTimeRemain}, {QStringLiteral("PanBtns"), f.PanBtns},
            {QStringLiteral("BtnClose"), f.BtnClose},
        };
        return controls.value(name);
    }

    QTemporaryDir config_;
    // Holds a window only between init and cleanup; it is null in initTestCase.
    std::unique_ptr<TFormProgress> form_;
};

// Widgets need a QApplication, which this macro creates before the first test runs; the guiless
// variant would not do.
QTEST_MAIN(TstProgressForm)
#include "tst_progress_ui_form.moc"
