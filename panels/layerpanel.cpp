#include "panels/layerpanel.h"

void LayerPanel::setShowing(int, bool) {}
void LayerPanel::setComposition(int, int) {}
void LayerPanel::setAlpha(int, int) {}
void LayerPanel::setNumOfLayers(int) {}
