#include "controller/persist_openraster.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/constants.h"
#include "engine/sketchpainter.h"
#include "engine/zuimageutil.h"
#include "layers/layeredpainter.h"

namespace persist {

namespace {

struct OperatorName {
    int32_t method;
    const char* op;
};

constexpr OperatorName kOperators[] = {
    {kCompNormal, "svg:src-over"}, {kCompMul, "svg:multiply"},    {kCompScreen, "svg:screen"},
    {kCompMin, "svg:darken"},      {kCompMax, "svg:lighten"},     {kCompDodge, "svg:color-dodge"},
    {kCompColor, "svg:color"},     {kCompSat, "svg:saturation"},
};

// The weight the stack gives a normal layer, out of 32.
uint32_t normal_weight(uint32_t alpha)
{
    return std::min<uint32_t>((alpha + 1) >> 3, 32);
}

// Widened as the PNG export does, so a layer's pixels and mergedimage.png agree.
void put_rgba(uint8_t* at, uint16_t pixel, uint8_t a)
{
    ZuImageUtil::toRGB(pixel, at);
    at[3] = a;
}

std::string paper_text(const ZuColor& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

bool paper_of(const std::string& text, ZuColor* c)
{
    unsigned r = 0, g = 0, b = 0;
    char end = 0;
    if (text.size() != 7 || std::sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &end) != 3)
        return false;
    *c = ZuColor(int(r), int(g), int(b));
    return true;
}

bool alpha_of(const std::string& text, uint32_t* alpha)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char ch) {
            return ch >= '0' && ch <= '9';
        }))
        return false;
    const int v = std::stoi(text);
    if (v > 255)
        return false;
    *alpha = uint32_t(v);
    return true;
}

bool method_of(const std::string& text, int32_t* method)
{
    int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || at != end)
        return false;
    *method = v;
    return true;
}

// A buffer of n values, as the low-memory tests let it be had.
template <class T>
std::vector<T> buffer(size_t n, T value = T())
{
    int64_t& left = export_buffers_left_for_testing;
    if (left == 0)
        throw std::bad_alloc();
    if (left > 0)
        --left;
    return std::vector<T>(n, value);
}

// The layer's pixels, every one opaque.
std::vector<uint8_t> opaque(const uint16_t* buf, size_t count)
{
    std::vector<uint8_t> rgba = buffer<uint8_t>(count * 4);
    for (size_t k = 0; k < count; ++k)
        put_rgba(&rgba[k * 4], buf[k], 255);
    return rgba;
}

// Lets the stack be composited with layers hidden: on every way out, by a
// return or by running out of memory, the showing flags come back and a
// composite drawn meanwhile is drawn again as the picture is.
class CompositeGuard {
public:
    explicit CompositeGuard(LayeredPainter& p) : p_(p), was_(p.layers.size())
    {
        for (size_t j = 0; j < was_.size(); ++j)
            was_[j] = p.layers[j]->showing;
    }
    ~CompositeGuard()
    {
        restore_flags();
        if (redrawn_)
            p_.updateRect(p_.wholeCanvas());
    }
    CompositeGuard(const CompositeGuard&) = delete;
    CompositeGuard& operator=(const CompositeGuard&) = delete;

    // The composite of the layers below index `upto` (exclusive), the
    // showing flags as they were when it returns.
    std::vector<uint16_t> below(size_t upto)
    {
        std::vector<uint16_t> out = buffer<uint16_t>(size_t(p_.width) * size_t(p_.height));
        for (size_t j = upto; j < was_.size(); ++j)
            p_.layers[j]->showing = false;
        redrawn_ = true;
        p_.updateRect(p_.wholeCanvas());
        std::copy_n(p_.buf, out.size(), out.begin());
        restore_flags();
        return out;
    }

private:
    LayeredPainter& p_;
    std::vector<bool> was_;
    bool redrawn_ = false;

    void restore_flags()
    {
        for (size_t j = 0; j < was_.size(); ++j)
            p_.layers[j]->showing = was_[j];
    }
};

// The layer's pixels, every one opaque; a layer without its raster shows as
// its paper.
std::vector<uint8_t> layer_rgba(const SketchPainter& L, int w, int h)
{
    const size_t count = size_t(w) * size_t(h);
    if (L.buf && L.width == w && L.height == h)
        return opaque(L.buf, count);
    const std::vector<uint16_t> paper = buffer<uint16_t>(count, SketchPainter::pack_color(L.paper_color));
    return opaque(paper.data(), count);
}

// Paper is see-through: what is below shows there, as in a normal layer.
void clear_paper(const SketchPainter& L, int w, int h, std::vector<uint8_t>* rgba)
{
    const size_t count = size_t(w) * size_t(h);
    const uint16_t key = SketchPainter::pack_color(L.pen.paperColor());
    const uint16_t* src = L.buf && L.width == w && L.height == h ? L.buf : nullptr;
    for (size_t k = 0; k < count; ++k)
        if (!src || src[k] == key)
            (*rgba)[k * 4 + 3] = 0;
}

} // namespace

