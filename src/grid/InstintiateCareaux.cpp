// How a grid gets on screen (each step runs only if the one before held):
//
//   PortNormal      the grid and its progress record looked up, the grid area
//                   sized, the loading panel shown; starts `build` as a task
//   build           one cell copied from its template per `TypeCareau` entry
//   (end of frame)  every new cell has run its start step, so `Typee` is set
//   Chargement...   the clue, letter-cell and picture lists
//   ChargementAllTexts, ChargementHolders
//                   the clue texts shaped; each clue's letter cells linked
//   Loaderder       each picture from the cache or downloaded (loadPicture),
//                   then one second's wait; a missing one shows "Internet Not
//                   Exist" and goes back to the stage list 8 s later
//   SouraManagaer   picture labels, and the picture blocks linked to their clues
//   AllList         saved letters restored, colours and fonts applied, the
//                   progress saved; `Isbegin` set: the grid can be played
//
// Any fault stops with `fail`: a log line, the loading panel's message and its
// back button. `ClearGrid` (also on hide, through OnDisable) stops the task,
// destroys the cells and empties the lists.

#include "grid/InstintiateCareaux.h"

#include "content/Validator.h"
#include "core/CellKinds.h"
#include "core/Persistent.h"
#include "core/PictureNames.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/PanZoom.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Wiring.h"
#include "platform/net/WebClient.h"
#include "platform/render/ImageDecode.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Text.h"
#include "ui/Contrast.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>

namespace chabaka::grid {
namespace {

// The builder's clue texts show Arabic-Indic digits and keep the diacritics.
constexpr text::ShapeOptions kClueShaping{true, true, text::Direction::Auto};

// A decimal 32-bit integer, surrounding white space allowed.
std::optional<int32_t> parseToken(std::string_view token) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!token.empty() && isSpace(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && isSpace(token.back()))
        token.remove_suffix(1);
    if (token.empty())
        return std::nullopt;
    if (token.front() == '+')
        token.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> splitAtSpaces(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = s.find(' ', start);
        if (space == std::string::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, space - start));
        start = space + 1;
    }
}

std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

// One download in flight: the worker stores the reply, the task polls the flag.
struct Download {
    std::mutex mutex;
    std::optional<Expected<net::Bytes>> reply;
    std::atomic<bool> done{false};
};

const char* const kGameFiles[] = {"CharactersSaved.json", "Chabakat.json", "account_Path.json",
                                  "Hystorica.json",       "Logo.json",     "screenshot.png",
                                  "chabaka.log",          "settings.json"};

// The picture label: the number, then "الصورة" already in display form.
// Exact text below: players see it as written
constexpr const char* kPictureLabel = " \uFE93\uFEAD\uFEEE\uFEBC\uFEDF\uFE8D";

} // namespace

bool isSafeCacheName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || c == ':')
            return false;
    for (const char* own : kGameFiles)
        if (name == own)
            return false;
    return true;
}

Persistent* InstintiateCareaux::state() const {
    return persistent ? persistent : Persistent::instance();
}

ChabakaInfo* InstintiateCareaux::Current_ChabakaInfo() {
    Persistent* p = state();
    if (!m_hasRecord || !p)
        return nullptr;
    if (m_room)
        return p->Current_ChabakaInfo;
    // Looked up each time: a loader may replace the progress tree whole.
    return findChabakaInfo(p->playerData, m_level, m_grid);
}

bool InstintiateCareaux::playable() const {
    return PlayState::Isbegin() && !m_building.running() && !AllCareaux.empty();
}

void InstintiateCareaux::checkWiring() const {
    requireWired(*this, "InstintiateCareaux",
                 {{"gridArea", gridArea},
                  {"layout", layout},
                  {"panZoom", panZoom},
                  {"LoadingPanel", LoadingPanel},
                  {"info", info},
                  {"LoadingBack", LoadingBack},
                  {"parent", parent},
                  {"demarage", demarage},
                  {"templates", templates},
                  {"AideOuPanel", AideOuPanel}});
}

