/*
 * Computes the game's sound effects as mono 16-bit clips from lists of notes. render() first
 * places the notes in time, then adds each one into a shared buffer of doubles, and finally clamps
 * and rounds that buffer to samples. The effect methods only supply note lists, and
 * GameClips::make() renders each effect once and wraps it for sharing. The noise generator starts
 * from the same seed in each render, so equal notes give equal clips.
 */
#include "platform/audio/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chabaka::audio {

namespace {

// One sample of a wave, in -1..1. The phase counts whole cycles and only its fraction matters;
// noise ignores it and advances the caller's generator instead.
double waveAt(Wave wave, double phase, std::uint32_t& noise) {
    const double t = phase - std::floor(phase);
    switch (wave) {
    case Wave::Sine:
        return std::sin(2.0 * std::numbers::pi * t);
    case Wave::Square:
        return t < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle:
        // Rises from -1 at t = 0 to 1 at t = 0.5, then falls back to -1.
        return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
    case Wave::Noise:
        noise = noise * 1664525u + 1013904223u; // fixed seed: the same clip every run
        // The upper 24 bits divided by 2^23 give 0..2, shifted down to -1..1 with 1 itself
        // excluded.
        return static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
    return 0.0;
}

} // namespace

AudioClip ClipSynth::render(std::string name, const std::vector<Note>& notes) const {
    AudioClip clip;
    clip.name = std::move(name);
    clip.sampleRate = m_sampleRate;
    clip.channels = 1;
    const double rate = m_sampleRate;

    // First pass: start times and total length, needed before the buffer can be sized. A negative
    // startAt means the end of the note before it in the list. In right() the starts are 0, 0.09
    // and 0.18 s and the clip ends at 0.4 s.
    std::vector<double> starts;
    double cursor = 0.0;
    double end = 0.0;
    for (const Note& n : notes) {
        const double start = n.startAt >= 0.0 ? n.startAt : cursor;
        starts.push_back(start);
        cursor = start + std::max(0.0, n.seconds);
        // The longest reach counts, not the last note, because notes may overlap: both notes of
        // keyClick() start at 0 and the second one, 0.035 s, sets the length.
        end = std::max(end, cursor);
    }
    std::vector<double> mix(static_cast<std::size_t>(std::ceil(end * rate)), 0.0);

    std::uint32_t noise = 0x2545F491u;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const Note& n = notes[k];
        const auto first = static_cast<std::size_t>(starts[k] * rate);
        const auto count = static_cast<std::size_t>(std::max(0.0, n.seconds) * rate);
        const double endFreq = n.endFrequency > 0.0 ? n.endFrequency : n.frequency;
        // One running phase for the base tone and one for each partial.
        std::vector<double> phases(1 + n.partials.size(), 0.0);
        // A short fade at the end so no clip stops with a click.
        const double fade = std::min(0.004, n.seconds / 4.0);
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double progress = n.seconds > 0.0 ? t / n.seconds : 0.0;
            // The frequency moves linearly from start to end over the note. Adding it up in
            // phases[p], rather than multiplying it by t, keeps the wave continuous during the
            // glide.
            const double freq = n.frequency + (endFreq - n.frequency) * progress;
            // Linear attack times exponential decay, with zero attack starting at full level. A
            // decay of 120 leaves about 0.24 of the level after 0.012 s.
            double env = n.attack > 0.0 ? std::min(1.0, t / n.attack) : 1.0;
            env *= std::exp(-n.decay * t);
            if (n.seconds - t < fade)
                env *= std::max(0.0, (n.seconds - t) / fade);
            double value = 0.0;
            double level = 1.0;
            for (std::size_t p = 0; p < phases.size(); ++p) {
                // Index 0 is the base tone, so partial p sits at p - 1. With two partials the
                // levels are 1, 0.5 and 0.25, sum 1.75; level ends at 0.125 and 2 - 2 * 0.125 is
                // the same 1.75, which keeps value within -1..1.
                const double mult = p == 0 ? 1.0 : n.partials[p - 1];
                value += level * waveAt(n.wave, phases[p], noise);
                phases[p] += freq * mult / rate;
                level *= 0.5;
            }
            // level is now 0.5^partials: the levels summed to 2 - 2 * level.
            mix[first + i] += n.volume * env * value / (2.0 - 2.0 * level);
        }
    }

    // Overlapping notes can add up beyond 1, so the sum is clamped before scaling. The scale of
    // 32767 makes the range symmetric, -32767..32767.
    clip.samples.reserve(mix.size());
    for (double v : mix)
        clip.samples.push_back(
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
    return clip;
}

