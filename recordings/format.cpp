// The recording's file: a header of fixed fields with a checksum, then the input events packed
// into a byte stream and compressed with zlib. docs/replays.md describes it field by field.
#include <zlib.h>

#include <cstring>
#include <memory>

#include "platform/files.h"
#include "platform/sha256.h"
#include "recordings/recordings.h"

namespace {

// --- writing ---

struct Writer {
    // Everything written so far, in order. encoderecording() takes its checksum over it, and
    // gameidentity() empties it between batches.
    std::vector<unsigned char> out;
    void u8(unsigned v) { out.push_back(std::uint8_t(v)); }
    // Low byte first, as in all the wider numbers here: 0x1234 is written 34 12.
    void u16(unsigned v)
    {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8((v >> (8 * i)) & 0xff);
    }
    void i32(int v) { u32(std::uint32_t(v)); }
    void i64(std::int64_t v)
    {
        // Made unsigned before the shift, so negative values split into well-defined halves, the
        // low one first.
        u32(std::uint32_t(std::uint64_t(v)));
        u32(std::uint32_t(std::uint64_t(v) >> 32));
    }
    void f32(float f)
    {
        // The bits are copied, not converted, so the value comes back exactly: 1.0f is 0x3F800000
        // and is written 00 00 80 3F.
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void name(const std::string& n)  // three characters; none: three zero bytes
    {
        // Longer names are cut at three characters and shorter ones filled up with zeros: "AB"
        // becomes 41 42 00.
        for (int i = 0; i < 3; ++i)
            u8(i < int(n.size()) ? unsigned(static_cast<unsigned char>(n[std::size_t(i)])) : 0);
    }
    // Seven bits a byte, lowest first, the high bit saying that more follow. 300 is written AC 02;
    // a full 64-bit value takes ten bytes.
    void varint(std::uint64_t v)
    {
        while (v >= 0x80) {
            u8(unsigned(v & 0x7f) | 0x80);
            v >>= 7;
        }
        u8(unsigned(v));
    }
    // Keeps small steps short in either direction: 0, -1, 1, -2 become 0, 1, 2, 3. Adding 1 before
    // negating keeps the lowest 64-bit value from overflowing.
    void zigzag(std::int64_t v) { varint(v < 0 ? (std::uint64_t(-(v + 1)) << 1) | 1 : std::uint64_t(v) << 1); }
};

// --- reading ---

struct Reader {
    // Bytes owned by the caller, which must outlive the reader. at is the next one to read and
    // stays at or below n.
    const unsigned char* p;
    std::size_t n, at = 0;
    // Once false it stays false, and every later read gives 0. A caller can thus read a whole run
    // of fields and look at this once at the end.
    bool ok = true;
    // Only checks; at does not move. Subtracting from n, rather than adding to at, cannot overflow
    // for a large k.
    bool need(std::size_t k)
    {
        if (!ok || n - at < k)
            ok = false;
        return ok;
    }
    unsigned u8() { return need(1) ? p[at++] : 0; }
    unsigned u16()
    {
        // Read in a statement of its own: the two sides of | may be evaluated in either order,
        // which would swap the bytes.
        const unsigned lo = u8();
        return lo | (u8() << 8);
    }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(u8()) << (8 * i);
        return v;
    }
    int i32() { return int(std::int32_t(u32())); }
    std::int64_t i64()
    {
        const std::uint64_t lo = u32();
        return std::int64_t(lo | std::uint64_t(u32()) << 32);
    }
    float f32()
    {
        const std::uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::string name()
    {
        std::string s;
        for (int i = 0; i < 3; ++i)
            s += char(u8());
        // Only three zeros mean no name. With fewer, the zeros stay in the string, which is then
        // three characters long.
        if (s == std::string(3, '\0'))
            return {};
        return s;
    }
    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned b = u8();
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
    std::int64_t zigzag()
    {
        const std::uint64_t v = varint();
        return (v & 1) ? -std::int64_t(v >> 1) - 1 : std::int64_t(v >> 1);
    }
};

// The event stream's tags: the low three bits say what comes, the high five the query's step
// from the event before in the same frame (31: a varint of the rest follows).
enum Tag : unsigned {
    // These numbers are in the files and in what gameidentity() hashes, so changing one makes old
    // recordings unreadable and changes every identity. All eight values of the three bits are
    // taken.
    nextframe = 0,  // the frame after
    move = 1,       // the pointer, by a signed step in x and in y
    press = 2,      // a left press
    keydown = 3,    // a key, by its code
    keyup = 4,
    focuslost = 5,
    focusgained = 6,
    skipframes = 7,  // a varint count of frames on
};
// Steps of 0 to 30 fit into the tag's byte. A step of 31 is written as 31 and a varint 0, one of
// 40 as 31 and a varint 9.
constexpr unsigned querystepescape = 31;
constexpr std::int64_t pointerlimit = recordingpointerlimit;

using platform::InputEvent;

// The packed event stream, written one event at a time: the game's one way of packing events,
// for its files and for a game's identity.
class Packer {
public:
    // Moves are written as steps, so the pointer starts from the recorded start; the Unpacker must
    // be given the same one.
    explicit Packer(const platform::InputState& start) : px_(start.mousex), py_(start.mousey) {}
    // Appends one event to w. Frame, query and pointer are remembered here and not in w, so w may
    // be emptied between calls. Events must come in the order of their frames and, within one, of
    // their queries.
    void add(const platform::LoggedEvent& e, Writer& w)
    {
        // The frame is written only when it changes, and counting starts at 0, so events in frame
        // 0 have no frame tag before them. A step of 1 is the single byte 00; a step of 300 is 07
        // AC 02.
        if (e.frame != frame_) {
            const std::uint32_t step = e.frame - frame_;
            if (step == 1) {
                w.u8(nextframe);
            } else {
                w.u8(skipframes);
                w.varint(step);
            }
            frame_ = e.frame;
            query_ = 0;
        }
        unsigned tag = 0;
        switch (e.ev.kind) {
        case InputEvent::MouseMove: tag = move; break;
        case InputEvent::MouseDown: tag = press; break;
        case InputEvent::KeyDown: tag = keydown; break;
        case InputEvent::KeyUp: tag = keyup; break;
        case InputEvent::FocusLost: tag = focuslost; break;
        default: tag = focusgained; break;
        }
        // Counted from the event before in the same frame. A key pressed at query 2 as the frame's
        // first event gives 3 | 2 << 3, the byte 13 in hex, followed by the key's code.
        const std::uint32_t qstep = e.query - query_;
        query_ = e.query;
        if (qstep < querystepescape) {
            w.u8(tag | qstep << 3);
        } else {
            w.u8(tag | querystepescape << 3);
            w.varint(qstep - querystepescape);
        }
        if (tag == move) {
            w.zigzag(std::int64_t(e.ev.a) - px_);
            w.zigzag(std::int64_t(e.ev.b) - py_);
            px_ = e.ev.a;
            py_ = e.ev.b;
        } else if (tag == keydown || tag == keyup) {
            w.u8(unsigned(e.ev.a));
        }
    }

private:
    std::uint32_t frame_ = 0, query_ = 0;
    std::int64_t px_, py_;
};

std::vector<unsigned char> packevents(const platform::InputLog& log)
{
    Writer w;
    Packer packer(log.start);
    for (const platform::LoggedEvent& e : log.events)
        packer.add(e, w);
    // A member of a local is not moved on return by itself; without the move the bytes would be
    // copied.
    return std::move(w.out);
}

// The packed events of a recording, unpacked one at a time straight from the compressed bytes:
// memory stays that of zlib's window and one buffer, whatever the input holds. Stops at the first
// fault, with error saying what it is.
class Unpacker : public platform::EventReader {
public:
    // Keeps a pointer into packed, not a copy, so that vector must outlive the Unpacker and stay
    // unchanged. start is read here only.
    Unpacker(const std::vector<unsigned char>& packed, const platform::InputState& start, std::uint32_t frames,
             std::uint32_t rawsize)
        : frames_(frames), rawsize_(rawsize), px_(start.mousex), py_(start.mousey)
    {
        z_.next_in = const_cast<unsigned char*>(packed.data());
        z_.avail_in = uInt(packed.size());
        // Tells the destructor whether there is a zlib state to end. On failure the fault makes
        // every read() return 0.
        ready_ = inflateInit(&z_) == Z_OK;
        if (!ready_)
            fault("cannot unpack the input (out of memory)");
    }
    ~Unpacker() override
    {
        if (ready_)
            inflateEnd(&z_);
    }
    // A copy would share zlib's inner state, and both destructors would then release it.
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Fewer than max events means the end or a fault, and further calls give 0. Which of the two
    // it was is told by complete().
    std::size_t read(platform::LoggedEvent* out, std::size_t max) override
    {
        std::size_t n = 0;
        while (n < max && one(out[n]))
            ++n;
        return n;
    }

private:
    // The next event into e; false at the end or at a fault.
    [[gnu::always_inline]] bool one(platform::LoggedEvent& e)
    {
        // Frame tags give no event of their own, so the loop goes on until an event is whole.
        while (!failed_) {
            unsigned t = 0;
            if (!byte(t, true))
                return false;  // the end, or a fault
            const unsigned tag = t & 7;
            if (tag == nextframe || tag == skipframes) {
                std::uint64_t step = 1;
                if (tag == skipframes && !varint(step))
                    return false;
                // A frame tag has no query step, so its high five bits must be 0, and a skip must
                // move on by at least one frame.
                if (t >> 3 || step == 0)
                    return fault("damaged: a bad frame step in the input");
                frame_ += step;
                query_ = 0;
                queryevents_ = 0;
                // Frames count from 0: the last one claimed is frames - 1.
                if (frame_ >= frames_)
                    return fault("damaged: input after the last frame");
                continue;
            }
            std::uint64_t qstep = t >> 3;
            if (qstep == querystepescape) {
                std::uint64_t more = 0;
                if (!varint(more))
                    return false;
                qstep += more;
            }
            query_ += qstep;
            // Queries count from 1 within a frame. The first event after a frame tag thus needs a
            // step of at least 1; later ones may have 0, which puts them at the same query.
            if (query_ == 0 || query_ > 0xffffffffu)
                return fault("damaged: a bad query number in the input");
            if (qstep > 0)
                queryevents_ = 0;
            // What one query takes in: the recorder keeps at most so many events.
            if (++queryevents_ > std::uint64_t(platform::maxqueryevents))
                return fault("damaged: more input at one query than a game takes in");
            e.frame = std::uint32_t(frame_);
            e.query = std::uint32_t(query_);
            switch (tag) {
            case move: {
                std::int64_t dx = 0, dy = 0;
                if (!zigzag(dx) || !zigzag(dy))
                    return false;
                px_ += dx;
                py_ += dy;
                if (px_ < -pointerlimit || px_ > pointerlimit || py_ < -pointerlimit || py_ > pointerlimit)
                    return fault("damaged: the pointer leaves every screen");
                e.ev = {InputEvent::MouseMove, int(px_), int(py_)};
                break;
            }
            // No button is stored in the file: a press is given back as button 1.
            case press: e.ev = {InputEvent::MouseDown, 1}; break;
            case keydown:
            case keyup: {
                unsigned key = 0;
                if (!byte(key, false))
                    return false;
                if (!platform::keyrecorded(int(key)))
                    return fault("damaged: a key the game does not record");
                e.ev = {tag == keydown ? InputEvent::KeyDown : InputEvent::KeyUp, int(key)};
                break;
            }
            case focuslost: e.ev = {InputEvent::FocusLost}; break;
            // Only focusgained is left here, since both frame tags were dealt with above.
            default: e.ev = {InputEvent::FocusGained}; break;
            }
            ++count;
            return true;
        }
        return false;
    }

public:
    // After the last event: whether the whole input was as the header says.
    bool complete(std::uint32_t expected, std::size_t packedsize)
    {
        // The fault met while reading keeps its own message.
        if (failed_)
            return false;
        // Meant to be called once read() has given 0. Both sides must be used up: as many bytes
        // unpacked as claimed, and no packed byte left over behind the zlib stream.
        if (produced_ != rawsize_ || z_.total_in != packedsize)
            return fault("damaged (the input does not unpack)");
        if (count != expected)
            return fault("damaged: the input holds another number of events than its header says");
        return true;
    }

