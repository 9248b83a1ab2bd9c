#pragma once
// How a file is encoded: copied from the settings when the file starts, so that a
// worker never reads the settings record.
#include <cstdint>

struct EncodeConfig {
    int32_t Bitrate = 160;  // kbit/s; its low 16 bits go to the library
    bool Private = false;   // the frame header bits
    bool Copyright = false;
    bool Original = false;
    int32_t Vbr = -1;         // -1 constant bit rate at Bitrate; 0 (best) to 9: VBR quality
    bool InfoFrame = false;   // info frame in constant bit rate files; VBR files always get it
    bool WriteTags = true;    // the input's tags onto the MP3 file, when the library writes tags
    bool WriteCover = true;   // with WriteTags, the input's picture too, when the library writes pictures
    int32_t ReplayGain = 0;   // 0 none; 1 the track's gain and peak; 2 the album's too (made by the run)
};
