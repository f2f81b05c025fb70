/*
 * Builds the node trees of the grid's cells from a table that maps a template name to a category,
 * a type and a builder. instantiate makes what the cells share, a background image and a
 * TypeCareaux, and then runs the builder, which fetches that component again and adds clues, a
 * letter or a picture. The builders fill in the pointers through which the grid components reach
 * their images and texts, and connect presses to them. The loading tile is made apart from the
 * table.
 */
#include "app/CellTemplates.h"

#include "app/Theme.h"
#include "grid/ArrowCodes.h"
#include "grid/GridCells.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace chabaka::app {
namespace {

using grid::CareauxQuestionsManager;
using grid::CareauxReponcesManager;
using grid::MyQuestionManager;
using grid::TypeCareaux;

constexpr Colour kFiller{0.11f, 0.16f, 0.27f, 1};
// With alpha 0 the image draws nothing, but it is still there to receive presses.
constexpr Colour kInvisible{1, 1, 1, 0};

Node& stretched(Node& parent, std::string name, Vec2 insetMin = {0, 0}, Vec2 insetMax = {0, 0}) {
    Node& n = parent.addChild(std::move(name));
    n.rect().setAnchors({0, 0}, {1, 1});
    n.rect().stretch(insetMin, insetMax);
    return n;
}

// A part covering [y0, y1] of the cell's height (0 = bottom).
Node& band(Node& parent, std::string name, float y0, float y1) {
    Node& n = parent.addChild(std::move(name));
    n.rect().setRegion({0, y0}, {1, y1}, {0, 0}, {0, 0});
    return n;
}

// Press listeners hold a handle rather than a reference, and test what get() returns before they
// call the component.
template <typename T> Handle<T> handleOf(T& c) {
    return c.template handleAs<T>();
}

} // namespace

CellTemplates::CellTemplates(const art::ArtLibrary& art, CellStyle style)
    : m_art(art), m_style(style) {
    // Each builder captures this, so the entries work only as long as this object stays alive and
    // in place.
    add("A", "Question", "A", [this](Node& c) { buildClueCell(c, 1, false); });
    for (const char* own : {"QNA", "QNAA", "QNB", "QNBB"})
        add(own, "Question", "", [this](Node& c) { buildClueCell(c, 1, true); });
    add("B", "Question", "B", [this](Node& c) { buildClueCell(c, 2, false); });
    add("C", "Question", "C", [this](Node& c) { buildClueCell(c, 3, false); });
    add("S", "S", "", [this](Node& c) { buildPictureCell(c); });
    add("S2", "", "", [this](Node& c) { buildPictureBlockCell(c); });
    add("KK", "", "", [this](Node& c) { buildFillerCell(c); });
    add("E", "Reponce", "", [this](Node& c) { buildLetterCell(c, "", true); });
    add("RN", "Reponce", "", [this](Node& c) { buildLetterCell(c, "", false); });
    for (const grid::ArrowTemplate& t : grid::arrowTemplates()) {
        // The builder captures its own copy of the name, since it runs long after this loop step.
        const std::string name(t.name);
        add(name, "Reponce", "", [this, name](Node& c) { buildLetterCell(c, name, false); });
    }
}

void CellTemplates::add(std::string name, std::string category, std::string typee, Builder build) {
    // Adding a name a second time replaces the earlier entry.
    m_entries[std::move(name)] = Entry{std::move(category), std::move(typee), std::move(build)};
}

std::vector<std::string> CellTemplates::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_entries)
        out.push_back(name);
    return out;
}

Node& CellTemplates::instantiate(Node& parent, std::string_view templateName) {
    auto it = m_entries.find(templateName);
    // An unknown name falls back to the plain letter cell. The node name and templateName below
    // come from the entry found, so they then say "RN" and not the name asked for.
    if (it == m_entries.end())
        it = m_entries.find("RN");
    Node& cell = parent.addChild("CareauxHorLine/" + it->first);
    auto& background = cell.addComponent<ui::Image>(Colour{1, 1, 1, 1});
    background.sprite = m_art.find("Cell");
    // The border is a fixed number here, not asked of the art library, so new corners for "Cell"
    // need a matching change.
    background.sliceBorder = 18;
    background.sliceScale = 0.6f;
    // Must be added and given its background before build runs: the builders fetch it without a
    // null check, and some use the background at once.
    auto& type = cell.addComponent<TypeCareaux>();
    type.TypeCareau = it->second.category;
    type.Typee = it->second.typee;
    type.templateName = it->first;
    type.background = &background;
    it->second.build(cell);
    return cell;
}

