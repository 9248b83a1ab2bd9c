// The test encoder library: the encoder interface with scripted results and a record of
// every call (see testencoder.h).
#include "testencoder.h"

#include "bladeencapi.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Scripts and records a fake MP3 encoder: the te_ functions set up results and read back what
// happened, and the be functions are the encoder interface that consults those settings. Both
// sides share one State object behind one mutex, so a test can steer the library while other
// threads encode. A stream moves from opening through encoding to flushing and closing; the info
// frame can be had only between the last two. Encoding echoes its input, which lets a test predict
// the output byte for byte.
#define TE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t Failed = 1;
constexpr uint32_t FirstHandle = 0x51;
// Caps the scripted flush and info frame bytes and is also the extra room in the reported buffer
// size, so either one fits a buffer of that size.
constexpr uint32_t MaxFlushBytes = 256;

struct Stream {
    // Fixed when the stream opens; a later te_setChunkSamples affects only streams opened after
    // it.
    uint32_t samplesPerChunk = 0;
    bool flushed = false;
};

// These initialisers are the unscripted behaviour, because te_reset assigns a fresh State.
struct State {
    bool failInit = false;
    uint32_t failEncodeAt = 0;
    bool failDeinit = false;
    bool failClose = false;
    uint8_t version[4] = {1, 2, 0, 92};
    bool chunkSamplesSet = false;
    uint32_t chunkSamples = 0;
    std::string flush = "TE-FLUSH";
    uint32_t overstate = 0;
    std::string infoFrame = "TE-INFO";
    bool failInfoFrame = false;

    uint32_t initCount = 0;
    bool haveConfig = false;
    uint8_t config[BE_CONFIG_SIZE] = {};
    bool haveConfigEx = false;
    uint8_t configEx[BE_CONFIG_EX_SIZE] = {};
    uint32_t encodeCount = 0;
    uint32_t nextHandle = FirstHandle;
    std::map<uint32_t, Stream> streams;
    std::string calls;
    // Backs the pointer te_calls returns, so that logging by other threads cannot move the text
    // being read; the next te_calls or te_reset replaces it.
    std::string callsCopy;
    bool holdEncode = false;
    uint32_t waitingEncodes = 0;
};

// Callers must hold lock() for as long as they use the reference.
State &state()
{
    static State s;
    return s;
}

// Every entry point may be called from several threads at once: one lock for all state.
std::mutex &lock()
{
    static std::mutex m;
    return m;
}
std::condition_variable &released()
{
    static std::condition_variable cv;
    return cv;
}

using Guard = std::unique_lock<std::mutex>;

void log(const std::string &line)
{
    state().calls += line;
    state().calls += '\n';
}

std::string num(uint32_t v)
{
    return std::to_string(v);
}

// Keeps what a later call hands out: at most MaxFlushBytes of `bytes`, nothing when null.
void keepBytes(std::string &kept, const void *bytes, uint32_t count)
{
    if (count > MaxFlushBytes)
        count = MaxFlushBytes;
    // The length is explicit, so zero bytes inside the data are kept; 300 bytes are cut to the
    // first 256.
    kept.assign(bytes ? static_cast<const char *>(bytes) : "", bytes ? count : 0);
}

// Copies `bytes` out and answers their count, overstated as the test asked.
void handOut(const std::string &bytes, uint8_t *output, uint32_t *outputBytes)
{
    // The output's capacity is not known here, so the caller must provide room for all the bytes.
    // Overstating changes only the count: 8 bytes with an extra 5 are reported as 13.
    std::memcpy(output, bytes.data(), bytes.size());
    *outputBytes = uint32_t(bytes.size()) + state().overstate;
}

}  // namespace

TE_EXPORT void te_reset(void)
{
    Guard guard(lock());
    const uint32_t waiting = state().waitingEncodes;  // calls still on their way out of a hold
    state() = State();
    // Each waiter still subtracts itself after waking; from a count of zero that would wrap round
    // to 4294967295.
    state().waitingEncodes = waiting;
    // The fresh State has no hold, so waiters go on once the lock is free. Their calls then land
    // in the new record and fail, as their streams are gone.
    released().notify_all();
}

