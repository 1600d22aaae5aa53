/*
 * Replays the making kept with a picture on a private layer stack and encodes the stages as a
 * video. sourceOfDocument gets the making out of a saved file; render decodes it, spreads its
 * steps over the frames and feeds RGB rows to the encoder; renderToFolder and renderToFile then
 * store the bytes. The first step is the starting picture and the rest are replayed on it in
 * order. A making that breaks off or stops applying still gives a video of what came before, with
 * a warning.
 */
#include "controller/timelapse.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "controller/persist_keys.h"
#include "controller/persist_state.h"
#include "core/signalpool.h"
#include "engine/zuimageutil.h"
#include "layers/historycodec.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "platform/imageservices.h"
#include "platform/keyedarchive.h"
#include "platform/videoencoder.h"

namespace timelapse {

const char kNoHistory[] = "This picture has no history to replay: it was made before pictures kept their "
                          "making, or it came from an image.";

namespace {

// A step's share of the work: a stroke's records, one for anything else.
size_t units_of(const HistoryStep& s)
{
    // At least one even for a stroke without records, so the replay loop in render still runs once
    // for it.
    return s.kind == StepKind::Stroke ? std::max<size_t>(1, s.records.size()) : 1;
}

// The composite's rectangle r into the frame's RGB rows; what lies outside
// the stack (a step that changed the picture's size) is white.
void to_rgb(const LayeredPainter& stack, int w, int h, ZuRect r, std::vector<uint8_t>& rgb)
{
    r = r & ZuRect(0, 0, w, h);
    if (r.isEmpty())
        return;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint8_t* out = rgb.data() + (size_t(y) * size_t(w) + size_t(r.x)) * 3;
        // The columns of r the stack covers. With a stack 100 wide, r.x 90 and r.w 20, ten pixels
        // are converted and ten left white; a row below the stack gives 0, and in is not read.
        const int inside = y < stack.height ? std::clamp(stack.width - r.x, 0, r.w) : 0;
        const uint16_t* in = stack.buf + size_t(y) * size_t(stack.width) + size_t(r.x);
        // Widened as the PNG export does: the last frame is the exported
        // picture before the codec.
        for (int x = 0; x < inside; ++x, out += 3)
            ZuImageUtil::toRGB(in[x], out);
        // The loop has moved out past the converted pixels, so this fills just the rest of the
        // row.
        std::memset(out, 255, size_t(r.w - inside) * 3);
    }
}

struct Video {
    std::vector<uint8_t> bytes;
    const char* extension = "mp4";
};

Result render(const Source& source, const Options& options, const Progress& progress, Video* video)
{
    Result res;
    // error is the sentence shown to the user, reason a short phrase for the same failure.
    const auto fail = [&res](const std::string& error, const std::string& reason) {
        res.error = error;
        res.reason = reason;
        return res;
    };
    if (source.making.empty())
        return fail(kNoHistory, "no history to replay");
    bool whole = false;
    // Gives the steps that could be read; whole tells whether that was all of them. A damaged tail
    // is thus reported as a warning further down, while no result at all ends here.
    std::optional<std::vector<HistoryStep>> steps =
        historycodec::decodeMakingPrefix(source.making.data(), source.making.size(), &whole);
    if (!steps)
        return fail("The picture's history cannot be read: it is damaged.", "the history is damaged");
    // Counted from 1, since step 0 is the starting picture and takes no replaying. A total above
    // zero also means the list is not empty, which front() below relies on.
    size_t total = 0;
    for (size_t i = 1; i < steps->size(); ++i)
        total += units_of((*steps)[i]);
    if (total == 0)
        return fail(kNoHistory, "no history to replay");

    const PictureImage& start = *steps->front().picture_after;
    const int pw = source.width > 0 ? source.width : start.width;
    const int ph = source.height > 0 ? source.height : start.height;
    if (pw < 2 || ph < 2)
        return fail("The picture is too small for a video.", "the picture is too small");
    // Even dimensions, never above the picture's; scaled down only when asked.
    int vw = pw & ~1, vh = ph & ~1, sw = vw, sh = vh;
    const int long_side = std::max(pw, ph);
    if (options.longSide > 0 && long_side > options.longSide) {
        // 1000 x 750 with longSide 500 gives k 0.5 and a video of 500 x 374, as 375 is rounded
        // down to even. The frames handed over then keep the full picture size and the encoder
        // scales them. Without scaling, an odd last column or row is cut off instead.
        const double k = double(options.longSide) / long_side;
        vw = std::max(2, int(pw * k) & ~1);
        vh = std::max(2, int(ph * k) & ~1);
        sw = pw;
        sh = ph;
    }
    const int fps = std::clamp(options.fps, 1, 120);
    const size_t wanted = size_t(std::max(1, options.seconds)) * size_t(fps);
    // No more frames than units, so each frame moves on by at least one. With 10 units and 4
    // frames, the frames fall after 3, 5, 8 and 10 units.
    const size_t frames = std::min(wanted, total);

    VideoEncoder encoder(sw, sh, vw, vh, fps,
                         options.webm ? VideoEncoder::Container::WebM : VideoEncoder::Container::MP4);
    if (!encoder.ok())
        return fail("The time-lapse could not be made: " + encoder.error() + ".", encoder.error());
    video->extension = encoder.extension();

    // The replay draws on a stack of its own that nobody sees: it tells no
    // panel of its layers, wherever it runs.
    SignalPool::Mute mute;
    try {
        LayeredPainter stack(start.width, start.height);
        stack.drawOffscreen();
        if (!stack.setPicture(start))
            return fail("There is not enough memory for the time-lapse.", "not enough memory");
        // One buffer serves all frames and keeps its size even if a step resizes the stack. Parts
        // outside the dirty rectangle carry over from the frame before.
        std::vector<uint8_t> rgb(size_t(sw) * size_t(sh) * 3);

        // Only what changed since the last frame is composited and
        // converted again; the first frame, the last and any after a step
        // that is not a stroke are made whole.
        size_t done = 0, shot = 0, shot_at = 0;
        // The area touched since the last frame. It is cleared in take and nowhere else, so it has
        // to gather over all replayPart calls in between.
        ZuRect dirty;
        bool whole_frame = true;
        // Composites first and converts second, because to_rgb reads the stack's composite.
        // shot_at remembers how many units the latest frame shows, which tells after the loop
        // whether a closing frame is still due.
        const auto take = [&](bool last) {
            shot_at = done;
            if (last || whole_frame) {
                stack.updateRect(stack.wholeCanvas());
                to_rgb(stack, sw, sh, ZuRect(0, 0, sw, sh), rgb);
            } else if (!dirty.isEmpty()) {
                stack.updateRect(dirty);
                to_rgb(stack, sw, sh, dirty, rgb);
            }
            dirty = ZuRect();
            whole_frame = false;
            ++shot;
            return encoder.addFrame(rgb.data(), sw * 3);
        };
        // The index of the step being tried, moved on once that step has been applied in full. If
        // step 3 fails it is still 3; if five decoded steps all apply it ends at 5, and the damage
        // is reported after step 4.
        size_t replayed = 1;
        bool stopped = false;
        for (size_t i = 1; i < steps->size() && !stopped; ++i) {
            const HistoryStep& s = (*steps)[i];
            const size_t n = units_of(s);
            size_t at = 0;
            while (at < n) {
                // Frame k shows the picture after ceil(k * total / frames) units.
                const size_t next = (shot + 1) * total / frames + ((shot + 1) * total % frames != 0);
                // Stops at the end of the step or at the next frame, whichever comes first. A
                // single stroke of 10 records shown in 4 frames is replayed as 0 to 3, 3 to 5, 5
                // to 8 and 8 to 10.
                const size_t upto = std::min(n, at + (next - done));
                const bool applied = s.kind == StepKind::Stroke ? stack.replayPart(s, at, upto, &dirty)
                                                                : stack.replayPart(s, 0, 1, &dirty);
                // Stays set until the next frame is taken, so strokes that follow in the same
                // frame do not narrow it to their rectangle.
                whole_frame = whole_frame || s.kind != StepKind::Stroke;
                if (!applied) {
                    stopped = true;
                    break;
                }
                done += upto - at;
                at = upto;
                if (done == next) {
                    if (!take(done == total))
                        return fail("The time-lapse could not be made: " + encoder.error() + ".", encoder.error());
                    // The last 3 percent are left for finishing the file. A false return from the
                    // callback cancels, and the result then carries no error text.
                    if (progress && !progress(0.97 * double(done) / double(total))) {
                        res.cancelled = true;
                        return res;
                    }
                }
            }
            if (!stopped)
                replayed = i + 1;
        }
        // If frames were due after 5 and 8 units and the replay stops after 6, one more frame is
        // added to show the sixth. When the latest frame already shows all that was replayed, none
        // is added.
        if (stopped || !whole) {
            res.warning = stopped ? "Step " + std::to_string(replayed) +
                                        " of the picture's history does not apply to the picture as it stood"
                                  : "The picture's history is damaged after step " + std::to_string(replayed - 1);
            res.warning += "; the video shows the picture up to there.";
            // What replayed before the fault is the end of the video.
            if (done != shot_at && !take(true))
                return fail("The time-lapse could not be made: " + encoder.error() + ".", encoder.error());
            if (shot == 0)
                return fail("None of the picture's history replays: there is no video to make.",
                            "the history does not replay");
        }
        // Two seconds at 30 fps repeat the last frame 60 times; a negative hold counts as none.
        const int held = std::max(0, options.holdSeconds) * fps;
        if (!encoder.repeatLastFrame(held) || !encoder.finish(&video->bytes))
            return fail("The time-lapse could not be made: " + encoder.error() + ".", encoder.error());
        res.frames = int(shot) + held;
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory for the time-lapse.", "not enough memory");
    }
    if (progress)
        progress(1.0);
    res.ok = true;
    res.width = vw;
    res.height = vh;
    return res;
}

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

Result renderToFolder(const Source& source, const Options& options, const std::string& folder,
                      const Progress& progress)
{
    Video video;
    Result r = render(source, options, progress, &video);
    if (!r.ok)
        return r;
    const platform::ExportResult written = platform::exportFileToFolder(video.bytes, folder, video.extension);
    // The exporter's message may open with a sentence about a picture. It is cut off so that the
    // text speaks of the time-lapse and keeps just the cause.
    if (!written.ok) {
        r.ok = false;
        r.reason = written.reason;
        std::string why = written.error;
        const std::string picture = "The picture could not be exported. ";
        if (why.compare(0, picture.size(), picture) == 0)
            why = why.substr(picture.size());
        r.error = "The time-lapse could not be saved. " + why;
        return r;
    }
    r.path = written.path;
    return r;
}

Result renderToFile(const Source& source, const Options& options, const std::string& path,
                    const Progress& progress)
{
    Options o = options;
    // A name ending in .webm asks for WebM even when the options do not.
    o.webm = o.webm || ends_with(path, ".webm");
    Video video;
    Result r = render(source, o, progress, &video);
    if (!r.ok)
        return r;
    r.path = path;
    // The encoder may report WebM although the name says otherwise, so the name follows the
    // content. "out/clip.mp4" becomes "out/clip.webm"; in "out.d/clip" the dot belongs to the
    // folder, so the ending is just added. Callers must take the path from the result, not the one
    // they passed.
    if (std::strcmp(video.extension, "webm") == 0 && !ends_with(path, ".webm")) {
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('/');
        r.path = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path) +
                 ".webm";
    }
    const platform::FileResult written = platform::writeFileAtomically(r.path, video.bytes);
    if (!written.ok) {
        r.ok = false;
        r.error = "The time-lapse could not be saved. " + written.error;
        r.reason = written.reason.empty() ? written.error : written.reason;
    }
    return r;
}

