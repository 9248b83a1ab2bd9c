#pragma once
/* The C interface of the encoder library BLADEENC.DLL, shared by the library, the
 * program's binding and the test encoder library. All values are little-endian, all
 * counts 32-bit unsigned; every entry point but beVersion returns 0 on success. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* BE_CONFIG: 27 packed bytes. Flags are 32-bit: 0 is false, anything else true (the
 * program writes -1). */
enum {
    BE_CONFIG_SIZE = 27,
    BE_CONFIG_OFFSET_FORMAT = 0,     /* 32 bits: 0 = MP3 */
    BE_CONFIG_OFFSET_SAMPLERATE = 4, /* 32 bits: samples per second */
    BE_CONFIG_OFFSET_MODE = 8,       /* 8 bits: 0 stereo, 3 mono */
    BE_CONFIG_OFFSET_BITRATE = 9,    /* 16 bits: kbit/s */
    BE_CONFIG_OFFSET_PRIVATE = 11,
    BE_CONFIG_OFFSET_CRC = 15,
    BE_CONFIG_OFFSET_COPYRIGHT = 19,
    BE_CONFIG_OFFSET_ORIGINAL = 23
};

enum { BE_CONFIG_MP3 = 0, BE_MODE_STEREO = 0, BE_MODE_MONO = 3 };

/* beVersion writes the four version bytes first (DLL major, DLL minor, engine major,
 * engine minor) and never more than BE_VERSION_MAX_SIZE bytes in all. */
enum { BE_VERSION_MAX_SIZE = 256 };

/* The extension for variable bit rate and the info frame. A library that has it exports
 * beInitStreamEx and beInfoFrame beside the five entry points above, which stay as they
 * are; a caller detects it by looking for those two.
 *
 * BE_CONFIG_EX: BE_CONFIG_EX_SIZE packed bytes: the 27 bytes of BE_CONFIG (same offsets,
 * same meaning), then the fields below. With a VBR quality the bit rate field is not
 * read. Version 1, exactly BE_CONFIG_EX_SIZE bytes long, is accepted; version 2 only by a
 * library with the extension for wide samples below.
 *
 * beInitStreamEx takes the record and its length in bytes, and otherwise answers as
 * beInitStream does. beInfoFrame, called after beDeinitStream and before beCloseStream,
 * places the finished info frame at the start of `output` (as long as the output buffer
 * size of beInitStreamEx) and its length in *outputBytes. The caller writes those bytes
 * over the stream's first frame, which holds its place (same length). A count of 0 means
 * that the stream has no info frame (not asked for, or no info frame fits in a frame of
 * that bit rate): nothing is to be rewritten. */
enum {
    BE_CONFIG_EX_VERSION = 1,
    BE_CONFIG_EX_SIZE = 39,
    BE_CONFIG_EX_OFFSET_VERSION = 27,   /* 32 bits: BE_CONFIG_EX_VERSION */
    BE_CONFIG_EX_OFFSET_VBR = 31,       /* 32 bits signed: -1 constant bit rate, 0 (best) to 9 VBR quality */
    BE_CONFIG_EX_OFFSET_INFOFRAME = 35  /* 32-bit flag: write the info frame */
};

enum { BE_VBR_OFF = -1, BE_VBR_BEST = 0, BE_VBR_SMALLEST = 9 };

/* The extension for wide samples and any input rate. A library that has it exports
 * beEncodeChunkWide beside the entry points above (the first extension's included), which
 * stay as they are; a caller detects it by looking for beEncodeChunkWide.
 *
 * Such a library also takes BE_CONFIG_EX version 2 (BE_CONFIG_EX_VERSION_ANY_RATE): the
 * same 39 bytes, in which the sample rate may be any rate from BE_MIN_INPUT_RATE to
 * BE_MAX_INPUT_RATE. An MPEG rate (8000, 11025, 12000, 16000, 22050, 24000, 32000,
 * 44100, 48000) is kept as the output rate; from any other rate libmp3lame resamples to
 * the output rate it chooses for the bit rate or quality. The constant bit rate may be
 * any from BE_MIN_BITRATE to BE_MAX_BITRATE kbit/s: one that the output rate does not
 * offer becomes libmp3lame's nearest choice. Version 1 keeps the rates and bit rates of
 * BE_CONFIG. The output buffer size that beInitStreamEx answers for a version-2 stream
 * covers a chunk resampled upwards; for an MPEG rate, or one that libmp3lame lowers, it
 * is the one of version 1.
 *
 * beEncodeChunkWide encodes `sampleCount` interleaved samples of `sampleFormat` as
 * beEncodeChunk does 16-bit ones (same chunk size, output buffer and stream rules), on a
 * stream opened by either init call:
 *   BE_SAMPLES_INT32: signed 32-bit, full scale at +-2^31 (a 16-bit sample v is v << 16,
 *     a 24-bit one v << 8, as libsndfile's integer reads deliver them);
 *   BE_SAMPLES_FLOAT32: IEEE single, full scale at +-1.0. Values beyond +-1.0 are encoded
 *     as they are, neither clipped nor scaled; a chunk holding a value that is not finite
 *     or beyond +-BE_FLOAT_MAX_MAGNITUDE is refused whole.
 * The samples may lie at any address. */