void InstintiateCareaux::Awake() {
    if (gridArea && !m_measured) {
        const Vec2 size = gridArea->size();
        width = size.x;
        height = size.y;
        m_measured = true;
    }
}

void InstintiateCareaux::OnDisable() {
    ClearGrid();
}

void InstintiateCareaux::PortNormal() {
    if (!AllCareaux.empty() || m_building.running()) {
        // A grid still up goes first; the opening mode's win-panel switch stays.
        const bool tween = We_Can_Show_Tween;
        ClearGrid();
        We_Can_Show_Tween = tween;
    }
    m_failed = false;
    if (LoadingPanel)
        LoadingPanel->setActive(true);
    if (LoadingBack)
        LoadingBack->setActive(false);
    if (info)
        info->text.clear();
    CareauxSoura.clear();
    PlayState::Isbegin() = false;
    if (demarage)
        demarage->showStrip(false);
    if (panZoom)
        panZoom->setEnabled(true);

    Persistent* p = state();
    m_level = PlayState::LevelNumber();
    m_grid = PlayState::ChabakaNumber();
    Currentchabaka = p ? findChabaka(p->chabakaData, m_level, m_grid) : nullptr;
    m_room = p && p->typeChabaka == TypeChabaka::OnLine;
    m_hasRecord = true;
    if (!Currentchabaka) {
        fail("no grid " + std::to_string(m_level) + "/" + std::to_string(m_grid) +
             " in the content");
        return;
    }
    if (!Current_ChabakaInfo()) {
        fail("no progress record for grid " + std::to_string(m_level) + "/" +
             std::to_string(m_grid));
        return;
    }
    NumberCharacterToWrite = -1;

    if (!m_measured && gridArea) {
        width = gridArea->size().x;
        height = gridArea->size().y;
        m_measured = true;
    }
    FirstHeight = (width + 4) * static_cast<float>(Currentchabaka->VerticalCareaux);
    FirstWidth = (height + 4) * static_cast<float>(Currentchabaka->HorizontalCareaux);
    if (gridArea)
        gridArea->rect().setSize(FirstWidth, FirstHeight);
    if (layout)
        layout->columns = Currentchabaka->HorizontalCareaux;
    m_building = startTask(build());
}

void InstintiateCareaux::fail(const std::string& why) {
    log::error("Grid not built: " + why);
    m_failed = true;
    PlayState::Isbegin() = false;
    if (LoadingPanel)
        LoadingPanel->setActive(true);
    if (info) {
        // "This grid cannot be opened"
        info->shaping = text::ShapeOptions{};
        info->text = "\u062A\u0639\u0630\u0651\u0631 \u0641\u062A\u062D \u0647\u0630\u0647 "
                     "\u0627\u0644\u0634\u0628\u0643\u0629";
    }
    if (LoadingBack)
        LoadingBack->setActive(true);
}

Task InstintiateCareaux::build() {
    const Chabaka& grid = *Currentchabaka;
    // The content's rules live in the validator; the steps below rely on them.
    const auto faults = content::findLayoutFaults(grid, "level " + std::to_string(m_level) +
                                                            " grid " + std::to_string(m_grid));
    if (!faults.empty()) {
        fail(faults.front());
        co_return;
    }
    if (!templates || !gridArea) {
        fail("no cell templates");
        co_return;
    }
    AllCareaux.clear();
    for (std::size_t i = 0; i < grid.TypeCareau.size(); ++i) {
        Num = numberCarux = static_cast<int32_t>(i);
        const CellKind kind = cellKindOf(grid.TypeCareau[i]);
        Node& cell = templates->instantiate(*gridArea, kind.templateName);
        cell.rect().setSize(FirstWidth, FirstHeight); // the layout then gives it the cell size
        auto* type = cell.getComponent<TypeCareaux>();
        if (!type) {
            fail("template " + std::string(kind.templateName) + " has no cell record");
            co_return;
        }
        type->Number = static_cast<int32_t>(i);
        AllCareaux.push_back(type);
    }
    const std::size_t pictures = grid.url.size();
    co_await endOfFrame();          // every new cell has run its start step: Typee is set
    if (!lookUpGridAgain(pictures)) // `grid` may be gone: see lookUpGridAgain
        co_return;

    if (!ChargementDesListQuestionAnsReponces() || !ChargementAllTexts() || !ChargementHolders())
        co_return;
    co_await Loaderder();
}

