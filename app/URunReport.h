#pragma once
// The report window of a run that had failures, skips or files not reached: every entry
// of the run with its state, the reason, its output file and the time its file took. It
// saves the report as a text file (run/report.h), offers "Encode the failed files again"
// and removes the finished entries (done or skipped) from the list where the main window
// can. Opened modal after the summary box; the batch run runs the failed files again once
// it is closed with that button.
#include "batchhost.h"
#include "batchrun.h"
#include "report.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

class TFormRunReport : public QDialog {
    Q_OBJECT
public:
    TFormRunReport(BatchHost &host, const run::RunReport &report, QWidget *parent = nullptr);

    // Closed with "Encode the failed files again".
    bool EncodeFailedAgain() const { return again_; }

    QTableView *Table;
    QLabel *LblCounts;
    QPushButton *BtnSave;
    QPushButton *BtnAgain;
    QPushButton *BtnRemove;
    QPushButton *BtnClose;

    // Writes the report to `path` (UTF-8); shows a box and answers false when it cannot.
    bool SaveTo(const QString &path);

private:
    void save();
    void removeFinished();

    BatchHost &host_;
    run::RunReport report_;
    bool again_ = false;
};

// Opens the report window of `report` over the main window; what the user chose there.
ReportChoice ShowRunReport(BatchHost &host, const run::RunReport &report, QWidget *parent);
