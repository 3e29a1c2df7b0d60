#include "runtime/audio/SoundFile.h"

#include <sndfile.h>

namespace tolvan::audio {

std::unique_ptr<SoundFile> SoundFile::open(const std::string& path, long* status)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        long failure = sf_error(nullptr) ? sf_error(nullptr) : -1;
        std::unique_ptr<GstSoundDecoder> decoder = GstSoundDecoder::open(path);
        if (!decoder) {
            if (status)
                *status = failure;
            return nullptr;
        }
        std::unique_ptr<SoundFile> sound(new SoundFile);
        sound->channels_ = decoder->channels();
        sound->sampleRate_ = decoder->sampleRate();
        sound->frames_ = decoder->frames();
        sound->gst_ = std::move(decoder);
        if (status)
            *status = 0;
        return sound;
    }
    // Float files are scaled to the 16-bit range instead of being clipped.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    std::unique_ptr<SoundFile> sound(new SoundFile);
    sound->handle_ = file;
    sound->channels_ = info.channels;
    sound->sampleRate_ = info.samplerate;
    sound->frames_ = info.frames < 0 ? 0 : info.frames;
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
