// Saving and loading: documents with their thumbnails, the working state in
// the preferences, the launch image and the exports to the photo album.
//
// Loading reads and checks everything into plain values first and touches
// the picture only when the whole of it is good, so a damaged file leaves the
// screen and the stored state as they were.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/historyjournal.h"
#include "layers/historycodec.h"
#include "controller/persist_defaults.h"
#include "controller/persist_document.h"
#include "controller/persist_keys.h"
#include "controller/persist_penblock.h"
#include "controller/persist_state.h"
#include "controller/persist_ui.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "engine/zuimageutil.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "platform/filewrite.h"
#include "platform/imageservices.h"
#include "platform/keyedarchive.h"
#include "platform/machine.h"
#include "platform/platformlog.h"
#include "platform/platformtime.h"
#include "platform/userdefaults.h"

using persist::layerKey;

namespace {

const char kFileErrorTitle[] = "file error";
const char kCannotWriteMessage[] = "the image cannot be written to file.";
const char kCannotReadMessage[] = "the image cannot be read from file.";
const char kStateUnreadableMessage[] = "the saved picture cannot be restored; a new picture is started.";

const char kNoMemoryMessage[] = "There is not enough memory to open this picture.";

// The entry of a saved picture that holds how it was made.
constexpr size_t kMaxMakingBytes = size_t(256) << 20;

void post_alert(CanvasController& c, const std::string& title, const std::string& message)
{
    platform::nslog(title + ": " + message);
    CanvasController::AlertRequest alert;
    alert.title = title;
    alert.message = message;
    c.alerts.push_back(std::move(alert));
    if (c.alert_posted)
        c.alert_posted();
}

// The local date and time to the minute, as a notice shows when something
// was saved: "2026-12-15 14:03".
std::string minute_now()
{
    return platform::dateText().substr(0, 16);
}

// Where a file went, short enough for a notice: the home folder as "~", and
// a long path as its folder and name after an ellipsis (U+2026, UTF-8).
std::string shown_path(const std::string& path)
{
    constexpr size_t kLong = 40;
    std::string shown = path;
    const char* home = std::getenv("HOME");
    const std::string h = home ? home : "";
    if (h.size() > 1 && shown.size() > h.size() && shown.compare(0, h.size(), h) == 0 && shown[h.size()] == '/')
        shown = "~" + shown.substr(h.size());
    if (shown.size() <= kLong)
        return shown;
    const size_t name = shown.rfind('/');
    const size_t folder = name == std::string::npos || name == 0 ? std::string::npos : shown.rfind('/', name - 1);
    if (folder == std::string::npos)
        return shown;
    return "\xE2\x80\xA6" + shown.substr(folder);
}

// The bytes of a layer's raster at the canvas size. A layer whose raster
// could not be allocated at that size still gives a block of the right
// length, so the saved picture stays readable.
const uint8_t* layer_bytes(const SketchPainter& layer, int cw, int ch, std::vector<uint8_t>* scratch,
                           std::vector<uint16_t>* padded)
{
    const size_t count = size_t(cw) * size_t(ch);
    if (layer.buf && layer.width == cw && layer.height == ch)
        return persist::rasterBytes(layer.buf, count, scratch);
    padded->assign(count, SketchPainter::pack_color(layer.paper_color));
    if (layer.buf) {
        const int cols = std::min(layer.width, cw), rows = std::min(layer.height, ch);
        for (int y = 0; y < rows; ++y)
            std::copy_n(layer.buf + size_t(y) * size_t(layer.width), size_t(cols),
                        padded->data() + size_t(y) * size_t(cw));
    }
    return persist::rasterBytes(padded->data(), count, scratch);
}

// The six entries of layer i, as one transaction.
bool write_layer_entries(UserDefaults& d, const LayeredPainter& painter, int i)
{
    const SketchPainter& L = *painter.layers[size_t(i)];
    UserDefaults::Batch batch(d);
    d.setInteger(L.composition_method, layerKey(persist::kCompositionMethodKeyI, i));
    d.setInteger(L.alpha, layerKey(persist::kPaperAlphaKeyI, i));
    d.setInteger(L.paper_color.red, layerKey(persist::kPaperRedKeyI, i));
    d.setInteger(L.paper_color.green, layerKey(persist::kPaperGreenKeyI, i));
    d.setInteger(L.paper_color.blue, layerKey(persist::kPaperBlueKeyI, i));
    std::vector<uint8_t> scratch;
    std::vector<uint16_t> padded;
    const int cw = painter.width, ch = painter.height;
    const uint8_t* bytes = layer_bytes(L, cw, ch, &scratch, &padded);
    d.setData(bytes, size_t(cw) * size_t(ch) * 2, layerKey(persist::kPixelsKeyI, i));
    return batch.commit();
}

void write_pen(UserDefaults& d, const ZuPen& pen, const char* key)
{
    const auto block = persist::encodePenBlock(pen);
    d.setData(block.data(), block.size(), key);
}

// The journal that keeps the history in this store, or none: a journal
// opened on another store (the storage moved since) has no say here.
HistoryJournal* journal_of(CanvasController& c, const UserDefaults& d)
{
    if (!c.journal || !c.journal->active() || !d.ok() || c.journal->path() != d.path())
        return nullptr;
    return c.journal.get();
}

// Where the history stands, written with the picture it builds on; without
// a journal, a mark that what any journal holds no longer builds on it.
void write_history_keys(UserDefaults& d, const HistoryJournal::Checkpoint* cp)
{
    if (!cp) {
        d.setInteger(0, historykeys::kEpoch);
        return;
    }
    for (const auto& [key, value] : cp->keys())
        d.setInteger(value, key);
    const std::vector<uint8_t> cut = cp->cut();
    if (cut.empty())
        d.removeObjectForKey(historykeys::kCut);
    else
        d.setData(cut.data(), cut.size(), historykeys::kCut);
}

bool write_working_state_batch(CanvasController& c, UserDefaults& d, const HistoryJournal::Checkpoint* cp);

// The whole working state as one transaction: a crash at any moment leaves
// the old state or the new one.
bool write_working_state(CanvasController& c, UserDefaults& d)
{
    HistoryJournal* journal = journal_of(c, d);
    std::optional<HistoryJournal::Checkpoint> cp;
    if (journal)
        cp = journal->prepare();
    const bool stored = write_working_state_batch(c, d, cp ? &*cp : nullptr);
    if (stored && cp)
        journal->committed(*cp);
    return stored;
}

bool write_working_state_batch(CanvasController& c, UserDefaults& d, const HistoryJournal::Checkpoint* cp)
{
    LayeredPainter& p = *c.painter;
    UserDefaults::Batch batch(d);
    write_history_keys(d, cp);
    const uint32_t remembered = p.current;
    const int n = p.numOfLayers();
    const int64_t old_n = d.integerForKey(persist::kNumOfLayersKey);
    d.setInteger(n, persist::kNumOfLayersKey);
    d.setInteger(p.width, persist::kImageWidthKey);
    d.setInteger(p.height, persist::kImageHeightKey);
    for (int i = 0; i < n; ++i) {
        p.current = uint32_t(i);
        write_layer_entries(d, p, i);
    }
    p.current = remembered;
    write_pen(d, c.pencil_pen, persist::kPencilKey);
    write_pen(d, c.brush_pen, persist::kBrushKey);
    write_pen(d, c.eraser_pen, persist::kEraserKey);
    write_pen(d, c.cloud_pen, persist::kCloudKey);
    d.setInteger(remembered, persist::kCurrentLayerIndexKey);
    // Layers deleted since the last save would otherwise stay behind unread,
    // a whole raster each.
    for (int64_t i = n; i < std::min<int64_t>(old_n, persist::kMaxLayers); ++i) {
        for (const char* k : {persist::kCompositionMethodKeyI, persist::kPaperAlphaKeyI, persist::kPaperRedKeyI,
                              persist::kPaperGreenKeyI, persist::kPaperBlueKeyI, persist::kPixelsKeyI})
            d.removeObjectForKey(layerKey(k, int(i)));
    }
    return batch.commit();
}

// Puts a checked picture in place of the layers, at the picture's size. The
// stack ends with as many layers as the picture, the top one current; a layer
// takes the visibility the picture gives it, or else keeps its own (new
// layers are visible). The only allocations
// are of the layers added and, for another size, of the stack's new rasters,
// all before anything changes: false, and the stack's pictures as they were,
// when they cannot be had.
//
// A picture read with its pixels left in the source (`later`) has them read
// straight into the layers, before any layer's settings change. A block that
// can no longer be read then ends it with false (*why says why) and layers
// partly written: only for a stack that is made anew after a failure, as the
// start's is.
bool apply_picture(LayeredPainter& p, const persist::StoredPicture& picture, persist::EntrySource* later = nullptr,
                   std::string* why = nullptr)
{
    const int n = int(picture.layers.size());
    const int before = p.numOfLayers();
    if (n > before && !p.addLayers(n - before))
        return false;
    if (picture.width != p.width || picture.height != p.height) {
        if (!p.resize(picture.width, picture.height)) {
            while (p.numOfLayers() > before)
                p.deleteLayer(p.numOfLayers() - 1);
            return false;
        }
    } else {
        // Same size: this only resets the layer shifts and the snapshots.
        p.setSize(p.width, p.height, 0);
    }
    while (p.numOfLayers() > n)
        p.deleteCurrentLayer();
    if (later) {
        std::string unread;
        for (int i = 0; i < n; ++i) {
            SketchPainter& L = *p.layers[size_t(i)];
            if (L.buf && L.width == p.width && L.height == p.height &&
                !persist::placeLayerPixels(*later, picture, i, L.buf, p.width, p.height, why ? why : &unread))
                return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        const persist::StoredLayer& stored = picture.layers[size_t(i)];
        SketchPainter& L = *p.layers[size_t(i)];
        // Set directly and reported once by setLayer below: the stack's own
        // setters recomposite the whole canvas each, n times over.
        L.composition_method = stored.composition_method;
        L.alpha = stored.alpha;
        L.setPaperColor(stored.paper_color);
        if (stored.showing)
            L.setShowing(*stored.showing);
        if (!later && L.buf && L.width == p.width && L.height == p.height)
            std::copy(stored.pixels.begin(), stored.pixels.end(), L.buf);
    }
    // The composite carries the paper color of the last layer set, as the
    // stack's per-layer setter leaves it.
    p.SketchPainter::setPaperColor(picture.layers.back().paper_color);
    p.current = uint32_t(n - 1);
    p.updateRect(p.wholeCanvas());
    p.setLayer(n - 1);
    return true;
}

// A document is its archive and its thumbnail, saved as a pair or not at
// all, under a name no earlier save uses ("<date>-2" for the second save in
// a second). The thumbnail goes first: the list shows documents by their
// archive, so a crash between the two leaves at most an unlisted thumbnail,
// never a listed document without its data.
bool write_document_pair(const std::string& folder, const std::vector<uint8_t>& archive,
                         const std::vector<uint8_t>& jpeg, std::string* why, std::string* reason)
{
    const std::string base =
        platform::appendingPathComponent(folder, platform::documentBaseName(platform::dateText()));
    platform::NewFileOptions thumbnailName;
    thumbnailName.alsoFree = {"plist"};
    platform::NewFileOptions archiveName;
    archiveName.exactName = true;
    // Another writer may take the archive's name after the thumbnail chose
    // it; then both move on to the next free name.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const platform::NewFileResult t =
            platform::writeNewFile(platform::appendingPathExtension(base, "jpg"), jpeg, thumbnailName);
        if (!t.ok) {
            *why = t.error;
            *reason = t.reason;
            return false;
        }
        const platform::NewFileResult d = platform::writeNewFile(
            platform::appendingPathExtension(platform::deletingPathExtension(t.path), "plist"), archive, archiveName);
        if (d.ok)
            return true;
        platform::discardNewFile(t.path);
        *why = d.error;
        *reason = d.reason;
        if (!d.taken)
            return false;
    }
    return false;
}

} // namespace

