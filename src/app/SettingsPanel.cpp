/*
 * Builds the settings card: theme tiles, colour rows, font samples, and the sound and language
 * switches, with two more buttons whose actions are attached by the caller. A pressable tile
 * carries a small behaviour holding its number or numbers and a pointer to the game controller,
 * and a press calls one method of that behaviour. Nothing here passes the result back to the
 * tiles. Instead, a mark component on each choice tile compares the controller's current numbers
 * with its own and shows or hides a frame, so the controller is the one source of truth.
 */
#include "app/SettingsPanel.h"

#include "app/GameScene.h"
#include "app/MenuWidgets.h"
#include "app/Theme.h"
#include "menus/AppearanceButtons.h"
#include "menus/Demarage.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace chabaka::app {
namespace {

using namespace menu;

// Selects which of the controller's current numbers a mark is compared with.
enum class Choice { Question, Background, Fleche, Font, FontColor, Theme };

// Frames the swatch of the current choice.
struct ChoiceMark : Behaviour {
    menus::Demarage* demarage = nullptr;
    Choice choice = Choice::Question;
    // Position in the palette or font list; ignored for Choice::Theme, which compares the three
    // numbers in theme instead.
    int index = 0;
    AppearanceData::ThemeChoice theme{};
    Node* mark = nullptr;

    // Polls the controller instead of waiting for a click, so a change made by another tile, such
    // as a theme setting three colours at once, moves the marks too. The component sits on the
    // swatch and not on the frame, so hiding the frame doesn't switch off the code that must show
    // it again.
    void Update() override {
        if (!demarage || !mark)
            return;
        const menus::Demarage& d = *demarage;
        bool on = false;
        switch (choice) {
        case Choice::Question:
            on = d.CurrentQuestionColorNumber == index;
            break;
        case Choice::Background:
            on = d.CurrentBackgroundColorNumber == index;
            break;
        case Choice::Fleche:
            on = d.CurrentFlecheColorNumber == index;
            break;
        case Choice::Font:
            on = d.CurrentFontNumber == index;
            break;
        case Choice::FontColor:
            on = d.CurrentFontColorNumber == index;
            break;
        case Choice::Theme:
            // All three numbers must match. With a theme of clue 2, background 0 and arrows 1,
            // picking arrow colour 3 on its own removes the theme's mark. Two themes with the same
            // three numbers would both be marked.
            on = d.CurrentQuestionColorNumber == theme.clue &&
                 d.CurrentBackgroundColorNumber == theme.background &&
                 d.CurrentFlecheColorNumber == theme.arrows;
            break;
        }
        // Touches the node only when the state changes, not on every update.
        if (mark->activeSelf() != on)
            mark->setActive(on);
    }
};

// The y offset counts from the card's top edge, so lower headers have more negative values. The
// text is aligned right because Arabic reads from that side.
Node& header(Node& card, const char* name, float y, const std::string& logical) {
    Node& n = box(card, name, {0.5f, 1}, {0, y}, {900, 70});
    auto& t = arabicLabel(n, logical, 46, theme::kMuted);
    t.alignment = ui::TextAlign::MiddleRight;
    return n;
}

ChoiceMark& markOn(Node& swatch, const art::ArtLibrary& art, menus::Demarage& d, Choice c,
                   int index) {
    // Negative insets make the frame 10 units larger than the swatch on each side. A 92 unit
    // colour swatch gets a 112 unit frame, exactly the spacing used in colourRow, so neighbouring
    // frames touch but don't overlap.
    Node& frame = area(swatch, "Mark", {0, 0}, {1, 1}, {-10, -10}, {-10, -10});
    roundedImage(frame, art, theme::kAccent, "CellFrame");
    // Hidden at first; the mark's own Update shows it if the choice is current.
    frame.setActive(false);
    auto& m = swatch.addComponent<ChoiceMark>();
    m.demarage = &d;
    m.choice = c;
    m.index = index;
    m.mark = &frame;
    return m;
}

// Makes a node clickable and ties the click to a method without arguments on the given behaviour.
template <typename T> ui::Button& pressable(Node& n, T& behaviour, void (T::*op)()) {
    auto& b = n.addComponent<ui::Button>();
    // The template keyword is required because the type depends on T; without it the angle bracket
    // would be read as a comparison. The handle makes a late click harmless once the behaviour is
    // gone.
    Handle<T> h = behaviour.template handleAs<T>();
    b.onClick.addSceneListener([h, op] {
        if (T* t = h.get())
            (t->*op)();
    });
    return b;
}

// A colour's position in the list becomes its number for both the press and the mark, so
// reordering a palette changes what an already chosen number means.
void colourRow(Node& card, const art::ArtLibrary& art, menus::Demarage& d,
               const std::vector<Colour>& colours, float y, Choice choice,
               menus::ColorsChabakaManager::Coloration coloration, const char* prefix) {
    const float step = 112;
    // Centres the row on the card: five colours start at -224 and end at 224. The size becomes a
    // float before 1 is taken off, since an unsigned zero would wrap round. Rows don't wrap: eight
    // swatches span 876 of the card's 1000 units, while nine would push the outer frames past its
    // edges.
    const float first = -step * (static_cast<float>(colours.size()) - 1) / 2;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        Node& s = box(card, prefix + std::to_string(i), {0.5f, 1},
                      {first + step * static_cast<float>(i), y}, {92, 92});
        roundedImage(s, art, colours[i]);
        auto& c = s.addComponent<menus::ColorsChabakaManager>();
        c.coloration = coloration;
        c.numberColor = static_cast<int32_t>(i);
        c.demarage = &d;
        pressable(s, c, &menus::ColorsChabakaManager::ShowColor);
        markOn(s, art, d, choice, static_cast<int>(i));
    }
}

} // namespace

