#include "sync/DataSaved_Loader.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/net/ConnectivityProbe.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace chabaka {

namespace fs = std::filesystem;

DataSaved_Loader::DataSaved_Loader(const sync::Services& services) : m_services(services) {}

Persistent* DataSaved_Loader::state() const {
    return persistent ? persistent : Persistent::instance;
}

bool DataSaved_Loader::hasProgress() const {
    Persistent* s = state();
    return s && !s->playerData.levelInfos.empty();
}

void DataSaved_Loader::say(const std::string& text) {
    if (Info)
        Info->text = text;
}

void DataSaved_Loader::stop(Stop at, const std::string& message) {
    m_stopped = at;
    say(message);
    if (retryButton)
        retryButton->setActive(true);
}

void DataSaved_Loader::Retry() {
    const Stop at = m_stopped;
    m_stopped = Stop::None;
    if (retryButton)
        retryButton->setActive(false);
    say("");
    if (at == Stop::Progress)
        Load_DataSaved();
    else if (at == Stop::Content)
        Load_Chabaka_From_Server();
}

void DataSaved_Loader::Start() {
    const fs::path& folder = m_services.dataFolder;
    Account_Path = (folder / "account_Path.json").string();
    savedDataPath = (folder / "CharactersSaved.json").string();
    ChabakaDataPath = (folder / "Chabakat.json").string();
    if (DataSavedFile.empty())
        DataSavedFile = progressTemplateFile(m_services.assetDir);
    Flags& f = *m_flags;
    f.DataSaved_From_Game = false;
    f.DataSaved_From_Server = false;
    f.New_Chabaka_To_Load = false;
    f.isUpdated = false;
    f.ChabakaData_Loaded_Firebase = false;
    f.DataSaved_Not_Exist_in_Firebase = false;
    if (Loading_Panel)
        Loading_Panel->setActive(true);
    if (retryButton)
        retryButton->setActive(false);
    if (!state()) {
        log::error("The start-up loader found no global state");
        return;
    }
    if (hasProgress())
        LoadChabakaFromGame(); // back in the first scene: progress is in memory
    else
        Load_DataSaved();
}

void DataSaved_Loader::Load_DataSaved() {
    state()->flushSaves(); // a save of this run may still be on its way to the file
    std::error_code ec;
    const bool existed = fs::exists(savedDataPath, ec);
    if (auto local = loadPlayerDataFile(savedDataPath)) {
        state()->adoptPlayerData(std::move(*local));
        m_flags->DataSaved_From_Game = true;
        return;
    }
    // A file that was there but could not be used has been kept aside.
    if (existed && !fs::exists(savedDataPath, ec))
        m_progressDamaged = true;
    Check_Connection([this](bool connected) {
        if (!connected) {
            stop(Stop::Progress, kNoInternet);
            return;
        }
        auto node = sync::playerNode(m_services, state()->account.UserID.get());
        if (!node) {
            log::error("Progress not read from the server: " + node.error());
            stop(Stop::Progress, kLoadError);
            return;
        }
        node->getValue([flags = m_flags, progress = m_serverProgress,
                        failed = m_progressFailed](const Expected<db::DataSnapshot>& snap) {
            if (!snap) {
                log::error("Progress not read from the server: " + snap.error());
                failed->put(snap.error());
                return;
            }
            if (!snap->exists()) {
                log::debug("Not Exist");
                flags->DataSaved_Not_Exist_in_Firebase = true;
                return;
            }
            log::debug("Exist");
            auto parsed = fromJson<PlayerData>(snap->value());
            if (!parsed || parsed->levelInfos.empty()) {
                // Never replace a cloud copy that could not be read with the template.
                const std::string why = parsed ? "no levels" : parsed.error();
                log::error("Progress on the server is not usable: " + why);
                failed->put(why);
                return;
            }
            progress->put(std::move(*parsed));
            flags->DataSaved_From_Server = true;
        });
    });
}

Expected<PlayerData> DataSaved_Loader::readTemplate() const {
    // Part of the game, not the player's: never moved aside like a local file.
    auto text = readLocalFile(DataSavedFile);
    if (!text)
        return Expected<PlayerData>::failure(text.error());
    if (!text->has_value())
        return Expected<PlayerData>::failure(DataSavedFile.string() + " is missing");
    auto parsed = fromJsonText<PlayerData>(**text);
    if (parsed && parsed->levelInfos.empty())
        return Expected<PlayerData>::failure(DataSavedFile.string() + " holds no level");
    return parsed;
}