bool InstintiateCareaux::ChargementDesListQuestionAnsReponces() {
    AllTextQuestionOrmek.clear();
    AllTextReponceOrmek.clear();
    CareauxSoura.clear();
    const auto count = static_cast<int32_t>(AllCareaux.size());
    auto takePart = [](TypeCareaux& cell, const char* part, const char* taken,
                       std::vector<CareauxQuestionsManager*>& out) {
        for (const auto& child : cell.node().children()) {
            if (child->name() != part)
                continue;
            child->setName(taken);
            if (auto* q = child->getComponentInChildren<CareauxQuestionsManager>(true))
                out.push_back(q);
            return;
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        TypeCareaux& cell = *AllCareaux[i];
        if (cell.Number != i)
            continue;
        if (cell.TypeCareau == "Question") {
            const std::string& t = cell.Typee;
            if (t == "A" || t == "QNA" || t == "QNAA" || t == "QNB" || t == "QNBB") {
                if (auto* q = cell.node().getComponentInChildren<CareauxQuestionsManager>(true))
                    AllTextQuestionOrmek.push_back(q);
            } else if (t == "B") {
                takePart(cell, kPartUp, kPartUpTaken, AllTextQuestionOrmek);
                takePart(cell, kPartDown, kPartDownTaken, AllTextQuestionOrmek);
            } else if (t == "C") {
                takePart(cell, kPartUp, kPartUpTaken, AllTextQuestionOrmek);
                takePart(cell, kPartMiddle, kPartMiddleTaken, AllTextQuestionOrmek);
                takePart(cell, kPartDown, kPartDownTaken, AllTextQuestionOrmek);
            }
        } else if (cell.TypeCareau == "Reponce") {
            if (auto* r = cell.node().getComponent<CareauxReponcesManager>()) {
                r->ReponceNumber = static_cast<int32_t>(AllTextReponceOrmek.size());
                AllTextReponceOrmek.push_back(r);
            }
        } else if (cell.TypeCareau == "S") {
            CareauxSoura.push_back(&cell); // its block lies inside the grid (findLayoutFaults)
        }
    }
    return true;
}

bool InstintiateCareaux::ChargementAllTexts() {
    const Chabaka& grid = *Currentchabaka;
    for (std::size_t j = 0; j < AllTextQuestionOrmek.size(); ++j) {
        CareauxQuestionsManager& q = *AllTextQuestionOrmek[j];
        if (j >= grid.Question.size()) {
            // Only when a template holds more clue parts than its code counts.
            fail("template clue " + std::to_string(j) + " has no question text");
            return false;
        }
        q.demarage = demarage;
        q.instintiateCareaux = this;
        if (q.text) {
            q.text->shaping = kClueShaping;
            q.text->text = grid.Question[j];
        }
        q.Question_Her = grid.Question[j];
        q.CorrectAnswerHer = j < grid.Answer.size() ? grid.Answer[j] : std::string();
        q.CorrectAnswerNoSpace = withoutSpaces(q.CorrectAnswerHer);
        q.QuestionNumber = static_cast<int32_t>(j);
    }
    return true;
}

bool InstintiateCareaux::ChargementHolders() {
    const Chabaka& grid = *Currentchabaka;
    for (std::size_t j = 0; j < AllTextQuestionOrmek.size(); ++j) {
        CareauxQuestionsManager& q = *AllTextQuestionOrmek[j];
        q.CareauxToUse = splitAtSpaces(j < grid.CareauxToUse.size() ? grid.CareauxToUse[j] : "");
        q.CareauxToUse2.clear();
        q.TextHer.clear();
        for (const std::string& token : q.CareauxToUse) {
            // Every token is a number: findLayoutFaults refused the grid otherwise.
            if (auto n = parseToken(token))
                q.CareauxToUse2.push_back(*n);
        }
        for (int32_t n : q.CareauxToUse2)
            for (CareauxReponcesManager* r : AllTextReponceOrmek)
                if (r->node().getComponent<TypeCareaux>()->Number == n)
                    q.TextHer.push_back(r);
    }
    return true;
}

void InstintiateCareaux::destroyLoadingTiles() {
    for (LoadingTile& tile : InstintiatedEnCour)
        if (tile.node)
            tile.node->destroy();
    InstintiatedEnCour.clear();
}

// The content can be replaced while a picture downloads (the new-grids
// button reloads it), so the loader never holds the grid across a wait: it
// looks it up again after each one.
bool InstintiateCareaux::lookUpGridAgain(std::size_t pictures) {
    Persistent* p = state();
    Currentchabaka = p ? findChabaka(p->chabakaData, m_level, m_grid) : nullptr;
    if (!Currentchabaka) {
        fail("the grid left the content while its pictures loaded");
        return false;
    }
    if (Currentchabaka->url.size() != pictures) {
        fail("the grid's pictures changed while they loaded");
        return false;
    }
    if (Currentchabaka->Phota.size() != pictures)
        Currentchabaka->Phota.assign(pictures, std::any());
    return true;
}

Task InstintiateCareaux::Loaderder() {
    if (info)
        info->text.clear();
    // No more addresses than picture cells, each name with a "-": findLayoutFaults.
    const std::size_t pictures = Currentchabaka->url.size();
    Currentchabaka->Phota.assign(pictures, std::any());
    std::vector<bool> held(CareauxSoura.size(), false);
    for (std::size_t i = 0; i < pictures && i < CareauxSoura.size(); ++i) {
        co_await loadPicture(i, held);
        if (m_failed)
            co_return;
    }
    co_await seconds(1);
    if (!lookUpGridAgain(pictures))
        co_return;

    std::size_t got = 0;
    for (bool h : held)
        got += h ? 1 : 0;
    if (got < CareauxSoura.size()) {
        if (info) {
            const Persistent* p = state();
            const Language language = p ? p->language : Language::Original;
            info->text = words("Internet Not Exist", language); // exact: the game's own message
            if (language == Language::Arabic)
                info->shaping = text::ShapeOptions{};
            else
                info->shaping.reset();
        }
        m_afterCall = invoke(8, [this] { after(); });
        co_return;
    }
    destroyLoadingTiles();
    if (LoadingPanel)
        LoadingPanel->setActive(false);
    SouraManagaer();
}

// One picture: from the cache file, else downloaded, decoded and cached.
Task InstintiateCareaux::loadPicture(std::size_t i, std::vector<bool>& held) {
    const std::size_t pictures = Currentchabaka->url.size();
    LoadingTile tile;
    if (templates && parent)
        tile = templates->instantiateLoadingTile(*parent);
    InstintiatedEnCour.push_back(tile);
    const std::vector<std::string>& names = Currentchabaka->PhotosNames;
    const std::string name = pictureCacheName(i < names.size() ? names[i] : "");
    auto showBusy = [&tile](bool on) {
        if (tile.Loader && !tile.Loader->children().empty())
            tile.Loader->children().front()->setActive(on);
    };
    // Only after a fresh look-up of the grid: see lookUpGridAgain.
    auto place = [&](ui::Sprite sprite) {
        if (tile.image)
            tile.image->sprite = sprite;
        Currentchabaka->Phota[i] = sprite;
        if (CareauxSoura[i]->Photos)
            CareauxSoura[i]->Photos->sprite = sprite;
        held[i] = true;
        showBusy(false);
    };
    if (!isSafeCacheName(name)) {
        log::error("Picture cache name refused: \"" + name + "\"");
        co_return; // the picture counts as missing
    }
    const std::filesystem::path file = dataFolder / name;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        auto loaded = render::loadImageFile(file);
        ui::Sprite sprite;
        if (loaded)
            sprite = std::make_shared<const ui::ImageData>(std::move(*loaded));
        else
            // Undecodable: it still counts as present and is never fetched again.
            sprite = std::make_shared<const ui::ImageData>(404, 404);
        place(sprite);
        log::debug("image exist in game"); // exact: tests and operators read these lines
        co_return;
    }
    showBusy(true);
    auto download = std::make_shared<Download>();
    if (web) {
        web->get(Currentchabaka->url[i], [download](const Expected<net::Bytes>& reply) {
            std::lock_guard lock(download->mutex);
            download->reply = reply;
            download->done = true;
        });
        co_await untilDone(download, [](const Download& d) { return d.done.load(); });
        if (!lookUpGridAgain(pictures))
            co_return;
    } else {
        download->reply = Expected<net::Bytes>::failure("no network");
    }
    std::optional<Expected<ui::ImageData>> decoded;
    {
        std::lock_guard lock(download->mutex);
        if (download->reply && download->reply->ok())
            decoded = render::decodeImage(download->reply->value());
        else
            log::debug("Picture download failed: " +
                       (download->reply ? download->reply->error() : std::string()));
    }
    if (!decoded || !decoded->ok()) {
        if (decoded)
            log::debug("Picture not decoded: " + decoded->error());
        log::error("We Have Error! Please Try Again"); // exact: the game's own log line
        co_return;
    }
    auto sprite = std::make_shared<const ui::ImageData>(std::move(decoded->value()));
    place(sprite);
    log::debug("image Loaded from url"); // exact: tests and operators read these lines
    if (Status saved = render::savePng(*sprite, file); saved)
        log::debug("image Saved in game"); // exact: tests and operators match this line
    else
        log::error("Picture not cached: " + saved.error());
}

