// One screen with every widget, drawn offscreen and written as PNG, then
// checked for what it must show (not pixel for pixel).
#include "RenderFixture.h"

#include "platform/render/ImageDecode.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace chabaka::render::test {
namespace {

// The last check writes kInk and kScreen out as bytes (0.12 * 255 is about 31, 0.95 * 255 about
// 242), so changing either colour means changing those numbers too.
constexpr Colour kScreen{0.95f, 0.96f, 0.98f, 1};
constexpr Colour kInk{0.12f, 0.16f, 0.24f, 1};
constexpr Colour kBlue{0.13f, 0.47f, 0.86f, 1};
constexpr Colour kWhite{1, 1, 1, 1};

// A white rounded square with soft edges, for nine-slice panels.
ui::Sprite roundedSprite(int size, float radius) {
    // The radius must not exceed half the size, or the clamp bounds below cross. At exactly half,
    // as for the slider handle, both bounds meet in the middle and the shape is a circle.
    auto img = std::make_shared<ui::ImageData>(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float cx = std::clamp(x + 0.5f, radius, size - radius);
            const float cy = std::clamp(y + 0.5f, radius, size - radius);
            // Signed distance to the rounded edge, measured from the nearest corner centre. With
            // size 64 and radius 20, the corner pixel (0, 0) is clamped to (20, 20), giving d of
            // about 7.6 and alpha 0; pixel (0, 32) gives d = -0.5 and full alpha.
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius;
            auto* p = img->at(x, y);
            // The colour stays white even where alpha is 0, so blending across the soft edge
            // brings in no darker colour.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::clamp(0.5f - d, 0.0f, 1.0f) * 255);
        }
    }
    return img;
}

// The helpers each build one widget as a small node tree and return its main component, so that
// build() can adjust it further.
class WidgetScreenTest : public RenderFixture {
protected:
    ui::Sprite rounded = roundedSprite(64, 20);

    ui::Image& panel(Node& n, Colour c) {
        auto& img = n.addComponent<ui::Image>(rounded, c);
        // Wider than the sprite's corner radius of 20, so the whole curve lies inside the border
        // and only straight parts are stretched.
        img.sliceBorder = 24;
        return img;
    }
    ui::Text& label(Node& parent, const char* name, std::string s, float size, Colour c,
                    Vec2 box = {0, 0}) {
        Node& n = parent.addChild(name);
        // A zero box stands for "fill the parent"; any other value becomes a fixed size. The
        // parameter hides the box() helper here, so the node is made with addChild.
        if (box == Vec2{0, 0})
            n.rect().stretch();
        else
            n.rect().sizeDelta = box;
        auto& t = n.addComponent<ui::Text>(std::move(s), size);
        t.colour = c;
        return t;
    }
    ui::Button& button(Node& parent, const char* name, std::string text, Vec2 pos) {
        Node& n = box(parent, name, {400, 120}, pos);
        panel(n, kBlue);
        label(n, "Label", std::move(text), 52, kWhite);
        return n.addComponent<ui::Button>();
    }
    ui::InputField& input(Node& parent, const char* name, Vec2 pos) {
        Node& n = box(parent, name, {440, 100}, pos);
        panel(n, kWhite);
        auto& f = n.addComponent<ui::InputField>();
        Node& area = box(n, "Text", {400, 90});
        auto& t = area.addComponent<ui::Text>("", 44);
        t.colour = kInk;
        t.alignment = ui::TextAlign::MiddleLeft;
        f.setTextComponent(&t);
        auto& ph = label(n, "Placeholder", "Your name", 44, {0.6f, 0.62f, 0.68f, 1}, {400, 90});
        ph.alignment = ui::TextAlign::MiddleLeft;
        f.setPlaceholder(&ph.node());
        return f;
    }
    ui::Toggle& toggle(Node& parent, const char* name, std::string text, Vec2 pos, bool on) {
        Node& n = box(parent, name, {80, 80}, pos);
        panel(n, kWhite);
        auto& t = n.addComponent<ui::Toggle>();
        Node& mark = box(n, "Check", {50, 50});
        panel(mark, {0.16f, 0.7f, 0.4f, 1});
        t.setGraphic(&mark);
        t.setIsOn(on);
        auto& l = label(n, "Label", std::move(text), 44, kInk, {260, 80});
        // The label is 260 wide, so centred at 180 it starts 50 from the toggle's centre, 10 clear
        // of the 80-wide box.
        l.node().rect().anchoredPosition = {180, 0};
        l.alignment = ui::TextAlign::MiddleLeft;
        return t;
    }