    std::string error;
    std::uint64_t count = 0;  // events read

private:
    [[gnu::cold, gnu::noinline]] bool fault(const char* why)
    {
        // The first fault's message stands, because callers further up may report the same failure
        // in more general words. Returning false lets them end with "return fault(...)".
        if (!failed_)
            error = why;
        failed_ = true;
        return false;
    }
    // The next unpacked byte; false at the end (a fault unless atevent: between two events).
    bool byte(unsigned& b, bool atevent)
    {
        if (at_ < have_) [[likely]] {
            b = buffer_[at_++];
            return true;
        }
        return nextbuffer(b, atevent);
    }
    [[gnu::noinline]] bool nextbuffer(unsigned& b, bool atevent)
    {
        // Running out between two events is the normal end; within one it is a fault. If refill()
        // itself failed, this call leaves its message as it is.
        if (!refill())
            return atevent && !failed_ ? false : fault("damaged: the input ends in the middle of an event");
        b = buffer_[at_++];
        return true;
    }
    bool refill()
    {
        at_ = have_ = 0;
        // inflate may take in input without giving output yet, so one call is not always enough
        // for a first byte.
        while (have_ == 0) {
            if (!ready_ || ended_)
                return false;
            z_.next_out = buffer_;
            z_.avail_out = sizeof buffer_;
            const int z = inflate(&z_, Z_NO_FLUSH);
            have_ = sizeof buffer_ - z_.avail_out;
            produced_ += have_;
            // The last call may bring both the end and some bytes. Those are handed out first, and
            // the next refill stops at ended_.
            if (z == Z_STREAM_END)
                ended_ = true;
            else if (z != Z_OK || (have_ == 0 && z_.avail_in == 0))
                return fault("damaged (the input does not unpack)");
            // Checked at every buffer, so a small file that unpacks to something huge is stopped
            // at most 16384 bytes beyond its claim.
            if (produced_ > rawsize_)
                return fault("damaged (the input unpacks to more than its header says)");
        }
        return true;
    }
    bool varint(std::uint64_t& v)
    {
        v = 0;
        // At most ten bytes, with shifts from 0 to 63; a tenth that still announces another is
        // refused.
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned b = 0;
            if (!byte(b, false))
                return false;
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
        }
        return fault("damaged: a number in the input is too long");
    }
    bool zigzag(std::int64_t& v)
    {
        std::uint64_t u = 0;
        if (!varint(u))
            return false;
        // Undoes Writer::zigzag: an odd 3 gives -(1) - 1 = -2, an even 2 gives 1.
        v = (u & 1) ? -std::int64_t(u >> 1) - 1 : std::int64_t(u >> 1);
        return true;
    }