// Writes the document and its thumbnail under a name of their own; any
// failure is told with its reason and leaves neither file.
bool CanvasController::encodeDocument(std::vector<uint8_t>* data, std::string* why)
{
    const uint32_t remembered = painter->current;
    auto archiver = std::make_unique<KeyedArchiver>(*data);
    const int n = painter->numOfLayers();
    archiver->encodeInt(n, kNumOfLayersKey);
    archiver->encodeInt(painter->width, kImageWidthKey);
    archiver->encodeInt(painter->height, kImageHeightKey);
    for (int i = 0; i < n; ++i) {
        painter->current = uint32_t(i);
        archiveCurrentLayer(archiver.get());
    }
    painter->current = remembered;
    // How the picture was made, as records a replay draws it from; readers
    // that do not know the entry pass it by.
    const std::vector<uint8_t> making = historycodec::encodeMaking(painter->history);
    // Kept only while the document stays within what a reader accepts.
    const uint64_t rest = uint64_t(n) * (uint64_t(painter->width) * uint64_t(painter->height) * 3 + 1024) + 4096;
    if (!making.empty() && making.size() <= kMaxMakingBytes &&
        uint64_t(making.size()) * 3 / 2 + rest <= persist::kMaxDocumentFileBytes)
        archiver->encodeBytes(making.data(), making.size(), persist::kHistoryEntryKey);
    else if (!making.empty())
        platform::nslog("encodeDocument: the making of the picture is too long to keep with it");
    const bool encoded = archiver->finishEncoding();
    if (!encoded)
        *why = archiver->error();
    return encoded;
}

