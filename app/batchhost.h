#pragma once
// What the batch run needs of the main window: the owner of its boxes, the message pump,
// the input list, the two panels, where to place the progress window, the progress
// window itself (which the run writes into through progressops.h), the application's
// taskbar state and the screen cursor. The main window implements it; the tests use a
// stand-in without windows.
#include "job.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class ProgressWindow;

class BatchHost {
public:
    virtual ~BatchHost() = default;

    // Owner of every box of the run (the main window).
    virtual QObject *boxOwner() = 0;
    // Processes all pending window messages (QCoreApplication::processEvents()).
    virtual void ProcessMessages() = 0;

    // BoxFiles: the number of entries and the full path of entry `index`.
    virtual int FileCount() = 0;
    virtual QString FileAt(int index) = 0;
    // The folder that entry `index` was added from as part of a whole folder (absolute,
    // without a trailing "/"); empty for a file added on its own.
    virtual QString FolderAt(int index) = 0;
    // Selects entry `index` of BoxFiles and repaints the list box at once.
    virtual void SelectFile(int index) = 0;

    // Enabled state of PanLeft and of PanButtons, with every control inside them.
    // PanTop (minimise and close) is never touched.
    virtual void SetPanLeftEnabled(bool enabled) = 0;
    virtual void SetPanButtonsEnabled(bool enabled) = 0;

    // Screen position of the main window's top edge (Haupt.Top).
    virtual int WindowTop() = 0;
    // Bottom edge of the list box below the window's top edge:
    // PanLeft.Top + BoxFiles.Top + BoxFiles.Height (177 with the window's layout).
    virtual int ListBottom() = 0;

    // The progress window (FormProgress).
    virtual ProgressWindow &Progress() = 0;

    // The application is minimised to the taskbar.
    virtual bool IsApplicationMinimised() = 0;
    // Makes the application's taskbar button flash (true) or stop flashing (false).
    virtual void FlashApplication(bool invert) = 0;
    // Restores a minimised application and brings the main window to the front as the
    // active window.
    virtual void RestoreApplication() = 0;
    // Sets the screen cursor back to the default arrow.
    virtual void SetDefaultCursor() = 0;

    // --- the entries as the run's jobs, and their states (empty defaults, so that a
    // window that shows no states needs none of them) ---

    // The list's identity of entry `index`, stable while it is listed. By default its
    // index, which holds while the list does not change.
    virtual uint64_t EntryIdAt(int index) { return uint64_t(index); }
    // The index of the entry known as `id`; -1 when it is no longer listed.
    virtual int EntryIndexOf(uint64_t id)
    {
        const int n = FileCount();
        for (int k = 0; k < n; ++k)
            if (EntryIdAt(k) == id)
                return k;
        return -1;
    }
    // What entry `index` is and its length, as the add-time check told them; empty and
    // -1 (0 for the rate) when the list did not keep them.
    virtual QString KindAt(int /*index*/) { return QString(); }
    virtual int64_t FramesAt(int /*index*/) { return -1; }
    virtual int SampleRateAt(int /*index*/) { return 0; }
    // A run starts: the states of the last one may go.
    virtual void RunStarting() {}
    // Entry `index` is now `job` (its state, percent, reason, output, size). Called at the
    // progress window's refresh pace, for the entries that changed since the last call.
    virtual void EntryStateChanged(int /*index*/, const run::Job & /*job*/) {}
    // The entries of `ids` leave the list (the report's "Remove the finished files").
    // False when this window cannot remove entries.
    virtual bool CanRemoveEntries() { return false; }
    virtual void RemoveEntries(const std::vector<uint64_t> & /*ids*/) {}
};
