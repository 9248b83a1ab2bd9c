#pragma once
/* The test encoder library (bin/testencoder.so): the entry points of BLADEENC.DLL, the
 * extension for VBR and the info frame included, with scripted results, recording every
 * call and the configuration bytes it was given. bin/testencoder-plain.so is the same
 * library without the extension (no beInitStreamEx, no beInfoFrame).
 *
 * Behaviour while nothing is scripted:
 * - beInitStream accepts any configuration, reports 1152 x channels samples per chunk
 *   (mode 3 = one channel, else two; see te_setChunkSamples), a buffer of
 *   2 x samples + 256 bytes, and handles 0x51, 0x52, ... in order of opening.
 * - beEncodeChunk copies the samples' bytes unchanged to the output (an echo), so the
 *   MP3 file holds exactly the PCM bytes that were encoded; more samples than a chunk
 *   holds, null pointers and unknown handles fail.
 * - beInitStreamEx answers as beInitStream (same handles, same chunk sizes) for a
 *   record of BE_CONFIG_EX_SIZE bytes and fails for any other length.
 * - beDeinitStream returns the flush bytes "TE-FLUSH" (see te_setFlushBytes).
 * - beInfoFrame, once the stream is flushed, returns the info frame "TE-INFO" (see
 *   te_setInfoFrame; an empty one says that the stream has none); it fails before.
 * - beVersion writes 1, 2, 0, 92 (see te_setVersion).
 * - Results that fail are non-zero; unknown handles always fail.
 *
 * Control functions: exported with C linkage, reached with dlsym (TestEncoderControl
 * below does that). Scripts and records stay until te_reset(). Every function may be
 * called from any thread; the library serialises them. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void te_reset(void);                       /* forget scripts, records and open streams */
void te_failInit(int fail);                /* beInitStream fails (sets none of its outputs) */
void te_failEncodeAt(uint32_t n);          /* the n-th beEncodeChunk since reset fails (1-based; 0 never) */
void te_failDeinit(int fail);              /* beDeinitStream fails but still returns its bytes */
void te_failClose(int fail);               /* beCloseStream fails (the stream is closed all the same) */
void te_setVersion(uint8_t dllMajor, uint8_t dllMinor, uint8_t engineMajor, uint8_t engineMinor);
void te_setChunkSamples(uint32_t samples); /* samples per chunk that beInitStream reports, even 0 */
void te_setFlushBytes(const void *bytes, uint32_t count); /* at most 256 bytes */
void te_overstateOutput(uint32_t extra);   /* byte counts reported as `extra` more than written */
void te_setInfoFrame(const void *bytes, uint32_t count); /* at most 256 bytes; 0 bytes: no info frame */
void te_failInfoFrame(int fail);           /* beInfoFrame fails */
int te_hasExtension(void);                 /* 1 for testencoder.so, 0 for testencoder-plain.so */
void te_holdEncode(int hold);              /* while held, beEncodeChunk waits at its start (before it is
                                              recorded or counted) until released or reset */
uint32_t te_waitingEncodes(void);          /* beEncodeChunk calls waiting on the hold now */

uint32_t te_initCount(void);               /* beInitStream calls since reset */
int te_lastConfig(uint8_t config[27]);     /* copies the last BE_CONFIG; 0 when none was given */
int te_lastConfigEx(uint8_t config[39]);   /* copies the last BE_CONFIG_EX; 0 when none was given */
uint32_t te_encodeCount(void);             /* beEncodeChunk calls since reset */
uint32_t te_openStreams(void);             /* streams opened and not yet closed */
/* Every call since reset, one line each, in order:
 *   "beInitStream"  "beInitStreamEx L"  "beEncodeChunk H N"  "beDeinitStream H"
 *   "beInfoFrame H"  "beCloseStream H"  "beVersion"
 * with L the record's length, H the handle and N the sample count, all decimal. Valid
 * until the next call. beInitStream and beInitStreamEx both count in te_initCount. */
const char *te_calls(void);

#ifdef __cplusplus
}

#include <dlfcn.h>

/* Opens the test encoder library (the same instance the program's binding loads from
 * that path) and resolves the control functions. */
class TestEncoderControl {
public:
    explicit TestEncoderControl(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            return;
        resolve(reset, "te_reset");
        resolve(failInit, "te_failInit");
        resolve(failEncodeAt, "te_failEncodeAt");
        resolve(failDeinit, "te_failDeinit");
        resolve(failClose, "te_failClose");
        resolve(setVersion, "te_setVersion");
        resolve(setChunkSamples, "te_setChunkSamples");
        resolve(setFlushBytes, "te_setFlushBytes");
        resolve(overstateOutput, "te_overstateOutput");
        resolve(setInfoFrame, "te_setInfoFrame");
        resolve(failInfoFrame, "te_failInfoFrame");
        resolve(hasExtension, "te_hasExtension");
        resolve(lastConfigEx, "te_lastConfigEx");
        resolve(holdEncode, "te_holdEncode");
        resolve(waitingEncodes, "te_waitingEncodes");
        resolve(initCount, "te_initCount");
        resolve(lastConfig, "te_lastConfig");
        resolve(encodeCount, "te_encodeCount");
        resolve(openStreams, "te_openStreams");
        resolve(calls, "te_calls");
    }
    ~TestEncoderControl()
    {
        if (handle_)
            dlclose(handle_);
    }
    TestEncoderControl(const TestEncoderControl &) = delete;
    TestEncoderControl &operator=(const TestEncoderControl &) = delete;

    bool isLoaded() const { return handle_ && reset && calls; }

    decltype(&te_reset) reset = nullptr;
    decltype(&te_failInit) failInit = nullptr;
    decltype(&te_failEncodeAt) failEncodeAt = nullptr;
    decltype(&te_failDeinit) failDeinit = nullptr;
    decltype(&te_failClose) failClose = nullptr;
    decltype(&te_setVersion) setVersion = nullptr;
    decltype(&te_setChunkSamples) setChunkSamples = nullptr;
    decltype(&te_setFlushBytes) setFlushBytes = nullptr;
    decltype(&te_overstateOutput) overstateOutput = nullptr;
    decltype(&te_setInfoFrame) setInfoFrame = nullptr;
    decltype(&te_failInfoFrame) failInfoFrame = nullptr;
    decltype(&te_hasExtension) hasExtension = nullptr;
    decltype(&te_lastConfigEx) lastConfigEx = nullptr;
    decltype(&te_holdEncode) holdEncode = nullptr;
    decltype(&te_waitingEncodes) waitingEncodes = nullptr;
    decltype(&te_initCount) initCount = nullptr;
    decltype(&te_lastConfig) lastConfig = nullptr;
    decltype(&te_encodeCount) encodeCount = nullptr;
    decltype(&te_openStreams) openStreams = nullptr;
    decltype(&te_calls) calls = nullptr;

private:
    template <typename Fn>
    void resolve(Fn &target, const char *name)
    {
        target = reinterpret_cast<Fn>(dlsym(handle_, name));
    }
    void *handle_;
};
#endif
