#include "app/App.h"

#include "app/AppContext.h"
#include "app/GridScreen.h"
#include "app/SamplePictures.h"
#include "app/Scenes.h"
#include "core/Progress.h"
#include "platform/ads/HouseAds.h"
#include "platform/db/CouchSecurity.h"
#include "platform/device/DeviceId.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ScriptDriver.h"
#include "platform/render/Clipboard.h"
#include "platform/render/DisplayProbe.h"
#include "platform/render/MainLoop.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/UiInput.h"
#include "rules/ConflictMerges.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace chabaka::app {
namespace {

constexpr double kHeadlessFrame = 1.0 / 60.0;
// Frames run before the node list is printed, so that start-up has settled.
constexpr int kListFrames = 3;

void fail(const std::string& text) {
    std::fprintf(stderr, "chabaka: %s\n", text.c_str());
}

// Asks the driver for 3 frames of 1/60 s, 0.05 s in total, before printing the nodes to stdout,
// apart from error text on stderr.
int listNodes(Engine& engine) {
    ScriptDriver driver(engine, kHeadlessFrame);
    driver.runFor(kListFrames * kHeadlessFrame);
    std::fputs(driver.listNodes().c_str(), stdout);
    return 0;
}

bool haveDisplay();

// A folder, or a file that cannot be read, is a mistake in the command line;
// found before the data folder is touched. Not opened here: a pipe blocks.
Status checkScriptFile(const Options& options) {
    // No --script at all is valid and passes.
    if (options.script.empty())
        return {};
    // With an error code the test does not throw: a missing path just yields false and is left to
    // the access check below.
    std::error_code ec;
    if (std::filesystem::is_directory(options.script, ec))
        return Status::failure("--script: " + options.script.string() +
                               " is a folder, not a script");
    if (::access(options.script.c_str(), R_OK) != 0)
        return Status::failure("--script: cannot read " + options.script.string() + ": " +
                               std::strerror(errno));
    return {};
}

// For a player who started the game from a desktop menu and sees no terminal.
void showErrorBox(const std::string& text) {
    // A box that cannot be shown is merely logged, because the caller has already printed the same
    // text to stderr.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Chabaka", text.c_str(), nullptr) != 0)
        log::debug(std::string("No message box: ") + SDL_GetError());
}

int reportScript(const ScriptResult& result) {
    if (!result.ok) {
        std::fprintf(stderr, "chabaka: script step %d failed: %s: %s\n", result.line,
                     result.step.c_str(), result.error.c_str());
        return 1;
    }
    std::printf("script passed\n");
    return 0;
}

// The script in a window (two of them can race in one room side by side).
int runScriptInWindow(Engine& engine, AppContext& context, const Options& options,
                      std::istream& file) {
    render::WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.title = "Chabaka: " + options.script.filename().string();
    // Filled inside the window's body and read after runWindowed returns, so it has to live out
    // here.
    ScriptResult result;
    window.body = [&](render::SdlPresenter& presenter) {
        // The capture callback made in openServices looks here, so the presenter is published
        // while the script runs and cleared before the reference ends.
        context.presenter = &presenter;
        result = runScript(engine, file, [&presenter](const std::string& path) {
            return presenter.capturePng(path);
        });
        context.presenter = nullptr;
        // Success even when a step failed: the script's verdict travels in `result`, and this
        // status is kept for the window itself.
        return Status();
    };
    // A window error takes precedence; the script result is then not reported.
    if (Status s = render::runWindowed(engine, window); !s) {
        fail(s.error());
        return 1;
    }
    return reportScript(result);
}

int runScriptFile(Engine& engine, AppContext& context, const Options& options) {
    std::ifstream file(options.script);
    if (!file) {
        fail("cannot read the script " + options.script.string());
        return 2;
    }
    // Checked here rather than in runWindow, because a script with --window never reaches that
    // function.
    if (options.window) {
        if (!haveDisplay()) {
            fail("--window needs a display; run it under xvfb-run");
            return 1;
        }
        return runScriptInWindow(engine, context, options, file);
    }
    // The headless picture has a fixed size; the width and height options apply to the windowed
    // run.
    auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
    if (!presenter) {
        fail(presenter.error());
        return 1;
    }
    engine.setPresenter(presenter->get());
    render::SdlPresenter* shooter = presenter->get();
    context.presenter = shooter;
    ScriptResult result = runScript(
        engine, file, [shooter](const std::string& path) { return shooter->capturePng(path); });
    // The presenter is owned by this function while engine and context live on in the caller, so
    // both must let go of it before the return destroys it.
    engine.setPresenter(nullptr);
    context.presenter = nullptr;
    return reportScript(result);
}

// SDL falls back to a console or offscreen video driver when there is no
// desktop session, which would "open" a window nobody sees.
bool haveDisplay() {
    // Tests that a variable is present, not that a display answers. Naming a driver in
    // SDL_VIDEODRIVER is enough by itself, and a display that cannot be reached shows up later as
    // an error from runWindowed.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("SDL_VIDEODRIVER");
}

void failNoDisplay(const std::string& why) {
    fail("no display could be opened (" + why +
         "). Run the game under a virtual display with `xvfb-run scripts/play.sh`, or write a "
         "picture without a display with `--screenshot FILE --frames N`.");
}

int runWindow(Engine& engine, AppContext& context, const Options& options) {
    if (!haveDisplay()) {
        failNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }
    render::WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.onPresenter = [&context](render::SdlPresenter* p) { context.presenter = p; };
    // A picture dropped on the window answers the avatar's open file chooser.
    window.onDropFile = [&context](const std::string& path) {
        if (!context.picker || !context.picker->drop(path))
            log::debug("Dropped file ignored (no picture is being chosen): " + path);
    };
    Status status = render::runWindowed(engine, window);
    if (!status) {
        failNoDisplay(status.error());
        return 1;
    }
    return 0;
}

} // namespace

