/*
 * Drives the engine either in an SDL window or offscreen for a fixed number of frames. The
 * windowed run builds video, window and presenter in that order, then on each turn drains the
 * events, follows the text focus, advances the engine and sleeps if the display did not set the
 * pace. Input events go through the InputMapper; window events are handled in the loop itself. The
 * headless run only steps and may save a picture. In both, the engine holds a plain pointer to the
 * presenter, which is cleared before the presenter is destroyed.
 */
#include "platform/render/MainLoop.h"

#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/render/InputMapper.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/InputField.h"
#include "platform/ui/UiInput.h"

#include <SDL.h>

#include <algorithm>

namespace chabaka::render {

namespace {

// 16 ms a frame is a ceiling of 62.5 frames a second.
constexpr Uint64 kFrameMs = 16;

// Kept from frame to frame, so SDL is called only when something changes.
struct TextInput {
    bool on = false;
    const void* field = nullptr; // compared only: the field the input rect was set for
};

// SDL's text input (and the IME) is on exactly while an input field has the
// focus or a component takes free text (a grid's answer being typed).
void followTextFocus(Engine& engine, SdlPresenter& presenter, TextInput& state) {
    auto* field = dynamic_cast<ui::InputField*>(engine.focus());
    const bool wanted = field || ui::anyWantsFreeText(engine);
    if (field && state.field != field) {
        // The canvas has y going up and pixels have it going down, so the top left corner is
        // (min.x, max.y). Corners that map to (100, 200) and (400, 260) give a rect 300 wide and
        // 60 high.
        const Rect r = field->node().worldRect();
        const Vec2 a = presenter.canvasToPixels({r.min.x, r.max.y});
        const Vec2 b = presenter.canvasToPixels({r.max.x, r.min.y});
        SDL_Rect rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x),
                      static_cast<int>(b.y - a.y)};
        SDL_SetTextInputRect(&rect);
    }
    // Also becomes null when no field has the focus, so coming back to the same field sets the
    // rect again.
    state.field = field;
    if (wanted && !state.on) {
        SDL_StartTextInput();
        state.on = true;
    } else if (!wanted && state.on) {
        SDL_StopTextInput();
        state.on = false;
    }
}

} // namespace

