#pragma once
// A main window without windows for the batch run's tests: the input list, the panels,
// the application's taskbar state and a progress window that records what is written
// into it. The progress operations are the real ones.
#include "batchhost.h"
#include "messagebox.h"
#include "progresswindow.h"

#include <QCoreApplication>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <functional>

class RecordingProgressWindow : public ProgressWindow {
public:
    QStringList *log = nullptr;
    bool visible = false;
    int top = -1;
    QString batchCaption = QStringLiteral("0 of 0");
    QString status = QStringLiteral("Ready.");
    int fileGauge = 0;
    int batchGauge = 0;
    QString elapsed = QStringLiteral("00:00:00");
    QString estimated = QStringLiteral("00:00:00");
    bool abort = false;
    int shows = 0;
    int closes = 0;
    int invalidations = 0;
    int gaugeRepaints = 0;
    // Set to make the next write of a status or a gauge fail.
    bool failWrites = false;

    void ShowProgress() override
    {
        note(QStringLiteral("show"));
        ++shows;
        visible = true;
        abort = false;
        elapsed = estimated = QStringLiteral("00:00:00");
        status = QStringLiteral("Ready.");
        batchGauge = fileGauge = 0;
    }
    void CloseProgress() override
    {
        note(QStringLiteral("close"));
        ++closes;
        visible = false;
    }
    void SetProgressTop(int y) override { top = y; }
    void InvalidateProgress() override { ++invalidations; }
    void SetBatchCaption(const QString &text) override
    {
        note(QStringLiteral("batch ") + text);
        batchCaption = text;
    }
    void SetStatusCaption(const QString &text) override
    {
        if (failWrites)
            throw std::runtime_error("status cannot be written");
        note(QStringLiteral("status ") + text);
        status = text;
    }
    void SetFileGauge(int percent) override
    {
        if (failWrites)
            throw std::runtime_error("gauge cannot be set");
        fileGauge = qMin(percent, 100);
    }
    void SetBatchGauge(int percent) override { batchGauge = qMin(percent, 100); }
    void RepaintGauges() override
    {
        ++gaugeRepaints;
        note(QStringLiteral("gauges %1 %2").arg(fileGauge).arg(batchGauge));
    }
    void SetTimeCaptions(const QString &e, const QString &r) override
    {
        elapsed = e;
        estimated = r;
    }
    bool IsAbortRequested() const override { return abort; }
    void SetAbortQuestionHandler(std::function<void(bool)> handler) override { abortQuestion = std::move(handler); }

    // "Abort encoding ?" as the progress window asks it (its box answered by the test's
    // recorder).
    void AskAbort()
    {
        const std::function<void(bool)> handler = abortQuestion;
        if (handler)
            handler(true);
        if (platform::MessageBox(nullptr, QStringLiteral("Abort encoding ?"), QStringLiteral("Sorvane MP3"),
                                 platform::MsgIcon::Question, platform::MsgButtons::YesNo)
            == platform::MsgAnswer::Yes) {
            SetStatusCaption(QStringLiteral("Aborting, please wait..."));
            abort = true;
        }
        if (handler)
            handler(false);
    }
    std::function<void(bool)> abortQuestion;

private:
    void note(const QString &event)
    {
        if (log)
            *log << event;
    }
};

class TestBatchHost : public BatchHost {
public:
    TestBatchHost() { progress.log = &log; }

    QObject owner;
    RecordingProgressWindow progress;
    QStringList files;
    QStringList folders;  // the folder each entry was added from; none when shorter
    QStringList log;  // what happened, in order
    QList<int> selected;
    bool panLeftEnabled = true;
    bool panButtonsEnabled = true;
    int windowTop = 120;
    int listBottom = 177;
    bool minimised = false;
    QList<bool> flashes;
    int restores = 0;
    int cursorResets = 0;
    int pumps = 0;
    // Runs at each message pump, as the user's clicks would.
    std::function<void()> onPump;
    // Throws from SelectFile: an error outside any one entry's guarded part.
    bool failSelect = false;

    QObject *boxOwner() override { return &owner; }
    void ProcessMessages() override
    {
        ++pumps;
        log << QStringLiteral("pump");
        if (onPump)
            onPump();
        QCoreApplication::processEvents();
    }

    int FileCount() override { return int(files.size()); }
    QString FileAt(int index) override { return files.at(index); }
    QString FolderAt(int index) override { return folders.value(index); }
    void SelectFile(int index) override
    {
        if (failSelect)
            throw std::runtime_error("the list cannot be repainted");
        log << QStringLiteral("select %1").arg(index);
        selected << index;
    }
    void SetPanLeftEnabled(bool enabled) override
    {
        log << QStringLiteral("PanLeft %1").arg(enabled);
        panLeftEnabled = enabled;
    }
    void SetPanButtonsEnabled(bool enabled) override
    {
        log << QStringLiteral("PanButtons %1").arg(enabled);
        panButtonsEnabled = enabled;
    }
    int WindowTop() override { return windowTop; }
    int ListBottom() override { return listBottom; }
    ProgressWindow &Progress() override { return progress; }
    bool IsApplicationMinimised() override { return minimised; }
    void FlashApplication(bool invert) override
    {
        log << QStringLiteral("flash %1").arg(invert);
        flashes << invert;
    }
    void RestoreApplication() override
    {
        log << QStringLiteral("restore");
        ++restores;
        minimised = false;
    }
    void SetDefaultCursor() override
    {
        log << QStringLiteral("cursor");
        ++cursorResets;
    }

    // The states handed to the list, by entry: the last one of each.
    QMap<int, run::Job> states;
    int stateCalls = 0;
    int runStarts = 0;
    void RunStarting() override
    {
        ++runStarts;
        states.clear();
    }
    void EntryStateChanged(int index, const run::Job &job) override
    {
        ++stateCalls;
        states.insert(index, job);
    }
};
