#include "runtime/audio/SoundFile.h"

#include <sndfile.h>

namespace tolvan::audio {

std::unique_ptr<SoundFile> SoundFile::open(const std::string& path, long* status)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // libsndfile reads an MP3 only as far as the length it guesses from the first frame's bit
    // rate: a VBR stream without a Xing header ends wherever that guess falls. GStreamer
    // decodes it to its real end; libsndfile stays the way back when GStreamer cannot.
    const bool mpeg = file && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (!file || mpeg) {
        long failure = file ? 0 : (sf_error(nullptr) ? sf_error(nullptr) : -1);
        if (std::unique_ptr<GstSoundDecoder> decoder = GstSoundDecoder::open(path)) {
            if (file)
                sf_close(file);
            std::unique_ptr<SoundFile> sound(new SoundFile);
            sound->channels_ = decoder->channels();
            sound->sampleRate_ = decoder->sampleRate();
            sound->frames_ = decoder->frames();
            sound->gst_ = std::move(decoder);
            if (status)
                *status = 0;
            return sound;
        }
        if (!file) {
            if (status)
                *status = failure;
            return nullptr;
        }
    }
    // Float files are scaled to the 16-bit range instead of being clipped.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    std::unique_ptr<SoundFile> sound(new SoundFile);
    sound->handle_ = file;
    sound->channels_ = info.channels;
    sound->sampleRate_ = info.samplerate;
    sound->frames_ = info.frames < 0 ? 0 : info.frames;
    sound->lengthExact_ = !mpeg;
    if (status)
        *status = 0;
    return sound;
}

SoundFile::~SoundFile()
{
    if (handle_)
        sf_close(static_cast<SNDFILE*>(handle_));
}

int64_t SoundFile::read(int16_t* out, int64_t frames)
{
    if (frames <= 0)
        return 0;
    if (gst_)
        return gst_->read(out, frames);
    sf_count_t got = sf_readf_short(static_cast<SNDFILE*>(handle_), out, frames);
    return got < 0 ? 0 : got;
}

bool SoundFile::seek(int64_t frame)
{
    if (gst_)
        return gst_->seek(frame);
    return sf_seek(static_cast<SNDFILE*>(handle_), frame, SEEK_SET) >= 0;
}

} // namespace tolvan::audio
