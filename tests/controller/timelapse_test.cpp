// The time-lapse: the picture's history replayed into a video that a player
// reads back with the length, size and frames asked for, ending on the
// finished picture.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "controller/timelapse.h"
#include "core/constants.h"
#include "core/signalpool.h"
#include "layers/historycodec.h"
#include "layers/layeredpainter.h"
#include "platform/keyedarchive.h"
#include "platform/videoencoder.h"
#include "tests/controller/persist_fixture.h"
#include "tests/platform/videoprobe.h"

namespace {

constexpr int kW = 160, kH = 240;

// The picture as its PNG export has it, cut to w x h.
std::vector<uint8_t> exported(LayeredPainter& p, int w, int h)
{
    const PlatformImage image = p.getUIImage(ZuRect());
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ZuColor c = image.pixel(x, y);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    return rgb;
}

size_t segments(const PictureHistory& h)
{
    size_t n = 0;
    for (size_t i = 0; i < h.cursor(); ++i)
        n += h.at(i).kind == StepKind::Stroke ? h.at(i).records.size() : 1;
    return n;
}

class TimelapseTest : public PersistTest {
protected:
    std::string video(const char* name) const { return root + "/" + name; }
    // The saved picture in the documents folder (beside its thumbnail).
    std::string savedPicture() const
    {
        for (const std::string& name : entries(documents()))
            if (fs::path(name).extension() == ".plist")
                return documents() + "/" + name;
        return {};
    }

    // A picture of a few strokes, saved: its path, and how many steps its
    // making holds.
    std::string saveStrokes(size_t* made)
    {
        Screen a(kW, kH);
        strokes(a);
        *made = historycodec::makingLength(historycodec::encodeMaking(a.stack().history));
        a.c->saveImage();
        return a.c->alerts.empty() ? savedPicture() : std::string();
    }

    static void strokes(Screen& s)
    {
        s.stroke({{10, 60}, {60, 80}, {90, 70}, {140, 90}});
        s.stack().setLayer(2);
        s.stroke({{5, 100}, {50, 70}, {80, 120}});
        s.stroke({{30, 60}, {32, 110}, {35, 200}, {120, 180}});
    }
};

TEST_F(TimelapseTest, ShortHistoryGivesOneFrameAStepOfWorkThenTheFinishedPictureHeld)
{
    Screen s(kW, kH);
    strokes(s);
    std::string why;
    const std::optional<timelapse::Source> source = s.c->timelapseSource(&why);
    ASSERT_TRUE(source) << why;
    const size_t work = segments(s.stack().history) - 1;  // the first picture is no work
    ASSERT_LT(work, size_t(30 * 30));

    // A picture of odd width: the video's even size is cut from it.
    timelapse::Source odd = *source;
    odd.width = kW - 1;
    const timelapse::Result r = timelapse::renderToFile(odd, {}, video("short.mp4"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok) << v.error;
    // Fewer units of work than the 900 frames of 30 s: one frame each, never repeated.
    EXPECT_EQ(v.frames, int(work) + 60);
    EXPECT_EQ(r.frames, v.frames);
    EXPECT_EQ(v.width, kW - 2);
    EXPECT_EQ(v.height, kH);
    EXPECT_NEAR(v.seconds, v.frames / 30.0, 0.05);
    EXPECT_LT(v.meanDifference(exported(s.stack(), kW - 2, kH)), 2.0);
}

TEST_F(TimelapseTest, LongHistoryIsSampledToTheLengthAndScaledDown)
{
    Screen s(kW, kH);
    for (int k = 0; k < 12; ++k)
        s.stroke({{10 + k * 10, 50}, {20 + k * 10, 90}, {15 + k * 9, 130}, {25 + k * 8, 170}, {30, 200}});
    std::string why;
    const std::optional<timelapse::Source> source = s.c->timelapseSource(&why);
    ASSERT_TRUE(source) << why;
    timelapse::Options o;
    o.seconds = 1;
    o.fps = 20;
    o.longSide = 100;
    const timelapse::Result r = timelapse::renderToFile(*source, o, video("long.mp4"));
    ASSERT_TRUE(r.ok) << r.error;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.frames, 20 + 2 * 20);
    EXPECT_NEAR(v.seconds, 3.0, 0.05);
    EXPECT_EQ(v.height, 100);
    EXPECT_EQ(v.width, 66);  // 160 * 100 / 240, made even
    EXPECT_EQ(v.codec, "h264");
}

// Layer operations, settings, a paste and an opened picture replay as they
// were made: the last frame is the picture after all of them.
TEST_F(TimelapseTest, OperationsAcrossLayersReplayToTheFinishedPicture)
{
    Screen s(kW, kH);
    LayeredPainter& p = s.stack();
    s.stroke({{10, 60}, {60, 80}, {90, 70}});
    p.addLayers(1);
    p.setLayer(3);
    s.stroke({{20, 100}, {120, 140}});
    p.setLayerAlpha(3, 90);
    p.setCompositionMethod(1, kCompMul);
    p.setPaperColor(1, ZuColor(250, 230, 180));
    p.setLayer(1);
    s.stroke({{40, 40}, {40, 200}});
    p.exchangeLayers(1, 2);
    ZuRect from(0, 40, 60, 40);
    p.copyClipboard(from, 0);
    ZuPair at(90, 150);
    p.pasteClipboard(at, 3);
    SketchPainter::clipboard.floating = false;
    ZuRect all = p.wholeCanvas();
    ZuPair d(9, -4);
    p.setLayer(0);
    p.shiftCurrentLayer(d, all);
    p.fixShiftCurrentLayer(true);
    p.setShowing(2, false);
    p.deleteLayer(3);
    s.c->clearCurrentLayer();
    s.stroke({{70, 50}, {100, 190}});

    std::string why;
    const std::optional<timelapse::Source> source = s.c->timelapseSource(&why);
    ASSERT_TRUE(source) << why;
    const timelapse::Result r = timelapse::renderToFile(*source, {}, video("ops.webm"));
    ASSERT_TRUE(r.ok) << r.error;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.codec, "vp9");
    EXPECT_EQ(v.frames, int(segments(p.history)) - 1 + 60);
    EXPECT_LT(v.meanDifference(exported(p, kW, kH)), 2.0);
}

