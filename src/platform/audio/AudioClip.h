// A sound as 16-bit PCM samples in memory. Its length is known without any
// audio device, so game logic that waits for a clip to end (a key press takes
// effect when its click has played) runs the same when the game is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::audio {

struct AudioClip {
    std::string name = {};
    int sampleRate = 44100;
    int channels = 1; // interleaved when 2
    std::vector<std::int16_t> samples = {};

    // Length in seconds: frames / sample rate (0 for an empty or malformed clip).
    double length() const {
        if (sampleRate <= 0 || channels <= 0)
            return 0.0;
        return static_cast<double>(samples.size() / static_cast<std::size_t>(channels)) /
               sampleRate;
    }
};

using ClipPtr = std::shared_ptr<const AudioClip>;

} // namespace chabaka::audio
