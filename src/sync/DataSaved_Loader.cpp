// The start-up loader's states, in the order a start goes through them. A
// step that asks the database or the probe leaves a reply in a mailbox or a
// flag; Update, once per frame, takes it and moves on.
//
//   Started     progress already in memory (back in the first scene): Content;
//               else Progress.
//   Progress    the local progress file: read, the account given this device's
//               identifier, then Uploading. No usable file (a damaged one is
//               kept aside, and a notice says so before the game opens): the
//               probe, then one read of the player's cloud copy (this
//               device's when the account's identifier names no node).
//                 probe fails          -> Stopped "Internet Not Exist!!!"; with
//                                         a damaged file and the content cached,
//                                         Template (the notice says the cloud
//                                         copy comes back at the next start)
//                 read fails           -> Stopped "Error To Loading!!!"
//                 copy found           -> saved locally; Uploading if the
//                                         identifier changed, else Content
//                 no copy              -> Template
//                 copy does not parse  -> Unreadable copy
//   Unreadable  the copy's text is logged (cut); nothing is written. The screen
//   copy        offers Retry (Progress again) and Start_Afresh, which asks;
//               Confirm_Afresh goes on to Template, whose upload is the only
//               write over the unreadable copy.
//   Template    the shipped progress, saved locally, the account given this
//               device's identifier; Uploading. Unreadable template -> Stopped
//               "Error To Loading!!!".
//   Uploading   one conditional write of the progress merged grid by grid with
//               the cloud copy (the more complete record of each grid wins;
//               what the cloud added is adopted and saved locally); a copy
//               that does not parse is left alone. After Confirm_Afresh, the
//               whole template instead. Content once it has finished,
//               whatever the outcome.
//   Content     the local content cache: read, then Checking. None (a damaged
//               one is kept aside): Downloading.
//   Checking    the probe, then two existence reads past the cached grids.
//                 probe fails or a read fails -> Opening (on the cache)
//                 a newer grid exists         -> Downloading
//                 none                        -> Opening
//   Downloading one read of the whole content: saved to the cache, Opening.
//                 fails or does not parse, with content in memory -> Opening
//                 without any -> Stopped, in Arabic: the read failed, or the
//                                content is missing or does not parse
//   Stopped     the message and the retry control, which reruns the step that
//               failed.
//   Opening     Play: the game scene, after any notice has been up long enough.
#include "sync/DataSaved_Loader.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/net/ConnectivityProbe.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace chabaka {

namespace fs = std::filesystem;

namespace {

// A record's text for the log: a bad copy may be large, and the log is not
// the place to keep it whole.
std::string excerpt(const nlohmann::ordered_json& value, size_t limit) {
    std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace

DataSaved_Loader::DataSaved_Loader(const sync::Services& services) : m_services(services) {}

Persistent* DataSaved_Loader::state() const {
    return persistent ? persistent : Persistent::instance();
}

bool DataSaved_Loader::hasProgress() const {
    Persistent* s = state();
    return s && !s->playerData.levelInfos.empty();
}

void DataSaved_Loader::say(const std::string& text) {
    if (!Info)
        return;
    if (const Persistent* s = state(); s && s->language == Language::Arabic) {
        if (std::string_view arabic = arabicForm(text); !arabic.empty()) {
            sayArabic(std::string(arabic));
            return;
        }
    }
    Info->text = text;
    Info->shaping.reset(); // the fixed texts are shown as they are
}

void DataSaved_Loader::sayArabic(const std::string& text) {
    if (!Info)
        return;
    Info->text = text;
    Info->shaping = text::ShapeOptions{};
}

void DataSaved_Loader::showControls(bool retry, bool afresh, bool confirm) {
    if (retryButton)
        retryButton->setActive(retry);
    if (afreshButton)
        afreshButton->setActive(afresh);
    if (confirmButton)
        confirmButton->setActive(confirm);
}

void DataSaved_Loader::stop(Stop at, const std::string& message, bool arabic) {
    m_stopped = at;
    if (arabic)
        sayArabic(message);
    else
        say(message);
    showControls(true, at == Stop::CloudCopy, false);
}

void DataSaved_Loader::Retry() {
    const Stop at = m_stopped;
    if (at == Stop::None)
        return;
    m_stopped = Stop::None;
    m_afreshAsked = false;
    showControls(false, false, false);
    say("");
    if (at == Stop::Progress || at == Stop::CloudCopy)
        Load_DataSaved();
    else if (at == Stop::Content)
        Load_Chabaka_From_Server();
}

void DataSaved_Loader::Start_Afresh() {
    if (m_stopped != Stop::CloudCopy)
        return;
    m_afreshAsked = true;
    sayArabic(kConfirmAfresh);
    showControls(true, false, true);
}

void DataSaved_Loader::Confirm_Afresh() {
    if (m_stopped != Stop::CloudCopy || !m_afreshAsked)
        return;
    m_stopped = Stop::None;
    m_afreshAsked = false;
    showControls(false, false, false);
    say("");
    log::debug("The player chose to start afresh over the unreadable cloud copy");
    m_progressDamaged = false; // the player knows already: no notice on top
    m_replaceCloudCopy = true;
    startFromTemplate();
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
    m_stopped = Stop::None;
    m_afreshAsked = false;
    showControls(false, false, false);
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
            std::error_code absent;
            if (m_progressDamaged && fs::exists(ChabakaDataPath, absent)) {
                // The content is here: play on the template rather than not at
                // all; the next start with a network merges the cloud copy in.
                log::error("Damaged progress and no network: starting from the template");
                m_offlineAfresh = true;
                startFromTemplate();
                return;
            }
            stop(Stop::Progress, kNoInternet);
            return;
        }
        std::string userId = state()->account.UserID.get();
        if (!db::isValidKey(userId)) {
            // Such an identifier names no player's node; the steps that follow
            // give the account the device's identifier anyway.
            log::error("The account's identifier " + excerpt(nlohmann::ordered_json(userId), 100) +
                       " is not usable; reading this device's cloud copy");
            userId = m_services.deviceId;
        }
        readCloudCopy(userId);
    });
}