std::string openRasterOperator(int32_t method)
{
    for (const OperatorName& o : kOperators)
        if (o.method == method)
            return o.op;
    return {};
}

int32_t methodOfOpenRasterOperator(const std::string& op)
{
    for (const OperatorName& o : kOperators)
        if (op == o.op)
            return o.method;
    return -1;
}

platform::OraPicture openRasterOf(LayeredPainter& p)
{
    platform::OraPicture ora;
    ora.width = p.width;
    ora.height = p.height;
    const size_t count = size_t(p.width) * size_t(p.height);
    const size_t n = p.layers.size();
    CompositeGuard guard(p);
    for (size_t i = 0; i < n; ++i) {
        SketchPainter& L = *p.layers[i];
        platform::OraLayer o;
        o.name = "Layer " + std::to_string(i + 1);
        o.visible = L.showing;
        o.width = p.width;
        o.height = p.height;
        o.own["method"] = std::to_string(L.composition_method);
        o.own["alpha"] = std::to_string(L.alpha);
        o.own["paper"] = paper_text(L.paper_color);
        o.rgba = layer_rgba(L, p.width, p.height);
        const std::string op = openRasterOperator(L.composition_method);
        const bool mask = L.composition_method == kCompMask || L.composition_method == kCompAlpha;
        if (i == 0) {
            // The bottom layer is copied whole, paper and all, whatever its
            // method and opacity.
            o.composite_op = op.empty() ? "svg:src-over" : op;
        } else if (mask && i + 1 < n && L.showing) {
            // This layer and the one above make one picture: what it leaves
            // different from the stack below is baked into this layer, and
            // the one above goes hidden, kept for its pixels.
            const std::vector<uint16_t> before = guard.below(i);
            const std::vector<uint16_t> after = guard.below(i + 2);
            for (size_t k = 0; k < count; ++k)
                put_rgba(&o.rgba[k * 4], after[k], after[k] == before[k] ? 0 : 255);
            o.name += " (mask with the layer above, baked)";
            o.own["baked"] = "mask";
            ora.layers.push_back(std::move(o));

            SketchPainter& U = *p.layers[i + 1];
            platform::OraLayer u;
            u.name = "Layer " + std::to_string(i + 2) + " (seen through the mask below; hidden)";
            u.visible = false;
            u.width = p.width;
            u.height = p.height;
            // Kept as a layer of its own, paper see-through, so it comes
            // back as it was.
            u.rgba = layer_rgba(U, p.width, p.height);
            clear_paper(U, p.width, p.height, &u.rgba);
            u.own["method"] = std::to_string(U.composition_method);
            u.own["alpha"] = std::to_string(U.alpha);
            u.own["paper"] = paper_text(U.paper_color);
            u.own["showing"] = U.showing ? "1" : "0";
            u.own["baked"] = "masked";
            ora.layers.push_back(std::move(u));
            ++i;
            continue;
        } else if (L.composition_method == kCompNormal || mask) {
            // Paper shows what is below; the rest covers it at the layer's
            // weight (a mask with nothing above is drawn as normal).
            clear_paper(L, p.width, p.height, &o.rgba);
            o.opacity = double(normal_weight(L.alpha)) / 32.0;
            o.composite_op = "svg:src-over";
            if (mask)
                o.name += " (mask with nothing above, drawn as normal)";
        } else if (!op.empty()) {
            // Paper joins in like any other color; the stack ignores the
            // opacity of these methods.
            o.composite_op = op;
        } else {
            // A method the stack does not know draws nothing: hidden to
            // other readers, its own visibility and paper kept for ours.
            clear_paper(L, p.width, p.height, &o.rgba);
            o.visible = false;
            o.own["showing"] = L.showing ? "1" : "0";
            o.name += " (unknown method, not drawn)";
        }
        ora.layers.push_back(std::move(o));
    }
    return ora;
}

std::string openRasterUnfit(const platform::OraPicture& ora)
{
    const int w = ora.width, h = ora.height;
    const uint64_t n = ora.layers.size();
    if (n < 1)
        return "The file holds no layers.";
    if (n > uint64_t(kMaxLayers))
        return "The file has " + std::to_string(n) + " layers; a picture holds at most " +
               std::to_string(kMaxLayers) + ".";
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return "The file's picture size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range.";
    // The same budget as a saved picture of another size: the copy read, the
    // stack's layers and its other rasters.
    const uint64_t layer_bytes = uint64_t(w) * uint64_t(h) * 2;
    if (kStackRasters * layer_bytes >= kMaxPictureBytes ||
        n > (kMaxPictureBytes - kStackRasters * layer_bytes) / (layer_bytes * kCopiesWhileOpening))
        return "The file's " + std::to_string(n) + " layers of " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels do not fit in memory.";
    return {};
}