enum {
    BE_CONFIG_EX_VERSION_ANY_RATE = 2,
    BE_MIN_INPUT_RATE = 8000,
    BE_MAX_INPUT_RATE = 192000,
    BE_MIN_BITRATE = 8,
    BE_MAX_BITRATE = 320
};

enum { BE_SAMPLES_INT32 = 1, BE_SAMPLES_FLOAT32 = 2 };

#define BE_FLOAT_MAX_MAGNITUDE 32768.0f

/* The extension for tags. A library that has it exports beSetTags beside the entry points
 * above, which stay as they are; a caller detects it by looking for beSetTags. A stream
 * that is given no tags writes the same bytes as before.
 *
 * beSetTags gives an open stream (opened by either init call) the texts and the picture of
 * its tags; it is called before the stream's first chunk, and may be called again until
 * then (the last call counts; a record without any text or taken picture leaves the stream
 * without tags). The stream's output then holds the tags that the lame command line writes
 * for the same texts and picture, run in a UTF-8 locale with --ti PICTURE --tt TITLE
 * --ta ARTIST --tl ALBUM --ty YEAR --tc COMMENT --tn TRACK --tg GENRE (absent ones left
 * out), written by libmp3lame's own tag functions:
 *   - an ID3v2.3 tag at the start: libmp3lame's TSSE frame (its version) first, then
 *     each text as UTF-16 with a byte-order mark (TIT2, TPE1, TALB, TYER, COMM in
 *     language "eng" without description, TRCK, TCON), then TLEN, the length in
 *     milliseconds, when the record gives the length, then APIC, the picture. A genre
 *     that is in ID3v1's list (by name or number) is a Latin-1 TCON, and a known genre
 *     alone, without a picture, writes no ID3v2 tag (ID3v1 holds it);
 *   - an ID3v1.1 tag (128 bytes) at the end: the texts in Latin-1, a character without
 *     one transliterated as the C.UTF-8 locale does it ("ō" becomes "o", "€" "EUR",
 *     one without any "?"), cut to the field's length by libmp3lame; the track's leading
 *     number (1 to 255), the genre's number (12 "Other" for a name not in the list). A
 *     picture without any text gives it too, all fields empty and no genre (255).
 * The ID3v2 tag begins the output of the stream's first successful call of beEncodeChunk
 * or beEncodeChunkWide (of beDeinitStream when none comes before it); the ID3v1 tag ends
 * the output of beDeinitStream. *bufferSize answers the output buffer size that every
 * later call of the stream needs (the init call's plus the ID3v2 tag); *id3v2Bytes the
 * ID3v2 tag's length, 0 when there is none. The stream's first frame starts that many
 * bytes into its output: that is where the caller writes the frame of beInfoFrame.
 *
 * The picture (version 2) is a picture file's bytes, carried byte for byte in an APIC
 * frame as libmp3lame writes it: Latin-1 text encoding, the MIME type that libmp3lame
 * tells from the first bytes, picture type 0 ("other"), no description. libmp3lame takes
 * a JPEG (FF D8, more than 2 bytes), a PNG (89 "PNG", more than 4 bytes) and a GIF
 * ("GIF8", more than 4 bytes). Any other picture, and one of more than
 * BE_TAGS_MAX_PICTURE_BYTES (16 MiB), is left out, and the call answers as it would
 * without it: the texts are written all the same (the command line refuses such a
 * picture and writes nothing at all). The bound keeps what a stream holds in check: the
 * ID3v2 tag is held until the first output, and every output buffer of the stream must
 * hold it. A front cover, even a scan of several MiB, is far below it.
 *
 * Room in the ID3v2 tag (version 3): `id3v2Padding` zero bytes after the tag's frames,
 * as the command line writes them with --pad-id3v2-size N added, room into which a caller
 * may later write frames of its own in place, without moving the audio. With room asked
 * for, the stream gets an ID3v2 tag also when the record holds no text and no picture, or
 * a known genre alone: the tag that the command line writes with --pad-id3v2-size N (its
 * TSSE frame, then the frames of the texts, TLEN and the picture as above, then the N
 * bytes); the ID3v1 tag stays as it would be without the room. 0 is no room, as before;
 * more than BE_TAGS_MAX_PADDING_BYTES is refused.
 *
 * BE_TAGS: `size` is the size of the record's version: BE_TAGS_SIZE_1 for the fields up
 * to `track`, BE_TAGS_SIZE_2 for those up to `pictureBytes`, BE_TAGS_SIZE_3 for those up
 * to `id3v2Padding`. Later versions only add
 * fields at the end (BE_TAGS_SIZE is the newest); a library takes every size that it
 * knows, reads no field beyond the size given, and refuses a size that it does not know,
 * so that a caller with a newer record can call again with an older size when the newer
 * fields are not in use. Each text is UTF-8 ending at its first zero byte; null or empty
 * is absent. `lengthSamples` is the input's length in samples of one channel at its own
 * rate (TLEN, as the command line writes it for a WAVE file of that length), or
 * BE_TAGS_LENGTH_UNKNOWN for no TLEN. `picture` points to `pictureBytes` bytes; null or 0
 * bytes is no picture.
 *
 * Refused (non-zero): an unknown handle, and a stream that has encoded a chunk or is
 * flushed (its tags stay as they were); a null pointer, a size not known, a text that is
 * not UTF-8 (overlong forms, surrogates and code points beyond U+10FFFF are not), texts
 * longer than BE_TAGS_MAX_TEXT_BYTES in all, more room than BE_TAGS_MAX_PADDING_BYTES,
 * and a genre that is a number ID3v1's list lacks (the command line refuses it too),
 * which leave the stream without tags. A
 * picture is never a reason to refuse. */