void DataSaved_Loader::readCloudCopy(const std::string& userId) {
    auto node = sync::playerNode(m_services, userId);
    if (!node) {
        log::error("Progress not read from the server: " + node.error());
        stop(Stop::Progress, kLoadError);
        return;
    }
    const bool another = userId != m_services.deviceId;
    node->getValue([flags = m_flags, progress = m_serverProgress, failed = m_progressFailed,
                    unreadable = m_cloudUnreadable, readOwn = m_readOwnCopy, another,
                    userId](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            // Kept under the login of the device it came from, which did not
            // come along: never a dead end on the loader.
            if (another && (snap.error().find("HTTP 401") != std::string::npos ||
                            snap.error().find("HTTP 403") != std::string::npos)) {
                log::error("The cloud copy of " + userId +
                           " is kept under that device's login, which this device does not have "
                           "(bring its server_login.json along): reading this device's own");
                readOwn->put(true);
                return;
            }
            log::error("Progress not read from the server: " + snap.error());
            failed->put(snap.error());
            return;
        }
        if (!snap->exists()) {
            log::debug("Not Exist"); // exact: tests and operators match this line
            flags->DataSaved_Not_Exist_in_Firebase = true;
            return;
        }
        log::debug("Exist"); // exact: tests and operators match this line
        auto parsed = fromJson<PlayerData>(snap->value());
        if (!parsed || parsed->levelInfos.empty()) {
            // Never replaced behind the player's back: the screen asks.
            const std::string why = parsed ? "no levels" : parsed.error();
            log::error("Progress on the server is not usable: " + why);
            log::error("The unusable copy: " + excerpt(snap->value(), kLoggedCopyBytes));
            unreadable->put(why);
            return;
        }
        progress->put(std::move(*parsed));
        flags->DataSaved_From_Server = true;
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
    if (m_progressFailed->take())
        stop(Stop::Progress, kLoadError);
    if (m_readOwnCopy->take())
        readCloudCopy(deviceId);
    if (m_cloudUnreadable->take())
        stop(Stop::CloudCopy, kBadCloudCopy, true);
    if (auto failure = m_contentFailed->take())
        contentFailed(*failure);
    if (auto connected = m_connection->take()) {
        auto action = std::move(m_connectionAction);
        m_connectionAction = nullptr;
        if (action)
            action(*connected);
    }
    // The upload step goes on once its write has finished, whatever the outcome.
    if (m_uploaded->take()) {
        // Parked before the outcome: what the cloud copy added.
        if (auto merged = m_mergedProgress->take()) {
            s->adoptPlayerData(std::move(*merged));
            s->SaveDataSavedInGame();
        }
        LoadChabakaFromGame();
    }
    pollNewContentCheck();
    if (m_playing)
        return;

    if (f.DataSaved_From_Game && hasProgress()) {
        f.DataSaved_From_Game = false;
        log::debug("data loaded from disk"); // exact: tests and operators match this line
        if (s->account.UserID.get() != deviceId) {
            log::debug("userid != deviceNumber"); // exact: tests and operators match this line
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
        startFromTemplate();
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

void DataSaved_Loader::startFromTemplate() {
    Persistent* s = state();
    auto shipped = readTemplate();
    if (!shipped) {
        log::error("The progress template could not be read: " + shipped.error());
        stop(Stop::Progress, kLoadError);
        return;
    }
    s->adoptPlayerData(std::move(*shipped));
    s->SaveDataSavedInGame();
    if (m_progressDamaged)
        notice(m_offlineAfresh ? kDamagedOffline : kDamagedTemplate);
    s->account.UserID = m_services.deviceId;
    writeAccount();
    uploader();
}

void DataSaved_Loader::uploader() {
    Persistent* s = state();
    auto node = sync::playerNode(m_services, s->account.UserID.get());
    if (!node) {
        log::error("DataSaved not uploaded: " + node.error());
        m_uploaded->put(false);
        return;
    }
    if (m_replaceCloudCopy) {
        // The player chose to start afresh over an unreadable copy.
        m_replaceCloudCopy = false;
        node->setRawJsonValue(toJsonText(s->playerData), [box = m_uploaded](const Status& done) {
            if (done)
                log::debug("DataSaved uploaded to the server");
            else
                log::error("DataSaved not uploaded: " + done.error());
            box->put(done.ok());
        });
        return;
    }
    // One conditional write merged grid by grid with what the server holds:
    // a stale local file (a save lost to a full disk) never replaces a more
    // complete cloud copy, and what only this device has reaches the cloud.
    auto merged = std::make_shared<PlayerData>();
    node->child("levelInfos")
        .runTransaction(
            [local = s->playerData, merged](const db::DataSnapshot& current) {
                PlayerData cloud;
                if (current.exists()) {
                    auto parsed = fromJson<PlayerData>(
                        nlohmann::ordered_json{{"levelInfos", current.value()}});
                    if (!parsed) {
                        log::error("Progress on the server is not usable: " + parsed.error() +
                                   "; it is left as it is");
                        return db::TransactionResult::abort();
                    }
                    cloud = std::move(*parsed);
                }
                *merged = mergeProgress(local, cloud);
                const nlohmann::json whole = nlohmann::json::parse(toJsonText(*merged));
                return db::TransactionResult::success(whole.at("levelInfos"));
            },
            [box = m_uploaded, merged, local = s->playerData, adopted = m_mergedProgress](
                const Status& error, bool committed, const db::DataSnapshot&) {
                if (!error.ok()) {
                    log::error("DataSaved not uploaded: " + error.error());
                } else if (committed) {
                    log::debug("DataSaved uploaded to the server");
                    if (!(*merged == local)) {
                        log::debug("DataSaved merged with the server's copy");
                        adopted->put(std::move(*merged));
                    }
                }
                box->put(error.ok() && committed);
            });
}

void DataSaved_Loader::LoadChabakaFromGame() {
    if (auto cached = loadChabakaDataFile(ChabakaDataPath)) {
        state()->adoptChabakaData(std::move(*cached));
        log::debug("Chabaka loaded from disk"); // exact: tests and operators match this line
        m_flags->ChabakaData_Loaded = true;
        return;
    }
    Load_Chabaka_From_Server();
}

void DataSaved_Loader::Load_Chabaka_From_Server() {
    auto ref = sync::reference(m_services, sync::kContentNode);
    if (!ref) {
        contentFailed({ref.error(), false});
        return;
    }
    ref->getValue([flags = m_flags, content = m_serverContent,
                   failed = m_contentFailed](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            failed->put({snap.error(), false});
            return;
        }
        if (!snap->exists()) {
            failed->put({"the node is missing", true});
            return;
        }
        auto parsed = fromJson<ChabakaData>(snap->value());
        if (!parsed || parsed->level.empty()) {
            failed->put({parsed ? "no levels" : parsed.error(), true});
            return;
        }
        content->put(std::move(*parsed));
        log::debug("Chabaka loaded from server"); // exact: tests and operators match this line
        flags->ChabakaData_Loaded_Firebase = true;
    });
}

void DataSaved_Loader::contentFailed(const ContentFailure& failure) {
    log::error("Chabaka not loaded from server: " + failure.why);
    Persistent* s = state();
    if (s && !s->chabakaData.level.empty()) {
        log::debug("Opening on the cached content");
        Play(); // it will do until the next start
        return;
    }
    stop(Stop::Content, failure.unreadable ? kBadContent : kNoContent, true);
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
            log::debug("New level  to load"); // exact: tests and operators match this line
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
    sayArabic(text);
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
    if (text) {
        const Persistent* p = Persistent::instance();
        const Language language = p ? p->language : Language::Original;
        text->text = words("Wait Please...", language); // exact: players see it as written
        if (language == Language::Arabic)
            text->shaping = text::ShapeOptions{};
        else
            text->shaping.reset();
    }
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