void CanvasController::saveImage()
{
    if (!painter)
        return;
    std::vector<uint8_t> data;
    std::string why;
    // The cause alone, for the notice; the alert keeps the whole sentence.
    std::string reason;
    bool written = encodeDocument(&data, &why);
    if (written) {
        const PlatformImage thumbnail =
            ZuImageUtil::uint16toUIImage(painter->buf, painter->width, 0, 0, painter->width, painter->height);
        const std::vector<uint8_t> jpeg = thumbnail.jpegData(platform::kJPEGQuality);
        if (jpeg.empty()) {
            written = false;
            why = "The thumbnail could not be made.";
        } else {
            const std::string folder = platform::documentsFolder();
            const platform::FileResult made = platform::makeFolder(folder);
            written = made.ok;
            why = made.error;
            reason = made.reason;
            if (written)
                written = write_document_pair(folder, data, jpeg, &why, &reason);
        }
    }
    if (!written) {
        platform::nslog("saveImage: " + why);
        post_alert(*this, kFileErrorTitle, std::string(kCannotWriteMessage) + " " + why);
        show_notice("not saved: " + (reason.empty() ? why : reason));
        return;
    }
    show_notice("saved: " + minute_now());
}

void CanvasController::archiveCurrentLayer(KeyedArchiver* archiver)
{
    if (!archiver || !painter)
        return;
    const int i = int(painter->current);
    const SketchPainter& L = *painter->layers[size_t(i)];
    archiver->encodeInt(L.composition_method, layerKey(kCompositionMethodKeyI, i));
    archiver->encodeInt(int32_t(L.alpha), layerKey(kPaperAlphaKeyI, i));
    archiver->encodeInt(L.paper_color.red, layerKey(kPaperRedKeyI, i));
    archiver->encodeInt(L.paper_color.green, layerKey(kPaperGreenKeyI, i));
    archiver->encodeInt(L.paper_color.blue, layerKey(kPaperBlueKeyI, i));
    std::vector<uint8_t> scratch;
    std::vector<uint16_t> padded;
    const int cw = painter->width, ch = painter->height;
    const uint8_t* bytes = layer_bytes(L, cw, ch, &scratch, &padded);
    archiver->encodeBytes(bytes, size_t(cw) * size_t(ch) * 2, layerKey(kPixelsKeyI, i));
}

