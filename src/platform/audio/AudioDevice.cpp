/*
 * Plays clips through SDL_mixer by converting each one to the device's format and caching the
 * result under the clip's address. The constructor goes from library to SDL audio to open device,
 * and m_open is set only when all of it worked; the public calls test that flag first, so a silent
 * device does nothing. play() gets its chunk from chunkFor(), which also drops chunks of freed
 * clips, then looks for a free channel. A chunk points into the pcm buffer stored beside it, so it
 * has to be off the channels before that entry goes.
 */
#include "platform/audio/AudioDevice.h"

#include "platform/audio/MixerLibrary.h"
#include "platform/device/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace chabaka::audio {

namespace {

constexpr int kMixChannels = 16;
constexpr int kMaxMixChannels = 64;

// GetChunk still names a channel's last chunk after the sound has ended, so Playing is asked as
// well.
bool chunkPlaying(const MixerApi& mix, Mix_Chunk* chunk, int channels) {
    for (int ch = 0; ch < channels; ++ch) {
        if (mix.Playing(ch) && mix.GetChunk(ch) == chunk)
            return true;
    }
    return false;
}

} // namespace

AudioDevice::AudioDevice() {
    m_mix = mixer(m_failure); // on failure m_failure says why
    if (m_mix && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_failure = SDL_GetError();
    } else if (m_mix) {
        // Kept apart from m_open: the subsystem may have started although the device did not open,
        // and it still has to be quit once.
        m_sdlAudio = true;
        if (m_mix->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            m_failure = Mix_GetError();
        } else if (m_mix->QuerySpec(&m_rate, &m_format, &m_channels) == 0) {
            m_failure = Mix_GetError();
            m_mix->CloseAudio();
        } else {
            m_open = true;
            m_mixChannels = m_mix->AllocateChannels(kMixChannels);
        }
    }
    if (!m_open) {
        log::error("Sound: no audio device (" + m_failure + "); the game stays silent");
        if (m_sdlAudio) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_sdlAudio = false;
        }
        return;
    }
    log::debug("Sound: audio device open, " + std::to_string(m_rate) + " Hz, " +
               std::to_string(m_channels) + " channels");
}

AudioDevice::~AudioDevice() {
    if (m_open) {
        // Halt first, then free the chunks, then close: the mixer reads the pcm buffers while a
        // channel plays.
        m_mix->HaltChannel(-1);
        for (auto& [key, c] : m_chunks)
            m_mix->FreeChunk(c.chunk);
        m_mix->CloseAudio();
    }
    if (m_sdlAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* AudioDevice::chunkFor(const ClipPtr& clip) {
    if (auto it = m_chunks.find(clip.get()); it != m_chunks.end()) {
        // The map key is a bare address, which a new clip can get after the old one was freed. The
        // weak pointer tells the two apart.
        if (it->second.clip.lock() == clip)
            return it->second.chunk;
        // The address belongs to a new clip now: the old chunk may still play.
        for (int ch = 0; ch < m_mixChannels; ++ch) {
            if (m_mix->GetChunk(ch) == it->second.chunk)
                m_mix->HaltChannel(ch);
        }
        m_mix->FreeChunk(it->second.chunk);
        m_chunks.erase(it);
    }
    // Chunks of freed clips go once they have finished playing.
    std::erase_if(m_chunks, [this](const auto& entry) {
        // A clip that is gone but still sounding keeps its entry; a later chunkFor() call that
        // gets this far removes it.
        const Chunk& c = entry.second;
        if (!c.clip.expired() || chunkPlaying(*m_mix, c.chunk, m_mixChannels))
            return false;
        m_mix->FreeChunk(c.chunk);
        return true;
    });
    if (clip->samples.empty() || clip->sampleRate <= 0 || clip->channels <= 0)
        return nullptr;

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels), clip->sampleRate,
                          m_format, static_cast<Uint8>(m_channels), m_rate) < 0) {
        log::error("Sound: cannot convert clip \"" + clip->name + "\": " + SDL_GetError());
        return nullptr;
    }
    Chunk c;
    c.clip = clip;
    const auto bytes = clip->samples.size() * sizeof(std::int16_t);
    // SDL converts in place, so the buffer needs room for the largest intermediate stage, which is
    // len * len_mult bytes.
    c.pcm.resize(bytes * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(c.pcm.data(), clip->samples.data(), bytes);
    cvt.buf = c.pcm.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        log::error("Sound: cannot convert clip \"" + clip->name + "\": " + SDL_GetError());
        return nullptr;
    }
    // Cut to the converted size before the chunk is made, since the chunk takes both pointer and
    // length from this vector.
    c.pcm.resize(static_cast<std::size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    c.chunk = m_mix->QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
    if (!c.chunk) {
        log::error("Sound: cannot load clip \"" + clip->name + "\": " + Mix_GetError());
        return nullptr;
    }
    Mix_Chunk* chunk = c.chunk;
    // Moving the vector hands over its heap buffer, so the pointer inside the chunk stays valid.
    m_chunks.emplace(clip.get(), std::move(c));
    return chunk;
}

int AudioDevice::play(const ClipPtr& clip, float volume) {
    if (!m_open || !clip)
        return -1;
    Mix_Chunk* chunk = chunkFor(clip);
    if (!chunk)
        return -1;
    int channel = m_mix->PlayChannel(-1, chunk, 0);
    // With all channels busy the pool doubles, 16 to 32 to 64, and the clip is tried once more.
    if (channel < 0 && m_mixChannels < kMaxMixChannels) {
        m_mixChannels = m_mix->AllocateChannels(std::min(kMaxMixChannels, m_mixChannels * 2));
        channel = m_mix->PlayChannel(-1, chunk, 0);
    }
    if (channel < 0)
        return -1; // every channel busy: this one effect is skipped
    // The volume is clamped before scaling: 0.5 gives 64 of MIX_MAX_VOLUME's 128.
    m_mix->Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    return channel;
}

bool AudioDevice::isPlaying(int channel, const ClipPtr& clip) const {
    if (!m_open || channel < 0 || !clip)
        return false;
    // Looks the chunk up without creating one. A channel that has since been given another clip
    // holds a different chunk and counts as not playing.
    auto it = m_chunks.find(clip.get());
    if (it == m_chunks.end())
        return false;
    return m_mix->Playing(channel) != 0 && m_mix->GetChunk(channel) == it->second.chunk;
}

void AudioDevice::stop(int channel) {
    if (m_open && channel >= 0)
        m_mix->HaltChannel(channel);
}

void AudioDevice::stopAll() {
    if (m_open)
        m_mix->HaltChannel(-1);
}

} // namespace chabaka::audio