// parts must be 1 to 3, as it indexes the tables of names and font scales. ownArt adds the
// coloured band.
void CellTemplates::buildClueCell(Node& cell, int parts, bool ownArt) {
    auto* type = cell.getComponent<TypeCareaux>();
    if (ownArt) {
        // A second coloured image: a band along the cell's top edge.
        Node& deco = cell.addChild("ReponceImage");
        deco.rect().setRegion({0, 0.86f}, {1, 1}, {6, 0}, {6, 4});
        auto& img = deco.addComponent<ui::Image>(Colour{1, 1, 1, 1});
        img.raycastTarget = false;
        type->ReponceImage = &img;
    }
    // The row is the number of parts less one; the columns run from the top part down.
    static const char* const kNames[3][3] = {{"Question", nullptr, nullptr},
                                             {grid::kPartUp, grid::kPartDown, nullptr},
                                             {grid::kPartUp, grid::kPartMiddle, grid::kPartDown}};
    std::vector<CareauxQuestionsManager*> managers;
    for (int k = 0; k < parts; ++k) {
        // k counts from the top while heights count from the bottom. With three parts, k = 0
        // covers 2/3 to 1 and k = 2 covers 0 to 1/3.
        const float top = 1.0f - static_cast<float>(k) / static_cast<float>(parts);
        const float bottom = 1.0f - static_cast<float>(k + 1) / static_cast<float>(parts);
        Node& part = band(cell, kNames[parts - 1][k], bottom, top);
        const Vec2 inset{content::kClueInsetX, content::kClueInsetY};
        Node& clue = stretched(part, "Text", inset, inset);
        auto& hit = clue.addComponent<ui::Image>(kInvisible); // the press target
        (void)hit;
        // The more parts share the cell, the further along the scale table the font size is looked
        // up.
        auto& label = clue.addComponent<ui::Text>("", m_style.clueFontSize *
                                                          content::kCluePartScale[parts - 1]);
        label.colour = theme::kInk;
        label.wrap = true;
        label.bestFit = true;
        label.minFontSize = m_style.clueMinFontSize;
        label.minFontSizeOnCanvas = true;
        // Never over the next clue of the cell: a clue too long even at the
        // smallest size is cut within its own part.
        label.ellipsis = true;
        label.lineSpacing = content::kClueLineSpacing;
        auto& button = clue.addComponent<ui::Button>();
        // The button acts on the label, since the image on this node is invisible.
        button.setTargetGraphic(&label);
        auto& q = clue.addComponent<CareauxQuestionsManager>();
        q.text = &label;
        // Links the clue to the TypeCareaux of its cell, which sits two nodes up: the text is in a
        // part, and the part is in the cell.
        clue.addComponent<grid::JADDI>().Jaddi = type;
        button.onClick.addSceneListener([h = handleOf(q)] {
            if (auto* m = h.get())
                m->OnClick();
        });
        // Kept in order from the top, which the separator loop below relies on.
        managers.push_back(&q);
    }
    // Separators between the parts, held by the clue above each line.
    for (int k = 1; k < parts; ++k) {
        const float y = 1.0f - static_cast<float>(k) / static_cast<float>(parts);
        Node& sep = cell.addChild("Separator");
        sep.rect().setRegion({0, y}, {1, y}, {8, -2}, {8, -2});
        auto& img = sep.addComponent<ui::Image>(theme::kInk);
        img.raycastTarget = false;
        managers[static_cast<std::size_t>(k - 1)]->Separator = &img;
    }
}

void CellTemplates::buildLetterCell(Node& cell, std::string_view arrowName, bool ownArt) {
    auto* type = cell.getComponent<TypeCareaux>();
    auto& r = cell.addComponent<CareauxReponcesManager>();
    r.image = type->background;
    // Without an arrow name, as for "E" and "RN", ReponceImage and arrow are not set here, so code
    // that uses them has to allow for that.
    if (!arrowName.empty()) {
        Node& arrow = stretched(cell, "ReponceImage");
        auto& img = arrow.addComponent<ui::Image>(theme::kInk);
        // The key must match the art library's "Arrow/<template name>".
        img.sprite = m_art.find("Arrow/" + std::string(arrowName));
        img.raycastTarget = false;
        type->ReponceImage = &img;
        r.arrow = &img;
    }
    if (ownArt) {
        Node& frame = stretched(cell, "Frame", {6, 6}, {6, 6});
        auto& img = frame.addComponent<ui::Image>(theme::kAccent);
        img.sprite = m_art.find("CellFrame");
        img.raycastTarget = false;
    }
    Node& letterNode = stretched(cell, "Letter", {4, 4}, {4, 4});
    auto& letter = letterNode.addComponent<ui::Text>("", m_style.letterFontSize);
    letter.shaping = text::ShapeOptions{true, true, text::Direction::Auto};
    letter.wrap = false;
    letter.bestFit = true;
    letter.colour = theme::kInk;
    // The answer component and the cell's TypeCareaux share this one text, so a change through
    // either shows in both.
    r.text = &letter;
    type->FontText = &letter;
    // The button is on the cell itself, and the decorations take no presses, so they do not get in
    // its way.
    auto& button = cell.addComponent<ui::Button>();
    button.setTargetGraphic(type->background);
    button.onClick.addSceneListener([h = handleOf(r)] {
        if (auto* m = h.get())
            m->ClickSupprime();
    });
}

