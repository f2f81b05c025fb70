// SDL_mixer, loaded when the first audio device opens rather than with the
// program: it brings a dozen decoder libraries (MIDI, MOD, MP3, FLAC, Opus...)
// that the game's synthesised clips never use, and loading them all with the
// program was a sixth of its start.
#pragma once

#include <SDL_mixer.h>

#include <string>

namespace chabaka::audio {

// The functions the game calls, by their SDL_mixer names.
struct MixerApi {
    decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&::Mix_GetChunk) GetChunk = nullptr;
    decltype(&::Mix_Playing) Playing = nullptr;
    decltype(&::Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
    decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&::Mix_Volume) Volume = nullptr;
};

// The library, loaded on the first call (and kept to the end of the
// process); nullptr with the reason in `error` when it cannot be loaded.
const MixerApi* mixer(std::string& error);

} // namespace chabaka::audio
