// Entry points of saving and loading. The working state and the documents are
// not written yet: these keep the program running as a fresh picture at every
// start until the storage side is in place.
#include <cstdio>

#include "controller/canvascontroller.h"

void CanvasController::saveImage()
{
    std::fprintf(stderr, "saveImage: documents are not written yet\n");
}

void CanvasController::archiveCurrentLayer(KeyedArchiver*) {}

void CanvasController::loadImage(const std::string& path)
{
    std::fprintf(stderr, "loadImage: fpath: %s\n", path.c_str());
}

void CanvasController::saveDefaults() {}

void CanvasController::saveDefaultsForCurrentLayer() {}

void CanvasController::loadDefaults() {}

int CanvasController::storedNumOfLayers()
{
    return 0;
}

void CanvasController::resetStoredDefaults() {}

void CanvasController::exportToPhotosAlbum() {}

void CanvasController::exportCurrentLayerToPhotosAlbum() {}