void DataSaved_Loader::writeAccount() {
    Persistent* s = state();
    if (!writeLocalFile(Account_Path, toJsonText(s->account)))
        log::error("Account not saved after the identifier changed");
}

void DataSaved_Loader::Update() {
    Persistent* s = state();
    if (!s || m_playing)
        return;
    Flags& f = *m_flags;
    const std::string& deviceId = m_services.deviceId;

    // Replies parked by the worker replace the records here, on the main loop.
    if (auto progress = m_serverProgress->take())
        s->adoptPlayerData(std::move(*progress));
    if (auto content = m_serverContent->take())
        s->adoptChabakaData(std::move(*content));
    if (auto why = m_progressFailed->take())
        stop(Stop::Progress, kLoadError);
    if (auto why = m_contentFailed->take())
        contentFailed(*why);
    if (auto connected = m_connection->take()) {
        auto action = std::move(m_connectionAction);
        m_connectionAction = nullptr;
        if (action)
            action(*connected);
    }
    // The upload step goes on once its write has finished, whatever the outcome.
    if (m_uploaded->take())
        LoadChabakaFromGame();
    pollNewContentCheck();
    if (m_playing)
        return;

    if (f.DataSaved_From_Game && hasProgress()) {
        f.DataSaved_From_Game = false;
        log::debug("data loaded from disk");
        if (s->account.UserID.get() != deviceId) {
            log::debug("userid != deviceNumber");
            s->account.UserID = deviceId;
            writeAccount();
        }
        uploader();
    }
    if (f.DataSaved_From_Server && hasProgress()) {
        f.DataSaved_From_Server = false;
        s->SaveDataSavedInGame();
        if (m_progressDamaged)
            notice(kDamagedRestored);
        if (s->account.UserID.get() != deviceId) {
            s->account.UserID = deviceId;
            writeAccount();
            uploader();
        } else {
            LoadChabakaFromGame();
        }
    }
    if (f.DataSaved_Not_Exist_in_Firebase) {
        f.DataSaved_Not_Exist_in_Firebase = false;
        auto shipped = readTemplate();
        if (!shipped) {
            log::error("The progress template could not be read: " + shipped.error());
            stop(Stop::Progress, kLoadError);
        } else {
            s->adoptPlayerData(std::move(*shipped));
            s->SaveDataSavedInGame();
            if (m_progressDamaged)
                notice(kDamagedTemplate);
            s->account.UserID = deviceId;
            writeAccount();
            uploader();
        }
    }
    if (f.ChabakaData_Loaded) {
        f.ChabakaData_Loaded = false;
        Check_Connection([this](bool connected) {
            if (connected)
                Find_New_Chabaka();
            else
                Play();
        });
    }
    if (f.ChabakaData_Loaded_Firebase) {
        f.ChabakaData_Loaded_Firebase = false;
        // The worker parks the content, then raises the flag: both may have
        // happened since the take above, and the game must not open without it.
        if (auto content = m_serverContent->take())
            s->adoptChabakaData(std::move(*content));
        s->SaveChabakaToGame();
        // Progress and content are both in memory: go on to the game.
        Play();
    }
    if (f.New_Chabaka_To_Load) {
        f.New_Chabaka_To_Load = false;
        Load_Chabaka_From_Server();
    }
    if (f.isUpdated) {
        f.isUpdated = false;
        Play();
    }
}

void DataSaved_Loader::uploader() {
    Persistent* s = state();
    auto node = sync::playerNode(m_services, s->account.UserID.get());
    if (!node) {
        log::error("DataSaved not uploaded: " + node.error());
        m_uploaded->put(false);
        return;
    }
    node->setRawJsonValue(toJsonText(s->playerData), [box = m_uploaded](const Status& done) {
        if (done)
            log::debug("DataSaved uploaded to the server");
        else
            log::error("DataSaved not uploaded: " + done.error());
        box->put(done.ok());
    });
}

void DataSaved_Loader::LoadChabakaFromGame() {
    if (auto cached = loadChabakaDataFile(ChabakaDataPath)) {
        state()->adoptChabakaData(std::move(*cached));
        log::debug("Chabaka loaded from disk");
        m_flags->ChabakaData_Loaded = true;
        return;
    }
    Load_Chabaka_From_Server();
}

