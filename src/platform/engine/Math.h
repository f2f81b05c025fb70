// Small 2D maths for the scene tree: points, rectangles and affine transforms.
// Canvas space has its origin at the bottom-left corner and y pointing up.
#pragma once

#include <cmath>
#include <optional>

namespace chabaka {

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    // Component-wise product, as anchors and pivots scale sizes.
    constexpr Vec2 scaled(Vec2 o) const { return {x * o.x, y * o.y}; }
    float length() const { return std::sqrt(x * x + y * y); }
};

constexpr Vec2 lerp(Vec2 a, Vec2 b, Vec2 t) {
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}

// Axis-aligned rectangle; `contains` includes the edges.
struct Rect {
    Vec2 min;
    Vec2 max;

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Vec2 center() const { return (min + max) * 0.5f; }
    constexpr bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine2 scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Counter-clockwise in degrees (y up), as a rotation about the depth axis.
    static Affine2 rotation(float degrees) {
        if (degrees == 0) {
            return {};
        }
        const double r = degrees * 3.14159265358979323846 / 180.0;
        const auto cs = static_cast<float>(std::cos(r));
        const auto sn = static_cast<float>(std::sin(r));
        return {cs, sn, -sn, cs, 0, 0};
    }

    // (this * o) applies o first.
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    float determinant() const { return a * d - b * c; }
    // None when the transform collapses space (a scale of 0).
    std::optional<Affine2> inverse() const {
        const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
        if (std::abs(det) < 1e-12) {
            return std::nullopt;
        }
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        const double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
        return Affine2{static_cast<float>(ia), static_cast<float>(ib),  static_cast<float>(ic),
                       static_cast<float>(id), static_cast<float>(itx), static_cast<float>(ity)};
    }
};

} // namespace chabaka