SettingsPanel buildSettingsPanel(Node& parent, const art::ArtLibrary& art,
                                 const AppearanceData& data, menus::Demarage& d) {
    SettingsPanel out;
    Node& root = area(parent, "SettingsPanel", {0, 0}, {1, 1});
    out.root = &root;
    root.addComponent<ui::Image>(kShade);
    // Sections are placed by fixed offsets from the card's top, the last two buttons from its
    // bottom. With centred boxes, the sound and language switches end at -1545 and those buttons
    // begin at -1575, so a new section means moving others or making the card taller.
    Node& card = box(root, "Card", {0.5f, 0.5f}, {0, 0}, {1000, 1720});
    roundedImage(card, art, theme::kBackground, "Panel");

    // "Settings"
    arabicLabel(box(card, "Title", {0.5f, 1}, {0, -80}, {700, 100}),
                "\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A", 70, theme::kInk);
    Handle<menus::Demarage> dh = d.handleAs<menus::Demarage>();
    button(
        card, "Close", {0, 1}, {90, -80}, {110, 110}, "\u2715", art,
        [dh] {
            if (auto* dd = dh.get())
                dd->View_Hide_SettingPanel();
        },
        kPanelWhite, theme::kInk, 56);

    // "Themes"
    header(card, "ThemesHeader", -185, "\u0627\u0644\u0633\u0645\u0627\u062A");
    const float themeStep = 188;
    // Same centring as the colour rows: three themes sit at -188, 0 and 188, and tiles 172 wide
    // leave gaps of 16.
    const float themeFirst = -themeStep * (static_cast<float>(data.themes.size()) - 1) / 2;
    for (std::size_t i = 0; i < data.themes.size(); ++i) {
        const auto& th = data.themes[i];
        Node& b = box(card, "Theme" + std::to_string(i), {0.5f, 1},
                      {themeFirst + themeStep * static_cast<float>(i), -310}, {172, 180});
        roundedImage(b, art, kPanelWhite);
        Node& bg = box(b, "Background", {0.5f, 1}, {0, -55}, {140, 90});
        // Theme numbers are indices into the palettes. The checked at() throws on a bad one,
        // including a negative number, which the cast turns into a huge index.
        roundedImage(bg, art, data.chabakaColors.at(static_cast<std::size_t>(th.background)));
        Node& clue = box(bg, "Clue", {0.3f, 0.5f}, {0, 0}, {52, 52});
        roundedImage(clue, art, data.chabakaColors.at(static_cast<std::size_t>(th.clue)));
        Node& arrow = box(bg, "Arrow", {0.72f, 0.5f}, {0, 0}, {40, 12});
        arrow.addComponent<ui::Image>(data.flecheColors.at(static_cast<std::size_t>(th.arrows)));
        arabicLabel(area(b, "Name", {0, 0}, {1, 0.38f}, {6, 4}, {6, 0}), th.name, 36, theme::kInk);
        auto& t = b.addComponent<menus::ThemeManager>();
        // These are the same three numbers the preview above is drawn with, so the tile shows what
        // a press will ask for.
        t.careauColorN = th.clue;
        t.bjColorN = th.background;
        t.flecheolorN = th.arrows;
        t.demarage = &d;
        pressable(b, t, &menus::ThemeManager::setupTheme);
        // markOn leaves the theme at its default, so it has to be filled in here for the
        // comparison to mean anything.
        markOn(b, art, d, Choice::Theme, static_cast<int>(i)).theme = th;
        // Kept in the same order as data.themes.
        out.themes.push_back(&t);
    }

    using C = menus::ColorsChabakaManager::Coloration;
    // "Clue cells", "Background", "Arrows"
    header(card, "QuestionHeader", -445,
           "\u062E\u0627\u0646\u0627\u062A \u0627\u0644\u062A"
           "\u0639\u0631\u064A\u0641");
    // Clue cells and backgrounds draw on one palette but are tracked as two separate numbers;
    // arrows have a palette of their own.
    colourRow(card, art, d, data.chabakaColors, -525, Choice::Question, C::Question, "Question");
    header(card, "BackgroundHeader", -615, "\u0627\u0644\u062E\u0644\u0641\u064A\u0629");
    colourRow(card, art, d, data.chabakaColors, -695, Choice::Background, C::Background,
              "Background");
    header(card, "FlecheHeader", -785, "\u0627\u0644\u0623\u0633\u0647\u0645");
    colourRow(card, art, d, data.flecheColors, -865, Choice::Fleche, C::Fleches, "Fleche");

    // "Letter font"
    header(card, "FontHeader", -960, "\u062E\u0637 \u0627\u0644\u062D\u0631\u0648\u0641");
    const float fontStep = 300;
    // Two fonts would sit at -150 and 150, with 30 units between the 270 wide tiles.
    const float fontFirst = -fontStep * (static_cast<float>(data.fonts.size()) - 1) / 2;
    for (std::size_t i = 0; i < data.fonts.size(); ++i) {
        Node& b = box(card, "Font" + std::to_string(i), {0.5f, 1},
                      {fontFirst + fontStep * static_cast<float>(i), -1060}, {270, 120});
        roundedImage(b, art, kPanelWhite);
        auto& sample = arabicLabel(area(b, "Sample", {0, 0}, {1, 1}, {10, 6}, {10, 6}),
                                   "\u0623\u0628\u062C\u062F \u0647\u0648\u0632", 56, theme::kInk);
        // Replaces the label's own families so that each tile previews the font it selects.
        sample.fontFamilies = data.fonts[i];
        auto& f = b.addComponent<menus::FontScripte>();
        f.number = static_cast<int32_t>(i);
        f.demarage = &d;
        pressable(b, f, &menus::FontScripte::ShowFont);
        markOn(b, art, d, Choice::Font, static_cast<int>(i));
    }

    // "Letter colour"
    header(card, "FontColorHeader", -1170,
           "\u0644\u0648\u0646 \u0627\u0644\u062D\u0631\u0648"
           "\u0641");
    const float step = 130;
    // Four colours would sit at -195, -65, 65 and 195.
    const float first = -step * (static_cast<float>(data.fontColors.size()) - 1) / 2;
    for (std::size_t i = 0; i < data.fontColors.size(); ++i) {
        Node& s = box(card, "FontColor" + std::to_string(i), {0.5f, 1},
                      {first + step * static_cast<float>(i), -1255}, {104, 104});
        roundedImage(s, art, kPanelWhite);
        // The character is already the isolated form of the letter beh, so it goes through the
        // plain label and not the Arabic one.
        label(area(s, "Letter", {0, 0}, {1, 1}), "\uFE8F", 70, data.fontColors[i]);
        auto& c = s.addComponent<menus::ColorsFontManager>();
        c.ColorNumber = static_cast<int32_t>(i);
        c.demarage = &d;
        pressable(s, c, &menus::ColorsFontManager::ShowColor);
        markOn(s, art, d, Choice::FontColor, static_cast<int>(i));
    }

    // "Sound"
    header(card, "SoundHeader", -1370, "\u0627\u0644\u0635\u0648\u062A");
    Node& sound = box(card, "Sound", {0.5f, 1}, {220, -1480}, {360, 130});
    roundedImage(sound, art, kPanelWhite);
    Node& on = area(sound, "On", {0, 0}, {1, 1});
    roundedImage(on, art, theme::kAccent);
    // "On", "Off"
    arabicLabel(area(on, "Label", {0, 0}, {1, 1}, {10, 6}, {10, 6}),
                "\u0645\u0641\u0639\u0651\u0644", 56, kPanelWhite);
    Node& off = area(sound, "Off", {0, 0}, {1, 1});
    roundedImage(off, art, Colour{0.86f, 0.87f, 0.9f, 1});
    arabicLabel(area(off, "Label", {0, 0}, {1, 1}, {10, 6}, {10, 6}),
                "\u0645\u062A\u0648\u0642\u0641", 56, theme::kMuted);
    // The two faces fill the same button and both are still active at this point, so showing the
    // right one is left to this behaviour.
    auto& sm = sound.addComponent<menus::SoundManager>();
    sm.On = &on;
    sm.Off = &off;
    sm.demarage = &d;
    pressable(sound, sm, &menus::SoundManager::SoundManagerr);
    out.sound = &sm;

    // "Language", beside the sound: "Arabic" or "English" (the texts as written)
    Node& languageHeader = box(card, "LanguageHeader", {0.5f, 1}, {-225, -1370}, {450, 70});
    // Uses a half-width box instead of header(), whose 900 unit box would put this right-aligned
    // title on top of the sound title.
    arabicLabel(languageHeader, "\u0627\u0644\u0644\u063A\u0629", 46, theme::kMuted).alignment =
        ui::TextAlign::MiddleRight;
    Node& language = box(card, "Language", {0.5f, 1}, {-220, -1480}, {360, 130});
    roundedImage(language, art, kPanelWhite);
    Node& arabic = area(language, "Arabic", {0, 0}, {1, 1});
    roundedImage(arabic, art, theme::kAccent);
    arabicLabel(area(arabic, "Label", {0, 0}, {1, 1}, {10, 6}, {10, 6}),
                "\u0627\u0644\u0639\u0631\u0628\u064A\u0629", 56, kPanelWhite);
    Node& original = area(language, "Original", {0, 0}, {1, 1});
    roundedImage(original, art, theme::kAccent);
    label(area(original, "Label", {0, 0}, {1, 1}, {10, 6}, {10, 6}), "English", 56, kPanelWhite);
    // Works like the sound switch, with two faces stacked on one button; here both use the accent
    // colour, as neither language is an "off" state.
    auto& lm = language.addComponent<menus::LanguageManager>();
    lm.Arabic = &arabic;
    lm.Original = &original;
    lm.demarage = &d;
    pressable(language, lm, &menus::LanguageManager::SwitchLanguage);

    // "Report an error in a clue"
    out.report =
        &button(card, "Report", {0.5f, 0}, {235, 95}, {440, 100},
                "\u0627\u0644\u0625\u0628\u0644\u0627\u063A \u0639\u0646 \u062E\u0637\u0623 "
                "\u0641\u064A \u062A\u0639\u0631\u064A\u0641",
                art, {}, kPanelWhite, theme::kMuted, 40);
    // "Recover my stages" (from the cloud copy)
    out.recovery = &button(card, "Recovery", {0.5f, 0}, {-235, 95}, {440, 100},
                           "\u0627\u0633\u062A\u0631\u062C\u0627\u0639 \u0645\u0631\u0627\u062D"
                           "\u0644\u064A",
                           art, {}, kPanelWhite, theme::kMuted, 40);

    // Hidden once everything is built. The report and recovery buttons have empty callbacks so
    // far, and the returned struct exposes them so that their actions can be attached.
    root.setActive(false);
    return out;
}

} // namespace chabaka::app
