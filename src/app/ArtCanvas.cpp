/*
 * Rasterises shapes into a float RGBA buffer and turns the result into an 8-bit picture. Each
 * shape method hands a bounding box and a signed distance to fill or erase, and both go through
 * cover, which turns distance into coverage per pixel. Calls take effect in order: a later shape
 * lies over earlier ones, and an erase cuts only what has been painted so far. toImage only reads
 * the buffer, so painting can go on after it.
 */
#include "app/ArtCanvas.h"

#include <algorithm>
#include <cmath>

namespace chabaka::art {

namespace {

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
Vec2 sub(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}

struct Box {
    Vec2 min;
    Vec2 max;
};

Box boundsOf(const std::vector<Vec2>& points, float pad) {
    // Starts inside out, so with no points the box stays reversed and the loops in cover never
    // run.
    Box b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (auto p : points) {
        b.min.x = std::min(b.min.x, p.x);
        b.min.y = std::min(b.min.y, p.y);
        b.max.x = std::max(b.max.x, p.x);
        b.max.y = std::max(b.max.y, p.y);
    }
    b.min = {b.min.x - pad, b.min.y - pad};
    b.max = {b.max.x + pad, b.max.y + pad};
    return b;
}

} // namespace

float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa = sub(p, a);
    const Vec2 ba = sub(b, a);
    const float len2 = dot(ba, ba);
    // h is how far along the segment the nearest point lies, held to 0..1 so that the ends count
    // as points. With a = (0,0), b = (10,0) and p = (13,4), 130/100 becomes 1 and the distance is
    // hypot(3,4) = 5. A segment of no length measures to a.
    const float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(pa.x - ba.x * h, pa.y - ba.y * h);
}

// Signed distance to a simple polygon: nearest edge, sign by the winding test.
float distanceToPolygon(Vec2 p, const std::vector<Vec2>& v) {
    // Fewer than three points enclose nothing; the huge distance gives zero coverage.
    if (v.size() < 3)
        return 1e9f;
    float d = dot(sub(p, v[0]), sub(p, v[0]));
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const Vec2 e = sub(v[j], v[i]);
        const Vec2 w = sub(p, v[i]);
        const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
        const Vec2 b{w.x - e.x * h, w.y - e.y * h};
        d = std::min(d, dot(b, b));
        // Each edge that passes p's height on one side of it flips the sign, so an odd count means
        // inside, whichever way round the points run. One test is >= and the other <, so a vertex
        // at exactly p's height is not counted twice.
        const bool c1 = p.y >= v[i].y;
        const bool c2 = p.y < v[j].y;
        const bool c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
            s = -s;
    }
    return s * std::sqrt(d);
}

