#include "panels/colorpanel.h"

void ColorPanel::setHue(unsigned) {}
void ColorPanel::setHueSatLum(int, int, int) {}
