// A small anti-aliased vector painter for the procedural art: shapes are
// signed distance functions in pixel units, filled with source-over blending.
#pragma once

#include "platform/ui/ImageData.h"

#include <functional>
#include <vector>

namespace chabaka::art {

struct Vec2 {
    float x = 0;
    float y = 0;
};

// Straight-alpha colour, 0..1 per channel.
struct Paint {
    float r = 1, g = 1, b = 1, a = 1;
};

constexpr Paint kWhite{1, 1, 1, 1};
constexpr Paint kClear{0, 0, 0, 0};

class ArtCanvas {
public:
    ArtCanvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    void fillRoundedRect(Vec2 min, Vec2 max, float radius, Paint paint);
    void strokeRoundedRect(Vec2 min, Vec2 max, float radius, float lineWidth, Paint paint);
    void fillCircle(Vec2 centre, float radius, Paint paint);
    void strokeCircle(Vec2 centre, float radius, float lineWidth, Paint paint);
    // Connected strokes through the points, round joins.
    void polyline(const std::vector<Vec2>& points, float lineWidth, Paint paint);
    // Any simple polygon (convex or not).
    void fillPolygon(const std::vector<Vec2>& points, Paint paint);
    // Cut a shape out: coverage removes alpha (for holes such as a keyhole).
    void eraseCircle(Vec2 centre, float radius);
    void erasePolygon(const std::vector<Vec2>& points);

    // Paint with any distance function over a bounding box.
    using Distance = std::function<float(Vec2)>;
    void fill(Vec2 min, Vec2 max, const Distance& distance, Paint paint);
    void erase(Vec2 min, Vec2 max, const Distance& distance);

    ui::ImageData toImage() const;

private:
    template <typename F> void cover(Vec2 min, Vec2 max, const Distance& distance, F&& apply);

    int m_width;
    int m_height;
    std::vector<float> m_rgba; // premultiplied
};

// Distance functions, negative inside.
float distanceToSegment(Vec2 p, Vec2 a, Vec2 b);
float distanceToPolygon(Vec2 p, const std::vector<Vec2>& points);
float distanceToRoundedRect(Vec2 p, Vec2 min, Vec2 max, float radius);

} // namespace chabaka::art
