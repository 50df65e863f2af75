// makesound: makes the sound effects of "Mind the Fuse!" procedurally.
//
//   makesound OUTDIR    writes every effect as OUTDIR/<name>.wav
//   makesound --list    prints the effects' names, one a line
//
// Each effect is a 16-bit mono 48 kHz PCM WAV file whose peak is -3 dBFS. The output is
// reproducible byte for byte: no clock, no system randomness (a small seeded generator makes the
// noise), and no library mathematics: sine and exponential are computed here from + - * / alone,
// which IEEE arithmetic rounds the same way everywhere (build with -ffp-contract=off, so that no
// fused multiply-add changes a last bit).
//
// Every effect starts and ends at silence through smooth (raised-cosine) ramps, so none clicks.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/sounds.h"

namespace {

constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;
constexpr double ln10 = 2.30258509299404568402;

// ---------------------------------------------------------------- arithmetic of our own

// exp(x): x = k ln 2 + r with |r| <= ln 2 / 2, a Taylor series for r, then k halvings or doublings.
double dexp(double x)
{
    if (x < -700)
        return 0;
    double kd = x / ln2;
    long k = long(kd < 0 ? kd - 0.5 : kd + 0.5);
    double r = x - double(k) * ln2;
    double term = 1, sum = 1;
    for (int n = 1; n < 24; ++n) {
        term = term * r / double(n);
        sum += term;
    }
    for (; k > 0; --k)
        sum *= 2;
    for (; k < 0; ++k)
        sum /= 2;
    return sum;
}

// sin(2 pi t), t in turns: reduced to a quarter turn, then a Taylor series.
double sinturns(double t)
{
    t = t - double(long(t));
    if (t < 0)
        t += 1;
    // t in [0, 1): fold onto [0, 0.25] with the sign.
    double sign = 1;
    if (t >= 0.5) {
        t -= 0.5;
        sign = -1;
    }
    if (t > 0.25)
        t = 0.5 - t;
    const double x = 2 * pi * t;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n < 12; ++n) {
        term = -term * x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sign * sum;
}

double costurns(double t) { return sinturns(t + 0.25); }

// 2 to the power of x (for musical intervals).
double pow2(double x) { return dexp(x * ln2); }

// A note's frequency: semitones from A4 (440 Hz).
double note(double semitones) { return 440 * pow2(semitones / 12); }

// ---------------------------------------------------------------- building blocks

// A noise source: xorshift32, values in [-1, 1).
struct Noise {
    std::uint32_t s;
    explicit Noise(std::uint32_t seed) : s(seed ? seed : 1) {}
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return double(s) / 2147483648.0 - 1.0;
    }
};

// An oscillator whose frequency may change every sample (phase kept in turns).
struct Osc {
    double phase = 0;
    double next(double freq)
    {
        const double v = sinturns(phase);
        phase += freq / rate;
        phase -= double(long(phase));
        return v;
    }
};

// A state-variable filter (Chamberlin): low, band and high outputs at a centre frequency
// (stable for centre frequencies up to about a sixth of the rate).
struct Svf {
    double low = 0, band = 0;
    double q;  // damping: 2 is gentle, 0.3 rings
    explicit Svf(double damping) : q(damping) {}
    void step(double in, double freq)
    {
        const double f = 2 * sinturns(freq / rate / 2);
        const double high = in - low - q * band;
        band += f * high;
        low += f * band;
    }
};

// Raised-cosine ramp from 0 to 1 over [0, len] seconds.
double rampup(double t, double len)
{
    if (t >= len)
        return 1;
    if (t <= 0)
        return 0;
    return 0.5 - 0.5 * costurns(t / len / 2);
}

// The envelope of a struck sound: a short raised-cosine attack, an exponential decay with time
// constant tau, and a raised-cosine fade to silence over the last `fade` seconds of `length`.
double strike(double t, double attack, double tau, double length, double fade)
{
    return rampup(t, attack) * dexp(-t / tau) * rampup(length - t, fade);
}

struct Sound {
    std::string name;
    std::vector<double> x;
};

