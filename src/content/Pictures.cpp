/*
 * Paints small flat pictures in memory and encodes them as PNG with no image library. A file name
 * selects a scene, a background colour plus a list of shapes in coordinates from 0 to 1, so the
 * same scene serves any accepted pixel size. The renderer tests sixteen points per pixel against
 * the shapes, averages their colours and hands the RGB buffer to the encoder, which wraps it in a
 * zlib stream and then in checksummed chunks. The subject table and the scene branches are linked
 * only by file name, so they must be kept in step.
 */
#include "content/Pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace chabaka::content {

namespace {

// Static storage keeps the span and pointers handed out below valid for the whole run. A new row
// needs its own branch in sceneFor, or its picture comes out plain white.
constexpr PictureSubject kSubjects[] = {
    {"هلال", "crescent.png"}, {"نجمة", "star.png"}, {"مفتاح", "key.png"},   {"بيت", "house.png"},
    {"شمس", "sun.png"},       {"قلب", "heart.png"}, {"سمكة", "fish.png"},   {"شجرة", "tree.png"},
    {"مظلة", "umbrella.png"}, {"خيمة", "tent.png"}, {"زهرة", "flower.png"}, {"كأس", "cup.png"},
};

struct Rgb {
    uint8_t r, g, b;
};

struct P {
    double x, y;
};

// A picture is painted from shapes in order; each test says whether a point
// of the unit square (y downwards) is inside.
using Inside = std::function<bool(double, double)>;
struct Shape {
    Inside inside;
    Rgb colour;
};

Inside circle(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Inside ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
}

// Even-odd rule: counts the edges crossed by a ray going towards larger x, and an odd count means
// inside. The winding direction of the points does not matter. Starting j at the last point closes
// the outline.
Inside polygon(std::vector<P> pts) {
    return [pts = std::move(pts)](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            // Using > for both ends counts a vertex shared by two edges consistently and skips
            // horizontal edges, so the division below never has a zero divisor.
            if ((pts[i].y > y) != (pts[j].y > y) &&
                x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        }
        return in;
    };
}

Inside rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// A thick line from a to b.
Inside stroke(P a, P b, double width) {
    return [=](double x, double y) {
        const double vx = b.x - a.x, vy = b.y - a.y;
        // Projects the point onto the line as a fraction t of its length. Clamping t measures
        // points beyond an end from that end, which gives round caps. The ends must differ, since
        // the squared length is the divisor.
        double t = ((x - a.x) * vx + (y - a.y) * vy) / (vx * vx + vy * vy);
        t = std::clamp(t, 0.0, 1.0);
        const double dx = x - (a.x + t * vx), dy = y - (a.y + t * vy);
        return dx * dx + dy * dy <= width * width / 4;
    };
}

// Alternates the outer and inner radius around the centre. The angle -pi/2 puts the first tip at
// the top, as y grows downwards; 5 points give 10 vertices, 36 degrees apart.
Inside star(double cx, double cy, double outer, double inner, int points) {
    std::vector<P> pts;
    for (int i = 0; i < points * 2; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / points;
        const double r = i % 2 ? inner : outer;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return polygon(std::move(pts));
}

struct Scene {
    Rgb background;
    std::vector<Shape> shapes;
};

constexpr Rgb kSky{0xd8, 0xee, 0xfa}, kNight{0x1d, 0x2b, 0x53}, kGold{0xf5, 0xc5, 0x18},
    kRed{0xe0, 0x3a, 0x3e}, kGreen{0x3a, 0xa6, 0x5b}, kBrown{0x8a, 0x5a, 0x2b},
    kWhite{0xff, 0xff, 0xff}, kDark{0x2d, 0x2d, 0x2d}, kOrange{0xf7, 0x8c, 0x1f},
    kBlue{0x2b, 0x7b, 0xd6}, kPink{0xee, 0x6b, 0xa6}, kCream{0xfb, 0xf3, 0xe4};

// Later shapes cover earlier ones, so order matters: the crescent and the key's hole are cut by
// painting the background colour over gold, and the fish's eye must follow its body.
Scene sceneFor(std::string_view name) {
    if (name == "crescent.png")
        return {kNight,
                {{circle(0.5, 0.5, 0.36), kGold},
                 {circle(0.64, 0.42, 0.31), kNight},
                 {star(0.72, 0.3, 0.07, 0.03, 5), kGold}}};
    if (name == "star.png")
        return {kNight, {{star(0.5, 0.53, 0.42, 0.17, 5), kGold}}};
    if (name == "key.png")
        return {kCream,
                {{circle(0.28, 0.5, 0.17), kGold},
                 {circle(0.28, 0.5, 0.08), kCream},
                 {rect(0.42, 0.46, 0.88, 0.54), kGold},
                 {rect(0.72, 0.54, 0.78, 0.66), kGold},
                 {rect(0.82, 0.54, 0.88, 0.7), kGold}}};
    if (name == "house.png")
        return {kSky,
                {{rect(0.2, 0.45, 0.8, 0.88), kCream},
                 {polygon({{0.1, 0.48}, {0.5, 0.12}, {0.9, 0.48}}), kRed},
                 {rect(0.43, 0.62, 0.57, 0.88), kBrown},
                 {rect(0.26, 0.55, 0.38, 0.67), kBlue},
                 {rect(0.62, 0.55, 0.74, 0.67), kBlue},
                 {rect(0.0, 0.88, 1.0, 1.0), kGreen}}};
    if (name == "sun.png") {
        Scene s{kSky, {}};
        // The rays start at radius 0.26 and their round caps reach in to 0.23, which leaves a thin
        // ring of sky around the disc of radius 0.22.
        for (int i = 0; i < 12; ++i) {
            const double a = i * std::numbers::pi / 6;
            s.shapes.push_back({stroke({0.5 + 0.26 * std::cos(a), 0.5 + 0.26 * std::sin(a)},
                                       {0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a)}, 0.06),
                                kOrange});
        }
        s.shapes.push_back({circle(0.5, 0.5, 0.22), kGold});
        return s;
    }
    if (name == "heart.png")
        return {kCream,
                {{[](double x, double y) {
                      // Implicit heart curve centred at (0.5, 0.44), with v flipped to point
                      // upwards. On the axis u is 0 and v runs from 1 down to -1, so the notch
                      // lies at y of about 0.11 and the tip at about 0.77.
                      const double u = (x - 0.5) * 3.0, v = (0.44 - y) * 3.0;
                      const double a = u * u + v * v - 1;
                      return a * a * a - u * u * v * v * v <= 0;
                  },
                  kRed}}};
    if (name == "fish.png")
        return {kSky,
                {{polygon({{0.62, 0.5}, {0.9, 0.28}, {0.9, 0.72}}), kOrange},
                 {ellipse(0.44, 0.5, 0.3, 0.19), kOrange},
                 {circle(0.28, 0.45, 0.035), kDark}}};
    if (name == "tree.png")
        return {kSky,
                {{rect(0.44, 0.55, 0.56, 0.9), kBrown},
                 {circle(0.5, 0.38, 0.26), kGreen},
                 {circle(0.33, 0.5, 0.16), kGreen},
                 {circle(0.67, 0.5, 0.16), kGreen},
                 {rect(0.0, 0.9, 1.0, 1.0), kGreen}}};
    if (name == "umbrella.png")
        return {
            kCream,
            {{[](double x, double y) { return y <= 0.48 && circle(0.5, 0.48, 0.4)(x, y); }, kBlue},
             {stroke({0.5, 0.45}, {0.5, 0.8}, 0.04), kDark},
             {[](double x, double y) {
                  // Keeps the lower half of a ring. At y 0.8 its left arm covers x from 0.48 to
                  // 0.52, the same width as the stroke above it, so handle and hook join without a
                  // step.
                  const double d = std::hypot(x - 0.58, y - 0.8);
                  return y >= 0.8 && d <= 0.1 && d >= 0.06;
              },
              kDark}}};
    if (name == "tent.png")
        return {kSky,
                {{polygon({{0.08, 0.85}, {0.5, 0.15}, {0.92, 0.85}}), kOrange},
                 {polygon({{0.38, 0.85}, {0.5, 0.5}, {0.62, 0.85}}), kBrown},
                 {rect(0.0, 0.85, 1.0, 1.0), kGold}}};
    if (name == "flower.png") {
        Scene s{kSky,
                {{stroke({0.5, 0.5}, {0.5, 0.95}, 0.05), kGreen},
                 {ellipse(0.62, 0.78, 0.1, 0.04), kGreen}}};
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            s.shapes.push_back(
                {circle(0.5 + 0.15 * std::cos(a), 0.38 + 0.15 * std::sin(a), 0.11), kPink});
        }
        s.shapes.push_back({circle(0.5, 0.38, 0.09), kGold});
        return s;
    }
    if (name == "cup.png")
        return {
            kCream,
            {{[](double x, double y) { return y >= 0.18 && circle(0.5, 0.18, 0.3)(x, y); }, kGold},
             {rect(0.2, 0.12, 0.8, 0.18), kGold},
             {rect(0.46, 0.45, 0.54, 0.75), kGold},
             {rect(0.3, 0.75, 0.7, 0.84), kGold}}};
    return {kWhite, {}};
}