platform::OraLimits openRasterLimits()
{
    platform::OraLimits limits;
    limits.max_side = int(kMaxSide);
    limits.max_layers = kMaxLayers;
    // The 8-bit copies read take twice the 16-bit layers they become, which
    // may take half the budget (the other half is the stack's own copy).
    limits.max_raster_bytes = kMaxPictureBytes;
    limits.accept_stack = openRasterUnfit;
    return limits;
}

ReadOutcome pictureOfOpenRaster(const platform::OraPicture& ora, StoredPicture* out,
                                std::vector<std::string>* notices)
{
    auto refused = [](const std::string& why) { return ReadOutcome{false, why}; };
    const std::string unfit = openRasterUnfit(ora);
    if (!unfit.empty())
        return refused(unfit);
    const int w = ora.width, h = ora.height;
    const uint64_t n = ora.layers.size();

    StoredPicture picture;
    picture.width = w;
    picture.height = h;
    std::vector<std::string> unknown;
    try {
        picture.layers.reserve(size_t(n));
        for (size_t i = 0; i < ora.layers.size(); ++i) {
            const platform::OraLayer& o = ora.layers[i];
            StoredLayer layer;
            // Our own files say which method stood for an operator-less one;
            // a baked layer is kept as the normal layer it now is.
            auto own = [&](const char* key) {
                auto it = o.own.find(key);
                return it == o.own.end() ? std::string() : it->second;
            };
            const bool baked = !own("baked").empty();
            int32_t method = methodOfOpenRasterOperator(o.composite_op);
            if (baked && own("baked") == "mask") {
                method = kCompNormal;
            } else if (!method_of(own("method"), &method) && method < 0) {
                unknown.push_back(o.composite_op);
                method = kCompNormal;
            }
            uint32_t alpha = uint32_t(std::lround(o.opacity * 255.0));
            alpha_of(own("alpha"), &alpha);
            if (baked && own("baked") == "mask")
                alpha = 255;
            layer.composition_method = method;
            layer.alpha = alpha;
            // A layer seen through a baked mask stays hidden: the mask
            // shows it already.
            layer.showing = o.visible;
            if (!baked && !own("showing").empty())
                layer.showing = own("showing") == "1";
            ZuColor paper(255, 255, 255);
            paper_of(own("paper"), &paper);
            layer.paper_color = SketchPainter::unpack_color(SketchPainter::pack_color(paper));
            const uint16_t key = SketchPainter::pack_color(layer.paper_color);
            const bool keyed = i > 0 && method == kCompNormal;
            layer.pixels.assign(size_t(w) * size_t(h), key);
            // Rows and columns of the layer that land on the picture.
            const int x0 = std::max(0, o.x), y0 = std::max(0, o.y);
            const int x1 = int(std::min<int64_t>(w, int64_t(o.x) + o.width));
            const int y1 = int(std::min<int64_t>(h, int64_t(o.y) + o.height));
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = o.rgba.data() + (size_t(y - o.y) * size_t(o.width) + size_t(x0 - o.x)) * 4;
                uint16_t* dst = layer.pixels.data() + size_t(y) * size_t(w);
                for (int x = x0; x < x1; ++x, row += 4) {
                    const unsigned a = row[3];
                    uint16_t px;
                    if (keyed) {
                        // Only paper is see-through in a normal layer: half
                        // covered or more is drawn, the rest is paper.
                        if (a < 128)
                            continue;
                        px = SketchPainter::pack_color(ZuColor(row[0], row[1], row[2]));
                        // A drawn pixel of the paper's color would vanish.
                        if (px == key)
                            px ^= 1 << 1;
                    } else {
                        // Elsewhere what is see-through shows the paper.
                        auto mix = [a](unsigned c, unsigned p) { return int((c * a + p * (255 - a) + 127) / 255); };
                        px = SketchPainter::pack_color(ZuColor(mix(row[0], paper.red), mix(row[1], paper.green),
                                                               mix(row[2], paper.blue)));
                    }
                    dst[x] = px;
                }
            }
            picture.layers.push_back(std::move(layer));
        }
    } catch (const std::bad_alloc&) {
        return refused("There is not enough memory to open this picture.");
    }
    if (notices && !unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
        std::string list;
        for (const std::string& u : unknown)
            list += (list.empty() ? "" : ", ") + (u.empty() ? std::string("(none)") : u);
        notices->push_back("layers using " + list + " are shown as normal");
    }
    *out = std::move(picture);
    return ReadOutcome{true, {}};
}

} // namespace persist
