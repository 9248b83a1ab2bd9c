#pragma once
// The batch run: the "&Encode" button's handler, its checks, and the run that encodes
// every entry of the input list, each into the place its output is given (the output
// directory or the input's folder, named by the file name pattern), on the batch engine's
// workers, applies the file-exists policy, keeps the progress window up to date and ends
// with a summary box. An entry whose output would be its own input (the same file,
// however the paths are written) is refused with a box naming it, before anything opens
// or makes its output or the policy is asked; the run goes on with the next entry.
#include "batchhost.h"
#include "encodeconfig.h"
#include "outputplace.h"

#include <QString>
#include <cstdint>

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

// The sum of the sizes of the input files, and how many of them could not be measured
// (those are left out of the sum).
struct BatchSize {
    int64_t TotalBytes = 0;
    int Unmeasured = 0;
};
BatchSize CalcBatchSize(BatchHost &host);
// The status line's text when some input could not be measured.
extern const QString BatchSizeErrorText;

// The counts of a run, from which its summary is made.
struct BatchCounts {
    int Encoded = 0;   // files that reached their regular end
    int Skipped = 0;   // entries passed over by the file-exists policy
    bool Error = false;  // an entry ended in an error box: no summary
};
// "Done.\r" or "Aborted.\r", then the encoded and skipped lines for counts above 0.
QString SummaryText(const BatchCounts &counts, bool aborted);

struct TKonfig;

// The encoding configuration of a file that starts now: the bit rate, the three flags,
// the VBR quality and the info-frame choice of the settings.
EncodeConfig EncodeConfigFrom(const TKonfig &konfig);

// The placement settings of the output files: the output directory, beside the input,
// the file name pattern.
naming::PlaceSettings PlaceSettingsFrom(const TKonfig &konfig);
// Where the MP3 file of an input goes with the settings (naming/outputplace.h), for the
// input and `addedFrom`, the folder it was added from. Reads the input's tags when the
// pattern has a field of them.
naming::OutputPlace EntryOutputPlace(const TKonfig &konfig, const QString &inputPath, const QString &addedFrom);
// Makes the folders of the place's path below its output folder that are missing, from
// the top down; the output folder itself is never made. Raises platform::FileError
// ("Cannot create folder ...", naming the folder and the reason) when one cannot be made:
// a file stands in its place, or the output folder is gone.
void MakeOutputFolders(const naming::OutputPlace &place);
// The form in which two output paths are compared: absolute, with "." and ".." and
// doubled "/" resolved; letter case counts, as it does in the file system here.
QString OutputKey(const QString &outputPath);

// What to do with one entry of the list.
struct EntryDecision {
    enum Action {
        Encode,  // hand its file to a worker
        Skip,    // passed over by the policy or by the user's No: counted as skipped
        Leave,   // a policy value the options do not offer: left alone, not counted
    };
    Action What = Encode;
};
// The file-exists policy for an entry whose output is `output`: encoded when the output
// does not exist; otherwise by `existAction`: 0 overwrite, 1 skip, 2 ask "Overwrite ??"
// (the taskbar button flashing meanwhile when the application is minimised), any other
// value leave. Shows the question itself.
EntryDecision DecideEntry(BatchHost &host, const QString &output, int32_t existAction);
// True when DecideEntry would encode without asking anything.
bool EncodesWithoutAsking(const QString &output, int32_t existAction);

// The batch pie's percent for `doneBytes` of `totalBytes` (100 when the total is 0; above
// 100 when more was done than measured, which the gauge shows as full).
int BatchPercent(int64_t doneBytes, int64_t totalBytes);
