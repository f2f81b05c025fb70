// Writing a 1080 x 1920 frame as PNG (share and screenshots): the game's
// writer, and SDL_image's default writer as the yardstick it replaced.
// The frames are README pictures, decoded: real screens, not noise.
#include "platform/device/Log.h"
#include "platform/render/ImageDecode.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace chabaka;
namespace fs = std::filesystem;

const fs::path kDocs = fs::path(CHABAKA_ASSET_DIR).parent_path() / "docs";

ui::ImageData frame(const char* name) {
    auto image = render::loadImageFile(kDocs / name);
    if (!image)
        std::abort();
    return std::move(*image);
}

fs::path scratch() {
    return fs::temp_directory_path() / ("chabaka-png-bench-" + std::to_string(::getpid()) + ".png");
}

void BM_SavePng(benchmark::State& state, const char* name) {
    log::setEcho(false);
    const ui::ImageData image = frame(name);
    const fs::path out = scratch();
    for (auto _ : state) {
        if (!render::savePng(image, out))
            state.SkipWithError("not written");
    }
    state.counters["kB"] = static_cast<double>(fs::file_size(out)) / 1000;
    fs::remove(out);
}
BENCHMARK_CAPTURE(BM_SavePng, menu, "menu.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavePng, grid, "grid.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SavePng, winner, "room-winner.png")->Unit(benchmark::kMillisecond);

// The writer the game used before: SDL_image's IMG_SavePNG on an RGBA surface.
void BM_SdlImageSavePng(benchmark::State& state, const char* name) {
    ui::ImageData image = frame(name);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                           image.width * 4, SDL_PIXELFORMAT_RGBA32);
    const fs::path out = scratch();
    for (auto _ : state)
        if (IMG_SavePNG(s, out.c_str()) != 0)
            state.SkipWithError("not written");
    state.counters["kB"] = static_cast<double>(fs::file_size(out)) / 1000;
    SDL_FreeSurface(s);
    fs::remove(out);
}
BENCHMARK_CAPTURE(BM_SdlImageSavePng, menu, "menu.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdlImageSavePng, grid, "grid.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SdlImageSavePng, winner, "room-winner.png")->Unit(benchmark::kMillisecond);

} // namespace
