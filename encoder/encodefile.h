#pragma once
// Encoding of one WAVE file into one MP3 file through the loaded encoder library.
#include "encodehost.h"

#include <QString>

// Checks the WAVE header, opens an encoder stream with the bit rate and flags of
// Konfig, feeds the samples chunk by chunk and appends the returned MP3 bytes to
// `output`, then flushes and closes the stream. Reports progress, reads the abort flag
// and pumps messages through `host` once per chunk, and advances BatchDoneBytes.
// Failures of the encoder and bad headers are shown in boxes owned by host.boxOwner();
// file errors (platform::FileError) and std::bad_alloc leave after the clean-up.
// The library must be loaded (LoadBladeEnc).
void EncodeFile(EncodeHost &host, const QString &input, const QString &output);