// Samples of a sound of `seconds` made by f(t, i).
Sound make(const std::string& name, double seconds, const std::function<double(double, int)>& f)
{
    Sound s{name, {}};
    const int n = int(seconds * rate);
    s.x.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        s.x[std::size_t(i)] = f(double(i) / rate, i);
    s.x.front() = 0;
    s.x.back() = 0;
    return s;
}

// ---------------------------------------------------------------- the effects

// A bright chime: a fundamental with quickly fading upper partials and a glassy inharmonic one.
Sound chime(const std::string& name, double freq, double length)
{
    Osc o1, o2, o3, o4;
    return make(name, length, [=](double t, int) mutable {
        const double a = strike(t, 0.002, 0.075, length, 0.03);
        const double v = o1.next(freq) + 0.35 * dexp(-t / 0.04) * o2.next(2 * freq) +
                         0.15 * dexp(-t / 0.025) * o3.next(3 * freq) + 0.10 * dexp(-t / 0.012) * o4.next(4.2 * freq);
        return a * v;
    });
}

// The green pickup, worth nothing: a soft, short wooden tick on the lowest of the five notes.
Sound softtick(const std::string& name, double freq)
{
    Osc o1, o2;
    const double length = 0.09;
    return make(name, length, [=](double t, int) mutable {
        const double a = strike(t, 0.003, 0.02, length, 0.03);
        const double f = freq * (1 + 0.25 * dexp(-t / 0.004));  // a slight drop in pitch: a knock
        return a * (o1.next(f) + 0.12 * o2.next(2 * f));
    });
}

// The relight: band-limited noise whose band slides down, with a crackle in its amplitude.
Sound fizz()
{
    Noise n(0x5eed1ce);
    Noise crackle(0xc0ffee);
    Svf bp(1.4);
    double grain = 1, post1 = 0, post2 = 0;
    const double length = 0.28;
    return make(std::string(sound::fizz), length, [=](double t, int i) mutable {
        if (i % 96 == 0)  // every 2 ms a new grain level
            grain = 0.75 + 0.25 * crackle.next();
        const double centre = 2400 + 5600 * dexp(-t / 0.09);
        bp.step(n.next(), centre);
        const double a = strike(t, 0.008, 0.12, length, 0.06);
        const double v = 3 * bp.band;  // softly saturated: a denser, crunchier hiss,
        const double k = 1 - dexp(-2 * pi * 1.2 * centre / rate);  // then kept to the sliding band
        post1 += k * (v / (1 + (v < 0 ? -v : v)) - post1);
        post2 += k * (post1 - post2);
        return a * grain * post2;
    });
}

// A warning tick of the bomb: a short, slightly square beep with a knock at its start.
Sound warntick(const std::string& name, double freq)
{
    Osc o1, o3, o5;
    const double length = 0.1;
    return make(name, length, [=](double t, int) mutable {
        const double a = strike(t, 0.0015, 0.025, length, 0.025);
        const double f = freq * (1 + 0.08 * dexp(-t / 0.006));
        return a * (o1.next(f) + 0.3 * o3.next(3 * f) + 0.12 * o5.next(5 * f));
    });
}

// The explosion: a low thump sliding down, and a roar of noise whose brightness falls away.
Sound explosion()
{
    Noise n(0xb00b5);
    Svf lp1(1.2), lp2(1.2);
    Osc thump;
    const double length = 1.15;
    return make(std::string(sound::explode), length, [=](double t, int) mutable {
        const double cutoff = 150 + 3800 * dexp(-t / 0.18);
        lp1.step(n.next(), cutoff);
        lp2.step(lp1.low, cutoff);
        const double roar = lp2.low * strike(t, 0.004, 0.32, length, 0.35);
        const double f = 38 + 70 * dexp(-t / 0.08);
        const double boom = thump.next(f) * strike(t, 0.006, 0.22, length, 0.35);
        return 1.6 * roar + 0.9 * boom;
    });
}

