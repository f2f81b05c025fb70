#include "core/Persistent.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/text/ArabicLetters.h"

namespace chabaka {

Persistent::Persistent(PersistentSetup setup)
    : utcNow(setup.utcNow ? std::move(setup.utcNow) : systemUtcClock()),
      m_dataFolder(std::move(setup.dataFolder)) {
    const Config& c = setup.config;
    uploadNew = static_cast<UploadNew>(c.uploadNew);
    store = static_cast<Store>(c.store);
    adsType = static_cast<AdsType>(c.adsType);
    ads = static_cast<Ads>(c.ads);
    fillAuto = static_cast<FillAuto>(c.fillAuto);
    locker = static_cast<Locker>(c.locker);
    test = static_cast<Test>(c.test);
    play_Method = static_cast<Play_Method>(c.play_Method);
    OldLastLevel = c.OldLastLevel;
    NewLastLevel = c.NewLastLevel;
    LinkStore = c.LinkStore;
    LinkApp = c.LinkApp;
    LinkBlogger = c.LinkBlogger;
    Link_Chabaka_Classic = c.Link_Chabaka_Classic;
    Link_Chabaka_Arabe = c.Link_Chabaka_Arabe;
    Link_Chabaka_Photoss = c.Link_Chabaka_Photoss;
    Arabe = text::defaultArabicLetters();
    language = setup.language;
}

const HelpsUsed& Persistent::helpsUsed() {
    if (!m_helps)
        m_helps = m_dataFolder.empty() ? HelpsUsed{} : loadHelpsUsed(m_dataFolder / kHelpsFile);
    return *m_helps;
}

void Persistent::recordHelp(int32_t level, int32_t grid, int32_t clue) {
    helpsUsed();
    if (!m_helps->add(level, grid, clue) || m_dataFolder.empty())
        return;
    if (Status saved = saveHelpsUsed(m_dataFolder / kHelpsFile, *m_helps); !saved)
        log::error("hints record not saved: " + saved.error());
}

Persistent::~Persistent() {
    if (instance() == this)
        instance() = nullptr;
}

void Persistent::Awake() {
    if (instance() && instance() != this) {
        // Every reload of the first scene builds another copy; the first one
        // stays in charge with everything it holds.
        m_duplicate = true;
        node().destroy();
        return;
    }
    instance() = this;
    node().markPersistent();

    const std::string folder = m_dataFolder.string();
    Logo_Path = folder + "/Logo.json";
    savedDataPath = folder + "/CharactersSaved.json";
    ChabakaDataPath = folder + "/Chabakat.json";
    path_Hystoric = folder + "/Hystorica.json";
    Load_Rooms_Played();
}

void Persistent::Start() {
    if (m_duplicate)
        return;
    OldLastChabaka = 0;
    NewLastChabaka = 0;
    if (FBC)
        FBC->setActive(true);
}

void Persistent::OnDestroy() {
    if (instance() == this)
        instance() = nullptr;
}

WriteBehind& Persistent::saver() {
    if (!m_saver)
        m_saver = std::make_unique<WriteBehind>();
    // The paths are public fields: a file follows its path if it is changed.
    if (!m_progressFile.valid() || m_progressFile.path() != savedDataPath) {
        m_progressFile = m_saver->addFile<PlayerData>(
            savedDataPath, [](const PlayerData& d, std::string& out) { toJsonText(d, out); },
            "DataSaved saved in game"); // exact: tests and operators match this line
        m_progressMirrored = false;
    }
    if (!m_historyFile.valid() || m_historyFile.path() != path_Hystoric)
        m_historyFile = m_saver->addFile<Rooms_Historic>(
            path_Hystoric,
            [](const Rooms_Historic& h, std::string& out) { out = toJsonTextIndented(h); },
            "Rooms_Historic saved in game"); // exact: tests and operators match this line
    return *m_saver;
}

// The arrays' buffers and sizes: a tree replaced or grown since the saver got
// its whole copy shows here, even when it was not replaced through adopt*.
bool Persistent::progressMirrored() const {
    if (!m_progressMirrored)
        return false;
    const auto& levels = playerData.levelInfos.get();
    if (m_progressShape.size() != levels.size() + 1 ||
        m_progressShape[0] != std::pair<const void*, std::size_t>(levels.data(), levels.size()))
        return false;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const auto& infos = levels[l].chabakaInfos.get();
        if (m_progressShape[l + 1] !=
            std::pair<const void*, std::size_t>(infos.data(), infos.size()))
            return false;
    }
    return true;
}

void Persistent::noteProgressShape() {
    const auto& levels = playerData.levelInfos.get();
    m_progressShape.clear();
    m_progressShape.emplace_back(levels.data(), levels.size());
    for (const LevelInfo& level : levels)
        m_progressShape.emplace_back(level.chabakaInfos->data(), level.chabakaInfos.size());
    m_progressMirrored = true;
}