float distanceToRoundedRect(Vec2 p, Vec2 min, Vec2 max, float radius) {
    const Vec2 c{(min.x + max.x) / 2, (min.y + max.y) / 2};
    const Vec2 half{(max.x - min.x) / 2, (max.y - min.y) / 2};
    // A radius above half the shorter side is cut down to it, which gives round ends.
    radius = std::min({radius, half.x, half.y});
    const float qx = std::abs(p.x - c.x) - half.x + radius;
    const float qy = std::abs(p.y - c.y) - half.y + radius;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Outside, the first term measures to the corner arc or side; inside it is 0 and the second
    // term takes over. For a square 0..10 with radius 2, the centre gives 0 - 3 - 2 = -5.
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

ArtCanvas::ArtCanvas(int width, int height)
    : m_width(width), m_height(height), m_rgba(static_cast<size_t>(width) * height * 4, 0.0f) {}

template <typename F>
void ArtCanvas::cover(Vec2 min, Vec2 max, const Distance& distance, F&& apply) {
    // The ramp reaches half a pixel beyond the edge, so the box grows by one pixel before it is
    // clipped to the canvas. x1 and y1 are exclusive.
    const int x0 = std::max(0, static_cast<int>(std::floor(min.x - 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(min.y - 1)));
    const int x1 = std::min(m_width, static_cast<int>(std::ceil(max.x + 1)));
    const int y1 = std::min(m_height, static_cast<int>(std::ceil(max.y + 1)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Pixel centres; a one-pixel ramp across the edge gives the anti-aliasing.
            const float d = distance({x + 0.5f, y + 0.5f});
            // On the edge itself (d = 0) coverage is 0.5; it is full from half a pixel inside and
            // gone half a pixel outside.
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (coverage > 0)
                apply(&m_rgba[(static_cast<size_t>(y) * m_width + x) * 4], coverage);
        }
    }
}

void ArtCanvas::fill(Vec2 min, Vec2 max, const Distance& distance, Paint paint) {
    cover(min, max, distance, [&](float* px, float coverage) {
        // Source-over on premultiplied values: white at half coverage over opaque black gives
        // colour 0.5 and alpha 0.5 + 1 * 0.5 = 1.
        const float a = paint.a * coverage;
        px[0] = paint.r * a + px[0] * (1 - a);
        px[1] = paint.g * a + px[1] * (1 - a);
        px[2] = paint.b * a + px[2] * (1 - a);
        px[3] = a + px[3] * (1 - a);
    });
}

void ArtCanvas::erase(Vec2 min, Vec2 max, const Distance& distance) {
    cover(min, max, distance, [](float* px, float coverage) {
        // Colour is scaled along with alpha because it is premultiplied; what remains keeps its
        // hue.
        for (int i = 0; i < 4; ++i)
            px[i] *= 1 - coverage;
    });
}

void ArtCanvas::fillRoundedRect(Vec2 min, Vec2 max, float radius, Paint paint) {
    fill(
        min, max, [=](Vec2 p) { return distanceToRoundedRect(p, min, max, radius); }, paint);
}

void ArtCanvas::strokeRoundedRect(Vec2 min, Vec2 max, float radius, float lineWidth, Paint paint) {
    // The stroke is centred on the outline, half its width on either side, so the box grows by h.
    const float h = lineWidth / 2;
    fill(
        {min.x - h, min.y - h}, {max.x + h, max.y + h},
        [=](Vec2 p) { return std::abs(distanceToRoundedRect(p, min, max, radius)) - h; }, paint);
}

void ArtCanvas::fillCircle(Vec2 c, float radius, Paint paint) {
    fill(
        {c.x - radius, c.y - radius}, {c.x + radius, c.y + radius},
        [=](Vec2 p) { return std::hypot(p.x - c.x, p.y - c.y) - radius; }, paint);
}

void ArtCanvas::strokeCircle(Vec2 c, float radius, float lineWidth, Paint paint) {
    const float r = radius + lineWidth / 2;
    fill(
        {c.x - r, c.y - r}, {c.x + r, c.y + r},
        [=](Vec2 p) { return std::abs(std::hypot(p.x - c.x, p.y - c.y) - radius) - lineWidth / 2; },
        paint);
}

void ArtCanvas::polyline(const std::vector<Vec2>& points, float lineWidth, Paint paint) {
    if (points.size() < 2)
        return;
    const float h = lineWidth / 2;
    const Box box = boundsOf(points, h);
    // One fill over the union, so joins do not darken where segments overlap.
    fill(
        box.min, box.max,
        [&](Vec2 p) {
            // The smallest distance to any segment describes the union; it also rounds the joins
            // and both ends.
            float d = 1e9f;
            for (size_t i = 1; i < points.size(); ++i)
                d = std::min(d, distanceToSegment(p, points[i - 1], points[i]));
            return d - h;
        },
        paint);
}

void ArtCanvas::fillPolygon(const std::vector<Vec2>& points, Paint paint) {
    const Box box = boundsOf(points, 0);
    fill(
        box.min, box.max, [&](Vec2 p) { return distanceToPolygon(p, points); }, paint);
}

void ArtCanvas::eraseCircle(Vec2 c, float radius) {
    erase({c.x - radius, c.y - radius}, {c.x + radius, c.y + radius},
          [=](Vec2 p) { return std::hypot(p.x - c.x, p.y - c.y) - radius; });
}

void ArtCanvas::erasePolygon(const std::vector<Vec2>& points) {
    const Box box = boundsOf(points, 0);
    erase(box.min, box.max, [&](Vec2 p) { return distanceToPolygon(p, points); });
}

ui::ImageData ArtCanvas::toImage() const {
    ui::ImageData image(m_width, m_height);
    for (size_t i = 0; i < static_cast<size_t>(m_width) * m_height; ++i) {
        const float* px = &m_rgba[i * 4];
        const float a = px[3];
        std::uint8_t* out = &image.pixels[i * 4];
        for (int c = 0; c < 3; ++c) {
            // Divides alpha back out, with 0 for empty pixels to avoid dividing by zero.
            // Half-covered white, stored as 0.5 and 0.5, becomes colour 255 with alpha 128.
            const float straight = a > 0 ? px[c] / a : 0.0f;
            out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
        }
        out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
    return image;
}

} // namespace chabaka::art