    z_stream z_{};
    bool ready_ = false, ended_ = false, failed_ = false;
    unsigned char buffer_[16384];
    // have_ is how many bytes of the buffer are filled, at_ the next one to hand out; when they
    // are equal it is time to refill.
    std::size_t have_ = 0, at_ = 0;
    std::uint64_t produced_ = 0;
    const std::uint64_t frames_, rawsize_;
    std::uint64_t frame_ = 0, query_ = 0;
    std::uint64_t queryevents_ = 0;  // events at the current query
    std::int64_t px_, py_;
};

// The order of the fields must match readstart(), and the sizes are counted in the assertion on
// maxheader.
void writestart(Writer& w, const platform::InputState& s)
{
    w.i32(s.mousex);
    w.i32(s.mousey);
    w.u8(s.focuslost ? 1 : 0);
    w.i32(s.mousehits);
    w.i32(s.pauseclicks);
    // Only keys with something to tell are listed, so the usual start with no key touched costs
    // just the two bytes of the count.
    std::vector<unsigned> keys;
    for (int k = 0; k < platform::keycount; ++k)
        if (s.keys[std::size_t(k)] || s.fresh[std::size_t(k)] || s.released[std::size_t(k)])
            keys.push_back(unsigned(k));
    w.u16(unsigned(keys.size()));
    for (unsigned k : keys) {
        w.u8(k);
        // Bit 0 is held, bit 1 fresh, bit 2 released: a key that is held and fresh is stored as 3.
        w.u8((s.keys[k] ? 1u : 0u) | (s.fresh[k] ? 2u : 0u) | (s.released[k] ? 4u : 0u));
    }
}

// May return false in the middle of the key list, which leaves the fields after it misread.
// decodeheader() refuses the recording in that case whichever of its checks answers first.
bool readstart(Reader& r, platform::InputState& s)
{
    s = {};
    s.mousex = r.i32();
    s.mousey = r.i32();
    const unsigned focus = r.u8();
    s.focuslost = focus == 1;
    s.mousehits = r.i32();
    s.pauseclicks = r.i32();
    const unsigned n = r.u16();
    if (n > unsigned(platform::keycount) || focus > 1)
        return false;
    for (unsigned i = 0; i < n && r.ok; ++i) {
        // Two declarators in one statement are evaluated in order, so the key comes before its
        // flags.
        const unsigned k = r.u8(), f = r.u8();
        // No flag at all is refused too: writestart() does not list such a key.
        if (f == 0 || f > 7)
            return false;
        s.keys[k] = f & 1;
        s.fresh[k] = f & 2;
        s.released[k] = f & 4;
    }
    return r.ok && s.mousex > -pointerlimit && s.mousex < pointerlimit && s.mousey > -pointerlimit &&
           s.mousey < pointerlimit;
}

// Eighteen values of four bytes, the 72 in the assertion on maxheader. readplay() must keep the
// same order, and gameidentity() hashes these bytes, so a change here also changes identities.
void writeplay(Writer& w, const PlayState& s)
{
    w.i32(s.score);
    w.i32(s.fuse);
    w.i32(s.stage);
    w.i32(s.stagetick);
    w.f32(s.gamespeed);
    w.f32(s.playerx);
    w.f32(s.playery);
    w.f32(s.playerang);
    w.f32(s.bombx);
    w.f32(s.bomby);
    w.i32(s.followx);
    w.i32(s.followy);
    w.i32(s.orbitx);
    w.i32(s.orbity);
    w.f32(s.orbitang);
    w.f32(s.orbitrad);
    w.i32(s.orbitgrow);
    w.i32(s.gaincount);
}

// Checks no ranges. Data that ends early shows only in r.ok, which the caller has to look at.
void readplay(Reader& r, PlayState& s)
{
    s.score = r.i32();
    s.fuse = r.i32();
    s.stage = r.i32();
    s.stagetick = r.i32();
    s.gamespeed = r.f32();
    s.playerx = r.f32();
    s.playery = r.f32();
    s.playerang = r.f32();
    s.bombx = r.f32();
    s.bomby = r.f32();
    s.followx = r.i32();
    s.followy = r.i32();
    s.orbitx = r.i32();
    s.orbity = r.i32();
    s.orbitang = r.f32();
    s.orbitrad = r.f32();
    s.orbitgrow = r.i32();
    s.gaincount = r.i32();
}

// The writer cuts a longer version text to this; the reader refuses a header that claims more.
constexpr std::size_t maxversion = 64;
} // namespace

