/*
 * Fills a table of SDL_mixer function pointers from the shared library at run time and hands out
 * that one table, or the reason it could not be filled.
 */
#include "platform/audio/MixerLibrary.h"

#include "platform/device/LateLibrary.h"

namespace chabaka::audio {

namespace {

constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";

struct Loaded {
    MixerApi api;
    std::string error; // empty when every function was found
};

Loaded load() {
    Loaded out;
    LateLibrary lib(kLibrary);
    MixerApi& m = out.api;
    lib.find("Mix_OpenAudio", m.OpenAudio);
    lib.find("Mix_QuerySpec", m.QuerySpec);
    lib.find("Mix_CloseAudio", m.CloseAudio);
    lib.find("Mix_AllocateChannels", m.AllocateChannels);
    lib.find("Mix_HaltChannel", m.HaltChannel);
    lib.find("Mix_FreeChunk", m.FreeChunk);
    lib.find("Mix_GetChunk", m.GetChunk);
    lib.find("Mix_Playing", m.Playing);
    lib.find("Mix_QuickLoad_RAW", m.QuickLoad_RAW);
    lib.find("Mix_PlayChannel", m.PlayChannel);
    lib.find("Mix_Volume", m.Volume);
    out.error = lib.error();
    return out; // the library stays open: chunks and the device live to the end
}

} // namespace

// The static local runs load() once, on the first call. A failure is kept too: later calls return
// nullptr with the same reason and do not try again. On success `error` is left as it was.
const MixerApi* mixer(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace chabaka::audio