void InstintiateCareaux::after() {
    if (info)
        info->text.clear();
    destroyLoadingTiles();
    if (LoadingPanel)
        LoadingPanel->setActive(false);
    if (demarage && demarage->Chabaka_To_Stages)
        demarage->Chabaka_To_Stages();
}

void InstintiateCareaux::SouraManagaer() {
    const auto columns = static_cast<std::size_t>(Currentchabaka->HorizontalCareaux);
    for (std::size_t k = 0; k < CareauxSoura.size(); ++k) {
        TypeCareaux& cell = *CareauxSoura[k];
        const std::string label = std::to_string(k + 1) + kPictureLabel;
        if (cell.PhotoNumber)
            cell.PhotoNumber->text = label;
        if (auto* m = cell.node().getComponent<MyQuestionManager>())
            m->TitleSoura = label;
        if (auto* s = cell.node().getComponentInChildren<Smanager>(true))
            s->anim = true;
    }
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek) {
        for (std::size_t k = 1; k <= 5; ++k) {
            if (q->Question_Her != pictureClueText(static_cast<int>(k)))
                continue;
            if (k > CareauxSoura.size())
                break;
            const auto first = static_cast<std::size_t>(CareauxSoura[k - 1]->Number);
            for (std::size_t idx : {first, first + 1, first + columns, first + columns + 1}) {
                if (idx >= AllCareaux.size())
                    continue;
                if (auto* m = AllCareaux[idx]->node().getComponent<MyQuestionManager>()) {
                    m->MyQuestion = q->Question_Her;
                    m->owner = q;
                }
            }
        }
    }
    AllList();
}

