/*
 * Turns one history step into two byte blocks, a body and an optional undo part, and turns them
 * back, refusing malformed input. Each block is a three-byte frame followed by a bit mask and just
 * the fields that differ from a default step; Writer and Reader hold the matching primitives.
 * Encoding gathers fields in a Writer and passes them to framed; decoding goes through unframe,
 * then readBody or readUndo, then consistent. A making block strings framed bodies together,
 * starting from a step that holds a whole picture. Field order is the format: a change in an
 * encoder needs the same change in its reader.
 */
#include "layers/historycodec.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "platform/compress.h"

namespace historycodec {

namespace {

// After the format and kind bytes, how the rest is held.
enum : uint8_t { kRaw = 0, kPacked = 1 };

// Body fields, written in this order when they differ from a new step's.
constexpr uint32_t kLayer = 1u << 0;
constexpr uint32_t kOther = 1u << 1;
constexpr uint32_t kBefore = 1u << 2;
constexpr uint32_t kAfter = 1u << 3;
constexpr uint32_t kShift = 1u << 4;
constexpr uint32_t kMoved = 1u << 5;
constexpr uint32_t kColor = 1u << 6;
constexpr uint32_t kRecords = 1u << 7;
constexpr uint32_t kAfterPixels = 1u << 8;
constexpr uint32_t kPictureAfter = 1u << 9;
constexpr uint32_t kCurrentBefore = 1u << 10;
constexpr uint32_t kCurrentAfter = 1u << 11;
constexpr uint32_t kMaking = 1u << 12;
// Doubles as the largest mask readBody accepts. The bits run without a gap from bit 0, so one
// comparison with 8191 refuses a mask with an unknown bit. A new field takes bit 13 and moves this
// shift to 14.
constexpr uint32_t kAllBodyFields = (1u << 13) - 1;

// Undo fields, likewise.
constexpr uint32_t kBeforePixels = 1u << 0;
constexpr uint32_t kBeforeAlpha = 1u << 1;
constexpr uint32_t kDeleted = 1u << 2;
constexpr uint32_t kCompositePaper = 1u << 3;
constexpr uint32_t kPictureBefore = 1u << 4;
constexpr uint32_t kAllUndoFields = (1u << 5) - 1;

// How a stroke record's pen is given.
enum : uint8_t { kSamePen = 0, kPlainPen = 1, kOwnPen = 2 };

// Limits no picture the stack can make comes near; they keep damaged input
// from asking for absurd work.
constexpr int64_t kMaxLayers = 16384;
constexpr int64_t kMaxSide = 65536;
// Coordinates reach 16777216 either way, so a difference of two stays within twice that, which is
// the limit Reader::coordinate puts on a step.
constexpr int64_t kMaxCoordinate = int64_t(1) << 24;
// Packed parts unpack to at most this many times their size, and never past
// the cap, so the room made for them follows the input.
constexpr uint64_t kMaxPackRatio = 256;
constexpr uint64_t kMaxRaw = uint64_t(1) << 30;
// Below this, packing costs more than it saves.
constexpr size_t kPackFrom = 512;

// ---------------------------------------------------------------- writing

struct Writer {
    std::vector<uint8_t> out;

