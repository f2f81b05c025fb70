// The cell templates "CareauxHorLine/<name>" of the grid screen: each one
// builds a cell's nodes with the part names the grid builder looks for, its
// category and kind name, the letter text, the arrow image and, for clue
// cells, the clue texts and their separators, drawn with the game's art.
#pragma once

#include "app/Art.h"
#include "content/ClueFit.h"
#include "grid/CellTemplateSource.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::app {

struct CellStyle {
    float clueFontSize = content::kClueFontSize;
    // On the canvas, whatever the grid's zoom: 10 pixels of the default
    // window. Smaller clues could not be read (a hamza's seat loses its dots);
    // the constructor only shows clues drawn whole at that size.
    float clueMinFontSize = content::kClueMinCanvasPx;
    float letterFontSize = 96;
    float labelFontSize = 26;
};

class CellTemplates final : public grid::CellTemplateSource {
public:
    // art observes and must outlive the templates.
    explicit CellTemplates(const art::ArtLibrary& art, CellStyle style = {});

    Node& instantiate(Node& parent, std::string_view templateName) override;
    grid::LoadingTile instantiateLoadingTile(Node& parent) override;

    // Every template name, sorted.
    std::vector<std::string> names() const;

private:
    using Builder = std::function<void(Node& cell)>;
    void add(std::string name, std::string category, std::string typee, Builder build);
    struct Entry {
        std::string category;
        std::string typee; // preset kind name ("A", "B", "C"), else empty
        Builder build;
    };
    void buildClueCell(Node& cell, int parts, bool ownArt);
    void buildLetterCell(Node& cell, std::string_view arrowName, bool ownArt);
    void buildPictureCell(Node& cell);
    void buildPictureBlockCell(Node& cell);
    void buildFillerCell(Node& cell);

    const art::ArtLibrary& m_art;
    CellStyle m_style;
    std::map<std::string, Entry, std::less<>> m_entries;
};

} // namespace chabaka::app
