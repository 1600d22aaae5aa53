#include "engine/undopainter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

UndoPainter::UndoPainter(int32_t w, int32_t h) : SketchPainter(w, h, 0)
{
    stroke_que = new (std::nothrow) pen_stroke[kQueueSize];
    if (!stroke_que)
        std::printf("UndoPainter::stroke_que : mem. alloc. fails\n");
    temp_que = new (std::nothrow) pen_stroke[kQueueSize];
    if (!temp_que)
        std::printf("UndoPainter::temp_que : mem. alloc. fails\n");
    stroke_num = 0;
    temp_num = 0;
    inter_index = 0;
}

UndoPainter::~UndoPainter()
{
    delete[] stroke_que;
    delete[] temp_que;
}

void UndoPainter::enque(const ZuPen& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    pen_stroke s;
    s.pen = p;
    s.x0 = x0;
    s.x1 = x1;
    s.y0 = y0;
    s.y1 = y1;
    enque(s);
}

void UndoPainter::enque(const pen_stroke& s)
{
    if (!stroke_que || !temp_que)
        return;
    // Drawing after an undo drops the undone records for good.
    if (inter_index < stroke_num) {
        stroke_num = inter_index;
        enquePenUp();
    }
    // A stroke longer than the queue keeps its overflow on the layer only.
    if (temp_num < kQueueSize)
        temp_que[temp_num++] = s;
}

void UndoPainter::enquePenUp()
{
    if (!stroke_que || !temp_que)
        return;
    // A press that drew nothing after an undo leaves the undone strokes
    // where redo finds them; marking the end would count them as shown.
    if (temp_num == 0 && inter_index < stroke_num)
        return;
    if (temp_num < kQueueSize) {
        temp_que[temp_num] = pen_stroke();
        temp_que[temp_num].x0 = -1;
        ++temp_num;
    }

    // Fold the oldest records into the base image to make room, always whole
    // strokes: the fold runs on to the next pen-up record, which stays.
    const int64_t overflow = int64_t(stroke_num) + temp_num - kQueueSize;
    uint32_t i = 0;
    if (overflow > 0) {
        for (; i < uint32_t(overflow); ++i)
            apply_stroke(stroke_que[i]);
        for (; i < stroke_num && !stroke_que[i].isPenUp(); ++i)
            apply_stroke(stroke_que[i]);
        clearMask();
    }

    std::memmove(stroke_que, stroke_que + i, size_t(stroke_num - i) * sizeof(pen_stroke));
    std::memcpy(stroke_que + (stroke_num - i), temp_que, size_t(temp_num) * sizeof(pen_stroke));
    stroke_num = stroke_num - i + temp_num;
    temp_num = 0;
    inter_index = stroke_num;
}

bool UndoPainter::setPreviousPenup(bool stay_on_penup)
{
    temp_num = 0;
    if (!stroke_que)
        return false;
    inter_index = std::min(inter_index, stroke_num);
    if (stay_on_penup && inter_index < stroke_num && stroke_que[inter_index].isPenUp())
        return false;
    const uint32_t from = inter_index;
    // Pen-ups just behind the shown state change no pixel: stepping back over
    // them alone would be an undo that shows nothing.
    if (!stay_on_penup)
        while (inter_index > 0 && stroke_que[inter_index - 1].isPenUp())
            --inter_index;
    if (inter_index == 0) {
        inter_index = from;
        return false;
    }
    while (inter_index > 0) {
        --inter_index;
        if (stroke_que[inter_index].isPenUp())
            break;
    }
    return true;
}

bool UndoPainter::setNextPenup()
{
    temp_num = 0;
    if (!stroke_que || inter_index >= stroke_num)
        return false;
    // Pen-ups ahead change no pixel either: redo goes to the end of the next
    // stroke, or nowhere when only pen-ups are left.
    uint32_t j = inter_index;
    while (j < stroke_num && stroke_que[j].isPenUp())
        ++j;
    if (j == stroke_num)
        return false;
    while (j < stroke_num && !stroke_que[j].isPenUp())
        ++j;
    if (j < stroke_num)
        inter_index = j;
    else
        enquePenUp(); // a stroke that overflowed the queue has no pen-up of its own
    return true;
}

void UndoPainter::rebuild(uint16_t* dest, uint32_t n)
{
    if (!dest || !buf)
        return;
    std::memcpy(dest, buf, size_t(width) * size_t(height) * sizeof(uint16_t));
    uint16_t* base = buf;
    buf = dest;
    for (uint32_t k = 0; k < n && k < stroke_num; ++k)
        apply_stroke(stroke_que[k]);
    clearMask();
    buf = base;
}

void UndoPainter::getBufferForInterIndex(uint16_t* dest)
{
    rebuild(dest, inter_index);
}

void UndoPainter::getBuffer(uint16_t* dest, unsigned t)
{
    // A fraction past the whole history stops at its end.
    const uint32_t n = std::min(uint32_t(uint64_t(stroke_num) * t >> 16), stroke_num);
    rebuild(dest, n);
    inter_index = n;
}

void UndoPainter::changePainter(SketchPainter* src)
{
    if (src && src->buf && buf && src->width == width && src->height == height)
        std::memcpy(buf, src->buf, size_t(width) * size_t(height) * sizeof(uint16_t));
    stroke_num = 0;
    temp_num = 0;
    inter_index = 0;
}

void UndoPainter::apply_stroke(pen_stroke& s)
{
    if (s.isPenUp()) {
        clearMask();
        return;
    }
    // The whole pen, shape left alone: the disc primitives refresh it themselves.
    pen = s.pen;
    drawLine(s.x0, s.y0, s.x1, s.y1);
}
