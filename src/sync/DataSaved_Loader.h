// The start-up loader of the first scene: progress from the local file, else
// the player's cloud copy, else the template; one upload of the whole
// progress; content from the local cache, else the database; the check for
// newer grids; then the game scene.
//
// Replies of the database arrive on its worker thread: they only park the
// parsed record and raise a flag, and the per-frame poll does the rest, in a
// fixed order. Where a start cannot go on, the loading screen says why and
// offers a way on (the states and their exits: DataSaved_Loader.cpp).
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace chabaka {

class Persistent;
namespace ui {
class Slider;
class Text;
} // namespace ui

class DataSaved_Loader : public Behaviour {
public:
    explicit DataSaved_Loader(const sync::Services& services);

    // Raised by a finished step, consumed (cleared first) by the poll.
    struct Flags {
        std::atomic<bool> DataSaved_From_Game{false};
        std::atomic<bool> DataSaved_From_Server{false};
        std::atomic<bool> ChabakaData_Loaded{false};
        std::atomic<bool> ChabakaData_Loaded_Firebase{false};
        std::atomic<bool> New_Chabaka_To_Load{false};
        std::atomic<bool> isUpdated{false};
        std::atomic<bool> DataSaved_Not_Exist_in_Firebase{false};
    };

    std::string savedDataPath;
    std::filesystem::path DataSavedFile; // the progress template; unset: the shipped one
    // Set by buildLoadingScreen (app/LoadingScreen.cpp): observed, not owned, scene-long.
    Node* Loading_Panel = nullptr;
    ui::Text* Info = nullptr;
    std::string Account_Path;
    std::string ChabakaDataPath;
    int32_t OldLastLevel = 0;
    int32_t OldLastChabaka = 0;
    int32_t NewLastLevel = 0;
    int32_t NewLastChabaka = 0;
    // Shown when the start cannot go on; pressing it runs `Retry`.
    Node* retryButton = nullptr;
    // Shown with the retry when the cloud copy cannot be read: pressing it
    // runs `Start_Afresh`, which asks first; the confirm control then runs
    // `Confirm_Afresh`.
    Node* afreshButton = nullptr;
    Node* confirmButton = nullptr;
    std::string gameScene = "Game";
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;

    const Flags& flags() const { return *m_flags; }

    void Load_DataSaved();
    void LoadChabakaFromGame();
    void Load_Chabaka_From_Server();
    void Find_New_Chabaka();
    // Runs `action` on the main loop with the outcome of one probe request.
    void Check_Connection(std::function<void(bool)> action);
    void uploader();
    void Play();
    // After a stop: tries the step that failed again.
    void Retry();
    // With an unreadable cloud copy: asks whether to start from the template.
    void Start_Afresh();
    // The player agreed: the template replaces the unreadable cloud copy.
    void Confirm_Afresh();

    void Start() override;
    void Update() override;

    // The message line's texts. The Arabic ones are in logical order; the
    // message line shapes them as they are shown.
    // Exact text below: players see it as written
    static constexpr const char* kNoInternet = "Internet Not Exist!!!";
    // Exact text below: players see it as written
    static constexpr const char* kLoadError = "Error To Loading!!!";
    static constexpr const char* kNoContent =
        "تعذر تنزيل الشبكات. تحقق من الاتصال ثم أعد المحاولة.";
    static constexpr const char* kBadContent =
        "الشبكات على الخادم غير متاحة أو تالفة ولا يمكن قراءتها. أعد المحاولة لاحقا.";
    static constexpr const char* kBadCloudCopy =
        "تعذرت قراءة تقدمك المحفوظ على الخادم. أعد المحاولة لاحقا، أو ابدأ من المرحلة الأولى.";
    static constexpr const char* kConfirmAfresh =
        "ستحل البداية الجديدة محل نسختك المحفوظة على الخادم نهائيا. هل تؤكد؟";
    static constexpr const char* kDamagedRestored =
        "كان تقدمك المحفوظ على الجهاز تالفا، فاستعدنا نسختك من الخادم.";
    static constexpr double kNoticeSeconds = 3;
    static constexpr const char* kDamagedOffline =
        "كان تقدمك المحفوظ على الجهاز تالفا ولا اتصال الآن، فستلعب من البداية، وسنستعيد "
        "تقدمك من الخادم عند بدء اللعبة التالي مع الاتصال.";
    static constexpr const char* kDamagedTemplate =
        "كان تقدمك المحفوظ على الجهاز تالفا ولا نسخة له على الخادم، فستبدأ من جديد.";
    // How much of an unreadable cloud copy the log keeps.
    static constexpr size_t kLoggedCopyBytes = 2000;

private:
    enum class Stop { None, Progress, Content, CloudCopy };
    struct ContentFailure {
        std::string why;
        bool unreadable = false; // received, but not grid content
    };
    Persistent* state() const;
    void say(const std::string& text);
    void sayArabic(const std::string& text);
    void showControls(bool retry, bool afresh, bool confirm);
    // A message the player must get to read before the game opens.
    void notice(const std::string& text);
    void stop(Stop at, const std::string& message, bool arabic = false);
    void startFromTemplate();
    void writeAccount();
    void readCloudCopy(const std::string& userId);
    Expected<PlayerData> readTemplate() const;
    bool hasProgress() const;
    struct NodeProbe {
        bool ok = false;
        bool exists = false;
        std::string error;
    };
    void probeNode(const std::string& path, const std::shared_ptr<sync::Mailbox<NodeProbe>>& box);
    void pollNewContentCheck();
    void contentFailed(const ContentFailure& failure);

    const sync::Services& m_services;
    std::shared_ptr<Flags> m_flags = std::make_shared<Flags>();
    // Parked replies.
    std::shared_ptr<sync::Mailbox<PlayerData>> m_serverProgress = sync::makeMailbox<PlayerData>();
    std::shared_ptr<sync::Mailbox<std::string>> m_progressFailed = sync::makeMailbox<std::string>();
    // The account names another device whose copy this device may not read:
    // this device's own copy is read instead.
    std::shared_ptr<sync::Mailbox<bool>> m_readOwnCopy = sync::makeMailbox<bool>();
    std::shared_ptr<sync::Mailbox<std::string>> m_cloudUnreadable =
        sync::makeMailbox<std::string>();
    std::shared_ptr<sync::Mailbox<ChabakaData>> m_serverContent = sync::makeMailbox<ChabakaData>();
    std::shared_ptr<sync::Mailbox<ContentFailure>> m_contentFailed =
        sync::makeMailbox<ContentFailure>();
    std::shared_ptr<sync::Mailbox<bool>> m_connection = sync::makeMailbox<bool>();
    std::function<void(bool)> m_connectionAction;
    std::shared_ptr<sync::Mailbox<bool>> m_uploaded = sync::makeMailbox<bool>();
    // The progress as merged with the cloud copy, when it gained from it.
    std::shared_ptr<sync::Mailbox<PlayerData>> m_mergedProgress = sync::makeMailbox<PlayerData>();
    bool m_replaceCloudCopy = false;
    bool m_offlineAfresh = false;
    std::shared_ptr<sync::Mailbox<NodeProbe>> m_levelProbe = sync::makeMailbox<NodeProbe>();
    std::shared_ptr<sync::Mailbox<NodeProbe>> m_gridProbe = sync::makeMailbox<NodeProbe>();
    bool m_progressDamaged = false;
    bool m_afreshAsked = false;
    bool m_playing = false;
    double m_noticeUntil = 0;
    Stop m_stopped = Stop::None;
};

// The running indicator of the loading screens: "Wait Please..." and a bar
// stepping 0..99, one step per frame, then one frame's pause, while shown.
class FirstSliser : public Behaviour {
public:
    ui::Slider* slider = nullptr;
    ui::Text* text = nullptr;

    void OnEnable() override;

private:
    Task run();
};

} // namespace chabaka
