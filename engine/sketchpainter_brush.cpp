// Placeholder until the water brush lands: the stroke dispatch links against these.
#include "engine/sketchpainter.h"

void SketchPainter::draw_water_line(int32_t, int32_t, int32_t, int32_t, unsigned) {}
void SketchPainter::draw_water_circle(int32_t, int32_t, unsigned) {}
