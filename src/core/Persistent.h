// The global game state: the one long-lived object every screen reaches
// through `Persistent::instance()`. It owns the live content, the player's
// progress, account and rooms history, the remote settings and the state of
// the joined room, and it survives every scene change. Everything here is
// read and written on the main thread.
#pragma once

#include "core/HelpsUsed.h"
#include "core/Language.h"
#include "core/PlayContext.h"
#include "core/Records.h"
#include "core/RoomsHistory.h"
#include "core/WriteBehind.h"
#include "platform/device/Config.h"
#include "platform/engine/Behaviour.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chabaka {

class Node;
namespace online {
class RoomController; // the room screen's controller
class LoobyManager;   // the lobby's controller
} // namespace online

enum class TypeChabaka : int32_t { All = 0, Today = 1, Weak = 2, OnLine = 3, Random = 4 };
enum class Play_Method : int32_t { Without_Internet = 0, With_Internet = 1 };
enum class Store : int32_t { NotSelected = 0, Samsung = 1, Google = 2 };
enum class AdsType : int32_t { Android = 0, Ios = 1 };
enum class Ads : int32_t { No = 0, Yes = 1 };
enum class FillAuto : int32_t { No = 0, Yes = 1 };
enum class Locker : int32_t { No = 0, Yes = 1 };
enum class UploadNew : int32_t { No = 0, Yes = 1 };
enum class Test : int32_t { No = 0, Yes = 1 };

// What the first scene gives the state when it builds it.
struct PersistentSetup {
    std::filesystem::path dataFolder; // the persistent data folder
    Config config;                    // switches, links, OldLastLevel, NewLastLevel
    UtcClock utcNow = systemUtcClock();
    Language language = Language::Original; // what the player reads
};

class Persistent : public Behaviour {
public:
    explicit Persistent(PersistentSetup setup);
    ~Persistent() override;

    // ---- one per player, in the current play context (core/PlayContext.h)
    static Persistent*& instance() { return currentPlay().persistent; }
    static int32_t& Score() { return currentPlay().Score; }
    static int32_t& Total() { return currentPlay().Total; }
    static std::string& Winer_Name() { return currentPlay().Winer_Name; }
    static bool& Reset_Ready() { return currentPlay().Reset_Ready; }

    // ---- per object, in declaration order
    UploadNew uploadNew = UploadNew::No;
    Store store = Store::Google;
    AdsType adsType = AdsType::Android;
    Ads ads = Ads::Yes;
    FillAuto fillAuto = FillAuto::No;
    Locker locker = Locker::No;
    Test test = Test::No;
    TypeChabaka typeChabaka = TypeChabaka::All;
    Play_Method play_Method = Play_Method::With_Internet;
    int32_t OldLastLevel = 0;
    int32_t OldLastChabaka = 0;
    int32_t NewLastLevel = 0;
    int32_t NewLastChabaka = 0;
    std::string LinkStore;
    std::string LinkApp;
    std::string LinkBlogger;
    std::string Link_Chabaka_Classic;
    std::string Link_Chabaka_Arabe;
    std::string Link_Chabaka_Photoss;
    Account account;
    std::string MyRoomName;
    std::any My_Logo;                                       // the picture beside the chat input
    Node* FBC = nullptr;                                    // carries the remote settings reader
    std::optional<Firebase_Controller> firebase_Controller; // absent until read
    ChabakaData chabakaData;
    PlayerData playerData; // no levels until the loader has run
    online::RoomController* roomController = nullptr;
    online::LoobyManager* loobyManager = nullptr;
    Players This_Player;
    int32_t Order_Player = 0;
    Chabaka_proposed chabaka_Proposed;
    std::string Today;
    // The progress record of the room grid being played: an entry of
    // rooms_Historic, or nullptr.
    ChabakaInfo* Current_ChabakaInfo = nullptr;
    Rooms_Historic rooms_Historic;
    std::string Logo_Path;
    std::string savedDataPath;
    std::string ChabakaDataPath;
    std::string path_Hystoric;
    std::vector<std::string> Arabe;
    // The display language of this run (the settings panel changes it).
    Language language = Language::Original;

    // The current UTC time (replaceable so that tests can stand at midnight).
    UtcClock utcNow;

    // ---- local files and the rooms history
    // The progress and rooms history saves hand their record over to the
    // write-behind saver and return at once; the file is written on its worker.
    void SaveDataSavedInGame();
    // The same file, after a change to one grid's record only: just that
    // record is handed over (a key press must not copy the whole progress).
    void SaveDataSavedInGame(int32_t level, int32_t grid);
    void SaveChabakaToGame();
    void Load_Rooms_Played();
    void Delete_Old_Rooms_Played();
    void Save_Rooms_Played();
    void Find_Current_ChabakaInfo();
    void Creat_New_Room_Played();
    void Quit();
    // Waits until every save handed over so far is on disk (or failed and was
    // logged): for readers of the local files in this process.
    void flushSaves();
    // The hints used, per grid ("Helps.json"), read on first use.
    const HelpsUsed& helpsUsed();
    // Records a revealed clue of a grid and saves the record (logged on failure).
    void recordHelp(int32_t level, int32_t grid, int32_t clue);
    // While the last write of the progress or the rooms history failed (it
    // is being tried again): why.
    std::optional<std::string> saveFailure() const;

    // ---- helpers for the loaders
    // Replace the live content or progress whole; the progress arrays then
    // grow to the content's shape, so every content index has a record.
    void adoptChabakaData(ChabakaData content);
    void adoptPlayerData(PlayerData progress);
    // The grid on screen and its solo progress record, by the shared play
    // state's level and grid numbers; nullptr when they name nothing.
    Chabaka* currentChabaka();
    ChabakaInfo* currentLevelChabakaInfo();
    // A text holding one of the `Arabe` letters.
    bool isArabic(std::string_view text) const;

    // ---- life cycle
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // True for a second copy, which removes itself.
    bool duplicate() const { return m_duplicate; }

private:
    std::filesystem::path m_dataFolder;
    std::optional<HelpsUsed> m_helps;
    bool m_duplicate = false;

    WriteBehind& saver();
    // Where the saver's copy of the progress stands against `playerData`:
    // false until it holds a whole copy, and again when the tree is replaced.
    bool progressMirrored() const;
    void noteProgressShape();
    bool m_progressMirrored = false;
    std::vector<std::pair<const void*, std::size_t>> m_progressShape;
    // Made on the first save; its destruction waits for the last write, so
    // every way out of the game keeps what was handed over.
    std::unique_ptr<WriteBehind> m_saver;
    WriteBehind::File<PlayerData> m_progressFile;
    WriteBehind::File<Rooms_Historic> m_historyFile;
};

// The first scene's global state: a persistent node "Persistent" carrying the
// state, with the inactive child "FBC" that the state switches on at its first
// frame (the remote settings reader goes there). Returns the node.
Node& buildPersistentScene(Engine& engine, Node& root, const PersistentSetup& setup);

// A scene builder for Engine::registerScene("Persistent", ...).
std::function<void(Engine&, Node&)> persistentScene(PersistentSetup setup);

} // namespace chabaka