// A noise burst over a short falling tone, both from time 0; startAt = 0.0 is what stops the tone
// from waiting for the burst.
AudioClip ClipSynth::keyClick() const {
    return render("key click", {{.frequency = 1800,
                                 .seconds = 0.012,
                                 .wave = Wave::Noise,
                                 .volume = 0.35,
                                 .attack = 0.0005,
                                 .decay = 120},
                                {.frequency = 1400,
                                 .endFrequency = 900,
                                 .seconds = 0.035,
                                 .volume = 0.35,
                                 .attack = 0.001,
                                 .decay = 90,
                                 .startAt = 0.0}});
}

AudioClip ClipSynth::clueTap() const {
    return render("clue tap", {{.frequency = 880,
                                .endFrequency = 990,
                                .seconds = 0.09,
                                .wave = Wave::Triangle,
                                .volume = 0.45,
                                .decay = 35,
                                .partials = {2.0}}});
}

AudioClip ClipSynth::deleteKey() const {
    return render("delete", {{.frequency = 620,
                              .endFrequency = 300,
                              .seconds = 0.1,
                              .wave = Wave::Square,
                              .volume = 0.18,
                              .decay = 25}});
}

AudioClip ClipSynth::right() const {
    // A rising major triad: C6, E6, G6.
    return render(
        "right",
        {{.frequency = 1046.5, .seconds = 0.09, .volume = 0.4, .decay = 12, .partials = {2.0}},
         {.frequency = 1318.5, .seconds = 0.09, .volume = 0.4, .decay = 12, .partials = {2.0}},
         {.frequency = 1568.0,
          .seconds = 0.22,
          .volume = 0.45,
          .decay = 10,
          .partials = {2.0, 3.0}}});
}

AudioClip ClipSynth::wrong() const {
    return render("wrong", {{.frequency = 220,
                             .endFrequency = 150,
                             .seconds = 0.16,
                             .wave = Wave::Square,
                             .volume = 0.2,
                             .decay = 4},
                            {.frequency = 180,
                             .endFrequency = 110,
                             .seconds = 0.22,
                             .wave = Wave::Square,
                             .volume = 0.2,
                             .decay = 6}});
}

// The second note enters at 0.05 s and lasts 0.2 s, so both end together at 0.25 s.
AudioClip ClipSynth::star() const {
    return render(
        "star",
        {{.frequency = 1760, .seconds = 0.25, .volume = 0.35, .decay = 14, .partials = {1.5, 2.0}},
         {.frequency = 2637, .seconds = 0.2, .volume = 0.25, .decay = 18, .startAt = 0.05}});
}

// C5, E5, G5 and a longer C6, each starting where the last ended: 0.54 s in all.
AudioClip ClipSynth::unlock() const {
    return render(
        "unlock",
        {{.frequency = 523.25, .seconds = 0.08, .wave = Wave::Triangle, .volume = 0.4, .decay = 10},
         {.frequency = 659.25, .seconds = 0.08, .wave = Wave::Triangle, .volume = 0.4, .decay = 10},
         {.frequency = 783.99, .seconds = 0.08, .wave = Wave::Triangle, .volume = 0.4, .decay = 10},
         {.frequency = 1046.5,
          .seconds = 0.3,
          .wave = Wave::Triangle,
          .volume = 0.45,
          .decay = 6,
          .partials = {2.0}}});
}

GameClips GameClips::make(int sampleRate) {
    const ClipSynth synth(sampleRate);
    // Moves the clip into a const shared object, so players share the samples without copying
    // them.
    auto share = [](AudioClip c) { return std::make_shared<const AudioClip>(std::move(c)); };
    // Filled by position, and all members have the same type: a changed order here or in GameClips
    // would still compile but swap the sounds.
    return GameClips{share(synth.keyClick()), share(synth.clueTap()), share(synth.deleteKey()),
                     share(synth.right()),    share(synth.wrong()),   share(synth.star()),
                     share(synth.unlock())};
}

} // namespace chabaka::audio
