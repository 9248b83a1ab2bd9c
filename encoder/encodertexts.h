#pragma once
// The texts of the boxes that the encoder layer gives the user: their titles, the
// refusals of the add-time check, and the encoding core's failures and warnings. The
// words and their odd spacing are the program's own and stay exactly as they are.
#include "audioinfo.h"
#include "inputfit.h"

#include <QString>

// "Sorvane MP3 Error": the encoder's own failure boxes.
QString EncoderErrorTitle();
// "Sorvane MP3 - Error": the batch's box for an exception that ended an entry.
QString EntryErrorTitle();

// The add-time warning for a file the audio reader refused; empty for Verdict::Opened.
QString RefusalText(audio::Verdict verdict);
// The add-time warning for a recording the library does not take as it is; empty for
// InputFit::Fits. It names what the library takes.
QString InputFitText(InputFit fit, const EncoderLimits &limits);

// The encoding core's boxes. `input` is the file's path, which begins the text.
QString InvalidInputText(const QString &input);      // not a recording the reader opens
QString UnsupportedInputText(const QString &input);  // its channels, rate or depth
QString SamplesEndEarlyText(const QString &input);   // fewer samples than the header promised
// The tags of an MP3 file could not be made anew on their own (`why`: what stood in the way).
QString TagsRewriteFailedText(const QString &mp3, const QString &why);
QString OutputIsInputText(const QString &input);     // its output would be written over it
QString StreamOpenErrorText();
QString EncodingErrorText();
QString FlushWarningText();
QString InfoFrameWarningText();
QString ReplayGainWarningText();
QString StreamCloseWarningText();
// The per-entry error box's text for an exception that carries none.
QString UnknownErrorText();