void CanvasController::loadImage(const std::string& path)
{
    load_picture(path);
}

bool CanvasController::load_picture(const std::string& path)
{
    platform::nslog("loadImage: fpath: " + path);
    if (!painter)
        return false;
    persist::ReadOutcome r;
    try {
        persist::StoredPicture picture;
        {
            platform::ReadResult file = platform::readFile(path, persist::kMaxDocumentFileBytes);
            if (file.ok)
                r = persist::readDocument(file.data.data(), file.data.size(), painter->width, painter->height,
                                          &picture, persist::ReadSize::Own);
            else
                r.error = file.error;
        }
        // Opening is a step: undo brings back the picture before.
        if (r.ok && !open_stored_picture(picture, &r.error))
            r.ok = false;
    } catch (const std::bad_alloc&) {
        r = persist::ReadOutcome{false, kNoMemoryMessage};
    }
    if (!r.ok) {
        platform::nslog("loadImage: refused: " + r.error);
        post_alert(*this, kFileErrorTitle, std::string(kCannotReadMessage) + " " + r.error);
        return false;
    }
    return true;
}

bool CanvasController::open_stored_picture(const persist::StoredPicture& picture, std::string* why)
{
    try {
        if (!painter->recordWholePicture(
                StepKind::Open, [&] { return apply_picture(*painter, picture); }, picture.making)) {
            *why = kNoMemoryMessage;
            return false;
        }
    } catch (const std::bad_alloc&) {
        *why = kNoMemoryMessage;
        return false;
    }
    // The picture may have brought another size: the view stays on it.
    adjust_shift();
    adjust_loupe();
    full_refresh();
    update_panels();
    if (view)
        view->setNeedsDisplay();
    return true;
}

