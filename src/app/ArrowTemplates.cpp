#include "app/ArrowTemplates.h"

#include <algorithm>

namespace chabaka::art {

namespace {

Vec2 unit(grid::Dir d) {
    switch (d) {
    case grid::Dir::Left:
        return {-1, 0};
    case grid::Dir::Right:
        return {1, 0};
    case grid::Dir::Up:
        return {0, -1};
    case grid::Dir::Down:
        return {0, 1};
    }
    return {0, 0};
}

// Room left from p to the cell border in direction d.
float room(Vec2 p, Vec2 d, float size) {
    // Expects a direction along one axis; for {1, 0} at x = 15 in a cell of 100 it gives 85.
    if (d.x < 0)
        return p.x;
    if (d.x > 0)
        return size - p.x;
    if (d.y < 0)
        return p.y;
    return size - p.y;
}

} // namespace

void paintArrow(ArtCanvas& canvas, const grid::Arrow& arrow, float s, Paint paint) {
    const float part = s * (2.0f * std::clamp(arrow.part, 1, 3) - 1.0f) / 6.0f;
    const Vec2 in = unit(arrow.leaves);
    // The arrow starts on the border that faces its clue.
    Vec2 start;
    if (in.x < 0)
        start = {s, part};
    else if (in.x > 0)
        start = {0, part};
    else if (in.y > 0)
        start = {part, 0};
    else
        start = {part, s};

    const float lineWidth = s * 0.045f;
    float head = s * 0.1f;
    const float margin = s * 0.02f;
    const bool bent = arrow.leaves != arrow.runs;

    std::vector<Vec2> path{start};
    Vec2 end;
    Vec2 dir;
    if (!bent) {
        // Short enough that the head stops before the letter drawn in the
        // middle of the cell.
        const float len = s * 0.16f;
        end = {start.x + in.x * len, start.y + in.y * len};
        dir = in;
    } else {
        const float len1 = s * 0.15f;
        const Vec2 corner{start.x + in.x * len1, start.y + in.y * len1};
        path.push_back(corner);
        dir = unit(arrow.runs);
        // Near a corner of the cell the head shrinks so that the turn still shows.
        const float space = room(corner, dir, s) - margin;
        const float minLeg = s * 0.035f;
        head = std::clamp(space - minLeg, s * 0.06f, head);
        const float len2 = std::max(minLeg, std::min(s * 0.15f, space - head));
        end = {corner.x + dir.x * len2, corner.y + dir.y * len2};
    }
    path.push_back(end);
    canvas.polyline(path, lineWidth, paint);

    const Vec2 side{-dir.y, dir.x};
    const float halfBase = head * 0.75f;
    const Vec2 back{end.x - dir.x * head * 0.2f, end.y - dir.y * head * 0.2f};
    canvas.fillPolygon({{back.x + side.x * halfBase, back.y + side.y * halfBase},
                        {end.x + dir.x * head, end.y + dir.y * head},
                        {back.x - side.x * halfBase, back.y - side.y * halfBase}},
                       paint);
}

ui::ImageData drawArrowTemplate(const grid::ArrowTemplate& arrowTemplate, int size) {
    ArtCanvas canvas(size, size);
    for (int i = 0; i < arrowTemplate.arrowCount; ++i)
        paintArrow(canvas, arrowTemplate.arrows[i], static_cast<float>(size), kWhite);
    return canvas.toImage();
}

} // namespace chabaka::art
