// The game's sound effects, made from short enveloped tones at start-up so the
// repository ships no recorded audio.
#pragma once

#include "platform/audio/AudioClip.h"

#include <vector>

namespace chabaka::audio {

enum class Wave { Sine, Square, Triangle, Noise };

// One note: a frequency glide over its duration, shaped by a linear attack
// and an exponential decay. Partials are extra frequencies (multiples of the
// base) mixed in at half the level of the one before.
struct Note {
    double frequency = 440.0;  // Hz at the start
    double endFrequency = 0.0; // Hz at the end; 0 keeps the start frequency
    double seconds = 0.1;
    Wave wave = Wave::Sine;
    double volume = 0.5;               // 0..1 peak
    double attack = 0.005;             // seconds
    double decay = 8.0;                // decay rate per second (0 = flat, then a short fade)
    std::vector<double> partials = {}; // e.g. {2.0, 3.0}
    double startAt = -1.0;             // seconds from the clip start; <0 follows the previous note
};

class ClipSynth {
public:
    explicit ClipSynth(int sampleRate = 44100) : m_sampleRate(sampleRate) {}

    // Mono clip of the notes mixed at their start times, clipped to 16 bits.
    AudioClip render(std::string name, const std::vector<Note>& notes) const;

    // The game's effects.
    AudioClip keyClick() const; // short: a key press waits for it to end
    AudioClip clueTap() const;
    AudioClip deleteKey() const;
    AudioClip right() const;
    AudioClip wrong() const;
    AudioClip star() const;
    AudioClip unlock() const;

private:
    int m_sampleRate;
};

// All effects, made once and shared by the players that use them.
struct GameClips {
    ClipPtr keyClick, clueTap, deleteKey, right, wrong, star, unlock;
    static GameClips make(int sampleRate = 44100);
};

} // namespace chabaka::audio