namespace {

// Why the store cannot keep the picture, in words for the user.
std::string store_problem(const UserDefaults& d)
{
    std::string why = d.cannotKeepReason().empty() ? d.error() : d.cannotKeepReason();
    // Which entry failed is of no use to the user; why it failed is.
    const std::string entry = "The preferences could not ";
    if (why.rfind(entry, 0) == 0 && why.find("\": ") != std::string::npos)
        why = why.substr(why.find("\": ") + 3);
    if (why.empty())
        why = "the preferences refused the save";
    while (!why.empty() && why.back() == '.')
        why.pop_back();
    if (why.rfind("The ", 0) == 0)
        why[0] = 't';
    return why;
}

} // namespace

bool CanvasController::saveDefaults()
{
    const bool stored = saveWorkingState();
    if (!stored)
        post_alert(*this, kFileErrorTitle, "the current picture cannot be saved: " + last_save_error + ".");
    return stored;
}

bool CanvasController::backupCurrentStatus()
{
    const bool stored = saveDefaults();
    show_notice(stored ? "backed up: " + minute_now() : "not backed up: " + last_save_error);
    return stored;
}

bool CanvasController::saveWorkingState(bool closing)
{
    if (!painter) {
        last_save_error = "there is no picture";
        return false;
    }
    std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
    if (closing)
        painter->discardPixels();
    const bool stored = write_working_state(*this, *d) && d->synchronize();
    if (closing) {
        painter->updateRect(painter->wholeCanvas());
        if (painter->info_showing) // drawn over the composite, not in a layer
            painter->showPenInfo();
    }
    last_save_error = stored ? std::string() : store_problem(*d);
    if (!stored)
        platform::nslog("saveDefaults: " + last_save_error);
    else
        autosave_failing = false;

    // The launch image only dresses the next start: its failure is logged.
    // The screen is composed a band at a time as it is encoded: no copy of
    // it is made.
    const std::string pngpath = platform::launchImagePath();
    platform::nslog("pngpath:" + pngpath);
    platform::FileResult png = platform::makeFolder(platform::appDataFolder());
    if (png.ok && view && view->hasScreen())
        png = platform::writePNGFile16(
            view_width, view_height,
            [this](int y, int rows, uint16_t* out, size_t stride) {
                view->composeScreen(ZuRect(0, y, view_width, rows), out, stride);
            },
            pngpath);
    else if (png.ok)
        png = platform::writePNGFile(PlatformImage(), pngpath);
    platform::nslogf("png saved: %d", png.ok ? 1 : 0);
    return stored;
}