typedef struct BE_TAGS {
    uint32_t size;
    uint32_t lengthSamples;
    const char *title;
    const char *artist;
    const char *album;
    const char *year;
    const char *comment;
    const char *genre;
    const char *track;
    /* version 2 */
    const unsigned char *picture;
    uint32_t pictureBytes;
    /* version 3 */
    uint64_t id3v2Padding;
} BE_TAGS;

/* Version 2 adds a pointer and a 32-bit count, which take the room of two pointers with
 * the record's alignment. Version 3 adds a 64-bit count: on a 64-bit system the room
 * after the second version's count is the record's alignment, which a 32-bit field would
 * fill without making the record any longer, so that its size would not tell the
 * versions apart. */
enum {
    BE_TAGS_SIZE_1 = 8 + 7 * sizeof(const char *),
    BE_TAGS_SIZE_2 = BE_TAGS_SIZE_1 + 2 * sizeof(const char *),
    BE_TAGS_SIZE_3 = BE_TAGS_SIZE_2 + 8,
    BE_TAGS_SIZE = sizeof(BE_TAGS),
    BE_TAGS_MAX_TEXT_BYTES = 1 << 20,
    BE_TAGS_MAX_PICTURE_BYTES = 1 << 24,
    BE_TAGS_MAX_PADDING_BYTES = 1 << 20
};

#define BE_TAGS_LENGTH_UNKNOWN 0xFFFFFFFFu

/* The extension for tags on their own. A library that has it exports beGetTags beside
 * beSetTags; a caller detects it by looking for beGetTags. It hands over, without
 * encoding anything, the tags that a stream's output would hold, so that the tags of an
 * MP3 file can be made anew around its audio frames (which the tags do not change: the
 * info frame counts only the audio).
 *
 * beGetTags copies the tags that beSetTags made for the open stream: the ID3v2 tag that
 * its first output would begin with into `id3v2`, the ID3v1 tag that its flush would end
 * with into `id3v1`. On entry *id3v2Bytes and *id3v1Bytes give the room of the buffers;
 * on return they hold the tags' lengths (0 for a tag the stream does not write). When a
 * buffer is null or too small for its tag, only the lengths are answered and the call
 * answers BE_ERR_BUFFER_TOO_SMALL, so that a first call with null buffers asks for the
 * sizes. The stream is left as it was.
 *
 * Refused (non-zero, lengths unchanged): an unknown handle, a null length pointer, and a
 * stream that has encoded a chunk or is flushed. */
#define BE_ERR_BUFFER_TOO_SMALL 8u

typedef uint32_t (*BeInitStreamFn)(const void *config, uint32_t *samples,
                                   uint32_t *bufferSize, uint32_t *stream);
typedef uint32_t (*BeEncodeChunkFn)(uint32_t stream, uint32_t sampleCount,
                                    const int16_t *samples, uint8_t *output,
                                    uint32_t *outputBytes);
typedef uint32_t (*BeDeinitStreamFn)(uint32_t stream, uint8_t *output, uint32_t *outputBytes);
typedef uint32_t (*BeCloseStreamFn)(uint32_t stream);
typedef void (*BeVersionFn)(void *version);
typedef uint32_t (*BeInitStreamExFn)(const void *config, uint32_t configBytes, uint32_t *samples,
                                     uint32_t *bufferSize, uint32_t *stream);
typedef uint32_t (*BeInfoFrameFn)(uint32_t stream, uint8_t *output, uint32_t *outputBytes);
typedef uint32_t (*BeEncodeChunkWideFn)(uint32_t stream, uint32_t sampleCount, const void *samples,
                                        uint32_t sampleFormat, uint8_t *output, uint32_t *outputBytes);
typedef uint32_t (*BeSetTagsFn)(uint32_t stream, const BE_TAGS *tags, uint32_t *bufferSize,
                                uint32_t *id3v2Bytes);
typedef uint32_t (*BeGetTagsFn)(uint32_t stream, uint8_t *id3v2, uint32_t *id3v2Bytes, uint8_t *id3v1,
                                uint32_t *id3v1Bytes);

#ifdef __cplusplus
}
#endif