std::optional<Source> sourceOfDocument(const std::string& path, std::string* why)
{
    // Lets the code below set *why without testing for null each time.
    std::string ignored;
    if (!why)
        why = &ignored;
    const platform::ReadResult file = platform::readFile(path, persist::kMaxDocumentFileBytes);
    if (!file.ok) {
        *why = file.error;
        return std::nullopt;
    }
    KeyedUnarchiver archive(file.data);
    if (!archive.ok()) {
        *why = "The picture cannot be read: " + archive.error();
        return std::nullopt;
    }
    size_t n = 0;
    const uint8_t* making = archive.decodeBytes(persist::kHistoryEntryKey, &n);
    if (!making || n == 0) {
        *why = kNoHistory;
        return std::nullopt;
    }
    // A making of its first picture alone (a picture saved before its
    // first stroke) has nothing to replay either.
    if (historycodec::makingLength(making, n) < 2) {
        *why = kNoHistory;
        return std::nullopt;
    }
    Source s;
    // These set the video's size in render, which falls back on the starting picture's width or
    // height where one is not above zero.
    s.width = archive.decodeInt(persist::kImageWidthKey);
    s.height = archive.decodeInt(persist::kImageHeightKey);
    // Copied out because making was obtained from the archive, which ends with this function.
    s.making.assign(making, making + n);
    return s;
}

} // namespace timelapse