// Builds the header in the order decodeheader() reads it, then the checksum over all of it, then
// the packed input. The input is packed before the header is finished, because its sizes belong
// there.
std::vector<unsigned char> encoderecording(const Recording& rec)
{
    Writer w;
    w.out.assign(std::begin(recordingmagic), std::end(recordingmagic));
    w.u16(recordingformat);
    const std::string version = rec.version.substr(0, maxversion);
    w.u8(unsigned(version.size()));
    w.out.insert(w.out.end(), version.begin(), version.end());
    w.i64(rec.endtime);
    w.i32(rec.score);
    w.name(rec.name);
    w.u32(rec.frames);
    w.u8(unsigned(rec.entry));
    w.u32(rec.rndstate);
    writeplay(w, rec.start);
    w.i32(rec.titlescore);
    w.u8(unsigned(rec.titlecycle));
    // No count is written for the table, so writer and reader depend on its size being the same.
    for (std::size_t i = 0; i < rec.tablescores.size(); ++i) {
        w.i32(rec.tablescores[i]);
        w.name(rec.tablenames[i]);
    }
    writestart(w, rec.input.start);

    std::vector<unsigned char> packed;
    std::uint32_t count = 0, rawsize = 0;
    if (rec.input.events.empty() && !rec.packedinput.empty()) {
        // A recording read from a file: its input as the file held it.
        packed = rec.packedinput;
        count = rec.packedcount;
        rawsize = rec.packedsize;
    } else {
        const std::vector<unsigned char> raw = packevents(rec.input);
        // The most that zlib can need for this input. compress2 replaces it with the size really
        // used, to which the buffer is then cut.
        uLongf packedsize = compressBound(uLong(raw.size()));
        packed.resize(packedsize);
        compress2(packed.data(), &packedsize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION);
        packed.resize(packedsize);
        count = std::uint32_t(rec.input.events.size());
        rawsize = std::uint32_t(raw.size());
    }

    w.u32(count);
    w.u32(rawsize);
    w.u32(std::uint32_t(packed.size()));
    // Covers everything from the magic to the packed size, but neither itself nor the packed
    // input, which zlib's own checksum covers.
    w.u32(std::uint32_t(crc32(0L, w.out.data(), uInt(w.out.size()))));
    w.out.insert(w.out.end(), packed.begin(), packed.end());
    return std::move(w.out);
}