void InstintiateCareaux::AllList() {
    Persistent* p = state();
    ChabakaInfo* record = Current_ChabakaInfo();
    if (!p || !record) {
        fail("the progress record went away");
        return;
    }
    const auto letters = static_cast<int32_t>(AllTextReponceOrmek.size());
    auto fresh = [&] {
        record->CharactersSaved = std::vector<std::string>(static_cast<std::size_t>(letters));
        record->TotalCharacters = letters;
        record->TotalCorrectCharacters = 0;
    };
    if (p->play_Method == Play_Method::Without_Internet) {
        if (record->CharactersSaved.size() == 0)
            fresh();
        p->SaveDataSavedInGame(m_level, m_grid);
    } else if (m_room) {
        if (record->CharactersSaved.absent())
            fresh();
        if (demarage && demarage->Send_ChabakaInfo)
            demarage->Send_ChabakaInfo();
    } else {
        if (record->CharactersSaved.size() == 0)
            fresh();
        if (demarage && demarage->Save_One_DataSaved_In_Firebase)
            demarage->Save_One_DataSaved_In_Firebase();
    }
    for (CareauxReponcesManager* r : AllTextReponceOrmek) {
        r->demarage = demarage;
        r->instintiateCareaux = this;
        r->Commence();
    }
    SetupFonts();
    SetupColorFont();
    SetupColorQuestions();
    SetupColorBackground();
    SetupColorFleche();
    markRevealed();
    CalculeTotaleQuestionsCorrect();
    PlayState::Isbegin() = true;
}

