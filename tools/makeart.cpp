// makeart: draws the artwork of "Mind the Fuse!" procedurally.
//
//   makeart OUTDIR          writes the eight game images into OUTDIR
//   makeart --icons OUTDIR  writes OUTDIR/<N>x<N>/mindthefuse.png for the
//                           desktop icon sizes
//
// Every image is RGBA, 8 bits per channel, not interlaced.  The output is
// reproducible byte for byte: no clock, no system randomness, only a small
// seeded generator, and the drawing uses nothing but + - * / and sqrt, which
// IEEE arithmetic rounds the same way everywhere (build with
// -ffp-contract=off so that no fused multiply-add changes a last bit).
//
// Each pixel is the average of a grid of samples of a "scene" function that
// returns a premultiplied colour at a point, so every edge is anti-aliased.
// Pixels left fully transparent take the colour of their nearest visible
// neighbours, so bilinear filtering in the game shows no dark fringes.

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- basics

struct Col {
    double r = 0, g = 0, b = 0;  // 0..255
};

struct Px {  // premultiplied colour, alpha 0..1
    double r = 0, g = 0, b = 0, a = 0;
};

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

double mix(double a, double b, double t) { return a + (b - a) * t; }

Col mix(Col a, Col b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

double smoothstep(double e0, double e1, double v) {
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

double length(double x, double y) { return std::sqrt(x * x + y * y); }

Px paint(Col c, double a) { return {c.r * a, c.g * a, c.b * a, a}; }

// Porter-Duff "over": top drawn on under.
Px over(Px top, Px under) {
    double k = 1 - top.a;
    return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}

// Coverage of a sample at signed distance d (negative inside) from an edge,
// ramped over a width of w units so edges stay soft after sampling.
double cover(double d, double w) { return clamp01(0.5 - d / w); }

// Signed distance from p to a capsule between a and b with radius r.
double capsule(double px, double py, double ax, double ay, double bx, double by, double r) {
    double vx = bx - ax, vy = by - ay;
    double t = clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    return length(px - ax - vx * t, py - ay - vy * t) - r;
}

// Small seeded generator (splitmix64): the same numbers on every machine.
struct Rng {
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

// Hash of an integer lattice point, 0..1.
double hash01(int x, int y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 0x8DA6B343u ^ std::uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return double(h) * (1.0 / 4294967296.0);
}

// Smooth value noise, roughly -1..1.
double valuenoise(double x, double y, std::uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return 2 * mix(mix(a, b, tx), mix(c, d, tx), ty) - 1;
}

// ---------------------------------------------------------------- images

struct Canvas {  // premultiplied, alpha 0..1, colour 0..255
    int w = 0, h = 0;
    std::vector<Px> px;
};

using Scene = std::function<Px(double, double)>;

// Average of ss x ss samples of the scene over each pixel.
Canvas render(int w, int h, int ss, const Scene& scene) {
    Canvas c{w, h, std::vector<Px>(std::size_t(w) * std::size_t(h))};
    double inv = 1.0 / double(ss * ss);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px sum;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    Px p = scene(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss);
                    sum.r += p.r;
                    sum.g += p.g;
                    sum.b += p.b;
                    sum.a += p.a;
                }
            c.px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = {sum.r * inv, sum.g * inv, sum.b * inv,
                                                                      sum.a * inv};
        }
    return c;
}

struct Image {  // straight RGBA bytes, rows top to bottom
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

unsigned char byte(double v) {
    long q = std::lround(v);
    return static_cast<unsigned char>(q < 0 ? 0 : (q > 255 ? 255 : q));
}

// Gives every fully transparent pixel the average colour of its visible
// (or already filled) neighbours, growing outwards until all are filled.
void bleed(Image& img) {
    std::size_t n = std::size_t(img.w) * std::size_t(img.h);
    std::vector<char> known(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) any |= (known[i] = img.rgba[4 * i + 3] != 0) != 0;
    if (!any) return;
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<char> next = known;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                std::size_t i = std::size_t(y) * std::size_t(img.w) + std::size_t(x);
                if (known[i]) continue;
                int sum[3] = {0, 0, 0}, count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
                        std::size_t j = std::size_t(ny) * std::size_t(img.w) + std::size_t(nx);
                        if (!known[j]) continue;
                        for (int k = 0; k < 3; ++k) sum[k] += img.rgba[4 * j + std::size_t(k)];
                        ++count;
                    }
                if (count == 0) continue;
                for (int k = 0; k < 3; ++k)
                    img.rgba[4 * i + std::size_t(k)] = static_cast<unsigned char>((sum[k] + count / 2) / count);
                next[i] = 1;
                changed = true;
            }
        known.swap(next);
    }
}