void CellTemplates::buildPictureCell(Node& cell) {
    auto* type = cell.getComponent<TypeCareaux>();
    type->background->colour = kInvisible;
    // The picture covers the 2 x 2 block: this cell and the ones right of and below it.
    Node& picture = cell.addChild("Photos");
    // Anchor and pivot are both the top left corner, so a larger size grows the picture to the
    // right and down, over the other three cells of the block.
    picture.rect().setAnchors({0, 1}, {0, 1});
    picture.rect().pivot = {0, 1};
    auto& smanager = cell.addComponent<grid::Smanager>();
    smanager.target = &picture;
    auto& photo = picture.addComponent<ui::Image>(Colour{1, 1, 1, 1});
    photo.preserveAspect = false;
    type->Photos = &photo;
    Node& labelNode = picture.addChild("PhotoNumber");
    // A strip 44 high along the picture's bottom edge, as wide as the picture.
    labelNode.rect().setAnchors({0, 0}, {1, 0});
    labelNode.rect().pivot = {0.5f, 0};
    labelNode.rect().sizeDelta = {0, 44};
    labelNode.addComponent<ui::Image>(Colour{0.11f, 0.16f, 0.27f, 0.75f}).raycastTarget = false;
    auto& label = labelNode.addComponent<ui::Text>("", m_style.labelFontSize);
    label.colour = {1, 1, 1, 1};
    type->PhotoNumber = &label;
    auto& q = cell.addComponent<MyQuestionManager>();
    auto& button = cell.addComponent<ui::Button>();
    button.onClick.addSceneListener([h = handleOf(q)] {
        if (auto* m = h.get())
            m->PhotosClicked();
    });
    // Sized from the cell each frame it is laid out: twice the cell plus one gap.
    struct Cover : Behaviour {
        Node* picture = nullptr;
        void LateUpdate() override {
            // The 4 stands for the gap between cells and must agree with the grid's spacing, here
            // and in the first sizing below. A cell of 100 gives a picture of 204.
            const Vec2 s = node().size();
            picture->rect().sizeDelta = {s.x * 2 + 4, s.y * 2 + 4};
        }
    };
    cell.addComponent<Cover>().picture = &picture;
    // Sized once now as well, so the picture does not wait for the first LateUpdate to get a size.
    picture.rect().sizeDelta = {cell.size().x * 2 + 4, cell.size().y * 2 + 4};
}

void CellTemplates::buildPictureBlockCell(Node& cell) {
    auto* type = cell.getComponent<TypeCareaux>();
    // The background is hidden so that it does not cover the picture that reaches over from the
    // "S" cell. The cell has its own question component and button, so a press here also ends in
    // PhotosClicked.
    type->background->colour = kInvisible;
    auto& q = cell.addComponent<MyQuestionManager>();
    auto& button = cell.addComponent<ui::Button>();
    button.onClick.addSceneListener([h = handleOf(q)] {
        if (auto* m = h.get())
            m->PhotosClicked();
    });
}

void CellTemplates::buildFillerCell(Node& cell) {
    // Only the colour changes; the cell gets no button and no question or answer component.
    cell.getComponent<TypeCareaux>()->background->colour = kFiller;
}

// The tile returned only points at nodes that live under parent, so it must not be used once they
// are gone.
grid::LoadingTile CellTemplates::instantiateLoadingTile(Node& parent) {
    grid::LoadingTile tile;
    Node& n = parent.addChild("EnCour");
    n.rect().sizeDelta = {200, 200};
    auto& img = n.addComponent<ui::Image>(Colour{0.9f, 0.9f, 0.92f, 1});
    img.sprite = m_art.find("Cell");
    img.preserveAspect = true;
    Node& loader = stretched(n, "Loader");
    Node& busy = loader.addChild("Child");
    busy.rect().sizeDelta = {80, 80};
    auto& spin = busy.addComponent<ui::Image>(theme::kAccent);
    spin.sprite = m_art.find("Circle");
    // Starts switched off. tile.Loader is the node around it, so whoever shows the spinner has to
    // activate this child, not Loader.
    busy.setActive(false);
    tile.node = &n;
    tile.image = &img;
    tile.Loader = &loader;
    return tile;
}

} // namespace chabaka::app
