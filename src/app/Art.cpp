/*
 * Draws the game's pictures in code and hands them out by name. Each drawing function opens a
 * square ArtCanvas, places its shapes as fractions of the side, so the picture scales with size,
 * and returns the canvas as an image; y grows downwards. drawOnDemand draws nothing: it stores one
 * painter per name, and find runs a painter on the first request, keeps the sprite and drops the
 * painter. A name is thus in one of the two caches at a time, and all() empties the painters into
 * the sprites.
 */
#include "app/Art.h"

#include "app/ArrowTemplates.h"
#include "app/ArtCanvas.h"

#include <cmath>
#include <numbers>

namespace chabaka::art {

namespace {

// Walks round the centre in ten steps of 36 degrees, taking the outer and inner radius in turn.
// With y growing downwards, -pi/2 points up, so point 0 is the top tip at (c.x, c.y - outer). The
// first point is not repeated at the end, which is what the polygon functions expect.
std::vector<Vec2> starPoints(Vec2 c, float outer, float inner) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        const float angle = -std::numbers::pi_v<float> / 2 + i * std::numbers::pi_v<float> / 5;
        pts.push_back({c.x + r * std::cos(angle), c.y + r * std::sin(angle)});
    }
    return pts;
}

ui::Sprite share(ui::ImageData image) {
    return std::make_shared<ui::ImageData>(std::move(image));
}

} // namespace

ui::ImageData roundedCell(int size, float cornerFraction) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    // The one-pixel margin leaves room for the soft edge, which would otherwise be cut off at the
    // canvas border.
    c.fillRoundedRect({1, 1}, {s - 1, s - 1}, s * cornerFraction, kWhite);
    return c.toImage();
}

ui::ImageData cellFrame(int size, float cornerFraction, float lineFraction) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    const float w = s * lineFraction;
    // A stroke lies half on each side of its path, so the path is moved in by half the line plus
    // the same one-pixel margin. For size 128 and a line of 0.04, w is 5.12, the path starts at
    // 3.56 and the outer edge at 1.
    c.strokeRoundedRect({w / 2 + 1, w / 2 + 1}, {s - w / 2 - 1, s - w / 2 - 1}, s * cornerFraction,
                        w, kWhite);
    return c.toImage();
}

ui::ImageData circle(int size) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    c.fillCircle({s / 2, s / 2}, s / 2 - 1, kWhite);
    return c.toImage();
}

ui::ImageData star(int size, bool filled) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    // Set below the middle because a five-pointed star reaches further up than down: the top tip
    // lands at 0.05 of the side and the two lower tips at about 0.92.
    const Vec2 centre{s / 2, s * 0.53f};
    const auto pts = starPoints(centre, s * 0.48f, s * 0.2f);
    if (filled) {
        c.fillPolygon(pts, kWhite);
    } else {
        auto closed = pts;
        // polyline joins only consecutive points, so the start is added again to draw the last
        // edge.
        closed.push_back(pts.front());
        c.polyline(closed, s * 0.06f, kWhite);
    }
    return c.toImage();
}

ui::ImageData lock(int size) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    // Shackle: a half ring over two short legs.
    const float w = s * 0.11f;
    const Vec2 top{s / 2, s * 0.36f};
    const float r = s * 0.2f;
    // Below top.y the distance is to the nearer of two vertical legs, above it to a ring of radius
    // r. The legs end at 0.5 of the side, past the body's upper edge at 0.46, so body and shackle
    // overlap without a gap.
    c.fill(
        {top.x - r - w, top.y - r - w}, {top.x + r + w, s * 0.5f},
        [=](Vec2 p) {
            if (p.y > top.y) {
                const float dx = std::min(std::abs(p.x - (top.x - r)), std::abs(p.x - (top.x + r)));
                return std::max(dx - w / 2, p.y - s * 0.5f);
            }
            return std::abs(std::hypot(p.x - top.x, p.y - top.y) - r) - w / 2;
        },
        kWhite);
    c.fillRoundedRect({s * 0.16f, s * 0.46f}, {s * 0.84f, s * 0.94f}, s * 0.09f, kWhite);
    // Keyhole.
    c.eraseCircle({s / 2, s * 0.64f}, s * 0.065f);
    // The slot starts at 0.66 of the side, inside the round hole that reaches down to 0.705, so
    // both cuts join into one opening.
    c.erasePolygon({{s * 0.465f, s * 0.66f},
                    {s * 0.535f, s * 0.66f},
                    {s * 0.555f, s * 0.82f},
                    {s * 0.445f, s * 0.82f}});
    return c.toImage();
}