namespace {
// Where the input begins and how it is packed, as the header says.
struct Body {
    // Offset of the first packed byte, just behind the checksum; set only when the header was
    // accepted.
    std::size_t at = 0;
    std::uint32_t count = 0, rawsize = 0, packedsize = 0;
};

// The header: everything but the input's events, checksum and ranges checked.
bool decodeheader(const std::vector<unsigned char>& bytes, Recording& rec, Body& body, std::string& error)
{
    // Cleared first, so nothing from an earlier recording stays. After a failure rec may be partly
    // filled and is not to be used.
    rec = {};
    // Enough for the magic and the format, so the format is really read below and not a 0 from a
    // reader that ran out.
    if (bytes.size() < sizeof recordingmagic + 2 ||
        std::memcmp(bytes.data(), recordingmagic, sizeof recordingmagic) != 0) {
        error = "not a recorded game of Mind the Fuse!";
        return false;
    }
    Reader r{bytes.data(), bytes.size(), sizeof recordingmagic};
    const unsigned format = r.u16();
    if (format == 0) {
        error = "damaged (in the header: no format is 0)";
        return false;
    }
    if (format > unsigned(recordingformat)) {
        error = "recorded in a newer format (" + std::to_string(format) + ") than this version of the game reads (" +
                std::to_string(recordingformat) + ")";
        return false;
    }
    const unsigned versionsize = r.u8();
    // need() must come before the bytes are touched. It does not advance, so at is moved by hand
    // after the copy.
    if (versionsize > maxversion || !r.need(versionsize)) {
        error = "damaged or cut short (in the header)";
        return false;
    }
    rec.version.assign(reinterpret_cast<const char*>(bytes.data() + r.at), versionsize);
    r.at += versionsize;
    rec.endtime = r.i64();
    rec.score = r.i32();
    rec.name = r.name();
    rec.frames = r.u32();
    // Kept as a plain number until its range has been checked; it becomes a GameEntry only at the
    // end.
    const unsigned entry = r.u8();
    rec.rndstate = r.u32();
    readplay(r, rec.start);
    rec.titlescore = r.i32();
    rec.titlecycle = int(r.u8());
    for (std::size_t i = 0; i < rec.tablescores.size(); ++i) {
        rec.tablescores[i] = r.i32();
        rec.tablenames[i] = r.name();
    }
    const bool startok = readstart(r, rec.input.start);
    body.count = r.u32();
    body.rawsize = r.u32();
    body.packedsize = r.u32();
    // Noted before the checksum is read, since the checksum covers only what precedes it.
    const std::size_t headerend = r.at;
    const std::uint32_t crc = r.u32();
    // Asked before the checksum is compared: in a file that ends early the missing fields read as
    // 0, and "cut short" is the more exact answer.
    if (!r.ok) {
        error = "cut short (in the header)";
        return false;
    }
    if (crc != std::uint32_t(crc32(0L, bytes.data(), uInt(headerend)))) {
        error = "damaged (the header's checksum does not match)";
        return false;
    }
    // Reached only with a matching checksum, so a bad value here was already in the header when
    // its checksum was made.
    if (!startok || entry > unsigned(GameEntry::aftercontact) || rec.titlecycle > 4 || rec.frames == 0 ||
        rec.rndstate == 0 || rec.rndstate > 0x7FFFFFFEu) {
        error = "damaged (a value in the header is out of range)";
        return false;
    }
    rec.entry = GameEntry(entry);
    body.at = r.at;
    return true;
}

// The largest header: the fixed fields, the longest version text and every key in the input state.
constexpr std::size_t maxheader = 1024;
// The terms follow the header: magic, format, version size and text, end time, score, name,
// frames, entry, random state, play state, title, table, input state, key count, keys, then three
// sizes and the checksum. Without the keys they add up to 316, so 1024 leaves room for 354 keys. A
// new field needs its term here, or readclaims() could read too little.
static_assert(maxheader >= 8 + 2 + 1 + maxversion + 8 + 4 + 3 + 4 + 1 + 4 + 72 + 5 + 15 * 7 + 17 + 2 +
                               2 * platform::keycount + 16);
} // namespace