// A saved picture carries its making; opened and painted on, the time-lapse
// and the next save both go on from that making.
TEST_F(TimelapseTest, AnOpenedPictureKeepsItsMakingAcrossSaves)
{
    size_t made = 0;
    const std::string first = saveStrokes(&made);
    ASSERT_FALSE(first.empty());
    std::string why;
    std::optional<timelapse::Source> saved = timelapse::sourceOfDocument(first, &why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(historycodec::makingLength(saved->making), made);
    EXPECT_EQ(saved->width, kW);

    clearPreferences();
    Screen b(kW, kH);
    b.stroke({{10, 100}, {60, 130}, {120, 210}});  // a stroke on another picture, which the opening replaces
    b.c->loadImage(first);
    ASSERT_TRUE(b.c->alerts.empty());
    b.stroke({{12, 70}, {150, 80}});
    const std::optional<timelapse::Source> joined = b.c->timelapseSource(&why);
    ASSERT_TRUE(joined) << why;
    EXPECT_EQ(historycodec::makingLength(joined->making), made + 1);
    const timelapse::Result r = timelapse::renderToFile(*joined, {}, video("joined.mp4"));
    ASSERT_TRUE(r.ok) << r.error;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_LT(v.meanDifference(exported(b.stack(), kW, kH)), 2.0);

    // Saved again, the picture carries the whole making; undoing the open
    // leaves the earlier picture with its own.
    for (const std::string& name : entries(documents()))
        fs::remove(documents() + "/" + name);
    b.c->saveImage();
    const std::string second = savedPicture();
    saved = timelapse::sourceOfDocument(second, &why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(saved->making, joined->making);
    b.c->undoOneStep();
    b.c->undoOneStep();
    const std::optional<timelapse::Source> before = b.c->timelapseSource(&why);
    ASSERT_TRUE(before) << why;
    EXPECT_EQ(historycodec::makingLength(before->making), 2u);
}

// The journal keeps the opened picture's making with the opening: after a
// restart the time-lapse still starts at the first stroke.
TEST_F(TimelapseTest, AnOpenedPictureKeepsItsMakingAcrossARestart)
{
    size_t made = 0;
    const std::string first = saveStrokes(&made);
    ASSERT_FALSE(first.empty());
    clearPreferences();
    {
        Screen b(kW, kH);
        b.c->loadImage(first);
        ASSERT_TRUE(b.c->alerts.empty());
        b.stroke({{10, 100}, {60, 130}, {120, 210}});
    }
    Screen again(kW, kH);
    std::string why;
    const std::optional<timelapse::Source> joined = again.c->timelapseSource(&why);
    ASSERT_TRUE(joined) << why;
    EXPECT_EQ(historycodec::makingLength(joined->making), made + 1);
}

// The export works on its own copy, on its own thread: the picture on
// screen goes on being painted, hears nothing from the replay, and the video
// ends on the picture as it was when the export began.
TEST_F(TimelapseTest, RendersOnAnotherThreadWhileThePictureIsPainted)
{
    Screen s(kW, kH);
    strokes(s);
    const std::optional<timelapse::Source> source = s.c->timelapseSource(nullptr);
    ASSERT_TRUE(source);
    const std::vector<uint8_t> then = exported(s.stack(), kW, kH);
    std::vector<std::string> heard;
    SignalPool::trace = [&heard](const std::string& call) { heard.push_back(call); };
    timelapse::Result r;
    std::thread worker([&] { r = timelapse::renderToFile(*source, {}, video("meanwhile.mp4")); });
    for (int k = 0; k < 6; ++k)
        s.stroke({{10 + 20 * k, 210}, {30 + 20 * k, 60}, {50 + 20 * k, 200}});
    worker.join();
    const size_t painting = heard.size();
    (void)timelapse::renderToFile(*source, {}, video("quiet.mp4"));
    SignalPool::trace = {};
    EXPECT_EQ(heard.size(), painting) << "the replay told the panels: " << heard.back();
    ASSERT_TRUE(r.ok) << r.error;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_LT(v.meanDifference(then), 2.0);
    EXPECT_GT(v.meanDifference(exported(s.stack(), kW, kH)), 2.0);
}

TEST_F(TimelapseTest, CancellingLeavesNoFile)
{
    Screen s(kW, kH);
    strokes(s);
    const std::optional<timelapse::Source> source = s.c->timelapseSource(nullptr);
    ASSERT_TRUE(source);
    int calls = 0;
    const std::string pictures = root + "/pictures";
    timelapse::Result r = timelapse::renderToFolder(*source, {}, pictures, [&calls](double done) {
        ++calls;
        return done < 0.5;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(entries(pictures).empty());
    r = timelapse::renderToFile(*source, {}, video("cancelled.mp4"), [](double) { return false; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(video("cancelled.mp4")));

    // Not cancelled, the video goes to the pictures folder under the
    // exports' name.
    r = timelapse::renderToFolder(*source, {}, pictures);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(entries(pictures), std::vector<std::string>{fs::path(r.path).filename().string()});
    EXPECT_EQ(fs::path(r.path).extension(), ".mp4");
}

TEST_F(TimelapseTest, APictureWithoutHistorySaysSo)
{
    Screen s(kW, kH);
    std::string why;
    EXPECT_FALSE(s.c->timelapseSource(&why));
    EXPECT_EQ(why, timelapse::kNoHistory);

    // A saved picture from before pictures kept their making.
    const std::string plain = root + "/older.plist";
    {
        std::vector<uint8_t> bytes;
        KeyedArchiver w(bytes);
        w.encodeInt(3, "NumOfLayers");
        w.encodeInt(kW, "ImageWidth");
        w.encodeInt(kH, "ImageHeight");
        ASSERT_TRUE(w.finishEncoding());
        writeBytes(plain, bytes);
    }
    EXPECT_FALSE(timelapse::sourceOfDocument(plain, &why));
    EXPECT_EQ(why, timelapse::kNoHistory);
    // A picture saved before its first stroke: its making is the blank
    // picture alone.
    s.c->saveImage();
    ASSERT_FALSE(savedPicture().empty());
    EXPECT_FALSE(timelapse::sourceOfDocument(savedPicture(), &why));
    EXPECT_EQ(why, timelapse::kNoHistory);
    EXPECT_FALSE(timelapse::sourceOfDocument(root + "/missing.plist", &why));
    EXPECT_FALSE(why.empty());
}

// A making cut short, or with a step that does not apply to the picture as
// it stood: the video covers what replays and says so.
TEST_F(TimelapseTest, HistoryThatDoesNotReplayGivesTheVideoOfWhatDoes)
{
    Screen s(kW, kH);
    strokes(s);
    std::optional<timelapse::Source> source = s.c->timelapseSource(nullptr);
    ASSERT_TRUE(source);
    const size_t steps = historycodec::makingLength(source->making);

    timelapse::Source cut = *source;
    cut.making.resize(cut.making.size() - 7);
    timelapse::Result r = timelapse::renderToFile(cut, {}, video("cut.mp4"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.warning.find("damaged"), std::string::npos) << r.warning;
    EXPECT_TRUE(VideoProbe::of(r.path).ok);

    // The same strokes on a layer the first picture does not have.
    PictureHistory foreign;
    foreign.pushOrigin(HistoryStep(s.stack().history.at(0)));
    for (size_t i = 1; i < s.stack().history.cursor(); ++i) {
        HistoryStep step = s.stack().history.at(i);
        if (i == 2)
            step.layer = 7;
        foreign.push(std::move(step));
    }
    timelapse::Source other = *source;
    other.making = historycodec::encodeMaking(foreign);
    ASSERT_EQ(historycodec::makingLength(other.making), steps);
    r = timelapse::renderToFile(other, {}, video("foreign.mp4"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.warning.find("Step 2 "), std::string::npos) << r.warning;
    const VideoProbe v = VideoProbe::of(r.path);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.frames, int(s.stack().history.at(1).records.size()) + 60);

    // Nothing replays at all: no video.
    timelapse::Source garbage = *source;
    garbage.making.assign(40, 0x5a);
    r = timelapse::renderToFile(garbage, {}, video("garbage.mp4"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(video("garbage.mp4")));
}

TEST_F(TimelapseTest, UnwritableDestinationTellsWhyAndLeavesNothing)
{
    Screen s(kW, kH);
    strokes(s);
    const std::optional<timelapse::Source> source = s.c->timelapseSource(nullptr);
    ASSERT_TRUE(source);
    timelapse::Result r = timelapse::renderToFile(*source, {}, root + "/no/such/folder/v.mp4");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("could not be saved"), std::string::npos) << r.error;
    EXPECT_FALSE(r.reason.empty());

    const std::string locked = root + "/locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0500);
    if (access(locked.c_str(), W_OK) != 0) {  // root writes anywhere
        r = timelapse::renderToFolder(*source, {}, locked);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find("read-only"), std::string::npos) << r.reason;
        EXPECT_TRUE(entries(locked).empty());
    }
    chmod(locked.c_str(), 0700);

    s.c->reportTimelapse(r);
    ASSERT_FALSE(s.c->alerts.empty());
    EXPECT_EQ(s.c->alerts.back().title, "time-lapse");
}

TEST(VideoEncoderTest, RefusesSizesACodecCannotTake)
{
    for (auto [w, h] : {std::pair{0, 10}, {3, 4}, {4, 5}, {1, 1}}) {
        VideoEncoder e(w, h, w, h, 30, VideoEncoder::Container::MP4);
        EXPECT_FALSE(e.ok()) << w << "x" << h;
        std::vector<uint8_t> out;
        EXPECT_FALSE(e.finish(&out));
    }
    VideoEncoder e(8, 8, 8, 8, 30, VideoEncoder::Container::MP4);
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_FALSE(e.repeatLastFrame(3));  // nothing to repeat yet
}

} // namespace
