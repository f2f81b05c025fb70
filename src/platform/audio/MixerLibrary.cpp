#include "platform/audio/MixerLibrary.h"

#include <dlfcn.h>

namespace chabaka::audio {

namespace {

constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";

struct Loaded {
    MixerApi api;
    std::string error; // empty when every function was found
};

template <class F> bool find(void* handle, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(::dlsym(handle, name));
    if (!slot && error.empty())
        error = std::string(kLibrary) + " lacks " + name;
    return slot != nullptr;
}

Loaded load() {
    Loaded out;
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        out.error = why ? why : std::string(kLibrary) + " not loaded";
        return out;
    }
    MixerApi& m = out.api;
    find(handle, "Mix_OpenAudio", m.OpenAudio, out.error);
    find(handle, "Mix_QuerySpec", m.QuerySpec, out.error);
    find(handle, "Mix_CloseAudio", m.CloseAudio, out.error);
    find(handle, "Mix_AllocateChannels", m.AllocateChannels, out.error);
    find(handle, "Mix_HaltChannel", m.HaltChannel, out.error);
    find(handle, "Mix_FreeChunk", m.FreeChunk, out.error);
    find(handle, "Mix_GetChunk", m.GetChunk, out.error);
    find(handle, "Mix_Playing", m.Playing, out.error);
    find(handle, "Mix_QuickLoad_RAW", m.QuickLoad_RAW, out.error);
    find(handle, "Mix_PlayChannel", m.PlayChannel, out.error);
    find(handle, "Mix_Volume", m.Volume, out.error);
    return out; // the handle stays open: chunks and the device live to the end
}

} // namespace

const MixerApi* mixer(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace chabaka::audio