// ---- PNG -------------------------------------------------------------------

uint32_t crc32(std::string_view data, uint32_t crc = 0) {
    // Built once, on the first call. Entry n is the effect of shifting byte n through the
    // reflected polynomial, so the loop below can consume whole bytes instead of single bits.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (unsigned char ch : data)
        crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBE32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The type must have four characters. The length field counts the data alone, while the checksum
// covers type and data, hence the joined body.
void chunk(std::string& out, const char* type, std::string_view data) {
    putBE32(out, static_cast<uint32_t>(data.size()));
    std::string body(type, 4);
    body.append(data);
    out += body;
    putBE32(out, crc32(body));
}

} // namespace

std::span<const PictureSubject> pictureSubjects() {
    return kSubjects;
}

const PictureSubject* findPictureSubject(std::string_view fileName) {
    for (const auto& s : kSubjects) {
        if (s.fileName == fileName)
            return &s;
    }
    return nullptr;
}

std::string encodePng(int width, int height, std::string_view rgb) {
    // Rows with filter 0, in uncompressed deflate blocks: the pictures are
    // small, and this needs no compression library.
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.append(rgb.substr(static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3));
    }
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes, as its length field has 16 bits. A 160 pixel
    // picture has 160 * 481 = 76960 raw bytes, so it takes two blocks, of 65535 and 11425. The pos
    // == 0 test still emits one final block for empty input.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        // The low bit marks the final block and the zero bits above it mean "stored". The length
        // and its complement follow, low byte first, unlike PNG's own numbers.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
        if (last)
            break;
    }
    // Adler-32, which closes a zlib stream, runs over the raw rows without the block headers and
    // is stored high byte first.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    putBE32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    putBE32(ihdr, static_cast<uint32_t>(width));
    putBE32(ihdr, static_cast<uint32_t>(height));
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

std::string renderPicturePng(std::string_view fileName, int size) {
    if (!findPictureSubject(fileName) || size <= 0 || size > 1024)
        return {};
    const Scene scene = sceneFor(fileName);
    std::string rgb(static_cast<size_t>(size) * size * 3, '\0');
    constexpr int kSamples = 4; // per axis, for smooth edges
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double u = (x + (sx + 0.5) / kSamples) / size;
                    const double v = (y + (sy + 0.5) / kSamples) / size;
                    Rgb c = scene.background;
                    // There is no early exit: the last shape holding the point decides its colour.
                    for (const auto& s : scene.shapes) {
                        if (s.inside(u, v))
                            c = s.colour;
                    }
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                }
            }
            // Averages the 16 samples, rounding down. With 8 samples of red 245 and 8 of red 29,
            // the pixel gets 2192 / 16 = 137.
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(y) * size + x) * 3 + k] =
                    static_cast<char>(sum[k] / (kSamples * kSamples));
        }
    }
    return encodePng(size, size, rgb);
}

} // namespace chabaka::content