Status runWindowed(Engine& engine, const WindowOptions& options) {
    // Keeps SDL from making finger events out of mouse events, so that a click does not come in a
    // second time as a touch.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return Status::failure(std::string("no display could be opened (") + SDL_GetError() + ")");
    // Without a display SDL falls back to drivers that show nothing; only take
    // them when asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not asking for a driver.
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && *wanted)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Status::failure("no display could be opened (no X11 or Wayland display found)");
    }
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        // Copied before the shutdown, which may change SDL's error text.
        const std::string err = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return Status::failure("no window could be opened (" + err + ")");
    }
    auto made = SdlPresenter::createForWindow(window, options.vsync);
    if (!made) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return made.status();
    }
    std::unique_ptr<SdlPresenter> presenter = std::move(*made);
    presenter->setCanvasSize(engine.canvasSize());
    // SDL may switch text input on by itself when video starts. Turning it off makes the real
    // state agree with textOn, which starts as off.
    SDL_StopTextInput();
    TextInput textOn;
    engine.setPresenter(presenter.get());
    if (options.onPresenter)
        options.onPresenter(presenter.get());

    InputMapper mapper(engine, [&](Vec2 p) { return presenter->pixelsToCanvas(p); });
    // Runs once before the first event and again on each size change. A window 540 points wide
    // with 1080 pixels of output gives a ratio of 2; the max guards against dividing by zero.
    auto refreshSizes = [&] {
        presenter->refreshOutputSize();
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        const Vec2 out{static_cast<float>(presenter->outputWidth()),
                       static_cast<float>(presenter->outputHeight())};
        mapper.setOutputSize(out);
        mapper.setPixelRatio({out.x / std::max(1, ww), out.y / std::max(1, wh)});
    };
    refreshSizes();

    // Stays a success unless a body runs and returns something else.
    Status bodyStatus;
    if (options.body) {
        // A script steps the engine itself; its frames keep about the
        // display's pace, so that one can watch it play.
        Uint64 due = SDL_GetTicks64();
        const auto pace = engine.onDraw([&due](Engine&) {
            const Uint64 now = SDL_GetTicks64();
            if (now < due)
                SDL_Delay(static_cast<Uint32>(due - now));
            // Counts from the later of the two times, so a slow frame is not made up for by a
            // rush. With due at 100, a frame at 90 waits 10 ms and the next is due at 116; a frame
            // at 150 does not wait and the next is due at 166.
            due = std::max(due, now) + kFrameMs;
        });
        bodyStatus = options.body(*presenter);
        // The hook refers to the local due, so it has to go before this block ends. The quit then
        // makes the loop below pass, and control goes on to the teardown.
        engine.removeHook(pace);
        engine.quit();
    }
    Uint64 last = SDL_GetTicks64();
    long frames = 0;
    while (!engine.quitRequested()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) {
                engine.quit();
            } else if (ev.type == SDL_WINDOWEVENT) {
                switch (ev.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    refreshSizes();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // Uncovered: the display lost what it showed.
                    presenter->showAgain();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    engine.pushApplicationFocus(true);
                    if (options.onFocusChanged)
                        options.onFocusChanged(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    engine.pushApplicationFocus(false);
                    if (options.onFocusChanged)
                        options.onFocusChanged(false);
                    break;
                default:
                    break;
                }
            } else if (ev.type == SDL_RENDER_TARGETS_RESET || ev.type == SDL_RENDER_DEVICE_RESET) {
                log::debug("The renderer lost its canvas: the next frame is drawn whole");
                presenter->invalidate();
            } else if (ev.type == SDL_DROPFILE) {
                if (ev.drop.file) {
                    // SDL leaves the dropped name to the receiver to free, so it is copied and
                    // released before the callback runs.
                    const std::string path = ev.drop.file;
                    SDL_free(ev.drop.file);
                    if (options.onDropFile)
                        options.onDropFile(path);
                }
            } else {
                mapper.handle(ev);
            }
        }
        // Comes after the events, since a click or key among them may have moved the focus.
        followTextFocus(engine, *presenter, textOn);
        const Uint64 now = SDL_GetTicks64();
        // A manual clock is fed the real time since the last turn, in seconds: 16 ms becomes
        // 0.016. The cap turns a long stall into one step of at most maxDeltaTime.
        if (engine.clock().isManual())
            engine.step(std::min(engine.maxDeltaTime, (now - last) / 1000.0));
        else
            engine.tick();
        // A frame that showed nothing, or a present that did not wait for the
        // display's refresh (software, vsync off, or a display that takes
        // frames at once), would let the loop spin: hold it near 60 a second.
        const Uint64 spent = SDL_GetTicks64() - now;
        const bool waited =
            presenter->lastFrameShown() && presenter->waitsForVsync() && now - last >= kFrameMs / 2;
        // Updated only after the test above, which needs the start of the previous turn.
        last = now;
        // A frame that took 5 ms sleeps 11 more; one that took 20 ms still sleeps 1, giving the
        // processor up briefly.
        if (!waited)
            SDL_Delay(spent < kFrameMs ? static_cast<Uint32>(kFrameMs - spent) : 1);
        if (options.maxFrames > 0 && ++frames >= options.maxFrames)
            break;
    }

    if (textOn.on)
        SDL_StopTextInput();
    engine.setPresenter(nullptr);
    if (options.onPresenter)
        options.onPresenter(nullptr);
    // Reset by hand because the presenter draws into the window: left to the end of the function,
    // it would outlive both the window and SDL's video.
    presenter.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return bodyStatus;
}

Status runHeadless(Engine& engine, int frames, double dt, const std::filesystem::path& pngPath,
                   int width, int height) {
    auto made = SdlPresenter::createHeadless(width, height);
    if (!made)
        return made.status();
    std::unique_ptr<SdlPresenter> presenter = std::move(*made);
    engine.setPresenter(presenter.get());
    // Time moves by dt whatever the real duration, so 60 frames of 1/60 s always make one second
    // for the engine.
    for (int i = 0; i < frames; ++i)
        engine.step(dt);
    engine.setPresenter(nullptr);
    if (pngPath.empty())
        return {};
    // Checked only when a picture is wanted; with an empty path, zero frames count as success.
    if (frames <= 0)
        return Status::failure("no frame was drawn to write");
    Status st = presenter->capturePng(pngPath);
    if (st)
        log::debug("Frame written to " + pngPath.string());
    return st;
}

} // namespace chabaka::render