    void byte(uint8_t b) { out.push_back(b); }
    // Seven bits to a byte, lowest first, the top bit saying that more follow: 300 goes out as
    // 0xAC 0x02. The full 64 bits take ten bytes.
    void varint(uint64_t v)
    {
        while (v >= 0x80) {
            out.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        out.push_back(uint8_t(v));
    }
    // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become
    // 0, 1, 2, 3. Without it -1 would take ten bytes.
    void zigzag(int64_t v) { varint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    void color(const ZuColor& c)
    {
        byte(c.red);
        byte(c.green);
        byte(c.blue);
    }
    // The length goes first, so a reader can check it against what is left before touching the
    // content.
    void blob(const std::vector<uint8_t>& b)
    {
        varint(b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    void patch(const TilePatch& p) { blob(p.encode()); }
    void pen(const ZuPen& p)
    {
        varint(p.d_width);
        // Reader::pen takes these six bytes in the same order; the frame has no field names that
        // would reveal a swap.
        for (uint8_t c : {p.red, p.green, p.blue, p.p_red, p.p_green, p.p_blue})
            byte(c);
        zigzag(p.brush_method);
        varint(p.density);
        varint(p.cloud_density);
        byte(p.antialias ? 1 : 0);
    }
    void state(const LayerState& st)
    {
        zigzag(st.method);
        varint(st.alpha);
        color(st.paper);
        byte(st.showing ? 1 : 0);
    }
    void picture(const PictureImage& p)
    {
        zigzag(p.width);
        zigzag(p.height);
        varint(p.current);
        color(p.paper);
        // The count precedes the layers, and each state is followed at once by its patch, the
        // pairing Reader::picture relies on.
        varint(p.states.size());
        for (size_t i = 0; i < p.states.size(); ++i) {
            state(p.states[i]);
            patch(i < p.pixels.size() ? p.pixels[i] : TilePatch());
        }
    }
};

bool samePen(const ZuPen& a, const ZuPen& b)
{
    // Compares the same fields that Writer::pen stores. A pen field added there but not here would
    // be lost whenever two pens differed in it alone, since the record would be tagged as having
    // the same pen.
    return a.d_width == b.d_width && a.red == b.red && a.green == b.green && a.blue == b.blue &&
           a.p_red == b.p_red && a.p_green == b.p_green && a.p_blue == b.p_blue &&
           a.brush_method == b.brush_method && a.density == b.density && a.cloud_density == b.cloud_density &&
           a.antialias == b.antialias;
}

bool held(const TilePatch& p)
{
    // A patch that has a size counts even when empty() is true, so its dimensions survive the
    // round trip.
    return p.width() != 0 || p.height() != 0 || !p.empty();
}

// Segments mostly start where the one before ended and share its pen: each
// costs a tag and four small numbers.
void records(Writer& w, const std::vector<pen_stroke>& rs)
{
    w.varint(rs.size());
    // The running pen starts as a default one, as it does in Reader::records, so a first record
    // with the default pen is already kSamePen. kPlainPen serves for going back to the default
    // after another pen.
    const ZuPen plain;
    ZuPen pen;
    int64_t x = 0, y = 0;
    for (const pen_stroke& r : rs) {
        if (samePen(r.pen, pen)) {
            w.byte(kSamePen);
        } else if (samePen(r.pen, plain)) {
            w.byte(kPlainPen);
        } else {
            w.byte(kOwnPen);
            w.pen(r.pen);
        }
        pen = r.pen;
        // The start is relative to the previous end, the end relative to the start. A segment from
        // (10,10) to (12,9) as the first record stores 10, 10, 2, -1; one going on to (15,9)
        // stores 0, 0, 3, 0, five bytes with its tag.
        w.zigzag(int64_t(r.x0) - x);
        w.zigzag(int64_t(r.y0) - y);
        // Widened by the first operand, so the difference of two far apart 32-bit coordinates
        // cannot overflow.
        w.zigzag(int64_t(r.x1) - r.x0);
        w.zigzag(int64_t(r.y1) - r.y0);
        x = r.x1;
        y = r.y1;
    }
}

// The format and kind bytes, then the fields, packed when that pays.
std::vector<uint8_t> framed(StepKind kind, const std::vector<uint8_t>& fields)
{
    // Starts out marked raw; the third byte is changed only once the packed form has been
    // accepted.
    std::vector<uint8_t> out{kFormat, uint8_t(kind), kRaw};
    if (fields.size() >= kPackFrom) {
        std::vector<uint8_t> packed = packBytes(fields.data(), fields.size());
        // Packing has to save more than an eighth: 800 bytes of fields must come to fewer than
        // 700. The ratio and size limits are the ones unframe applies, so fields that shrink more
        // than 256 times are written raw rather than in a form the reader would refuse.
        if (!packed.empty() && packed.size() < fields.size() - fields.size() / 8 &&
            fields.size() <= packed.size() * kMaxPackRatio && fields.size() <= kMaxRaw) {
            out[2] = kPacked;
            out.insert(out.end(), packed.begin(), packed.end());
            return out;
        }
    }
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

// ---------------------------------------------------------------- reading

struct Reader {
    // A borrowed view, either of the caller's bytes or of unframe's scratch buffer, which must
    // outlive it. p and left move together; each read checks left first. After a failed read the
    // position is not restored, so callers give up on the whole part.
    const uint8_t* p;
    size_t left;

    bool byte(uint8_t& b)
    {
        if (left < 1)
            return false;
        b = *p++;
        --left;
        return true;
    }
    bool flag(bool& v)
    {
        uint8_t b;
        // Values above 1 are refused, not taken as true.
        if (!byte(b) || b > 1)
            return false;
        v = b != 0;
        return true;
    }
    bool varint(uint64_t& v)
    {
        v = 0;
        // Gives up after ten bytes, at shift 63, so the shift never reaches the width of the type.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b;
            if (!byte(b))
                return false;
            // The tenth byte holds only the top bit.
            if (shift == 63 && b > 1)
                return false;
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool zigzag(int64_t& v)
    {
        uint64_t u;
        if (!varint(u))
            return false;
        // Undoes the writer's folding: 3 gives 1 xor -1, which is -2; 4 gives 2 xor 0, which is 2.
        v = int64_t(u >> 1) ^ -int64_t(u & 1);
        return true;
    }
    template <typename T>
    bool number(T& v, uint64_t max)
    {
        uint64_t u;
        // The limit is checked on the 64-bit value, before the cast: a large number must not be
        // cut down to one that looks valid. The caller's max therefore has to fit T.
        if (!varint(u) || u > max)
            return false;
        v = T(u);
        return true;
    }
    template <typename T>
    bool signedNumber(T& v, int64_t min, int64_t max)
    {
        int64_t s;
        if (!zigzag(s) || s < min || s > max)
            return false;
        v = T(s);
        return true;
    }
    bool color(ZuColor& c) { return byte(c.red) && byte(c.green) && byte(c.blue); }
    bool patch(TilePatch& out)
    {
        uint64_t n;
        // With n held to left, the cast to size_t below loses nothing and the decoder gets no
        // length beyond the input.
        if (!varint(n) || n > left)
            return false;
        std::optional<TilePatch> t = TilePatch::decode(p, size_t(n));
        if (!t)
            return false;
        p += n;
        left -= size_t(n);
        // Kept packed, as the stack keeps its own; the copy holds no more
        // room than the packed block needs.
        t->seal();
        out = *t;
        return true;
    }
    bool pen(ZuPen& pen)
    {
        return number(pen.d_width, uint64_t(kMaxSide) << 8) && byte(pen.red) && byte(pen.green) &&
               byte(pen.blue) && byte(pen.p_red) && byte(pen.p_green) && byte(pen.p_blue) &&
               signedNumber(pen.brush_method, INT32_MIN, INT32_MAX) && number(pen.density, UINT32_MAX) &&
               number(pen.cloud_density, UINT32_MAX) && flag(pen.antialias);
    }
    bool state(LayerState& st)
    {
        return signedNumber(st.method, INT32_MIN, INT32_MAX) && number(st.alpha, UINT32_MAX) && color(st.paper) &&
               flag(st.showing);
    }
    bool block(std::shared_ptr<const std::vector<uint8_t>>& out)
    {
        uint64_t n;
        if (!varint(n) || n > left)
            return false;
        // Copies the bytes, so the step keeps its block after the input or the scratch buffer is
        // gone.
        out = std::make_shared<const std::vector<uint8_t>>(p, p + n);
        p += n;
        left -= size_t(n);
        return true;
    }
    bool picture(std::shared_ptr<const PictureImage>& out)
    {
        // Hides the reader's own p inside this method. The state and patch calls below still
        // advance the reader, being members themselves.
        auto p = std::make_shared<PictureImage>();
        size_t count;
        // The order matters: both sides are read and bounded before they are multiplied, and count
        // before current is compared with it. The product is taken in 64 bits, as 65536 by 65536
        // is 2^32; the cap is 2^28 pixels. At least one layer is required, so current always names
        // a real one.
        if (!signedNumber(p->width, 1, kMaxSide) || !signedNumber(p->height, 1, kMaxSide) ||
            int64_t(p->width) * p->height > (int64_t(1) << 28) || !number(p->current, kMaxLayers) ||
            !color(p->paper) || !number(count, kMaxLayers) || count < 1 || p->current >= count)
            return false;
        // A layer takes at least a state and a patch header: the count is
        // held to what the input can hold before room is made for it.
        if (count > left / 8)
            return false;
        p->states.resize(count);
        p->pixels.resize(count);
        // Every layer's patch must have the picture's own size, so later code may treat the layers
        // as the same shape.
        for (size_t i = 0; i < count; ++i)
            if (!state(p->states[i]) || !patch(p->pixels[i]) || p->pixels[i].width() != p->width ||
                p->pixels[i].height() != p->height)
                return false;
        out = std::move(p);
        return true;
    }
    // Rebuilds a coordinate from its distance to `from`. The distance is bounded before the
    // addition, which so cannot overflow, and the result is bounded after it: from 16777216, a
    // distance of 1 is refused although small.
    bool coordinate(int32_t& v, int64_t from)
    {
        int64_t d;
        if (!zigzag(d) || d < -2 * kMaxCoordinate || d > 2 * kMaxCoordinate)
            return false;
        const int64_t c = from + d;
        if (c < -kMaxCoordinate || c > kMaxCoordinate)
            return false;
        v = int32_t(c);
        return true;
    }
    bool records(std::vector<pen_stroke>& out)
    {
        size_t count;
        // Every record takes at least five bytes.
        if (!number(count, left / 5) || count < 1)
            return false;
        out.resize(count);
        // Pen and position begin exactly as in the writer's records(); other starting values would
        // shift every coordinate after them.
        ZuPen pen;
        int64_t x = 0, y = 0;
        for (pen_stroke& r : out) {
            uint8_t tag;
            if (!byte(tag))
                return false;
            if (tag == kPlainPen)
                pen = ZuPen();
            else if (tag == kOwnPen) {
                if (!this->pen(pen))
                    return false;
            } else if (tag != kSamePen)
                return false;
            r.pen = pen;
            // Reads in the writer's order, and r.x0 and r.y0 must be set before they serve as the
            // base for the end point.
            if (!coordinate(r.x0, x) || !coordinate(r.y0, y) || !coordinate(r.x1, r.x0) ||
                !coordinate(r.y1, r.y0))
                return false;
            x = r.x1;
            y = r.y1;
        }
        // A list whose last record is not a pen-up is refused, so a stroke cannot be left open.
        return out.back().isPenUp();
    }
};

// The fields of a framed part, unpacked when they were packed; nothing when
// the frame is not one of ours for this kind.
bool unframe(StepKind kind, const uint8_t* data, size_t n, std::vector<uint8_t>& scratch, Reader& r)
{
    // Compares the stored kind with the one expected, so a body or undo part filed under another
    // kind is refused.
    if (!data || n < 3 || data[0] != kFormat || data[1] != uint8_t(kind))
        return false;
    if (data[2] == kRaw) {
        r = Reader{data + 3, n - 3};
        return true;
    }
    if (data[2] != kPacked)
        return false;
    // The size claimed for the unpacked fields is checked before scratch grows. With 100 packed
    // bytes, a claim above 25600 is refused, so a few bytes cannot call for a huge buffer.
    const std::optional<size_t> raw = packedRawSize(data + 3, n - 3);
    if (!raw || *raw > kMaxRaw || *raw > (n - 3) * kMaxPackRatio)
        return false;
    scratch.resize(*raw);
    if (!unpackBytes(data + 3, n - 3, scratch.data(), *raw))
        return false;
    r = Reader{scratch.data(), scratch.size()};
    return true;
}

bool knownKind(StepKind k)
{
    // Tests only the two ends, so it holds as long as Stroke has the lowest value of the kinds and
    // Paste the highest.
    return uint8_t(k) >= uint8_t(StepKind::Stroke) && uint8_t(k) <= uint8_t(StepKind::Paste);
}

bool readBody(Reader& r, HistoryStep& s)
{
    // Fields absent from the mask keep the defaults of a fresh HistoryStep, the same ones
    // encodeBody compares with. Changing such a default changes the meaning of blocks already
    // written.
    uint32_t m;
    if (!r.number(m, kAllBodyFields))
        return false;
    const int64_t kIndex = kMaxLayers;
    if ((m & kLayer) && !r.signedNumber(s.layer, 0, kIndex))
        return false;
    if ((m & kOther) && !r.signedNumber(s.other, INT32_MIN, INT32_MAX))
        return false;
    if ((m & kBefore) && !r.zigzag(s.before))
        return false;
    if ((m & kAfter) && !r.zigzag(s.after))
        return false;
    if ((m & kShift) && (!r.signedNumber(s.d.x, -kMaxSide, kMaxSide) || !r.signedNumber(s.d.y, -kMaxSide, kMaxSide)))
        return false;
    if (m & kMoved) {
        size_t count;
        // Each index takes at least a byte, so the bytes left bound the count before the vector is
        // sized.
        if (!r.number(count, std::min<uint64_t>(kMaxLayers, r.left)))
            return false;
        s.moved.resize(count);
        for (uint32_t& i : s.moved)
            if (!r.number(i, kIndex))
                return false;
    }
    if ((m & kColor) && !r.color(s.color))
        return false;
    if ((m & kRecords) && !r.records(s.records))
        return false;
    if ((m & kAfterPixels) && !r.patch(s.after_pixels))
        return false;
    if ((m & kPictureAfter) && !r.picture(s.picture_after))
        return false;
    if ((m & kCurrentBefore) && !r.number(s.current_before, kIndex))
        return false;
    if ((m & kCurrentAfter) && !r.number(s.current_after, kIndex))
        return false;
    if ((m & kMaking) && !r.block(s.making))
        return false;
    // Bytes left over mean that the mask and the content disagree, and the part is refused.
    return r.left == 0;
}

bool readUndo(Reader& r, HistoryStep& s)
{
    uint32_t m;
    if (!r.number(m, kAllUndoFields))
        return false;
    if ((m & kBeforePixels) && !r.patch(s.before_pixels))
        return false;
    if ((m & kBeforeAlpha) && !r.patch(s.before_alpha))
        return false;
    if ((m & kDeleted) && !r.state(s.deleted))
        return false;
    if ((m & kCompositePaper) && !r.color(s.composite_paper_before))
        return false;
    if ((m & kPictureBefore) && !r.picture(s.picture_before))
        return false;
    return r.left == 0;
}

// What every step of its kind carries, as the stack makes it.
bool consistent(const HistoryStep& s)
{
    // The readers check each field by itself; here fields are checked against the kind and each
    // other, which needs both body and undo read.
    switch (s.kind) {
    case StepKind::Stroke:
        // A stroke through an alpha layer paints the layer below too.
        if (s.records.empty() || (s.other != 0 && s.other != 1) || (s.other == 1 && s.layer == 0))
            return false;
        break;
    case StepKind::Clear:
    case StepKind::Open:
        if (!s.picture_after || (s.making && s.kind != StepKind::Open))
            return false;
        break;
    case StepKind::InsertLayers:
        if (s.other <= 0 || s.other > kMaxLayers)
            return false;
        break;
    case StepKind::MoveLayer:
        if (s.other < 0 || s.other > kMaxLayers)
            return false;
        break;
    case StepKind::LayerSetting:
        // Here `other` holds a LayerField, which must lie between Showing and Paper.
        if (s.other < int32_t(LayerField::Showing) || s.other > int32_t(LayerField::Paper))
            return false;
        break;
    case StepKind::ShiftPicture:
        if (s.moved.empty())
            return false;
        break;
    case StepKind::Paste:
        if (!held(s.after_pixels))
            return false;
        break;
    default:
        break;
    }
    // A step without an undo part passes here; the checks below concern the state from before the
    // step, which it does not carry.
    if (!s.undoable)
        return true;
    switch (s.kind) {
    case StepKind::Stroke:
    case StepKind::FillLayer:
    case StepKind::DeleteLayer:
        return held(s.before_pixels);
    case StepKind::Paste:
        // The pixels before and after must cover the same area, so that either can replace the
        // other.
        return held(s.before_pixels) && s.before_pixels.width() == s.after_pixels.width() &&
               s.before_pixels.height() == s.after_pixels.height();
    case StepKind::Clear:
    case StepKind::Open:
        return s.picture_before != nullptr;
    default:
        return true;
    }
}

} // namespace

std::vector<uint8_t> encodeBody(const HistoryStep& s)
{
    const HistoryStep plain;
    uint32_t m = 0;
    m |= s.layer != plain.layer ? kLayer : 0;
    m |= s.other != plain.other ? kOther : 0;
    m |= s.before != plain.before ? kBefore : 0;
    m |= s.after != plain.after ? kAfter : 0;
    m |= !(s.d == plain.d) ? kShift : 0;
    m |= !s.moved.empty() ? kMoved : 0;
    m |= s.color != plain.color ? kColor : 0;
    m |= !s.records.empty() ? kRecords : 0;
    m |= held(s.after_pixels) ? kAfterPixels : 0;
    m |= s.picture_after ? kPictureAfter : 0;
    m |= s.current_before != plain.current_before ? kCurrentBefore : 0;
    m |= s.current_after != plain.current_after ? kCurrentAfter : 0;
    // An empty making block is left out and so comes back as a null pointer.
    m |= s.making && !s.making->empty() ? kMaking : 0;
    Writer w;
    w.varint(m);
    if (m & kLayer)
        w.zigzag(s.layer);
    if (m & kOther)
        w.zigzag(s.other);
    if (m & kBefore)
        w.zigzag(s.before);
    if (m & kAfter)
        w.zigzag(s.after);
    if (m & kShift) {
        w.zigzag(s.d.x);
        w.zigzag(s.d.y);
    }
    if (m & kMoved) {
        w.varint(s.moved.size());
        for (uint32_t i : s.moved)
            w.varint(i);
    }
    if (m & kColor)
        w.color(s.color);
    if (m & kRecords)
        records(w, s.records);
    if (m & kAfterPixels)
        w.patch(s.after_pixels);
    if (m & kPictureAfter)
        w.picture(*s.picture_after);
    if (m & kCurrentBefore)
        w.varint(s.current_before);
    if (m & kCurrentAfter)
        w.varint(s.current_after);
    if (m & kMaking)
        w.blob(*s.making);
    return framed(s.kind, w.out);
}

std::vector<uint8_t> encodeUndo(const HistoryStep& s)
{
    // An empty result is how decode learns that a step cannot be undone. An undoable step with
    // nothing to store still gives four bytes, the frame and a zero mask, so the two stay
    // distinct.
    if (!s.undoable)
        return {};
    const HistoryStep plain;
    uint32_t m = 0;
    m |= held(s.before_pixels) ? kBeforePixels : 0;
    m |= held(s.before_alpha) ? kBeforeAlpha : 0;
    m |= !(s.deleted == plain.deleted) ? kDeleted : 0;
    m |= s.composite_paper_before != plain.composite_paper_before ? kCompositePaper : 0;
    m |= s.picture_before ? kPictureBefore : 0;
    Writer w;
    w.varint(m);
    if (m & kBeforePixels)
        w.patch(s.before_pixels);
    if (m & kBeforeAlpha)
        w.patch(s.before_alpha);
    if (m & kDeleted)
        w.state(s.deleted);
    if (m & kCompositePaper)
        w.color(s.composite_paper_before);
    if (m & kPictureBefore)
        w.picture(*s.picture_before);
    return framed(s.kind, w.out);
}

std::optional<HistoryStep> decode(uint64_t id, StepKind kind, const uint8_t* body, size_t n, const uint8_t* undo,
                                  size_t un)
{
    // Checked first because decode_making casts a raw input byte to StepKind.
    if (!knownKind(kind))
        return std::nullopt;
    HistoryStep s;
    s.id = id;
    s.kind = kind;
    std::vector<uint8_t> scratch;
    Reader r{nullptr, 0};
    if (!unframe(kind, body, n, scratch, r) || !readBody(r, s))
        return std::nullopt;
    s.undoable = undo && un > 0;
    // Scratch is used again for the undo part and may overwrite the unpacked body, so readBody
    // must have finished by now.
    if (s.undoable && (!unframe(kind, undo, un, scratch, r) || !readUndo(r, s)))
        return std::nullopt;
    if (!consistent(s))
        return std::nullopt;
    return s;
}

namespace {

constexpr uint8_t kMakingMagic[4] = {'Q', 'M', 'M', '1'};

} // namespace

namespace {

// Where the steps of a making block begin, and how many there are; false
// when the block is not one.
bool making_steps(const uint8_t* m, size_t n, size_t* count, size_t* offset)
{
    if (!m || n < 4 || !std::equal(std::begin(kMakingMagic), std::end(kMakingMagic), m))
        return false;
    Reader r{m + 4, n - 4};
    // A step needs at least a kind byte and a length byte, hence half of what is left as the
    // limit. The steps themselves are not looked at.
    if (!r.number(*count, r.left / 2) || *count == 0)
        return false;
    *offset = n - r.left;
    return true;
}

} // namespace

size_t makingLength(const uint8_t* data, size_t n)
{
    size_t count = 0, offset = 0;
    // This is the count the block states, found without decoding any step; decodeMakingPrefix may
    // return fewer.
    return making_steps(data, n, &count, &offset) ? count : 0;
}

std::vector<uint8_t> encodeMaking(const PictureHistory& h)
{
    // Steps beyond the cursor are left out. `from` is one past the step being looked at, so zero
    // after the loop means that no step holds a whole picture to start from. With the cursor at 7
    // and a Clear at index 3, the loop stops at 4, and steps 3 to 6 are written.
    size_t from = h.cursor();
    while (from > 0) {
        const HistoryStep& s = h.at(from - 1);
        if ((s.kind == StepKind::Clear || s.kind == StepKind::Open) && s.picture_after)
            break;
        --from;
    }
    if (from == 0)
        return {};
    --from;
    Writer w;
    w.out.assign(std::begin(kMakingMagic), std::end(kMakingMagic));
    // A picture opened with its own making: that making, then what was done
    // to the picture since, so that the making goes on across saves.
    const HistoryStep& base = h.at(from);
    size_t inner = 0, offset = 0;
    if (base.kind == StepKind::Open && base.making &&
        making_steps(base.making->data(), base.making->size(), &inner, &offset)) {
        // The opening step is replaced by its own making: with 10 inner steps, the cursor at 7 and
        // the Open at 3, the count is 10 + 3 = 13. The inner steps are copied as bytes from just
        // after their count, without decoding.
        w.varint(inner + (h.cursor() - from - 1));
        w.out.insert(w.out.end(), base.making->begin() + ptrdiff_t(offset), base.making->end());
        ++from;
    } else {
        w.varint(h.cursor() - from);
    }
    for (size_t i = from; i < h.cursor(); ++i) {
        w.byte(uint8_t(h.at(i).kind));
        w.blob(encodeBody(h.at(i)));
    }
    // A member of a local is not moved implicitly on return; without the move the whole block
    // would be copied.
    return std::move(w.out);
}

namespace {

// The steps of a making block up to the first that cannot be read; *whole
// says whether the block held nothing else.
std::optional<std::vector<HistoryStep>> decode_making(const uint8_t* data, size_t n, bool* whole)
{
    *whole = false;
    if (!data || n < 4 || !std::equal(std::begin(kMakingMagic), std::end(kMakingMagic), data))
        return std::nullopt;
    Reader r{data + 4, n - 4};
    size_t count;
    // Each step takes at least its kind and its length.
    if (!r.number(count, r.left / 2) || count == 0)
        return std::nullopt;
    std::vector<HistoryStep> steps;
    steps.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        uint8_t kind;
        size_t len;
        if (!r.byte(kind) || !r.number(len, r.left))
            break;
        // Steps are numbered from 1 and decoded without undo parts, so none is undoable. The
        // reader moves past a step only after it has decoded.
        std::optional<HistoryStep> s = decode(k + 1, StepKind(kind), r.p, len, nullptr, 0);
        if (!s)
            break;
        r.p += len;
        r.left -= len;
        steps.push_back(std::move(*s));
    }
    if (steps.empty())
        return std::nullopt;
    const HistoryStep& first = steps.front();
    // Replay needs a whole picture to begin with, so a block starting with any other kind yields
    // nothing, even if its steps were readable.
    if (!((first.kind == StepKind::Clear || first.kind == StepKind::Open) && first.picture_after))
        return std::nullopt;
    *whole = steps.size() == count && r.left == 0;
    return steps;
}

} // namespace

std::optional<std::vector<HistoryStep>> decodeMaking(const uint8_t* data, size_t n)
{
    bool whole = false;
    std::optional<std::vector<HistoryStep>> steps = decode_making(data, n, &whole);
    // All or nothing: a block cut short, or one with bytes after its last step, is refused. The
    // flag is also false when nothing was decoded.
    if (!whole)
        return std::nullopt;
    return steps;
}

std::optional<std::vector<HistoryStep>> decodeMakingPrefix(const uint8_t* data, size_t n, bool* whole)
{
    // A local flag lets the caller pass null for `whole`. Steps read before a damaged one are
    // still returned, with the flag false.
    bool all = false;
    std::optional<std::vector<HistoryStep>> steps = decode_making(data, n, &all);
    if (whole)
        *whole = all;
    return steps;
}

} // namespace historycodec