void InstintiateCareaux::noteHelp(int32_t clue) {
    if (Persistent* p = state())
        p->recordHelp(m_level, m_grid, clue);
    markRevealed();
}

void InstintiateCareaux::markRevealed() {
    Persistent* p = state();
    const std::vector<int32_t>* clues = p ? p->helpsUsed().of(m_level, m_grid) : nullptr;
    if (!clues)
        return;
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek) {
        if (std::find(clues->begin(), clues->end(), q->QuestionNumber) == clues->end())
            continue;
        for (CareauxReponcesManager* r : q->TextHer) {
            if (!r)
                continue;
            r->revealed = true;
            r->refreshColour();
        }
    }
}

std::uint64_t InstintiateCareaux::holdKeyPress(std::function<void()> apply) {
    m_pendingKeys.emplace_back(++m_keyPresses, std::move(apply));
    return m_keyPresses;
}

bool InstintiateCareaux::releaseKeyPress(std::uint64_t id) {
    return std::erase_if(m_pendingKeys, [id](const auto& p) { return p.first == id; }) > 0;
}

void InstintiateCareaux::applyPendingKeyPresses() {
    // In the order typed; a press may not add another while this runs.
    auto pending = std::move(m_pendingKeys);
    m_pendingKeys.clear();
    for (auto& [id, apply] : pending)
        apply();
}

void InstintiateCareaux::ClearGrid() {
    // A letter typed just before leaving reaches the progress like any other.
    if (!AllCareaux.empty())
        applyPendingKeyPresses();
    m_pendingKeys.clear();
    PlayState::Isbegin() = false;
    m_building.stop();
    m_afterCall.cancel();
    for (TypeCareaux* cell : AllCareaux)
        cell->node().destroy();
    // Cells of a build cut short are not in the list yet.
    if (gridArea)
        for (const auto& child : gridArea->children())
            child->destroy();
    destroyLoadingTiles();
    AllCareaux.clear();
    AllTextQuestionOrmek.clear();
    AllTextReponceOrmek.clear();
    CareauxSoura.clear();
    QuestionSelectioné.clear();
    ReponcesSelectedToWrite.clear();
    TashihListToView.clear();
    if (demarage)
        demarage->Character_To_Writ = nullptr;
    m_hasRecord = false;
    Currentchabaka = nullptr;
    if (panZoom)
        panZoom->setEnabled(false);
    We_Can_Show_Tween = false;
}

