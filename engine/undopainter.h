#pragma once

#include <cstdint>

#include "core/zupen.h"
#include "engine/sketchpainter.h"

// One recorded stroke segment, or a pen-up record (x0 < 0) that closes a stroke.
struct pen_stroke {
    ZuPen pen;
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;

    bool isPenUp() const { return x0 < 0; }
};

// Undo and redo for the current layer without storing images: a base image
// plus the segments drawn since, any earlier state being the base image with
// the first n segments replayed. Its own raster is the base image and its own
// pen the pen records are replayed with.
class UndoPainter : public SketchPainter {
public:
    static constexpr uint32_t kQueueSize = 512;

    pen_stroke* stroke_que = nullptr; // committed history, oldest first
    pen_stroke* temp_que = nullptr;   // the stroke in progress
    uint32_t stroke_num = 0;
    uint32_t temp_num = 0;
    uint32_t inter_index = 0; // shown state: base image + first inter_index records

    UndoPainter(int32_t width, int32_t height);
    ~UndoPainter();
    UndoPainter(const UndoPainter&) = delete;
    UndoPainter& operator=(const UndoPainter&) = delete;

    void enque(const ZuPen& pen, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void enque(const pen_stroke& s);
    void enquePenUp();
    // Undo (stay_on_penup false): back to the end of the stroke before the
    // last one shown; false when no stroke is left to undo. Cancel (true):
    // back to the last pen-up, or nowhere when the shown state is one.
    bool setPreviousPenup(bool stay_on_penup);
    // Redo: on to the end of the next stroke; true when there was one.
    bool setNextPenup();
    void getBufferForInterIndex(uint16_t* dest);
    // t is the fraction of the history in 1/65536.
    void getBuffer(uint16_t* dest, unsigned t);
    void changePainter(SketchPainter* src);
    void apply_stroke(pen_stroke& s);

private:
    void rebuild(uint16_t* dest, uint32_t n);
};