bool decoderecording(const std::vector<unsigned char>& bytes, Recording& rec, std::string& error)
{
    Body body;
    if (!decodeheader(bytes, rec, body, error))
        return false;
    // The header was read from these bytes, so at cannot exceed their number and the subtraction
    // cannot wrap.
    if (bytes.size() - body.at < body.packedsize) {
        error = "cut short (the input is incomplete)";
        return false;
    }
    if (bytes.size() - body.at > body.packedsize) {
        error = "damaged (bytes after the input)";
        return false;
    }
    // Each event takes at least one unpacked byte, so more events than bytes is impossible.
    if (body.rawsize > recordingmaxinput || body.count > body.rawsize) {
        error = "damaged (the input is larger than any game's)";
        return false;
    }
    rec.packedinput.assign(bytes.begin() + long(body.at), bytes.end());
    rec.packedcount = body.count;
    rec.packedsize = body.rawsize;
    // Every event read once, to refuse a damaged input before anything plays.
    Unpacker unpack(rec.packedinput, rec.input.start, rec.frames, rec.packedsize);
    // Overwritten by each read and not kept: this pass only checks, and the events are unpacked
    // again when needed.
    std::vector<platform::LoggedEvent> batch(4096);
    // Stops as soon as there are more events than claimed; complete() then finds the mismatch and
    // gives the error.
    while (unpack.read(batch.data(), batch.size()) > 0)
        if (unpack.count > body.count)
            break;
    if (!unpack.complete(body.count, rec.packedinput.size())) {
        error = unpack.error;
        // Without this, inputreader() would later hand out the part before the fault as if it were
        // the game's input.
        rec.packedinput.clear();
        return false;
    }
    return true;
}