    // Builds the tree that the test reads. Node names matter, because the checks look nodes up by
    // paths such as "Screen/Scroll/Content/Row1/Text". Positions count from the screen's centre
    // with y upwards: the title bar reaches 860 + 100 = 960 and the faded strip ends at -932 - 28
    // = -960.
    void build() {
        Node& screen = engine.root().addChild("Screen");
        screen.rect().stretch();
        screen.addComponent<ui::Image>(kScreen);

        Node& bar = box(screen, "Title", {1080, 200}, {0, 860});
        bar.addComponent<ui::Image>(kInk);
        title = &label(bar, "Latin", "Chabaka widgets", 64, kWhite, {1000, 80});
        title->node().rect().anchoredPosition = {0, 40};
        // Given in logical order with shaping options on the component, unlike the "Start" button
        // below, whose text is shaped before it is passed in.
        arabic = &label(bar, "Arabic", "كلمات متقاطعة", 56, {1, 0.84f, 0.3f, 1}, {1000, 80});
        arabic->node().rect().anchoredPosition = {0, -45};
        arabic->shaping = text::ShapeOptions{true, true};

        button(screen, "Play", "Play", {-270, 620});
        button(screen, "Start", text::shape("ابدأ"), {270, 620}).setInteractable(false);

        // One field stays empty and the other gets text and focus, so both states are in the
        // picture.
        input(screen, "Name", {-270, 440});
        auto& typed = input(screen, "Typed", {270, 440});
        typed.setText("Sara");
        typed.focus();

        Node& track = box(screen, "Slider", {800, 24}, {0, 290});
        panel(track, {0.82f, 0.85f, 0.9f, 1});
        auto& slider = track.addComponent<ui::Slider>();
        Node& fill = box(track, "Fill", {0, 24});
        fill.rect().anchorMin = {0, 0};
        fill.rect().anchorMax = {0, 1};
        panel(fill, kBlue);
        Node& handle = box(track, "Handle", {56, 56});
        handle.addComponent<ui::Image>(roundedSprite(64, 32), kWhite);
        slider.setFillRect(&fill);
        slider.setHandleRect(&handle);
        slider.setValue(0.6f);

        toggle(screen, "Sound", "Sound", {-330, 170}, true);
        toggle(screen, "Music", "Music", {150, 170}, false);

        Node& view = box(screen, "Scroll", {900, 400}, {0, -100});
        panel(view, kWhite);
        view.addComponent<ui::Mask>();
        auto& scroll = view.addComponent<ui::ScrollRect>();
        Node& content = box(view, "Content", {900, 100});
        // Anchor and pivot both sit at the top centre, so as the layout fits the height the list
        // grows downwards from the view's top edge.
        content.rect().anchorMin = content.rect().anchorMax = {0.5f, 1};
        content.rect().pivot = {0.5f, 1};
        auto& list = content.addComponent<ui::VerticalLayout>();
        list.spacing = 10;
        list.padding = {20, 20, 20, 20};
        list.controlChildWidth = true;
        list.fitHeight = true;
        // Twelve rows need 12 * 90 + 11 * 10 + 40 = 1230 units against a view of 400. The clipping
        // check relies on this overflow being more than 300.
        for (int i = 1; i <= 12; ++i) {
            Node& row = box(content, ("Row" + std::to_string(i)).c_str(), {860, 90});
            row.addComponent<ui::Image>(i % 2 ? Colour{0.88f, 0.93f, 1, 1}
                                              : Colour{0.8f, 0.88f, 0.98f, 1});
            auto& t = label(row, "Text", "Row " + std::to_string(i), 44, kInk);
            t.alignment = ui::TextAlign::MiddleLeft;
            t.node().rect().stretch({24, 0}, {24, 0});
        }
        scroll.setContent(&content);

        // The size follows from the layout: 7 * 110 + 6 * 6 = 806 wide and 2 * 110 + 6 = 226 high.
        Node& grid = box(screen, "Grid", {806, 226}, {0, -780});
        auto& layout = grid.addComponent<ui::GridLayout>();
        layout.columns = 7;
        layout.cellSize = {110, 110};
        layout.spacing = {6, 6};
        const char* letters[] = {"ب", "ح", "ر", "س", "ل", "م", "ن"};
        for (int i = 0; i < 14; ++i) {
            Node& cell = box(grid, ("Cell" + std::to_string(i)).c_str(), {110, 110});
            // Cells 0, 5 and 10 become dark clue cells; the others repeat the seven letters in
            // each row.
            const bool clue = i % 5 == 0;
            panel(cell, clue ? kInk : kWhite);
            label(cell, "Letter", clue ? "?" : letters[i % 7], 60, clue ? kWhite : kInk);
        }

        Node& turned = box(screen, "Turned", {90, 90}, {475, -780});
        turned.addComponent<ui::Image>(Colour{0.95f, 0.35f, 0.3f, 1});
        turned.rect().localRotation = 30;

        Node& faded = box(screen, "Faded", {1080, 56}, {0, -932});
        faded.addComponent<ui::Image>(kInk);
        faded.setGroupAlpha(0.5f);
        label(faded, "Text", "group alpha 0.5", 40, kWhite);
    }

