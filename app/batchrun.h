#pragma once
// The batch run: the "&Encode" button's handler, its checks, and the loop that encodes
// every entry of the input list into the output directory, applies the file-exists
// policy, shows the progress window and ends with a summary box.
#include "batchhost.h"
#include "encodeconfig.h"

#include <QString>

// True while a batch run is in progress; read by the main window's close query and Esc.
extern bool IsEncoding;

// Loads the encoder library if needed, checks the input, makes Konfig.OutputDir end in
// "/", disables the panels and runs EncodeBatch with IsEncoding set. However the run
// ends: default cursor, IsEncoding cleared, panels enabled; an exception that left
// EncodeBatch is then passed on to the caller (the top-level error box).
void BtnEncodeClick(BatchHost &host);
// True when a run may start; otherwise shows its own warning.
bool CheckInput(BatchHost &host);
// Enables or disables PanLeft and then PanButtons.
void EnableControls(BatchHost &host, bool enabled);
// Runs the batch over every entry of the list; reports everything itself.
void EncodeBatch(BatchHost &host);
// BatchDoneBytes = 0, BatchTotalBytes = the sum of the input file sizes; a file that
// cannot be measured is left out with the status "Error: Unable to calculate batch progress.".
void CalcBatchSize(BatchHost &host);

struct TKonfig;

// The encoding configuration of a file that starts now: the bit rate, the three flags,
// the VBR quality and the info-frame choice of the settings.
EncodeConfig EncodeConfigFrom(const TKonfig &konfig);

// The name of the MP3 file for an input: the file-name part of the path (after its last
// "/") with its extension (from its last ".") replaced by ".mp3", or ".mp3" appended
// when it has none: "/wav/live.set.wav" gives "live.set.mp3", "/my.dir/song" "song.mp3".
QString OutputFileName(const QString &inputPath);
// The output directory (ending in "/") followed by OutputFileName(inputPath).
QString OutputPath(const QString &outputDir, const QString &inputPath);