// The reader for packed input points into r, so r must outlive it and keep its packedinput. A
// fault while reading looks just like the end here; decoderecording() is where damage is reported.
std::unique_ptr<platform::EventReader> inputreader(const Recording& r)
{
    if (r.input.events.empty() && !r.packedinput.empty())
        return std::make_unique<Unpacker>(r.packedinput, r.input.start, r.frames, r.packedsize);
    return std::make_unique<platform::LogReader>(r.input);
}

// Holds all events in memory at once, unlike inputreader(), which gives them in pieces.
std::vector<platform::LoggedEvent> inputevents(const Recording& r)
{
    std::vector<platform::LoggedEvent> events;
    const std::unique_ptr<platform::EventReader> reader = inputreader(r);
    platform::LoggedEvent e;
    while (reader->next(e))
        events.push_back(e);
    return events;
}

// A SHA-256 over how the game starts and what was put in. Name, score, end time, version and table
// are left out, so recordings that differ only in those have the same identity.
std::string gameidentity(const Recording& r)
{
    // The canonical form: a tag naming it, where the game starts, then its events packed.
    static constexpr char tag[] = "Mind the Fuse! game, canonical form 1\n";
    Writer w;
    // The terminating zero of the tag is not hashed.
    w.out.assign(tag, tag + sizeof tag - 1);
    w.u8(unsigned(r.entry));
    w.u32(r.rndstate);
    writeplay(w, r.start);
    // The input state as the game reads it: the clicks counted since a pause began are set to 0
    // by the next pause before any game reads them, and keys other than the moving keys are
    // never read in play.
    const platform::InputState& in = r.input.start;
    w.i32(in.mousex);
    w.i32(in.mousey);
    w.u8(in.focuslost ? 1 : 0);
    w.i32(in.mousehits);
    std::vector<unsigned> keys;
    // Must leave out the same keys every time: one that is not recorded would otherwise change the
    // identity without changing the game.
    for (int k = 0; k < platform::keycount; ++k)
        if (platform::keyrecorded(k) && (in.keys[std::size_t(k)] || in.fresh[std::size_t(k)] || in.released[std::size_t(k)]))
            keys.push_back(unsigned(k));
    w.u16(unsigned(keys.size()));
    for (unsigned k : keys) {
        w.u8(k);
        w.u8((in.keys[k] ? 1u : 0u) | (in.fresh[k] ? 2u : 0u) | (in.released[k] ? 4u : 0u));
    }
    platform::Sha256 sha;
    // Hashing piece by piece gives the same result as hashing everything at once, so the writer
    // can be emptied after each batch and memory stays small.
    sha.update(w.out.data(), w.out.size());
    w.out.clear();
    // The events, unpacked and packed again, a batch at a time.
    Packer packer(in);
    // Packing again removes differences in how a file was packed: a skip of one frame and a plain
    // next frame both come out as the byte 00.
    const std::unique_ptr<platform::EventReader> reader = inputreader(r);
    std::vector<platform::LoggedEvent> batch(4096);
    for (std::size_t n; (n = reader->read(batch.data(), batch.size())) > 0;) {
        for (std::size_t i = 0; i < n; ++i)
            packer.add(batch[i], w);
        sha.update(w.out.data(), w.out.size());
        w.out.clear();
    }
    return sha.hex();
}

// Needs only the start of the file, as no header is longer than maxheader. The input is not looked
// at, so what rec then says of the game is merely claimed.
bool readclaims(const std::string& path, Recording& rec, std::string& error)
{
    std::vector<unsigned char> bytes;
    Body body;
    return platform::readfile(path, maxheader, bytes, error) && decodeheader(bytes, rec, body, error);
}

bool readrecording(const std::string& path, Recording& rec, std::string& error)
{
    std::vector<unsigned char> bytes;
    // One byte more than allowed is asked for, so that a file over the limit can be told from one
    // exactly at it.
    if (!platform::readfile(path, recordingmaxbytes + 1, bytes, error))
        return false;
    if (bytes.size() > recordingmaxbytes) {
        error = "larger than any recorded game";
        return false;
    }
    return decoderecording(bytes, rec, error);
}