TE_EXPORT void te_holdEncode(int hold)
{
    Guard guard(lock());
    state().holdEncode = hold != 0;
    released().notify_all();
}

TE_EXPORT uint32_t te_waitingEncodes(void)
{
    Guard guard(lock());
    return state().waitingEncodes;
}

TE_EXPORT void te_failInit(int fail)
{
    Guard guard(lock());
    state().failInit = fail != 0;
}
TE_EXPORT void te_failEncodeAt(uint32_t n)
{
    Guard guard(lock());
    // Compared with the count since the last reset, not since this call: setting 2 after three
    // encodes no longer matches anything.
    state().failEncodeAt = n;
}
TE_EXPORT void te_failDeinit(int fail)
{
    Guard guard(lock());
    state().failDeinit = fail != 0;
}
TE_EXPORT void te_failClose(int fail)
{
    Guard guard(lock());
    state().failClose = fail != 0;
}
TE_EXPORT void te_setChunkSamples(uint32_t samples)
{
    Guard guard(lock());
    state().chunkSamplesSet = true;
    state().chunkSamples = samples;
}

TE_EXPORT void te_setVersion(uint8_t dllMajor, uint8_t dllMinor, uint8_t engineMajor, uint8_t engineMinor)
{
    Guard guard(lock());
    const uint8_t v[4] = {dllMajor, dllMinor, engineMajor, engineMinor};
    std::memcpy(state().version, v, 4);
}

TE_EXPORT void te_setFlushBytes(const void *bytes, uint32_t count)
{
    Guard guard(lock());
    keepBytes(state().flush, bytes, count);
}

TE_EXPORT void te_overstateOutput(uint32_t extra)
{
    Guard guard(lock());
    state().overstate = extra;
}

TE_EXPORT void te_setInfoFrame(const void *bytes, uint32_t count)
{
    Guard guard(lock());
    keepBytes(state().infoFrame, bytes, count);
}

TE_EXPORT void te_failInfoFrame(int fail)
{
    Guard guard(lock());
    state().failInfoFrame = fail != 0;
}

TE_EXPORT int te_hasExtension(void)
{
#ifdef TESTENCODER_WITHOUT_EXTENSION
    return 0;
#else
    return 1;
#endif
}

TE_EXPORT uint32_t te_initCount(void)
{
    Guard guard(lock());
    return state().initCount;
}
TE_EXPORT uint32_t te_encodeCount(void)
{
    Guard guard(lock());
    return state().encodeCount;
}
TE_EXPORT uint32_t te_openStreams(void)
{
    Guard guard(lock());
    return uint32_t(state().streams.size());
}

TE_EXPORT int te_lastConfig(uint8_t config[27])
{
    Guard guard(lock());
    if (!state().haveConfig || !config)
        return 0;
    std::memcpy(config, state().config, BE_CONFIG_SIZE);
    return 1;
}

TE_EXPORT int te_lastConfigEx(uint8_t config[39])
{
    Guard guard(lock());
    if (!state().haveConfigEx || !config)
        return 0;
    std::memcpy(config, state().configEx, BE_CONFIG_EX_SIZE);
    return 1;
}

TE_EXPORT const char *te_calls(void)
{
    Guard guard(lock());
    state().callsCopy = state().calls;
    return state().callsCopy.c_str();
}

namespace {

// Shared by both init calls, with the lock already held. Failed attempts count too, but use up no
// handle and leave the outputs untouched.
uint32_t openStream(const void *config, uint32_t *samples, uint32_t *bufferSize, uint32_t *stream)
{
    State &s = state();
    ++s.initCount;
    if (s.failInit || !config || !samples || !bufferSize || !stream)
        return Failed;
    const uint8_t mode = static_cast<const uint8_t *>(config)[BE_CONFIG_OFFSET_MODE];
    Stream st;
    // Samples are counted over all channels: stereo gives 2304 and a buffer of 4864 bytes, mono
    // 1152 and 2560.
    st.samplesPerChunk = s.chunkSamplesSet ? s.chunkSamples : 1152u * (mode == BE_MODE_MONO ? 1u : 2u);
    const uint32_t handle = s.nextHandle++;
    s.streams[handle] = st;
    *samples = st.samplesPerChunk;
    *bufferSize = 2 * st.samplesPerChunk + MaxFlushBytes;
    *stream = handle;
    return 0;
}

}  // namespace