ui::ImageData crown(int size) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    c.fillPolygon({{s * 0.1f, s * 0.3f},
                   {s * 0.3f, s * 0.55f},
                   {s * 0.5f, s * 0.22f},
                   {s * 0.7f, s * 0.55f},
                   {s * 0.9f, s * 0.3f},
                   {s * 0.82f, s * 0.75f},
                   {s * 0.18f, s * 0.75f}},
                  kWhite);
    c.fillRoundedRect({s * 0.18f, s * 0.79f}, {s * 0.82f, s * 0.88f}, s * 0.03f, kWhite);
    // Each ball's centre sits 0.03 of the side above a tip of the crown. Comparing x with 0.5f is
    // exact here, as x comes straight from the same literal.
    for (float x : {0.1f, 0.5f, 0.9f})
        c.fillCircle({s * x, x == 0.5f ? s * 0.19f : s * 0.27f}, s * 0.055f, kWhite);
    return c.toImage();
}

ui::ImageData badge(int size) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    // Ribbon tails under a medal with a star cut out.
    c.fillPolygon({{s * 0.3f, s * 0.55f},
                   {s * 0.45f, s * 0.6f},
                   {s * 0.36f, s * 0.98f},
                   {s * 0.28f, s * 0.88f},
                   {s * 0.17f, s * 0.9f}},
                  {1, 1, 1, 0.85f});
    c.fillPolygon({{s * 0.55f, s * 0.6f},
                   {s * 0.7f, s * 0.55f},
                   {s * 0.83f, s * 0.9f},
                   {s * 0.72f, s * 0.88f},
                   {s * 0.64f, s * 0.98f}},
                  {1, 1, 1, 0.85f});
    // Painted after the tails, so that it hides their upper ends, and before the cuts below, which
    // would otherwise be filled in again.
    c.fillCircle({s / 2, s * 0.4f}, s * 0.36f, kWhite);
    // Cuts a thin ring, 0.03 of the side wide, right through the medal to transparency. The box
    // may be the whole canvas because the distance alone decides which pixels change.
    c.erase({0, 0}, {s, s}, [=](Vec2 p) {
        return std::abs(std::hypot(p.x - s / 2, p.y - s * 0.4f) - s * 0.29f) - s * 0.015f;
    });
    c.erasePolygon(starPoints({s / 2, s * 0.42f}, s * 0.2f, s * 0.085f));
    return c.toImage();
}

ui::ImageData shareIcon(int size) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    // Three dots joined by two lines, the usual share mark.
    const Vec2 a{s * 0.72f, s * 0.2f}, b{s * 0.26f, s * 0.5f}, d{s * 0.72f, s * 0.8f};
    c.polyline({a, b, d}, s * 0.07f, kWhite);
    for (Vec2 p : {a, b, d})
        c.fillCircle(p, s * 0.15f, kWhite);
    return c.toImage();
}