void DataSaved_Loader::Load_Chabaka_From_Server() {
    auto ref = sync::reference(m_services, sync::kContentNode);
    if (!ref) {
        contentFailed(ref.error());
        return;
    }
    ref->getValue([flags = m_flags, content = m_serverContent,
                   failed = m_contentFailed](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            failed->put(snap.error());
            return;
        }
        auto parsed = fromJson<ChabakaData>(snap->value());
        if (!parsed || parsed->level.empty()) {
            failed->put(parsed ? "no levels" : parsed.error());
            return;
        }
        content->put(std::move(*parsed));
        log::debug("Chabaka loaded from server");
        flags->ChabakaData_Loaded_Firebase = true;
    });
}

void DataSaved_Loader::contentFailed(const std::string& why) {
    log::error("Chabaka not loaded from server: " + why);
    Persistent* s = state();
    if (s && !s->chabakaData.level.empty()) {
        Play(); // the cached content will do until the next start
        return;
    }
    stop(Stop::Content, kNoContent);
}

namespace {

std::string levelPath(int32_t level) {
    return std::string(sync::kContentNode) + "/level/" + std::to_string(level);
}

} // namespace

void DataSaved_Loader::probeNode(const std::string& path,
                                 const std::shared_ptr<sync::Mailbox<NodeProbe>>& box) {
    auto ref = sync::reference(m_services, path);
    if (!ref) {
        box->put(NodeProbe{false, false, ref.error()});
        return;
    }
    ref->getValue([box](const Expected<db::DataSnapshot>& snap) {
        if (snap)
            box->put(NodeProbe{true, snap->exists(), {}});
        else
            box->put(NodeProbe{false, false, snap.error()});
    });
}

void DataSaved_Loader::Find_New_Chabaka() {
    const ChabakaData& content = state()->chabakaData;
    OldLastLevel = static_cast<int32_t>(content.level.size()) - 1;
    OldLastChabaka = static_cast<int32_t>(content.level.back().chabaka.size()) - 1;
    probeNode(levelPath(OldLastLevel + 1), m_levelProbe);
}

void DataSaved_Loader::pollNewContentCheck() {
    if (auto level = m_levelProbe->take()) {
        if (!level->ok) {
            log::error("New content not checked: " + level->error);
            Play(); // the cache is in memory
            return;
        }
        if (level->exists) {
            NewLastLevel = OldLastLevel + 1;
            log::debug("New level  to load");
        } else {
            NewLastLevel = OldLastLevel;
            log::debug("No New levels  to load");
        }
        // One past the last grid of the last cached level, in whichever level
        // the first probe settled on.
        probeNode(levelPath(NewLastLevel) + "/chabaka/" + std::to_string(OldLastChabaka + 1),
                  m_gridProbe);
    }
    if (auto grid = m_gridProbe->take()) {
        if (!grid->ok) {
            log::error("New content not checked: " + grid->error);
            Play();
            return;
        }
        if (grid->exists) {
            NewLastChabaka = OldLastChabaka + 1;
            m_flags->New_Chabaka_To_Load = true;
        } else {
            NewLastChabaka = OldLastChabaka;
            m_flags->isUpdated = true;
        }
    }
}

void DataSaved_Loader::Check_Connection(std::function<void(bool)> action) {
    m_connectionAction = std::move(action);
    auto box = m_connection;
    if (!m_services.web) {
        box->put(false);
        return;
    }
    // The probe object lives as long as its request.
    auto probe = std::make_shared<net::ConnectivityProbe>(*m_services.web);
    probe->check(m_services.probeAddress,
                 [box, probe](bool connected) mutable { box->put(connected); });
}

void DataSaved_Loader::notice(const std::string& text) {
    say(text);
    m_noticeUntil = engine().realtime() + kNoticeSeconds;
}

void DataSaved_Loader::Play() {
    if (m_playing)
        return;
    m_playing = true;
    // A notice about the player's progress stays up long enough to be read.
    const double wait = m_noticeUntil - engine().realtime();
    if (wait > 0)
        invoke(wait, [this] { engine().loadScene(gameScene); });
    else
        engine().loadScene(gameScene);
}

// ---- FirstSliser

void FirstSliser::OnEnable() {
    if (text)
        text->text = "Wait Please...";
    startTask(run());
}

Task FirstSliser::run() {
    for (;;) {
        for (int v = 0; v <= 99; ++v) {
            if (slider)
                slider->setValue(static_cast<float>(v));
            co_await nextFrame();
        }
        co_await nextFrame();
    }
}

} // namespace chabaka
