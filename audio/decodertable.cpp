#include "decodertable.h"

#include "ffmpegdecoder.h"
#include "sndfiledecoder.h"

namespace audio {

namespace {

template <class D>
std::unique_ptr<Decoder> make()
{
    return std::make_unique<D>();
}

struct DecoderRow {
    Container Kind;
    std::unique_ptr<Decoder> (*Make)();
};

const DecoderRow Rows[] = {
    {Container::Wave, make<SndfileDecoder>},
    {Container::Rf64, make<SndfileDecoder>},
    {Container::Wave64, make<SndfileDecoder>},
    {Container::Aiff, make<SndfileDecoder>},
    {Container::Aifc, make<SndfileDecoder>},
    {Container::Flac, make<SndfileDecoder>},
    {Container::OggVorbis, make<SndfileDecoder>},
    {Container::OggOpus, make<SndfileDecoder>},
    {Container::Caf, make<SndfileDecoder>},
    {Container::Mp4, make<FfmpegDecoder>},
    {Container::MpegAudio, make<FfmpegDecoder>},
    {Container::Adts, make<FfmpegDecoder>},
    {Container::WavPack, make<FfmpegDecoder>},
    {Container::TrueAudio, make<FfmpegDecoder>},
    {Container::Asf, make<FfmpegDecoder>},
    {Container::Matroska, make<FfmpegDecoder>},
    {Container::WebM, make<FfmpegDecoder>},
    {Container::Avi, make<FfmpegDecoder>},
    {Container::Ac3, make<FfmpegDecoder>},
    {Container::Eac3, make<FfmpegDecoder>},
};

}  // namespace

std::unique_ptr<Decoder> MakeDecoder(Container kind)
{
    for (const DecoderRow &row : Rows)
        if (row.Kind == kind)
            return row.Make();
    return nullptr;
}

}  // namespace audio
