/*
 * Binds the encoder library at run time and builds the byte records that its calls take. Loading
 * fills the global entry points: the five required ones must all resolve, while the optional ones
 * are nulled wherever a partner they depend on is missing, so callers test the pointers or the
 * BladeEncHas functions. The library handle, the override path and the pointers are shared and
 * unlocked; a count of current users lets debug builds catch a load or release during encoding.
 * Tags are offered to the library in shrinking forms until one is accepted.
 */
#include "bladeencbinding.h"

#include "dynamiclibrary.h"
#include "encodeconfig.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>

namespace bladeenc {
BeInitStreamFn beInitStream = nullptr;
BeEncodeChunkFn beEncodeChunk = nullptr;
BeDeinitStreamFn beDeinitStream = nullptr;
BeCloseStreamFn beCloseStream = nullptr;
BeVersionFn beVersion = nullptr;
BeInitStreamExFn beInitStreamEx = nullptr;
BeInfoFrameFn beInfoFrame = nullptr;
BeEncodeChunkWideFn beEncodeChunkWide = nullptr;
BeSetTagsFn beSetTags = nullptr;
BeGetTagsFn beGetTags = nullptr;
}  // namespace bladeenc

namespace {

// Only a count for the assertion below: it neither blocks a load nor makes one wait for the users
// to finish.
std::atomic<int> users{0};

// The entry points change only while nobody may call them (see bladeenc.h).
void assertNotInUse()
{
    Q_ASSERT_X(users.load() == 0, "bladeenc",
               "the encoder library is loaded or released while a file is being encoded");
}

const QString LibraryName = QStringLiteral("BLADEENC.DLL");

platform::DynamicLibrary &library()
{
    static platform::DynamicLibrary lib;
    return lib;
}

QString &overridePath()
{
    static QString path;
    return path;
}

void clearEntryPoints()
{
    assertNotInUse();
    bladeenc::beInitStream = nullptr;
    bladeenc::beEncodeChunk = nullptr;
    bladeenc::beDeinitStream = nullptr;
    bladeenc::beCloseStream = nullptr;
    bladeenc::beVersion = nullptr;
    bladeenc::beInitStreamEx = nullptr;
    bladeenc::beInfoFrame = nullptr;
    bladeenc::beEncodeChunkWide = nullptr;
    bladeenc::beSetTags = nullptr;
    bladeenc::beGetTags = nullptr;
}

template <typename Fn>
bool resolve(Fn &target, const char *name)
{
    target = reinterpret_cast<Fn>(library().symbol(name));
    return target != nullptr;
}

// Stops at the first missing name, leaving the pointers found before it set; tryLoad clears them
// before it unloads the library.
bool resolveEntryPoints()
{
    using namespace bladeenc;
    return resolve(beInitStream, "beInitStream") && resolve(beEncodeChunk, "beEncodeChunk")
        && resolve(beDeinitStream, "beDeinitStream") && resolve(beCloseStream, "beCloseStream")
        && resolve(beVersion, "beVersion");
}

// Half an extension is none; wide samples build on the first extension.
void resolveExtensions()
{
    using namespace bladeenc;
    const bool init = resolve(beInitStreamEx, "beInitStreamEx");
    const bool infoFrame = resolve(beInfoFrame, "beInfoFrame");
    const bool wide = resolve(beEncodeChunkWide, "beEncodeChunkWide");
    if (!init || !infoFrame) {
        beInitStreamEx = nullptr;
        beInfoFrame = nullptr;
    }
    // Runs after the pair above is settled: a library with beEncodeChunkWide and beInitStreamEx
    // but no beInfoFrame ends with all three null.
    if (!wide || !beInitStreamEx)
        beEncodeChunkWide = nullptr;
    // Tags on their own build on tags.
    if (!resolve(beSetTags, "beSetTags") || !resolve(beGetTags, "beGetTags"))
        beGetTags = nullptr;
}

// Loads `pathOrName`; the loader's reason when it fails.
LibraryLoad tryLoad(const QString &pathOrName)
{
    assertNotInUse();
    if (!library().load(pathOrName))
        return LibraryLoad{false, library().errorString()};
    if (!resolveEntryPoints()) {
        clearEntryPoints();
        library().unload();
        return LibraryLoad{false, QStringLiteral("%1 lacks an entry point of the encoder interface.").arg(pathOrName)};
    }
    resolveExtensions();
    return LibraryLoad{true, QString()};
}

// Writes byte by byte, so the result depends on neither the host's byte order nor alignment: 44100
// (0xAC44) becomes 44 AC 00 00.
void putLe32(uint8_t *p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void putFlag(uint8_t *p, bool flag)
{
    putLe32(p, flag ? 0xFFFFFFFFu : 0u);
}

}  // namespace

BE_CONFIG MakeBeConfig(uint32_t sampleRate, uint16_t channels, const EncodeConfig &config)
{
    // Zeroed first, so every byte not set below goes to the library as 0.
    BE_CONFIG bytes{};
    putLe32(&bytes[BE_CONFIG_OFFSET_FORMAT], BE_CONFIG_MP3);
    putLe32(&bytes[BE_CONFIG_OFFSET_SAMPLERATE], sampleRate);
    bytes[BE_CONFIG_OFFSET_MODE] = channels == 2 ? BE_MODE_STEREO : BE_MODE_MONO;
    // The field has two bytes: 320 (0x0140) is stored as 40 01, and anything above 65535 would
    // lose its high bits.
    const uint32_t bitrate = uint32_t(config.Bitrate);
    bytes[BE_CONFIG_OFFSET_BITRATE] = uint8_t(bitrate);
    bytes[BE_CONFIG_OFFSET_BITRATE + 1] = uint8_t(bitrate >> 8);
    putFlag(&bytes[BE_CONFIG_OFFSET_PRIVATE], config.Private);
    putFlag(&bytes[BE_CONFIG_OFFSET_CRC], false);
    putFlag(&bytes[BE_CONFIG_OFFSET_COPYRIGHT], config.Copyright);
    putFlag(&bytes[BE_CONFIG_OFFSET_ORIGINAL], config.Original);
    return bytes;
}

BE_CONFIG_EX MakeBeConfigEx(const BE_CONFIG &config, int32_t vbr, bool infoFrame, uint32_t version)
{
    BE_CONFIG_EX ex{};
    std::copy(config.begin(), config.end(), ex.begin());
    putLe32(&ex[BE_CONFIG_EX_OFFSET_VERSION], version);
    // The cast keeps the bit pattern, so -1 for constant bit rate is stored as FF FF FF FF.
    putLe32(&ex[BE_CONFIG_EX_OFFSET_VBR], uint32_t(vbr));
    putFlag(&ex[BE_CONFIG_EX_OFFSET_INFOFRAME], infoFrame);
    return ex;
}

BeTags::BeTags(const InputTags &tags, uint32_t lengthSamples, uint32_t id3v2Padding)
    : title_(tags.Title.toUtf8()),
      artist_(tags.Artist.toUtf8()),
      album_(tags.Album.toUtf8()),
      year_(tags.Date.toUtf8()),
      comment_(tags.Comment.toUtf8()),
      genre_(tags.Genre.toUtf8()),
      track_(tags.TrackNumber.toUtf8()),
      picture_(tags.Picture.Bytes),
      record_()
{
    record_.size = BE_TAGS_SIZE;
    record_.lengthSamples = lengthSamples;
    record_.id3v2Padding = id3v2Padding;
    // An absent text is null; a present one is never empty.
    const auto text = [](const QByteArray &utf8) { return utf8.isEmpty() ? nullptr : utf8.constData(); };
    // These pointers lead into the byte arrays of this object, which must therefore stay
    // unchanged, and the object alive, while the record is in use.
    record_.title = text(title_);
    record_.artist = text(artist_);
    record_.album = text(album_);
    record_.year = text(year_);
    record_.comment = text(comment_);
    record_.genre = text(genre_);
    record_.track = text(track_);
    if (!picture_.isEmpty() && uint64_t(picture_.size()) <= UINT32_MAX) {
        record_.picture = reinterpret_cast<const unsigned char *>(picture_.constData());
        record_.pictureBytes = uint32_t(picture_.size());
    }
}

namespace {

// Gives the stream `record` in each size of its versions, newest first, that holds every
// field the record uses, until the library takes one; the last answer.
uint32_t setInNewestSize(uint32_t stream, const BE_TAGS &record, uint32_t *bufferSize, uint32_t *id3v2Bytes)
{
    static const uint32_t sizes[] = {BE_TAGS_SIZE_3, BE_TAGS_SIZE_2, BE_TAGS_SIZE_1};
    static_assert(BE_TAGS_SIZE == BE_TAGS_SIZE_3, "the newest size is tried first");
    // Every field of the first version is always there; the picture is the second's, the
    // room the third's.
    const uint32_t needed = record.id3v2Padding ? BE_TAGS_SIZE_3 : record.picture ? BE_TAGS_SIZE_2 : BE_TAGS_SIZE_1;
    // Nonzero means refused, the same answer that setOn gives when the library has no beSetTags.
    uint32_t result = 1;
    for (const uint32_t size : sizes) {
        // The sizes descend, so the first one too small ends the search. A record with room tries
        // only the third size, one with a picture but no room the third and second, and one with
        // texts alone all three.
        if (size < needed)
            break;
        // Only the size differs between attempts; the caller's record is left untouched.
        BE_TAGS sized = record;
        sized.size = size;
        result = bladeenc::beSetTags(stream, &sized, bufferSize, id3v2Bytes);
        if (result == 0)
            break;
    }
    return result;
}

}  // namespace

uint32_t BeTags::setOn(uint32_t stream, uint32_t *bufferSize, uint32_t *id3v2Bytes)
{
    if (!bladeenc::beSetTags)
        return 1;
    uint32_t result = setInNewestSize(stream, record_, bufferSize, id3v2Bytes);
    // Decided by the first attempt alone, since the retries below no longer ask for room. Each
    // call sets it afresh.
    roomGiven_ = result == 0 && record_.id3v2Padding > 0;
    BE_TAGS smaller = record_;
    // Each fallback runs only if the one before failed and there is something left to drop. With
    // room and a picture, a library that refuses everything is asked six times: once with room,
    // twice without it, then three times without the picture.
    if (result != 0 && smaller.id3v2Padding) {
        smaller.id3v2Padding = 0;
        result = setInNewestSize(stream, smaller, bufferSize, id3v2Bytes);
    }
    if (result != 0 && smaller.picture) {
        smaller.picture = nullptr;
        smaller.pictureBytes = 0;
        result = setInNewestSize(stream, smaller, bufferSize, id3v2Bytes);
    }
    return result;
}

BladeEncUse::BladeEncUse()
{
    users.fetch_add(1);
}

BladeEncUse::~BladeEncUse()
{
    users.fetch_sub(1);
}

int BladeEncUsers()
{
    return users.load();
}

LibraryLoad LoadBladeEnc()
{
    if (library().isLoaded())
        return LibraryLoad{true, QString()};
    // With an override set, its failure is final: the normal search is not tried.
    if (!overridePath().isEmpty())
        return tryLoad(overridePath());
    LibraryLoad beside;
    // applicationDirPath needs an application object; without one, only the search by bare name is
    // made.
    if (QCoreApplication::instance()) {
        beside = tryLoad(QCoreApplication::applicationDirPath() + QLatin1Char('/') + LibraryName);
        if (beside)
            return beside;
    }
    LibraryLoad byName = tryLoad(LibraryName);
    // Joins both reasons, as the first may be the telling one: a library beside the program that
    // lacks an entry point, for instance.
    if (!byName && !beside.Error.isEmpty())
        byName.Error = beside.Error + QStringLiteral("; ") + byName.Error;
    return byName;
}

void UnloadBladeEnc()
{
    // The pointers are cleared before the library goes, so none is left pointing into unloaded
    // code.
    clearEntryPoints();
    library().unload();
}

bool BladeEncLoaded()
{
    return library().isLoaded();
}

bool BladeEncHasVbr()
{
    return library().isLoaded() && bladeenc::beInitStreamEx && bladeenc::beInfoFrame;
}

bool BladeEncHasWideSamples()
{
    return BladeEncHasVbr() && bladeenc::beEncodeChunkWide;
}

bool BladeEncHasTags()
{
    return library().isLoaded() && bladeenc::beSetTags;
}

bool BladeEncHasTagsAlone()
{
    return BladeEncHasTags() && bladeenc::beGetTags;
}

void SetBladeEncLibraryPath(const QString &path)
{
    // Without this release, LoadBladeEnc would return early with the library already held and
    // ignore the new path.
    UnloadBladeEnc();
    overridePath() = path;
}

void GetBladeVersion(BE_VERSION &version)
{
    if (library().isLoaded() && bladeenc::beVersion)
        bladeenc::beVersion(&version);
}
