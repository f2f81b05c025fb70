// The sound output. Opens the audio device when there is one; when it cannot
// (CI, headless, no sound card) that is logged once and every play does
// nothing, so the game stays silent and never stops. Main thread only.
#pragma once

#include "platform/audio/AudioClip.h"

#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::audio {

struct MixerApi;

class AudioDevice {
public:
    // Opens the default device (SDL_AUDIODRIVER chooses the driver).
    AudioDevice();
    // A device that never opens: the silent game, for tests and --offline runs.
    struct Silent {};
    explicit AudioDevice(Silent) {}
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool available() const { return m_open; }
    // Why the device is silent; empty when it is open.
    const std::string& failure() const { return m_failure; }

    // Starts the clip once on a free channel; -1 when silent or nothing could
    // start (a clip without samples, all channels busy).
    int play(const ClipPtr& clip, float volume = 1.0f);
    // True while channel still plays clip (a channel is reused once it ends).
    bool isPlaying(int channel, const ClipPtr& clip) const;
    void stop(int channel);
    void stopAll();

private:
    struct Chunk {
        std::weak_ptr<const AudioClip> clip; // to notice a freed clip whose address came back
        std::vector<Uint8> pcm;              // in the device's format; the chunk points into it
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* chunkFor(const ClipPtr& clip);

    const MixerApi* m_mix = nullptr; // set when the library could be loaded
    bool m_open = false;
    bool m_sdlAudio = false;
    std::string m_failure;
    int m_rate = 0;
    Uint16 m_format = 0;
    int m_channels = 0;
    int m_mixChannels = 0;
    std::map<const AudioClip*, Chunk> m_chunks;
};

} // namespace chabaka::audio
