// The scene assembly: which builder makes which scene.
#pragma once

#include "app/AppContext.h"
#include "platform/engine/Engine.h"

namespace chabaka::app {

inline constexpr const char* kFirstScene = "Persistent";
inline constexpr const char* kGameScene = "Game";

// The context must outlive the engine's scenes.
void registerScenes(Engine& engine, AppContext& context);

} // namespace chabaka::app