// Straight 8-bit colour from the premultiplied canvas; `dither` adds a
// fixed hashed triangular noise of that many levels before rounding.
Image quantize(const Canvas& c, double dither = 0) {
    Image img{c.w, c.h, std::vector<unsigned char>(std::size_t(c.w) * std::size_t(c.h) * 4)};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(c.w) + std::size_t(x);
            const Px& p = c.px[i];
            unsigned char* o = &img.rgba[4 * i];
            double a = clamp01(p.a);
            o[3] = byte(a * 255);
            if (a <= 0) continue;
            double col[3] = {p.r / a, p.g / a, p.b / a};
            for (int k = 0; k < 3; ++k) {
                double n = 0;
                if (dither > 0)
                    n = dither * (hash01(x, y, 11u + std::uint32_t(k)) + hash01(x, y, 23u + std::uint32_t(k)) - 1);
                o[k] = byte(col[k] + n);
            }
        }
    bleed(img);
    return img;
}

bool writepng(const std::filesystem::path& path, const Image& img) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "makeart: cannot write %s\n", path.string().c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "makeart: libpng failed on %s\n", path.string().c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.h; ++y)
        png_write_row(png, &img.rgba[std::size_t(y) * std::size_t(img.w) * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------- background

// 320 x 240, opaque: soft overlapping grey-teal blotches with faint light
// streaks, its average colour pinned to (97, 118, 118).
Image drawbackground() {
    const int w = 320, h = 240;
    const Col base{97, 118, 118};

    struct Blotch {
        double x, y, r, opacity;
        Col col;
    };
    struct Streak {
        double ax, ay, bx, by, width, strength;
    };
    Rng rng(0x6D696E64ull);  // "mind"
    const std::array<Col, 5> palette{{
        {72, 96, 100},    // deep teal
        {124, 140, 136},  // pale grey-green
        {84, 114, 120},   // teal
        {110, 120, 119},  // grey
        {62, 84, 88},     // shadow
    }};
    std::vector<Blotch> blotches;
    for (int i = 0; i < 46; ++i) {
        Blotch b;
        b.x = rng.range(-50, w + 50);
        b.y = rng.range(-50, h + 50);
        b.r = rng.range(36, 118);
        b.opacity = rng.range(0.22, 0.46);
        b.col = palette[std::size_t(rng.next() % palette.size())];
        blotches.push_back(b);
    }
    std::vector<Streak> streaks;
    for (int i = 0; i < 9; ++i) {
        Streak s;
        double cx = rng.range(-20, w + 20), cy = rng.range(0, h);
        double len = rng.range(70, 200);
        double dx = 1, dy = rng.range(-0.62, -0.40);  // rising to the right
        double n = length(dx, dy);
        dx /= n;
        dy /= n;
        s.ax = cx - dx * len / 2;
        s.ay = cy - dy * len / 2;
        s.bx = cx + dx * len / 2;
        s.by = cy + dy * len / 2;
        s.width = rng.range(1.2, 3.4);
        s.strength = rng.range(0.04, 0.085);
        streaks.push_back(s);
    }

    auto scene = [&](double x, double y) {
        Col c = base;
        for (const Blotch& b : blotches) {
            double d = length(x - b.x, y - b.y);
            if (d >= b.r) continue;
            // Soft-edged patch with a slightly denser rim, as if brushed on.
            double t = d / b.r;
            double body = 1 - smoothstep(0.45, 1.0, t);
            double rim = 0.25 * smoothstep(0.55, 0.85, t) * (1 - smoothstep(0.85, 1.0, t));
            c = mix(c, b.col, b.opacity * (body + rim));
        }
        // Fine mottling.
        double m = 0.55 * valuenoise(x / 23, y / 23, 7) + 0.3 * valuenoise(x / 9, y / 9, 8) +
                   0.15 * valuenoise(x / 4, y / 4, 9);
        c.r += 4.5 * m;
        c.g += 5.0 * m;
        c.b += 5.0 * m;
        for (const Streak& s : streaks) {
            double vx = s.bx - s.ax, vy = s.by - s.ay;
            double t = ((x - s.ax) * vx + (y - s.ay) * vy) / (vx * vx + vy * vy);
            if (t <= 0 || t >= 1) continue;
            double d = std::fabs((x - s.ax) * vy - (y - s.ay) * vx) / length(vx, vy);
            if (d >= s.width * 3) continue;
            double along = 4 * t * (1 - t);  // fades in and out along its length
            double across = 1 - smoothstep(0, s.width * 3, d);
            c = mix(c, Col{200, 214, 208}, s.strength * along * across * across);
        }
        return paint(c, 1);
    };
    Canvas canvas = render(w, h, 2, scene);

    // Pin the average colour exactly.
    double sum[3] = {0, 0, 0};
    for (const Px& p : canvas.px) {
        sum[0] += p.r;
        sum[1] += p.g;
        sum[2] += p.b;
    }
    double n = double(canvas.px.size());
    double shift[3] = {base.r - sum[0] / n, base.g - sum[1] / n, base.b - sum[2] / n};
    for (Px& p : canvas.px) {
        p.r += shift[0];
        p.g += shift[1];
        p.b += shift[2];
    }
    return quantize(canvas, 1.0);
}

// ---------------------------------------------------------------- bomb

// The bomb in its own 128-unit frame: ball of radius 56 around (64, 64),
// fuse at the upper right.  `unit` is the size of one output pixel in these
// units, so small renderings keep fine strokes visible; `soft` is the width
// over which edges fade.
class Bomb {
public:
    Bomb() {
        // The fuse: a smooth curve (Catmull-Rom) through these points,
        // leaving the collar in a small S.
        const double p[][2] = {{105.0, 27.0}, {106.0, 21.5}, {104.0, 17.5}, {106.0, 14.0},
                               {110.5, 13.0}, {113.0, 15.0}, {114.5, 18.0}};
        const int n = int(std::size(p));
        int k = 0;
        for (int seg = 1; seg < n - 2; ++seg)
            for (int i = 0; i < kPerSeg; ++i, ++k) {
                double t = double(i) / kPerSeg, t2 = t * t, t3 = t2 * t;
                double w0 = -0.5 * t3 + t2 - 0.5 * t, w1 = 1.5 * t3 - 2.5 * t2 + 1;
                double w2 = -1.5 * t3 + 2 * t2 + 0.5 * t, w3 = 0.5 * t3 - 0.5 * t2;
                fuse_[std::size_t(k)] = {w0 * p[seg - 1][0] + w1 * p[seg][0] + w2 * p[seg + 1][0] + w3 * p[seg + 2][0],
                                         w0 * p[seg - 1][1] + w1 * p[seg][1] + w2 * p[seg + 1][1] + w3 * p[seg + 2][1]};
            }
        fuse_[std::size_t(k)] = {p[n - 2][0], p[n - 2][1]};
    }

    Px at(double x, double y, double unit, double soft) const {
        const double cx = 64, cy = 64, radius = 56;
        double dx = x - cx, dy = y - cy;
        double r = length(dx, dy);
        Px out;

        // Fuse first, behind the collar: a twisted cord, rounder in the
        // light from the upper left.
        double fd = 1e9, ft = 0, side = 0;
        for (int i = 0; i < kSteps; ++i) {
            auto [ax, ay] = fuse_[std::size_t(i)];
            auto [bx, by] = fuse_[std::size_t(i) + 1];
            double vx = bx - ax, vy = by - ay;
            double t = clamp01(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy));
            double d = length(x - ax - vx * t, y - ay - vy * t);
            if (d < fd) {
                fd = d;
                ft = (i + t) / kSteps;
                // Which way the normal here faces the light, -1..1.
                double n = length(vx, vy);
                double nx = vy / n, ny = -vx / n;
                double s = (x - ax) * nx + (y - ay) * ny;
                side = (s >= 0 ? 1 : -1) * (nx * -0.70710678 + ny * -0.70710678);
            }
        }
        double fw = std::max(2.9 - 0.9 * ft, 0.7 * unit);
        double fa = cover(fd - fw, soft);
        if (fa > 0) {
            double q = clamp01(fd / fw);
            double round = std::sqrt(clamp01(1 - q * q));
            double lit = clamp01(0.5 + 0.5 * side * q + 0.35 * round);
            Col c = mix(Col{112, 112, 112}, Col{222, 222, 222}, lit);
            // Twist: faint darker bands slanting across the cord.
            double band = ft * 30.0 / 2.6 + side * q * 0.45;
            band -= std::floor(band);
            c = mix(c, Col{120, 120, 120}, 0.35 * smoothstep(0.55, 0.8, band) * (1 - smoothstep(0.8, 0.98, band)) / std::max(1.0, unit));
            c = mix(c, Col{238, 238, 238}, smoothstep(0.88, 1.0, ft));  // lighter, frayed tip
            out = paint(c, fa);
        }

        // Ball.
        double ba = cover(r - radius, soft);
        if (ba > 0) {
            // Mostly flat (46, 46, 46); a faint reflected light on the lower
            // right rim and a slight darkening toward the rim elsewhere.
            Col c{46, 46, 46};
            double rimt = smoothstep(radius - 9, radius - 1, r);
            double lower = clamp01((dx + dy) / (1.41421356 * r + 1e-9));
            c = mix(c, Col{36, 36, 36}, 0.6 * rimt * (1 - lower));
            c = mix(c, Col{72, 72, 72}, rimt * lower * lower * 0.9);

            // Lighter round highlight in the upper left.
            const double hx = 44, hy = 44, hr = 19;
            double hd = length(x - hx, y - hy);
            c = mix(c, Col{68, 68, 68}, cover(hd - hr, std::max(2.5, soft)));
            c = mix(c, Col{80, 80, 80}, 0.6 * cover(hd - hr * 0.55, std::max(6.0, soft)));

            // Thin arc in the upper left of the highlight, pointed at both ends.
            const double ar = 13;
            double ad = std::fabs(hd - ar);
            double ux = (x - hx) / (hd + 1e-9), uy = (y - hy) / (hd + 1e-9);
            const double mx = -0.70710678, my = -0.70710678;  // toward the upper left
            double cosang = ux * mx + uy * my;
            double taper = clamp01((cosang - 0.42) / (1 - 0.42));
            if (taper > 0) {
                double aw = std::max(2.0 * std::sqrt(taper), 0.6 * unit);
                c = mix(c, Col{186, 186, 186}, cover(ad - aw, soft));
            }
            out = over(paint(c, ba), out);
        }

        // Collar where the fuse enters: a short cylinder along the diagonal.
        const double ox = 0.70710678, oy = -0.70710678;  // outwards, up-right
        double u = dx * ox + dy * oy, v = dx * -oy + dy * ox;  // v > 0 toward the lower right
        const double cu0 = 50.0, cu1 = 59.0, chalf = 6.5, cround = 1.5;
        double cu = std::fabs(u - (cu0 + cu1) / 2) - (cu1 - cu0) / 2, cv = std::fabs(v) - chalf;
        double cd = length(std::max(cu + cround, 0.0), std::max(cv + cround, 0.0)) +
                    std::min(std::max(cu + cround, cv + cround), 0.0) - cround;
        double ca = cover(cd, soft);
        if (ca > 0) {
            double across = clamp01(v / chalf * 0.5 + 0.5);  // 0 upper left side .. 1 lower right
            Col c = mix(Col{96, 96, 96}, Col{40, 40, 40}, smoothstep(0.25, 1.0, across));
            double shine = 1 - smoothstep(0.0, 0.16, std::fabs(across - 0.24));
            c = mix(c, Col{156, 156, 156}, 0.8 * shine);
            // Lighter lip along the top.
            c = mix(c, Col{128, 128, 128}, 0.6 * cover(cu1 - 1.6 - u, soft) * (1 - across * 0.6));
            out = over(paint(c, ca), out);
        }
        return out;
    }

private:
    static constexpr int kPerSeg = 16;
    static constexpr int kSteps = 4 * kPerSeg;
    std::array<std::array<double, 2>, kSteps + 1> fuse_{};
};

// ---------------------------------------------------------------- collector

// The collector in its own 64-unit frame around (32, 32): a green diamond
// reaching 30 units up, down, left and right, with a brown disc crossed by
// an X.  Everything but the diamond itself is round, so it spins well.
// Below about 1.6 output pixels per unit the finer touches are left out.
Px collectorat(double x, double y, double unit, double soft) {
    const double cx = 32, cy = 32, reach = 30, disc = 17;
    double dx = x - cx, dy = y - cy;
    double adx = std::fabs(dx), ady = std::fabs(dy);
    bool detailed = unit < 1.6;
    // Signed distance to the diamond's edge (negative inside).
    double de = (adx + ady - reach) * 0.70710678;
    double da = cover(de, soft);
    if (da <= 0) return {};

    Col olive{80, 112, 29};
    Col light{138, 178, 56};
    // Lighter toward each of the four tips.
    double tip = smoothstep(11, 27, std::max(adx, ady)) * smoothstep(0.62, 1.0, std::max(adx, ady) / (adx + ady + 1e-9));
    Col c = mix(olive, light, tip);
    // Light ridges running out to the tips.
    double ridge = std::min(adx, ady);
    if (detailed)
        c = mix(c, Col{170, 206, 92}, 0.5 * cover(ridge - 0.6, soft) * smoothstep(17, 21, std::max(adx, ady)) *
                                          (1 - smoothstep(24, 28.5, std::max(adx, ady))));
    // Bevel: light just inside the edge, dark rim at the very edge.
    double bw = std::max(1.1, 0.8 * unit);
    if (detailed) c = mix(c, Col{160, 196, 84}, 0.45 * cover(std::fabs(de + bw + 1.6) - 0.6 * bw, soft));
    c = mix(c, Col{44, 66, 14}, cover(-de - bw, soft));
    // Soft shadow around the disc.
    double r = length(dx, dy);
    if (detailed) c = mix(c, Col{40, 60, 12}, 0.3 * (1 - smoothstep(disc, disc + 3, r)));

    double ka = cover(r - disc, 0.7 * soft);
    if (ka > 0) {
        Col k{174, 130, 67};
        k = mix(k, Col{196, 156, 92}, 0.5 * (1 - smoothstep(0, disc * 0.8, r)));
        // Darker rim.
        double rw = std::max(1.4, 0.8 * unit);
        if (detailed) k = mix(k, Col{124, 86, 38}, cover(disc - rw - r, soft));
        // The X: two bars along the diagonals, rounded at their ends.
        const double e = 10.0;  // end of each bar along the diagonal axes
        double xw = std::max(2.3, 0.65 * unit);
        double xd = std::min(capsule(dx, dy, -e, -e, e, e, xw), capsule(dx, dy, -e, e, e, -e, xw));
        k = mix(k, Col{102, 64, 26}, cover(xd, 0.7 * soft));
        c = mix(c, k, ka);
    }
    return paint(c, da);
}

// ---------------------------------------------------------------- glows

// Shine: white ring, alpha low inside, about 116/255 at radius 45, gone by 62.
double shinealpha(double r) {
    const double peak = 116.0 / 255.0;
    if (r >= 62) return 0;
    if (r >= 45) {
        double t = (r - 45) / 17;
        double f = 1 - t * t * (3 - 2 * t);
        return peak * f;
    }
    double t = r / 45;
    double g = t * (2 - t);  // rises to 1 at the crest with zero slope
    g *= g;
    return peak * (0.12 + 0.88 * g * g);
}

// Small glow: solid to radius 4, half at 9, nothing from 16.
double glowalpha(double r) {
    if (r <= 4) return 1;
    if (r >= 16) return 0;
    double t = (r - 4) / 12;
    const double a = 1.126;  // puts one half at radius 9
    return (1 - t) * (1 - t) * (1 + a * t);
}

Image drawradial(int size, double (*alpha)(double)) {
    double c = size / 2.0;
    Canvas canvas = render(size, size, 8, [&](double x, double y) {
        return paint(Col{255, 255, 255}, alpha(length(x - c, y - c)));
    });
    return quantize(canvas);
}

// ---------------------------------------------------------------- faces and sign

// Distance-like value for the half-ellipse mouth: flat edge at y = flat,
// curving toward y = flat + depth (depth < 0 curves upwards).
double mouthdist(double x, double y, double flat, double depth) {
    const double cx = 32, ax = 24;
    double by = std::fabs(depth);
    double ex = (x - cx) / ax, ey = (y - flat) / by;
    double f = ex * ex + ey * ey - 1;
    double gx = 2 * (x - cx) / (ax * ax), gy = 2 * (y - flat) / (by * by);
    double de = f / (length(gx, gy) + 1e-9);
    double dp = depth > 0 ? flat - y : y - flat;  // the flat side
    // Intersection of the two, with the two sharp corners rounded a little.
    const double round = 1.6;
    double qx = std::max(de + round, 0.0), qy = std::max(dp + round, 0.0);
    return length(qx, qy) + std::min(std::max(de + round, dp + round), 0.0) - round;
}

Image drawface(bool smiling) {
    Canvas canvas = render(64, 64, 16, [&](double x, double y) {
        double d = std::min(length(x - 16, y - 19) - 4, length(x - 48, y - 19) - 4);
        d = std::min(d, smiling ? mouthdist(x, y, 34, 16) : mouthdist(x, y, 50, -16));
        return paint(Col{255, 255, 255}, cover(d, 0.9));
    });
    return quantize(canvas);
}

Image drawequal() {
    Canvas canvas = render(18, 18, 16, [](double x, double y) {
        double d = std::min(capsule(x, y, 4.5, 4.5, 13.5, 4.5, 2.5), capsule(x, y, 4.5, 13.5, 13.5, 13.5, 2.5));
        return paint(Col{255, 255, 255}, cover(d, 0.8));
    });
    return quantize(canvas);
}

// ---------------------------------------------------------------- icons

// The icon: the dark bomb with the collector spinning in front of it; the
// smallest sizes show the collector alone, which still reads at 16 pixels.
Image drawicon(int n) {
    static const Bomb bomb;
    double s = 256.0 / n;  // icon design units per output pixel
    bool small = n < 32;
    Canvas canvas = render(n, n, 16, [&](double x, double y) {
        double ux = x * s, uy = y * s;  // design space 0..256
        if (small) {
            // Collector filling the icon: 64 units -> 256.
            return collectorat(ux / 4.0, uy / 4.0, s / 4.0, 0.6 * s / 4.0);
        }
        // Bomb: 128 units scaled by 1.55, ball centre at (100, 104).
        const double bs = 1.55;
        Px b = bomb.at((ux - 100) / bs + 64, (uy - 104) / bs + 64, s / bs, 0.6 * s / bs);
        // Collector: 64 units scaled by 2.6, centred at (174, 174).
        const double cs = 2.6;
        Px c = collectorat((ux - 174) / cs + 32, (uy - 174) / cs + 32, s / cs, 0.6 * s / cs);
        return over(c, b);
    });
    return quantize(canvas);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    bool icons = argc == 3 && std::string(argv[1]) == "--icons";
    if (!(argc == 2 || icons) || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: makeart OUTDIR\n       makeart --icons OUTDIR\n");
        return 2;
    }
    fs::path dir = argv[argc - 1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool ok = true;
    if (icons) {
        for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) {
            fs::path sub = dir / (std::to_string(n) + "x" + std::to_string(n));
            fs::create_directories(sub, ec);
            ok &= writepng(sub / "mindthefuse.png", drawicon(n));
        }
        return ok ? 0 : 1;
    }
    static const Bomb bomb;
    ok &= writepng(dir / "back1.png", drawbackground());
    ok &= writepng(dir / "bomb.png", quantize(render(128, 128, 16, [](double x, double y) { return bomb.at(x, y, 1, 1); })));
    ok &= writepng(dir / "collector.png",
                   quantize(render(64, 64, 16, [](double x, double y) { return collectorat(x, y, 1, 1); })));
    ok &= writepng(dir / "shine.png", drawradial(128, shinealpha));
    ok &= writepng(dir / "smallglow.png", drawradial(32, glowalpha));
    ok &= writepng(dir / "good.png", drawface(true));
    ok &= writepng(dir / "bad.png", drawface(false));
    ok &= writepng(dir / "equal.png", drawequal());
    return ok ? 0 : 1;
}
