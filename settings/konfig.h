#pragma once
// The settings record. `Konfig` is its one instance for the whole run.
#include <QString>
#include <cstdint>

struct TKonfig {
    bool Private = false;      // private bit of the MPEG audio frame header
    bool Copyright = false;    // copyright bit
    bool Original = false;     // original bit
    int32_t ExistAction = 0;   // output exists: 0 overwrite, 1 skip, 2 ask (any value may be stored)
    int32_t Bitrate = 160;     // kbit/s (any value may be stored)
    QString OutputDir;         // with or without its trailing "/"
    QString LastOpenDir;       // where the add-files dialog opens
    int32_t Threads = 0;       // files encoded at the same time, 0 to MaxThreads; 0: one per processor core
    int32_t Vbr = -1;          // -1 constant bit rate; 0 (best) to 9 (smallest): VBR quality
    bool InfoFrame = false;    // info frame in constant bit rate files (VBR files always get it)
    bool WriteTags = true;     // the input's tags copied onto its MP3 file
    QString FileNamePattern;   // output names from fields (naming/outputnaming.h); empty: the input's name
    bool OutputBesideInput = false;  // each MP3 file in its input's folder instead of OutputDir
    bool AddMp3InFolders = false;    // MP3 and MP2 files met in an added folder checked and taken like
                                     // other recordings; off, they are passed over by name
    bool WriteCover = true;    // with WriteTags, the input's picture copied onto its MP3 file too
    int32_t ReplayGain = 0;    // ReplayGain frames in each MP3 file: 0 none, 1 the track's, 2 the track's
                               // and the album's
    int32_t WindowWidth = 337;   // the main window's size when it was last closed; 337 × 222, its
    int32_t WindowHeight = 222;  // first and smallest size, at which it looks as it always did
    bool ErrorsInList = false;  // a file that fails is marked failed in the list, without a box,
                                // and the run goes on
};

// The most files that may be encoded at the same time by choice (`Threads`).
constexpr int32_t MaxThreads = 16;

extern TKonfig Konfig;

// Version of the stored settings entry that this build writes and expects.
extern const QString ConfigVersion;
