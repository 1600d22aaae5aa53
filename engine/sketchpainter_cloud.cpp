// Placeholder until the cloud strokes land: the stroke dispatch links against these.
#include "engine/sketchpainter.h"

void SketchPainter::draw_cloud_line(int32_t, int32_t, int32_t, int32_t, bool) {}
void SketchPainter::draw_cloud_short_line(int32_t, int32_t, int32_t, int32_t, bool) {}
