/*
 * Plays clips on the shared device and remembers the channel and clip of the last successful
 * start.
 */
#include "platform/audio/SoundPlayer.h"

#include "platform/audio/AudioDevice.h"

namespace chabaka::audio {

bool SoundPlayer::play() {
    return playOnce(m_clip);
}

bool SoundPlayer::playOnce(const ClipPtr& clip) {
    if (!m_enabled || !clip || !m_device)
        return false;
    const int channel = m_device->play(clip, m_volume);
    if (channel < 0)
        return false;
    m_channel = channel;
    m_playing = clip;
    return true;
}

bool SoundPlayer::isPlaying() const {
    return m_device && m_channel >= 0 && m_device->isPlaying(m_channel, m_playing);
}

// Halts the channel only while it still plays this player's clip; the device may have given it to
// another sound since.
void SoundPlayer::stop() {
    if (isPlaying())
        m_device->stop(m_channel);
    m_channel = -1;
    m_playing.reset();
}

void SoundPlayer::setEnabled(bool on) {
    if (!on)
        stop();
    m_enabled = on;
}

} // namespace chabaka::audio