void CanvasController::saveDefaultsForCurrentLayer()
{
    if (!painter)
        return;
    std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
    HistoryJournal* keeping = journal_of(*this, *d);
    // A stored state of another canvas size (the screen changed since it was
    // written) cannot take a layer of this size beside its others: it would
    // no longer load. Write it whole instead, at the size it now has.
    bool stored;
    if (d->integerForKey(kNumOfLayersKey) >= 1 &&
        (d->integerForKey(kImageWidthKey) != painter->width || d->integerForKey(kImageHeightKey) != painter->height)) {
        stored = write_working_state(*this, *d);
    } else if (keeping && keeping->allLayersChanged()) {
        // Layers came, went or moved since the last checkpoint.
        stored = write_working_state(*this, *d);
    } else {
        // The current layer and every layer the history changed since the
        // last checkpoint, with where the history stands, as one. Before a
        // whole picture is stored (a store's first start) layers alone are
        // no picture a start reads: the journal's events keep building on
        // the new picture its checkpoint names.
        const bool whole_stored = d->integerForKey(kNumOfLayersKey) >= 1;
        std::optional<HistoryJournal::Checkpoint> cp;
        if (keeping && whole_stored)
            cp = keeping->prepare();
        {
            UserDefaults::Batch batch(*d);
            if (cp || !keeping)
                write_history_keys(*d, cp ? &*cp : nullptr);
            stored = write_layer_entries(*d, *painter, int(painter->current));
            if (keeping)
                for (int i : keeping->changedLayers())
                    if (i != int(painter->current) && i >= 0 && i < painter->numOfLayers())
                        stored = write_layer_entries(*d, *painter, i) && stored;
            stored = batch.commit() && stored;
        }
        if (stored && cp)
            keeping->committed(*cp);
    }
    if (stored) {
        autosave_failing = false;
        return;
    }
    const std::string why = store_problem(*d);
    platform::nslog("saveDefaultsForCurrentLayer: " + why);
    // Once for a run of failures: every minute would make painting impossible.
    if (!autosave_failing)
        post_alert(*this, kFileErrorTitle,
                   "the picture cannot be kept: " + why +
                       ". Keep painting, and save it with the file menu once there is room again.");
    autosave_failing = true;
}

void CanvasController::open_journal(int base)
{
    std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
    // The budget of the history's undo data: a setting, else a sixteenth of
    // the machine's memory within 128 MiB .. 1 GiB.
    const int64_t mb = d->integerForKey(persist::kHistoryMemoryKey);
    const uint64_t machine = platform::physicalMemoryBytes();
    const uint64_t budget = mb > 0 ? uint64_t(mb) << 20
                                   : std::clamp<uint64_t>(machine / 16, uint64_t(128) << 20, uint64_t(1) << 30);
    painter->history.setBudget(size_t(budget));
    const auto b = HistoryJournal::Base(base);
    // The making of the picture starts from the picture as it is now, unless
    // the journal brings back a history that already holds its start.
    const auto origin = [this, b] {
        if (painter->history.end() == 0)
            painter->recordOrigin(b == HistoryJournal::Base::Stored ? StepKind::Open : StepKind::Clear);
    };
    if (d->ok())
        journal = std::make_unique<HistoryJournal>(*painter, UserDefaults::storagePath());
    if (journal && !journal->active())
        journal.reset();
    if (!journal) {
        origin();
        return;
    }
    const HistoryJournal::Recovered r = journal->recover(b);
    origin();
    if (!r.alert.empty())
        post_alert(*this, kFileErrorTitle, r.alert);
    // Every later event builds on this checkpoint: the picture just loaded,
    // or a new one (the start of a fresh store). A picture grown by the
    // journal is written whole. An unreadable stored picture stays as it is
    // for its rescue; the first save or autosave makes the checkpoint then.
    if (r.steps > 0) {
        write_working_state(*this, *d);
    } else if (b != HistoryJournal::Base::Unreadable) {
        const HistoryJournal::Checkpoint cp = journal->prepare();
        bool stored;
        {
            UserDefaults::Batch batch(*d);
            write_history_keys(*d, &cp);
            stored = batch.commit();
        }
        if (stored)
            journal->committed(cp);
    }
    if (r.steps > 0) {
        platform::nslog("open_journal: " + std::to_string(r.steps) + " changes restored from the journal");
        adjust_shift();
        adjust_loupe();
        layer_dirty = true;
    }
}

