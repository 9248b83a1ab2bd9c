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
 * read. Only version 1, exactly BE_CONFIG_EX_SIZE bytes long, is accepted.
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

#ifdef __cplusplus
}
#endif