TE_EXPORT uint32_t beInitStream(const void *config, uint32_t *samples, uint32_t *bufferSize,
                                uint32_t *stream)
{
    Guard guard(lock());
    State &s = state();
    log("beInitStream");
    // Recorded before the outcome is known, so a scripted failure still leaves its configuration
    // to inspect.
    if (config) {
        std::memcpy(s.config, config, BE_CONFIG_SIZE);
        s.haveConfig = true;
    }
    return openStream(config, samples, bufferSize, stream);
}

#ifndef TESTENCODER_WITHOUT_EXTENSION
TE_EXPORT uint32_t beInitStreamEx(const void *config, uint32_t configBytes, uint32_t *samples,
                                  uint32_t *bufferSize, uint32_t *stream)
{
    Guard guard(lock());
    State &s = state();
    log("beInitStreamEx " + num(configBytes));
    if (config && configBytes == BE_CONFIG_EX_SIZE) {
        std::memcpy(s.configEx, config, BE_CONFIG_EX_SIZE);
        s.haveConfigEx = true;
    }
    // Rejected before openStream, which would read the mode byte from a record of the wrong
    // length.
    if (configBytes != BE_CONFIG_EX_SIZE) {
        ++s.initCount;
        return Failed;
    }
    return openStream(config, samples, bufferSize, stream);
}

TE_EXPORT uint32_t beInfoFrame(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    Guard guard(lock());
    State &s = state();
    log("beInfoFrame " + num(stream));
    auto it = s.streams.find(stream);
    if (it == s.streams.end() || !it->second.flushed || !output || !outputBytes || s.failInfoFrame)
        return Failed;
    handOut(s.infoFrame, output, outputBytes);
    return 0;
}
#endif

TE_EXPORT uint32_t beEncodeChunk(uint32_t stream, uint32_t sampleCount, const int16_t *samples,
                                 uint8_t *output, uint32_t *outputBytes)
{
    Guard guard(lock());
    State &s = state();
    if (s.holdEncode) {
        ++s.waitingEncodes;
        // Waiting gives up the lock, so other threads can still poll te_waitingEncodes and lift
        // the hold.
        released().wait(guard, [] { return !state().holdEncode; });
        --state().waitingEncodes;
    }
    log("beEncodeChunk " + num(stream) + " " + num(sampleCount));
    ++s.encodeCount;
    // Looked up only after the wait, since the stream may have been closed or reset meanwhile.
    auto it = s.streams.find(stream);
    // A null sample pointer is accepted when the count is zero.
    if (it == s.streams.end() || !output || !outputBytes || (sampleCount && !samples)
        || sampleCount > it->second.samplesPerChunk)
        return Failed;
    // Calls refused above have already been counted, so they use up positions in the script.
    if (s.failEncodeAt != 0 && s.encodeCount == s.failEncodeAt)
        return Failed;
    if (sampleCount)
        std::memcpy(output, samples, 2 * size_t(sampleCount));
    *outputBytes = 2 * sampleCount + s.overstate;
    return 0;
}

TE_EXPORT uint32_t beDeinitStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    Guard guard(lock());
    State &s = state();
    log("beDeinitStream " + num(stream));
    auto it = s.streams.find(stream);
    if (it == s.streams.end() || !output || !outputBytes)
        return Failed;
    // Set even when failure is scripted, so beInfoFrame works afterwards; the stream stays open
    // until beCloseStream.
    it->second.flushed = true;
    handOut(s.flush, output, outputBytes);
    return s.failDeinit ? Failed : 0;
}

TE_EXPORT uint32_t beCloseStream(uint32_t stream)
{
    Guard guard(lock());
    State &s = state();
    log("beCloseStream " + num(stream));
    // Erasing comes before the scripted failure, so a second close of the same handle fails as
    // unknown.
    if (!s.streams.erase(stream))
        return Failed;
    return s.failClose ? Failed : 0;
}

TE_EXPORT void beVersion(void *version)
{
    Guard guard(lock());
    log("beVersion");
    if (version)
        std::memcpy(version, state().version, 4);
}
