#pragma once
// The batch run's front end: the "&Encode" button's handler, its checks, and the window
// side of a run of the run's core (run/batchcore.h), which plans, decides and encodes
// every entry of the input list: here the question "Overwrite ??", the boxes, the
// progress window, the states handed to the list and the summary box. An entry whose
// output would be its own input is refused by the core; its box says so. With the setting
// ErrorsInList an entry that fails shows no box: it is marked failed in the list with its
// reason and the run goes on (the file-exists and abort questions still ask); after a run
// that had failures, skips or entries not reached, the report window opens (its opener,
// SetReportOpener, is the program's: the tests run without it).
#include "batchhost.h"
#include "encodeconfig.h"
#include "batchcore.h"
#include "job.h"
#include "outputplace.h"
#include "planning.h"
#include "report.h"

#include <QString>
#include <functional>
#include <cstdint>
#include <vector>

// True while a batch run is in progress; read by the main window's close query and Esc.
extern bool IsEncoding;

// Loads the encoder library if needed, checks the input, makes Konfig.OutputDir end in
// "/" (unless the files go beside their inputs), disables the panels and runs
// EncodeBatch with IsEncoding set. However the run ends: default cursor, IsEncoding
// cleared, panels enabled; an exception that left EncodeBatch is then passed on to the
// caller (the top-level error box).
void BtnEncodeClick(BatchHost &host);
// True when a run may start; otherwise shows its own warning. The output directory must
// exist unless the files go beside their inputs.
bool CheckInput(BatchHost &host);
// Enables or disables PanLeft and then PanButtons.
void EnableControls(BatchHost &host, bool enabled);
// Runs the batch over every entry of the list; reports everything itself.
void EncodeBatch(BatchHost &host);
// Runs the batch again over the entries of `ids` (those still in the list), as the report
// window's "Encode the failed files again" does; with album gains, `jobs` (the earlier
// run's) keep the album groups of the files not run again (run/batchcore.h).
void EncodeAgain(BatchHost &host, const std::vector<run::Job> &jobs, const std::vector<run::JobId> &ids);

// What the report window does once it is closed.
enum class ReportChoice { Close, EncodeFailedAgain };
// Opens the report window of a run and answers what the user chose there. Set by the
// program (app_ui); without an opener no report is shown.
using ReportOpener = std::function<ReportChoice(BatchHost &host, const run::RunReport &report)>;
void SetReportOpener(ReportOpener opener);

// The sum of the sizes of the input files, and how many of them could not be measured
// (those are left out of the sum).
struct BatchSize {
    int64_t TotalBytes = 0;
    int Unmeasured = 0;
};
BatchSize CalcBatchSize(BatchHost &host);
// The status line's text when some input could not be measured.
extern const QString BatchSizeErrorText;

// The counts of a run, from which its summary is made (run/batchcore.h): encoded,
// skipped and failed files, and whether an entry ended in an error.
using BatchCounts = run::RunCounts;
// "Done.\r" or "Aborted.\r", then the encoded, skipped and failed lines for counts above 0.
QString SummaryText(const BatchCounts &counts, bool aborted);

struct TKonfig;

// The encoding configuration of a file that starts now: the bit rate, the three flags,
// the VBR quality and the info-frame choice of the settings.
EncodeConfig EncodeConfigFrom(const TKonfig &konfig);

// The placement settings of the output files: the output directory, beside the input,
// the file name pattern.
naming::PlaceSettings PlaceSettingsFrom(const TKonfig &konfig);

// What a run is told of the settings `konfig`: the encoding, the places, the file-exists
// setting, the number of workers and the album gains. The output folder is taken as it is.
run::RunSettings RunSettingsFrom(const TKonfig &konfig);

// The jobs of the input list as the run's core takes them: each entry's identity, path,
// the folder it was added from, and its kind and length when the list knows them.
std::vector<run::Job> JobsOfList(BatchHost &host);

// The batch pie's percent for `doneBytes` of `totalBytes` (100 when the total is 0; above
// 100 when more was done than measured, which the gauge shows as full).
int BatchPercent(int64_t doneBytes, int64_t totalBytes);
