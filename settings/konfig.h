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
};

extern TKonfig Konfig;

// Version of the stored settings entry that this build writes and expects.
extern const QString ConfigVersion;