// A sequence of chime-like notes: (start time, frequency) pairs, each ringing to the end.
Sound arpeggio(const std::string& name, std::vector<std::pair<double, double>> notes, double length, double tau)
{
    std::vector<Osc> o1(notes.size()), o2(notes.size());
    return make(name, length, [=](double t, int) mutable {
        double v = 0;
        for (std::size_t k = 0; k < notes.size(); ++k) {
            const double t0 = notes[k].first, f = notes[k].second;
            if (t < t0)
                continue;
            const double u = t - t0;
            v += strike(u, 0.003, tau, length - t0, 0.04) * (o1[k].next(f) + 0.25 * dexp(-u / 0.03) * o2[k].next(2 * f));
        }
        return v;
    });
}

// The name entry's key click: a very short, bright tick over a breath of noise.
Sound keyclick()
{
    Noise n(0x7e11);
    Svf hp(1.0);
    Osc o;
    const double length = 0.06;
    return make(std::string(sound::key), length, [=](double t, int) mutable {
        hp.step(n.next(), 5000);
        const double noise = (hp.band) * strike(t, 0.001, 0.004, length, 0.02);
        const double tone = o.next(2200) * strike(t, 0.0015, 0.03, length, 0.02);
        return tone + 0.5 * noise;
    });
}

std::vector<Sound> allsounds()
{
    std::vector<Sound> out;
    // The five pickups by worth: C6, E6, G6, A6, C7 (a major pentatonic rising with the points).
    const double pickups[5] = {note(15), note(19), note(22), note(24), note(27)};
    out.push_back(softtick(std::string(sound::gain[0]), pickups[0]));
    for (int k = 1; k < 5; ++k)
        out.push_back(chime(std::string(sound::gain[k]), pickups[k], 0.26));
    out.push_back(fizz());
    // Six warning ticks, one for each enlarged pulse of the bomb, two semitones apart from E5 up.
    for (int k = 0; k < 6; ++k)
        out.push_back(warntick(std::string(sound::warn[k]), note(7 + 2 * k)));
    out.push_back(explosion());
    out.push_back(arpeggio(std::string(sound::start), {{0, note(3)}, {0.06, note(7)}, {0.12, note(10)}, {0.18, note(15)}}, 0.3, 0.06));
    out.push_back(keyclick());
    out.push_back(arpeggio(std::string(sound::confirm), {{0, note(22)}, {0.08, note(27)}}, 0.3, 0.07));
    return out;
}

// ---------------------------------------------------------------- output

void le16(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void le32(std::vector<unsigned char>& b, std::uint32_t v)
{
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}

// The sound scaled to a peak of -3 dBFS, rounded to 16 bits, as a WAV file's bytes.
std::vector<unsigned char> wav(const Sound& s)
{
    double peak = 0;
    for (double v : s.x)
        peak = v < 0 ? (-v > peak ? -v : peak) : (v > peak ? v : peak);
    const double target = 32767 * dexp(-3.0 / 20 * ln10);
    const double gain = peak > 0 ? target / peak : 0;
    const std::uint32_t bytes = std::uint32_t(s.x.size() * 2);
    std::vector<unsigned char> b;
    b.reserve(44 + bytes);
    for (char c : std::string("RIFF"))
        b.push_back(static_cast<unsigned char>(c));
    le32(b, 36 + bytes);
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<unsigned char>(c));
    le32(b, 16);
    le16(b, 1);         // PCM
    le16(b, 1);         // mono
    le32(b, rate);
    le32(b, rate * 2);  // bytes per second
    le16(b, 2);         // block
    le16(b, 16);        // bits
    for (char c : std::string("data"))
        b.push_back(static_cast<unsigned char>(c));
    le32(b, bytes);
    for (double v : s.x) {
        const double y = v * gain;
        const long q = long(y < 0 ? y - 0.5 : y + 0.5);
        le16(b, std::uint32_t(std::uint16_t(std::int16_t(q))));
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Sound& s : allsounds())
            std::printf("%s\n", s.name.c_str());
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: makesound OUTDIR\n       makesound --list\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const Sound& s : allsounds()) {
        const std::vector<unsigned char> b = wav(s);
        const fs::path path = dir / (s.name + ".wav");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "makesound: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