// ---- appearance -------------------------------------------------------

void InstintiateCareaux::SetupFonts() {
    if (!demarage)
        return;
    for (CareauxReponcesManager* r : AllTextReponceOrmek)
        if (r->text)
            r->text->fontFamilies = demarage->CurrentFont;
}

void InstintiateCareaux::SetupColorFont() {
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek)
        q->Correcter();
    // Right letters take the current letter colour, whatever it is now.
    for (CareauxReponcesManager* r : AllTextReponceOrmek)
        r->refreshColour();
}

void InstintiateCareaux::SetupColorQuestions() {
    if (!demarage)
        return;
    for (TypeCareaux* cell : AllCareaux) {
        if (cell->TypeCareau != "Question")
            continue;
        if (cell->background)
            cell->background->colour = demarage->CurrentQuestionColor;
        if (cell->ReponceImage)
            cell->ReponceImage->colour = demarage->CurrentQuestionColor;
    }
    // The clues' ink reads on any clue colour the player picks, dark ones too.
    const Colour ink = anim::readableOn(kClueInk, demarage->CurrentQuestionColor);
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek)
        if (q->text)
            q->text->colour = ink;
}

void InstintiateCareaux::SetupColorBackground() {
    if (!demarage || !gridArea)
        return;
    if (auto* image = gridArea->getComponent<ui::Image>())
        image->colour = demarage->CurrentBackgroundColor;
    // The screen around the grid takes the theme's cell colour: a night grid
    // is not framed in light grey.
    const Colour cell = demarage->CurrentCellColor;
    const Colour around = anim::mix(cell, demarage->CurrentBackgroundColor, 0.12f);
    if (auto* image = node().getComponent<ui::Image>())
        image->colour = anim::mix(cell, demarage->CurrentBackgroundColor, 0.06f);
    if (Node* view = gridArea->parent())
        if (auto* image = view->getComponent<ui::Image>())
            image->colour = around;
    // The letter cells' own colour and the letters drawn on it follow the theme.
    ResiliationAllReponceCareauxColors();
    for (CareauxReponcesManager* r : AllTextReponceOrmek)
        r->refreshColour();
}

void InstintiateCareaux::SetupColorFleche() {
    if (!demarage)
        return;
    // Arrows are marks, not text: 3:1 on the letter cell they sit on.
    const Colour arrow = anim::readableOn(demarage->CurrentFlecheColor, demarage->CurrentCellColor,
                                          anim::kMarkContrast);
    for (CareauxReponcesManager* r : AllTextReponceOrmek)
        if (r->arrow)
            r->arrow->colour = arrow;
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek)
        if (q->Separator)
            q->Separator->colour = demarage->CurrentFlecheColor;
}

// ---- play -------------------------------------------------------------

void InstintiateCareaux::DeselectAllQuestions() {
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek) {
        q->QuestionSelectioned = false;
        q->QuestionSelectionedIsSoura = false;
        q->SouraNumber = -1;
    }
}

void InstintiateCareaux::ResiliationAllReponceCareauxColors() {
    const Colour rest = demarage ? demarage->CurrentCellColor : kWhite;
    for (CareauxReponcesManager* r : AllTextReponceOrmek)
        r->setBackground(rest);
}

void InstintiateCareaux::selectQuestion(CareauxQuestionsManager& question) {
    ResiliationAllReponceCareauxColors();
    ReponcesSelectedToWrite.clear();
    QuestionSelectioné.clear();
    QuestionSelectioné.push_back(&question);
    CurrentCorrectAnswer = question.CorrectAnswerHer;
    NumberCharacterToWrite = -1;
}

std::string InstintiateCareaux::entryText() const {
    std::string joined;
    for (const std::string& e : TashihListToView)
        joined += e;
    return joined;
}

