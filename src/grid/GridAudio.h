// The grid's sound effects: every clip the grid plays goes through here, so
// that sounds are heard when there is a device and counted when there is not.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/ClipSynth.h"
#include "platform/audio/SoundPlayer.h"

#include <memory>
#include <string>
#include <vector>

namespace chabaka::audio {
class AudioDevice;
}

namespace chabaka::grid {

class GridAudio {
public:
    // device observes and may be nullptr (silent).
    explicit GridAudio(audio::AudioDevice* device = nullptr,
                       audio::GameClips clips = audio::GameClips::make());

    const audio::GameClips& clips() const { return m_clips; }
    // Plays the clip once; the caller checks that sound is on.
    void play(const audio::ClipPtr& clip);
    // Names of the clips played, oldest first.
    const std::vector<std::string>& played() const { return m_played; }
    void clearPlayed() { m_played.clear(); }
    std::size_t count(const std::string& name) const;

private:
    audio::GameClips m_clips;
    audio::SoundPlayer m_source;
    std::vector<std::string> m_played;
};

} // namespace chabaka::grid