    // Null until build() has run; the test then reads the texts' rectangles through these.
    ui::Text* title = nullptr;
    ui::Text* arabic = nullptr;
};

TEST_F(WidgetScreenTest, EveryWidgetShowsAndTheScrollViewClips) {
    ASSERT_TRUE(presenter);
    build();
    const ui::ImageData img = frame(3);
    const auto png = std::filesystem::path(CHABAKA_BINARY_DIR) / "widgets.png";
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    ASSERT_TRUE(savePng(img, png).ok());

    // Text pixels where the texts are.
    const Rgb bar = rgbOf(kInk);
    // The two texts' boxes do not overlap (0 to 80 and -85 to -5 from the bar's centre), so
    // neither count picks up the other's pixels.
    EXPECT_GT(count(img, title->node().worldRect(),
                    [](Rgb p) {
                        return close(p, {255, 255, 255});
                    }),
              500);
    EXPECT_GT(count(img, arabic->node().worldRect(), [&](Rgb p) { return !close(p, bar, 30); }),
              300);
    EXPECT_EQ(arabic->measured().lines.size(), 1u);
    // Ink has a red value of about 31 and the row behind it about 224, so a limit of 100 separates
    // text from background.
    EXPECT_GT(count(img, engine.find("Screen/Scroll/Content/Row1/Text")->worldRect(),
                    [](Rgb p) { return p.r < 100; }),
              100);

    // The scroll content runs on below the view, but nothing of it is drawn there.
    const Rect view = engine.find("Screen/Scroll")->worldRect();
    // The strip runs from 2 to 300 units under the view. It ends at y = -600, above the grid's top
    // at -667; a widget moved into it would fail the exact count below.
    const Rect below{{view.min.x, view.min.y - 300}, {view.max.x, view.min.y - 2}};
    ASSERT_LT(engine.find("Screen/Scroll/Content")->worldRect().min.y, below.min.y);
    const int area = static_cast<int>(below.width() * below.height());
    EXPECT_EQ(count(img, below, [](Rgb p) { return close(p, rgbOf(kScreen), 2); }), area);

    // The rotated square: its centre is filled, the upright square's corner is not.
    const Vec2 turned = engine.find("Screen/Turned")->worldCenter();
    EXPECT_TRUE(close(at(img, turned), {242, 89, 77}));
    // The offset of 43 lies inside the upright square's half-size of 45. Turned by 30 degrees, the
    // same point is about 59 from the centre along one of the square's axes, so the screen must
    // show.
    EXPECT_TRUE(close(at(img, turned + Vec2{-43, 43}), rgbOf(kScreen), 2));

    // Half the group alpha: halfway between the ink and the screen colour.
    const Rgb faded = at(img, engine.find("Screen/Faded")->worldCenter() + Vec2{-500, 0});
    EXPECT_TRUE(close(faded, {(31 + 242) / 2, (41 + 245) / 2, (61 + 250) / 2}, 4));
}

} // namespace
} // namespace chabaka::render::test