namespace {

// Where a device keeps its login for a shared server (owner-only).
constexpr const char* kServerLoginFile = "server_login.json";

// An operator's configured login wins; otherwise a CouchDB server is reached
// with the device's own account, made on first use.
db::Credentials serverCredentials(const AppContext& context) {
    const Config& config = context.config;
    db::Credentials configured{config.db_user, config.db_password};
    const bool shared = config.db.rfind("http://", 0) == 0 || config.db.rfind("https://", 0) == 0;
    if (!shared || !config.db_user.empty())
        return configured;
    // From here on the configured user is empty, so each early return below hands back a login
    // without a user name and the run carries on with it.
    auto id = deviceId(context.folder.profile(), context.folder.sharedDir());
    if (!id) {
        log::error("No server login (no device identifier): " + id.error());
        return configured;
    }
    auto account = db::DeviceAccount::open(context.folder.path() / kServerLoginFile, *id);
    if (!account) {
        log::error("No server login: " + account.error());
        return configured;
    }
    // Returned by value, so the login remains usable after the local account object is gone.
    return (*account)->credentials();
}

} // namespace

void openDatabase(AppContext& context) {
    context.serverLogin = serverCredentials(context);
    const db::Credentials& credentials = context.serverLogin;
    auto db = db::Database::open(context.config.db, credentials,
                                 samplePicturePreparer(context.config.db, credentials));
    if (!db) {
        log::error("Database not opened: " + db.error());
        return;
    }
    context.database = std::move(*db);
    rules::installConflictMerges(*context.database);
    context.database->setOffline(context.config.offline);
    log::debug("Database opened");
}

void openServices(AppContext& context) {
    const Config& config = context.config;
    context.web = std::make_unique<net::WebClient>();
    context.web->setOffline(config.offline);
    auto files = filestore::FileStore::open(config.db, context.serverLogin);
    if (files) {
        context.fileStore = std::move(*files);
        context.fileStore->setOffline(config.offline);
    } else {
        log::error("File store not opened: " + files.error());
    }
    context.picker = std::make_unique<ImagePicker>();
    context.shareSheet = std::make_unique<DesktopShareSheet>(render::setClipboardText);
    context.capture = [&context](const std::filesystem::path& path, int scale) -> Status {
        if (!context.presenter)
            return Status::failure("nothing is drawn in this run");
        context.presenter->requestCapture(path, scale);
        return {};
    };

    auto id = deviceId(context.folder.profile(), context.folder.sharedDir());
    if (!id)
        log::error("No device identifier: " + id.error());
    context.services = sync::Services{context.database.get(),   context.web.get(),
                                      context.fileStore.get(),  config.probeAddress(),
                                      id ? *id : std::string(), context.folder.path(),
                                      builtInAssetDir(),        {}};
    // A device's own account on a shared server has a place no other device reads.
    if (context.serverLogin.signUp) {
        if (auto address = db::parseCouchAddress(config.db, context.serverLogin))
            context.services.keepPrivate = [address = *address](const std::string& path,
                                                                const std::string& value) {
                return db::keepInOwnUser(address, path, value);
            };
    }
}

