/*
 * Plays clips through one source and logs each non-null clip's name first, so count can tell how
 * often a clip was requested even when silent.
 */
#include "grid/GridAudio.h"

#include <algorithm>

namespace chabaka::grid {

GridAudio::GridAudio(audio::AudioDevice* device, audio::GameClips clips)
    : m_clips(std::move(clips)), m_source(device) {}

void GridAudio::play(const audio::ClipPtr& clip) {
    if (!clip)
        return;
    m_played.push_back(clip->name);
    m_source.playOnce(clip);
}

std::size_t GridAudio::count(const std::string& name) const {
    return static_cast<std::size_t>(std::count(m_played.begin(), m_played.end(), name));
}

} // namespace chabaka::grid
