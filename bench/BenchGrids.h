// What the grid and menu benchmarks share: a full-size 10 x 13 grid, a
// scratch data folder, and the global state over it.
#pragma once

#include "core/Persistent.h"
#include "core/Records.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/UiInput.h"

#include <filesystem>
#include <iterator>
#include <random>
#include <string>

namespace chabaka::bench {

inline constexpr int kColumns = 10;
inline constexpr int kRows = 13;

inline const char* const kLetters[] = {"ا", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر",
                                       "ز", "س", "ش", "ص", "ض", "ط", "ظ", "ع", "غ", "ف",
                                       "ق", "ك", "ل", "م", "ن", "ه", "و", "ي"};

// Every row: a two-clue cell, then nine letter cells; the upper clue runs
// across its row, the lower one down the next column.
inline Chabaka fullSizeGrid() {
    std::mt19937 rng(3);
    Chabaka g;
    g.HorizontalCareaux = kColumns;
    g.VerticalCareaux = kRows;
    const char* letterCodes[] = {"RN", "R1", "D", "LD2", "D-L1"};
    for (int r = 0; r < kRows; ++r) {
        g.TypeCareau.push_back("B");
        for (int c = 1; c < kColumns; ++c)
            g.TypeCareau.push_back(letterCodes[rng() % 5]);
    }
    auto word = [&](int n) {
        std::string w;
        for (int i = 0; i < n; ++i)
            w += kLetters[rng() % std::size(kLetters)];
        return w;
    };
    for (int r = 0; r < kRows; ++r) {
        std::string across, down;
        for (int c = 1; c < kColumns; ++c)
            across += (c > 1 ? " " : "") + std::to_string(r * kColumns + c);
        g.CareauxToUse.push_back(across);
        g.Question.push_back("تعريف " + word(5) + " " + word(4));
        g.Answer.push_back(word(kColumns - 1));
        const int col = 1 + r % (kColumns - 1);
        for (int k = 0; k < 4; ++k)
            down += (k ? " " : "") + std::to_string(((r + k) % kRows) * kColumns + col);
        g.CareauxToUse.push_back(down);
        g.Question.push_back("كلمة " + word(6));
        g.Answer.push_back(word(4));
    }
    return g;
}

// A fresh data folder under the system's temporary one, removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 (name + "-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A quiet engine with the widgets, and the global state (offline) over `folder`.
inline Persistent& benchState(Engine& engine, const std::filesystem::path& folder) {
    log::setEcho(false);
    ui::installUi(engine);
    Persistent::instance() = nullptr;
    PersistentSetup setup;
    setup.dataFolder = folder;
    setup.config.play_Method = Config::kWithoutInternet;
    return engine.root().addChild("Persistent").addComponent<Persistent>(setup);
}

} // namespace chabaka::bench
