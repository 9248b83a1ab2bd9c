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

typedef uint32_t (*BeInitStreamFn)(const void *config, uint32_t *samples,
                                   uint32_t *bufferSize, uint32_t *stream);
typedef uint32_t (*BeEncodeChunkFn)(uint32_t stream, uint32_t sampleCount,
                                    const int16_t *samples, uint8_t *output,
                                    uint32_t *outputBytes);
typedef uint32_t (*BeDeinitStreamFn)(uint32_t stream, uint8_t *output, uint32_t *outputBytes);
typedef uint32_t (*BeCloseStreamFn)(uint32_t stream);
typedef void (*BeVersionFn)(void *version);

#ifdef __cplusplus
}
#endif