void InstintiateCareaux::CalculeTotaleQuestionsCorrect() {
    for (CareauxQuestionsManager* q : AllTextQuestionOrmek)
        q->Correcter();
    SaveAll();
}

// The sound of the entry that started this marking pass (a word, one letter
// or a hint), and its flag cleared.
void InstintiateCareaux::answerSound() {
    const bool sound = demarage && demarage->soundOn();
    if (PlayState::Player_Want_Fill_All_Question()) {
        created.clear();
        for (CareauxReponcesManager* r : ReponcesSelectedToWrite)
            created += r->letter();
        if (sound) {
            if (created == withoutSpaces(CurrentCorrectAnswer))
                SoundCorrect();
            else
                SoundWrange();
        }
        PlayState::Player_Want_Fill_All_Question() = false;
    } else if (PlayState::Player_Want_Fill_One_Char()) {
        CareauxReponcesManager* chosen = demarage ? demarage->Character_To_Writ : nullptr;
        if (sound) {
            if (chosen && !chosen->letter().empty())
                SoundCorrect();
            else
                SoundWrange();
        }
        if (demarage)
            demarage->Character_To_Writ = nullptr;
        PlayState::Player_Want_Fill_One_Char() = false;
    } else if (PlayState::PlayerWhantHelp()) {
        created = CurrentCorrectAnswer;
        if (sound)
            SoundCorrect();
        PlayState::PlayerWhantHelp() = false;
    }
}

void InstintiateCareaux::SaveAll() {
    PointsInThisChabaka = 0;
    std::vector<std::pair<CareauxReponcesManager*, std::string>> wrong;
    for (CareauxReponcesManager* r : AllTextReponceOrmek) {
        if (r->letter().empty())
            continue;
        if (r->mark() == LetterMark::Right) {
            ++PointsInThisChabaka;
        } else {
            wrong.emplace_back(r, r->letter());
            r->setLetter("");
        }
    }
    // The screen shows them a moment before they go (the silent pass at the
    // start has nothing typed to show).
    if (PlayState::Isbegin() && !wrong.empty() && demarage && demarage->onWrongLetters)
        demarage->onWrongLetters(wrong);
    if (PlayState::Isbegin())
        answerSound();
    ChabakaInfo* record = Current_ChabakaInfo();
    Persistent* p = state();
    if (!record || !p)
        return;
    record->TotalCorrectCharacters = PointsInThisChabaka;
    if (m_room) {
        if (demarage && demarage->Send_ChabakaInfo)
            demarage->Send_ChabakaInfo();
        return;
    }
    // Only this grid's record changed: it alone goes to the saver.
    p->SaveDataSavedInGame(m_level, m_grid);
    if (record->TotalCorrectCharacters != 0 && record->TotalCharacters != 0 &&
        record->TotalCorrectCharacters >= record->TotalCharacters && We_Can_Show_Tween) {
        We_Can_Show_Tween = false;
        if (demarage)
            demarage->showWinPanel();
    }
}

void InstintiateCareaux::InitializedQuestion() {
    PlayState::PlayerWhantHelp() = false;
    ResiliationAllReponceCareauxColors();
    DeselectAllQuestions();
}

void InstintiateCareaux::SoundCorrect() {
    if (demarage && demarage->audio)
        demarage->playSound(demarage->audio->clips().right);
}

void InstintiateCareaux::SoundWrange() {
    if (demarage && demarage->audio)
        demarage->playSound(demarage->audio->clips().wrong);
}

void InstintiateCareaux::HelpOu() {
    log::debug("her"); // exact: tests and operators match this line
    if (AideOuPanel)
        AideOuPanel->setActive(true);
    m_helpClose.cancel();
    m_helpClose = invoke(3, [this] { CloseHelpOu(); });
}

void InstintiateCareaux::CloseHelpOu() {
    if (AideOuPanel)
        AideOuPanel->setActive(false);
}

} // namespace chabaka::grid