int runGame(int argc, const char* const* argv) {
    auto parsed = parseOptions(argc, argv);
    if (!parsed) {
        fail(parsed.error());
        std::fputs(optionsHelp().c_str(), stderr);
        return 2;
    }
    const Options& options = *parsed;
    if (options.help) {
        std::fputs(optionsHelp().c_str(), stdout);
        return 0;
    }

    if (Status s = checkScriptFile(options); !s) {
        fail(s.error());
        return 2;
    }
    const bool headless =
        options.listNodes || !options.script.empty() || !options.screenshot.empty();
    // The terminal gets what went wrong; the log file keeps every line.
    if (!options.verbose)
        log::setEchoLevel(log::Level::Error);
    // A window that cannot open is found before the data folder is made or
    // the database seeded.
    if (!headless || options.window) {
        if (!haveDisplay()) {
            if (options.window)
                fail("--window needs a display; run it under xvfb-run");
            else
                failNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
            return 1;
        }
        if (Status s = render::probeDisplay(); !s) {
            failNoDisplay(s.error());
            return 1;
        }
    }

    // The lock comes before anything reads or writes the folder: a second
    // game on it would overwrite the first one's progress with a stale copy.
    DataFolderOptions folderOptions;
    folderOptions.dataDir = options.dataDir;
    folderOptions.profile = options.profile;
    folderOptions.lock = true;
    auto folder = DataFolder::open(folderOptions);
    if (!folder) {
        fail(folder.error());
        if ((!headless || options.window) && haveDisplay())
            showErrorBox(folder.error());
        return 1;
    }
    if (Status s = openLogFile(*folder); !s)
        fail(s.error());

    AppContext context{*folder, Config::loadFromProcess(folder->sharedDir()), options};
    context.config.applyCommandLine(options);
    log::debug("Data folder: " + folder->path().string());
    log::debug("Configuration: " + context.config.redacted());
    openDatabase(context);
    if (!options.db.empty() && !context.database) {
        // Going on without the database asked for would pass for a run on it.
        fail("the database given by --db could not be opened (the reason is above)");
        return 1;
    }
    openServices(context);

    if (!options.screenshot.empty() && options.level >= 0) {
        GridShotOptions shot;
        shot.dataFolder = folder->path();
        Status s = renderGridScreenshot(options.screenshot, options.level, options.grid, shot);
        if (!s) {
            fail(s.error());
            return 1;
        }
        return 0;
    }

    std::unique_ptr<Clock> clock;
    if (headless)
        clock = std::make_unique<ManualClock>();
    else
        clock = std::make_unique<RealClock>();
    Engine engine(std::move(clock));
    ui::installUi(engine);
    // Our own adverts; they go before the engine whose nodes they use.
    ads::HouseAds houseAds(engine);
    registerScenes(engine, context);

    const std::string first = options.scene.empty() ? kFirstScene : options.scene;
    if (!engine.hasScene(first)) {
        fail("there is no scene named \"" + first + "\"");
        return 2;
    }
    engine.loadScene(first);
    engine.applyPending();

    if (options.listNodes)
        return listNodes(engine);
    if (!options.script.empty())
        return runScriptFile(engine, context, options);
    if (!options.screenshot.empty()) {
        const int frames = options.frames > 0 ? options.frames : 1;
        Status s = render::runHeadless(engine, frames, kHeadlessFrame, options.screenshot);
        if (!s) {
            fail(s.error());
            return 1;
        }
        return 0;
    }
    return runWindow(engine, context, options);
}

} // namespace chabaka::app
