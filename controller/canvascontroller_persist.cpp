// Entry points of saving and loading. Documents and the working state are not
// written or read here yet; only the stored layer count is consulted, so that
// start-up already takes the branch it will take once they are.
#include "controller/canvascontroller.h"
#include "platform/platformlog.h"
#include "platform/userdefaults.h"

void CanvasController::saveImage()
{
    platform::nslog("saveImage: documents are not written yet");
}

void CanvasController::archiveCurrentLayer(KeyedArchiver*) {}

void CanvasController::loadImage(const std::string& path)
{
    platform::nslog("loadImage: fpath: " + path);
}

void CanvasController::saveDefaults() {}

void CanvasController::saveDefaultsForCurrentLayer() {}

void CanvasController::loadDefaults() {}

int CanvasController::storedNumOfLayers()
{
    return int(UserDefaults::standardUserDefaults()->integerForKey("NumOfLayers"));
}

void CanvasController::exportToPhotosAlbum() {}

void CanvasController::exportCurrentLayerToPhotosAlbum() {}
