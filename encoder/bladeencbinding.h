#pragma once
// The binding of the encoder library BLADEENC.DLL: loading it at run time, its five
// entry points, the optional extensions for VBR and the info frame, for wide samples at
// any input rate and for tags, and the records handed to it.
#include "bladeencapi.h"
#include "inputtags.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

struct EncodeConfig;

// The library's version record. Only the first four bytes are read; the rest is room
// for everything a library may write there.
struct BE_VERSION {
    uint8_t DLLMajorVersion = 0;
    uint8_t DLLMinorVersion = 0;
    uint8_t MajorVersion = 0;  // the encoding engine's
    uint8_t MinorVersion = 0;
    uint8_t Reserved[BE_VERSION_MAX_SIZE - 4] = {};
};
static_assert(sizeof(BE_VERSION) == BE_VERSION_MAX_SIZE, "BE_VERSION holds what a library may write");

// The 27 packed little-endian bytes of the library's stream configuration.
using BE_CONFIG = std::array<uint8_t, BE_CONFIG_SIZE>;

// MP3 configuration for a recording: its rate, mode 0 for two channels and 3 otherwise,
// the low 16 bits of the bit rate and the header flags of `config` (true is -1), CRC off.
BE_CONFIG MakeBeConfig(uint32_t sampleRate, uint16_t channels, const EncodeConfig &config);

// The extended configuration: the bytes of `config`, then `version`, the VBR quality
// (-1 constant bit rate, 0 to 9) and the info-frame flag (true is -1). Version 2
// (BE_CONFIG_EX_VERSION_ANY_RATE) lets the rate be any input rate; only a library with
// wide samples takes it.
using BE_CONFIG_EX = std::array<uint8_t, BE_CONFIG_EX_SIZE>;
BE_CONFIG_EX MakeBeConfigEx(const BE_CONFIG &config, int32_t vbr, bool infoFrame,
                            uint32_t version = BE_CONFIG_EX_VERSION);

namespace bladeenc {
// The entry points of the loaded library; null while none is loaded.
//
// Threads: every worker of a batch run reads these pointers, without a lock, while it
// encodes a file. The library is therefore loaded, released or replaced only while no
// file is being encoded: LoadBladeEnc, UnloadBladeEnc and SetBladeEncLibraryPath are
// called on the GUI thread before or after a run, never during one. The encoding core
// holds a BladeEncUse for each file, and a debug build stops (an assertion) when the
// library is loaded or released while one is held.
extern BeInitStreamFn beInitStream;
extern BeEncodeChunkFn beEncodeChunk;
extern BeDeinitStreamFn beDeinitStream;
extern BeCloseStreamFn beCloseStream;
extern BeVersionFn beVersion;
// The extension; both null when the loaded library lacks either of them.
extern BeInitStreamExFn beInitStreamEx;
extern BeInfoFrameFn beInfoFrame;
// Wide samples and any input rate; null when the loaded library lacks it or the
// extension above (its version-2 records go through beInitStreamEx).
extern BeEncodeChunkWideFn beEncodeChunkWide;
// Tags; null when the loaded library lacks it. It works on streams of either init call.
extern BeSetTagsFn beSetTags;
// Tags on their own (beGetTags); null when the loaded library lacks it or beSetTags.
extern BeGetTagsFn beGetTags;
}  // namespace bladeenc

// The record that beSetTags takes for the texts and the picture of `tags`, holding the
// UTF-8 bytes and the picture its pointers point to: it lives as long as the record is
// used. `lengthSamples` is the input's length in samples of one channel at its own rate,
// BE_TAGS_LENGTH_UNKNOWN when it is not known. A text ends at its first U+0000. The
// picture's bytes go as they are (the library tells which pictures it takes); only its
// bytes are the record's, and a picture of more bytes than a 32-bit count holds is left
// out. `id3v2Padding` asks for that many zero bytes of room after the ID3v2 tag's frames
// (and so for an ID3v2 tag even without texts); 0 for none.
class BeTags {
public:
    explicit BeTags(const InputTags &tags, uint32_t lengthSamples = BE_TAGS_LENGTH_UNKNOWN,
                    uint32_t id3v2Padding = 0);
    BeTags(const BeTags &) = delete;
    BeTags &operator=(const BeTags &) = delete;
    const BE_TAGS *record() const { return &record_; }

    // Gives the stream `stream` the tags through the loaded library's beSetTags, as
    // beSetTags answers. The record goes in its newest size, and in each older size that
    // holds all of its fields in use, until a library takes one: a library older than the
    // record refuses the sizes that it does not know. Room needs the third version and a
    // picture the second; when no size with them is taken, the record goes once more
    // without the room, then without the picture too, so that an older library still
    // writes what it can. RoomGiven() tells afterwards whether the room was taken.
    uint32_t setOn(uint32_t stream, uint32_t *bufferSize, uint32_t *id3v2Bytes);
    bool RoomGiven() const { return roomGiven_; }

private:
    QByteArray title_, artist_, album_, year_, comment_, genre_, track_, picture_;
    BE_TAGS record_;
    bool roomGiven_ = false;
};

// Held by the code that calls the entry points, for as long as it may call them (the
// encoding core: one file). Any thread.
class BladeEncUse {
public:
    BladeEncUse();
    ~BladeEncUse();
    BladeEncUse(const BladeEncUse &) = delete;
    BladeEncUse &operator=(const BladeEncUse &) = delete;
};
// The BladeEncUse objects alive now.
int BladeEncUsers();

// Loads the library unless one is held: first "BLADEENC.DLL" beside the program, then
// by that bare name from the system's library path. A library that lacks one of the
// five entry points is released again and counts as not loaded; one without the
// extension loads. Answers whether a library is held, and the loader's reason when none
// is; a failed load is tried again at the next call.
struct LibraryLoad {
    bool Loaded = false;
    QString Error;  // why no library is held: the loader's message for each place tried
    explicit operator bool() const { return Loaded; }
};
LibraryLoad LoadBladeEnc();
// Releases a held library (at program exit). Also happens by itself when the program ends.
void UnloadBladeEnc();
bool BladeEncLoaded();
// Whether the held library has the extension (VBR and the info frame); false while none
// is held.
bool BladeEncHasVbr();
// Whether the held library takes 32-bit integer and float samples (beEncodeChunkWide)
// and version-2 records; false while none is held.
bool BladeEncHasWideSamples();
// Whether the held library writes tags (beSetTags); false while none is held.
bool BladeEncHasTags();
// Whether the held library also hands over a stream's tags without encoding (beGetTags),
// which rewriting the tags of an MP3 file on their own needs; false while none is held.
bool BladeEncHasTagsAlone();
// Makes LoadBladeEnc load this file only (tests load the test encoder library this
// way); an empty path restores the normal search. A held library is released first.
void SetBladeEncLibraryPath(const QString &path);
// Fills `version` through the library's beVersion; leaves it as it is when no library
// is held.
void GetBladeVersion(BE_VERSION &version);