void CanvasController::check_journal()
{
    if (!journal)
        return;
    const HistoryStatus s = journal->status();
    if (!s.ok && !journal_failing) {
        journal_failing = true;
        post_alert(*this, kFileErrorTitle,
                   "recent strokes are not being kept: " + s.why +
                       ". Keep painting; they will be kept again once there is room.");
    } else if (s.ok && journal_failing) {
        journal_failing = false;
        notice("strokes are kept again");
    }
}

bool CanvasController::saveDocumentTo(const std::string& path, std::string* why)
{
    if (!painter) {
        *why = "there is no picture";
        return false;
    }
    std::vector<uint8_t> data;
    if (!encodeDocument(&data, why))
        return false;
    const platform::FileResult written = platform::writeFileAtomically(path, data);
    if (!written.ok)
        *why = written.error;
    return written.ok;
}

std::string CanvasController::saveRecovery()
{
    if (!painter)
        return {};
    std::vector<uint8_t> data;
    std::string why;
    if (!encodeDocument(&data, &why)) {
        platform::nslog("recovery: " + why);
        return {};
    }
    const std::string name = platform::documentBaseName(platform::dateText()) + ".plist";
    for (const std::string& folder : platform::recoveryFolders()) {
        const platform::FileResult made = platform::makeFolder(folder);
        if (!made.ok) {
            platform::nslog("recovery: " + made.error);
            continue;
        }
        // A new file: an earlier recovery of the same second stays.
        const platform::NewFileResult kept =
            platform::writeNewFile(platform::appendingPathComponent(folder, name), data);
        if (kept.ok) {
            platform::nslog("recovery: the picture was kept in " + kept.path);
            return kept.path;
        }
        platform::nslog("recovery: " + kept.error);
    }
    return {};
}

namespace {

const char kRecoveryTitle[] = "recovered picture";

// Pictures kept by saveRecovery, oldest first.
std::vector<std::string> recovery_files()
{
    std::vector<std::string> found;
    for (const std::string& folder : platform::recoveryFolders())
        for (const std::string& entry : platform::folderEntries(folder)) {
            const std::string path = platform::appendingPathComponent(folder, entry);
            if (platform::pathExtension(entry) == "plist" && platform::isRegularFile(path))
                found.push_back(path);
        }
    return found;
}

// Moves a kept picture into the saved pictures, under its own name (the
// date it was kept) or a free one beside it. Nothing is removed unless the
// copy is written whole.
bool adopt_recovery(const std::string& path, std::string* why)
{
    const platform::ReadResult file = platform::readFile(path, persist::kMaxDocumentFileBytes);
    if (!file.ok) {
        *why = file.error;
        return false;
    }
    const std::string folder = platform::documentsFolder();
    platform::FileResult made = platform::makeFolder(folder);
    if (!made.ok) {
        *why = made.error;
        return false;
    }
    const std::string base = platform::deletingPathExtension(platform::lastPathComponent(path));
    // A new file that replaces nothing and follows no link; a name whose
    // thumbnail is still there (of a picture deleted by hand) is not taken.
    platform::NewFileOptions name;
    name.alsoFree = {"jpg"};
    const platform::NewFileResult written = platform::writeNewFile(
        platform::appendingPathComponent(folder, platform::appendingPathExtension(base, "plist")), file.data, name);
    if (!written.ok) {
        *why = written.error;
        return false;
    }
    platform::removeItem(path);
    return true;
}

} // namespace

