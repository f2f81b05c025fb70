// A sound source of a screen element: one clip of its own that it plays once,
// or other clips played once over it; switched off, it plays nothing.
#pragma once

#include "platform/audio/AudioClip.h"

namespace chabaka::audio {

class AudioDevice;

class SoundPlayer {
public:
    // device observes and must outlive the player; nullptr is a silent player.
    explicit SoundPlayer(AudioDevice* device, ClipPtr clip = nullptr)
        : m_device(device), m_clip(std::move(clip)) {}
    // Stops its sound, as a removed element falls silent.
    ~SoundPlayer() { stop(); }
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    void setClip(ClipPtr clip) { m_clip = std::move(clip); }
    const ClipPtr& clip() const { return m_clip; }
    // Length of the own clip in seconds, known with or without a device.
    double length() const { return m_clip ? m_clip->length() : 0.0; }

    // Plays the own clip once; false when disabled, without a clip, or silent.
    bool play();
    // Plays another clip once on this player.
    bool playOnce(const ClipPtr& clip);
    // Whether the last clip this player started is still sounding.
    bool isPlaying() const;
    void stop();

    // A disabled player stops what it plays and plays nothing until enabled.
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    void setVolume(float volume) { m_volume = volume; }

private:
    AudioDevice* m_device;
    ClipPtr m_clip;
    ClipPtr m_playing;
    int m_channel = -1;
    bool m_enabled = true;
    float m_volume = 1.0f;
};

} // namespace chabaka::audio