void Persistent::SaveDataSavedInGame() {
    saver();
    // A whole copy: rare (the loader, the first grid save of a run), never per letter.
    m_progressFile.replace(playerData);
    noteProgressShape();
}

void Persistent::SaveDataSavedInGame(int32_t level, int32_t grid) {
    saver();
    const ChabakaInfo* record = findChabakaInfo(playerData, level, grid);
    if (!record || !progressMirrored()) {
        SaveDataSavedInGame();
        return;
    }
    const auto l = static_cast<std::size_t>(level);
    const auto g = static_cast<std::size_t>(grid);
    m_progressFile.change([l, g, copy = *record](PlayerData& d) {
        // Same shape as the live tree (checked above), so the indexes hold.
        d.levelInfos.set()[l].chabakaInfos.set()[g] = copy;
    });
}

void Persistent::flushSaves() {
    if (m_saver)
        m_saver->flush();
}

std::optional<std::string> Persistent::saveFailure() const {
    return m_saver ? m_saver->failure() : std::nullopt;
}

void Persistent::SaveChabakaToGame() {
    if (writeLocalFile(ChabakaDataPath, toJsonText(chabakaData)))
        log::debug("ChabakaData saved in game"); // exact: tests and operators match this line
}

void Persistent::Load_Rooms_Played() {
    auto loaded = loadRoomsHistoricFile(path_Hystoric);
    if (!loaded)
        return; // missing (or kept aside as unusable): the history stays as it is
    rooms_Historic = std::move(*loaded);
    Current_ChabakaInfo = nullptr;       // it pointed into the history just replaced
    log::debug("Rooms_Historic Loaded"); // exact: tests and operators match this line
    Delete_Old_Rooms_Played();
}

void Persistent::Delete_Old_Rooms_Played() {
    Today = utcDayText(utcNow());
    pruneRoomsHistory(rooms_Historic, Today);
    if (Current_ChabakaInfo) {
        bool kept = false;
        for (auto& entry : rooms_Historic.room_Played)
            kept = kept || &entry.chabakaInfo == Current_ChabakaInfo;
        if (!kept)
            Current_ChabakaInfo = nullptr;
    }
}

void Persistent::Save_Rooms_Played() {
    saver();
    // A day's rooms: small enough to hand over whole.
    m_historyFile.replace(rooms_Historic);
}

void Persistent::Find_Current_ChabakaInfo() {
    const std::string today = utcDayText(utcNow());
    const std::string key =
        roomPlayedKey(MyRoomName, chabaka_Proposed.Level_Number, chabaka_Proposed.Chabaka_Number);
    if (Room_Played* found = findRoomPlayed(rooms_Historic, key, today)) {
        Current_ChabakaInfo = &found->chabakaInfo;
        return;
    }
    Creat_New_Room_Played();
}

void Persistent::Creat_New_Room_Played() {
    Room_Played& entry = appendRoomPlayed(
        rooms_Historic,
        roomPlayedKey(MyRoomName, chabaka_Proposed.Level_Number, chabaka_Proposed.Chabaka_Number),
        utcDayText(utcNow()), chabaka_Proposed.Total);
    Current_ChabakaInfo = &entry.chabakaInfo;
    Save_Rooms_Played();
}

void Persistent::Quit() {
    engine().quit();
}

void Persistent::adoptChabakaData(ChabakaData content) {
    chabakaData = std::move(content);
    if (fitProgressToContent(playerData, chabakaData))
        m_progressMirrored = false;
}

void Persistent::adoptPlayerData(PlayerData progress) {
    playerData = std::move(progress);
    fitProgressToContent(playerData, chabakaData);
    m_progressMirrored = false; // the saver's copy is of the old tree
}

Chabaka* Persistent::currentChabaka() {
    return findChabaka(chabakaData, PlayState::LevelNumber(), PlayState::ChabakaNumber());
}

ChabakaInfo* Persistent::currentLevelChabakaInfo() {
    return findChabakaInfo(playerData, PlayState::LevelNumber(), PlayState::ChabakaNumber());
}

bool Persistent::isArabic(std::string_view text) const {
    return text::containsArabic(text, Arabe);
}

Node& buildPersistentScene(Engine&, Node& root, const PersistentSetup& setup) {
    Node& node = root.addChild("Persistent");
    // Inactive while the state is added, so that it is set up with its FBC known.
    node.setActive(false);
    Node& fbc = node.addChild("FBC");
    fbc.setActive(false);
    auto& state = node.addComponent<Persistent>(setup);
    state.FBC = &fbc;
    node.setActive(true);
    return node;
}

std::function<void(Engine&, Node&)> persistentScene(PersistentSetup setup) {
    return [setup = std::move(setup)](Engine& engine, Node& root) {
        buildPersistentScene(engine, root, setup);
    };
}

} // namespace chabaka