void CanvasController::reportStorageAtLaunch()
{
    std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
    const std::string aside = d->movedAsidePath().empty() ? launch_moved_aside : d->movedAsidePath();
    if (!aside.empty())
        post_alert(*this, kFileErrorTitle,
                   "the saved picture could not be read and was set aside as " + aside + "; a new picture is started.");
    if (!d->ok())
        post_alert(*this, kFileErrorTitle, "changes cannot be kept: " + store_problem(*d) + ".");
    for (const std::string& path : recovery_files()) {
        AlertRequest offer;
        offer.title = kRecoveryTitle;
        offer.message = "Quillmoss could not save the picture when it last closed and kept it as " + path +
                        ". Open it now?";
        offer.buttons = {"open it", "add to saved pictures", "later"};
        offer.chosen = [this, path](int index) {
            if (index == 0 || index == 1) {
                if (index == 0 && !load_picture(path))
                    return; // refused: the file stays where it is, and says why
                std::string why;
                if (!adopt_recovery(path, &why))
                    post_alert(*this, kFileErrorTitle,
                               "the recovered picture stays in " + path + ": it could not be added to the saved "
                               "pictures (" + why + ").");
            }
        };
        platform::nslog(kRecoveryTitle + std::string(": ") + path);
        alerts.push_back(std::move(offer));
        if (alert_posted)
            alert_posted();
    }
}

bool CanvasController::loadDefaults()
{
    if (!painter)
        return false;
    std::shared_ptr<UserDefaults> d = UserDefaults::standardUserDefaults();
    persist::StoredState state;
    persist::ReadOutcome r;
    try {
        // The layers' pixels go from the store straight into the stack: a
        // failure here starts a new picture (setupPainter), so nothing
        // needs the checked copy a document opened later keeps.
        persist::DefaultsEntrySource source(*d);
        r = persist::readWorkingState(source, painter->width, painter->height, &state, persist::ReadSize::Own,
                                      persist::ReadPixels::Later);
        std::string why;
        if (r.ok && !apply_picture(*painter, state.picture, &source, &why))
            r = persist::ReadOutcome{false, why.empty() ? std::string(kNoMemoryMessage) : why};
    } catch (const std::bad_alloc&) {
        r = persist::ReadOutcome{false, kNoMemoryMessage};
    }
    if (!r.ok) {
        platform::nslog("loadDefaults: refused: " + r.error);
        post_alert(*this, kFileErrorTitle, std::string(kStateUnreadableMessage) + " " + r.error);
        return false;
    }
    pencil_pen = state.pencil_pen;
    brush_pen = state.brush_pen;
    eraser_pen = state.eraser_pen;
    cloud_pen = state.cloud_pen;
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
    const int64_t index = state.current_index;
    painter->setLayer(index >= 0 && index < painter->numOfLayers() ? int(index) : -1);
    painter->updateRect(painter->wholeCanvas());
    return true;
}

int CanvasController::storedNumOfLayers()
{
    const int64_t n = UserDefaults::standardUserDefaults()->integerForKey(kNumOfLayersKey);
    return int(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

namespace {

// Where the export went shows on the canvas and goes by itself; a failure
// also stays as an alert until the user has read it.
void report_export(CanvasController& c, const platform::ExportResult& r, const char* what)
{
    if (r.ok) {
        platform::nslog(std::string("export: ") + what + " exported to " + r.path);
        c.show_notice(std::string(what) + " exported to " + shown_path(r.path));
    } else {
        platform::nslog("export: " + r.error);
        post_alert(c, kFileErrorTitle, std::string(kCannotWriteMessage) + " " + r.error);
        c.show_notice("not exported: " + (r.reason.empty() ? r.error : r.reason));
    }
}

} // namespace

void CanvasController::exportToPhotosAlbum()
{
    if (painter)
        report_export(*this, platform::exportToPhotosAlbum(painter->getUIImage(ZuRect())), "picture");
}

void CanvasController::exportCurrentLayerToPhotosAlbum()
{
    if (painter)
        report_export(*this, platform::exportToPhotosAlbum(painter->getUIImageOfCurrentLayer(ZuRect())), "layer");
}

// The helpers above, for the other files that open and export pictures.
namespace persist_ui {

void alert(CanvasController& c, const std::string& message, bool reading)
{
    post_alert(c, kFileErrorTitle, std::string(reading ? kCannotReadMessage : kCannotWriteMessage) + " " + message);
}

void reportExport(CanvasController& c, const platform::ExportResult& r, const char* what)
{
    report_export(c, r, what);
}

void post(CanvasController& c, const std::string& title, const std::string& message)
{
    post_alert(c, title, message);
}

} // namespace persist_ui