ui::ImageData stageButton(int size, bool open) {
    ArtCanvas c(size, size);
    const float s = static_cast<float>(size);
    const Paint face = open ? Paint{0.13f, 0.59f, 0.95f, 1} : Paint{0.62f, 0.65f, 0.7f, 1};
    const Paint rim = open ? Paint{0.05f, 0.38f, 0.72f, 1} : Paint{0.45f, 0.48f, 0.53f, 1};
    // The rim is slightly larger than the face and sits lower: it ends at 0.98 of the side and the
    // face at 0.92, while at the top the face covers it. What remains visible is a darker lower
    // lip.
    c.fillCircle({s / 2, s / 2 + s * 0.03f}, s * 0.45f, rim);
    c.fillCircle({s / 2, s / 2 - s * 0.01f}, s * 0.43f, face);
    c.strokeCircle({s / 2, s / 2 - s * 0.01f}, s * 0.36f, s * 0.025f, {1, 1, 1, 0.35f});
    return c.toImage();
}

ArtLibrary ArtLibrary::drawOnDemand(int cellSize) {
    ArtLibrary lib;
    auto& m = lib.m_painters;
    // The painters run after this function has returned, so they hold cellSize by value.
    m["Cell"] = [cellSize] { return roundedCell(cellSize, 0.14f); };
    m["CellFrame"] = [cellSize] { return cellFrame(cellSize, 0.14f, 0.04f); };
    m["Panel"] = [cellSize] { return roundedCell(cellSize * 2, 0.08f); };
    m["Circle"] = [cellSize] { return circle(cellSize); };
    m["Star"] = [cellSize] { return star(cellSize, true); };
    m["StarOutline"] = [cellSize] { return star(cellSize, false); };
    m["Lock"] = [cellSize] { return lock(cellSize); };
    m["Crown"] = [cellSize] { return crown(cellSize); };
    m["Badge"] = [cellSize] { return badge(cellSize); };
    m["Share"] = [cellSize] { return shareIcon(cellSize); };
    // Corner radius plus a pixel of edge.
    lib.m_slices["Cell"] = lib.m_slices["CellFrame"] = std::ceil(cellSize * 0.14f) + 2;
    // Must use the same size and fraction as the Panel painter above. With cellSize 128 the radius
    // is 20.48, giving 21 + 2 = 23.
    lib.m_slices["Panel"] = std::ceil(cellSize * 2 * 0.08f) + 2;
    m["StageOn"] = [cellSize] { return stageButton(cellSize * 2, true); };
    m["StageOff"] = [cellSize] { return stageButton(cellSize * 2, false); };
    for (const grid::ArrowTemplate& t : grid::arrowTemplates())
        m["Arrow/" + std::string(t.name)] = [&t, cellSize] {
            return drawArrowTemplate(t, cellSize);
        };
    return lib;
}

ArtLibrary ArtLibrary::drawAll(int cellSize) {
    ArtLibrary lib = drawOnDemand(cellSize);
    (void)lib.all(); // draws them all; the map is kept inside
    return lib;
}

float ArtLibrary::sliceBorder(std::string_view name) const {
    auto it = m_slices.find(name);
    return it == m_slices.end() ? 0 : it->second;
}

// Looks among the finished sprites first, so later calls for a name return the same sprite. An
// unknown name gives nullptr and changes nothing.
ui::Sprite ArtLibrary::find(std::string_view name) const {
    if (auto it = m_sprites.find(name); it != m_sprites.end())
        return it->second;
    auto painter = m_painters.find(name);
    if (painter == m_painters.end())
        return nullptr;
    ui::Sprite sprite = share(painter->second());
    // The key is copied from the painter's entry, so this has to come before the erase that
    // destroys it.
    m_sprites.emplace(painter->first, sprite);
    m_painters.erase(painter);
    return sprite;
}

const std::map<std::string, ui::Sprite, std::less<>>& ArtLibrary::all() const {
    // Each pass removes one painter, which ends the loop. The name is passed as a copy because
    // find erases the entry that owns it.
    while (!m_painters.empty())
        (void)find(std::string(m_painters.begin()->first)); // moves it to m_sprites
    return m_sprites;
}

} // namespace chabaka::art
