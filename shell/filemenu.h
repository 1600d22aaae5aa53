#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/dialogtargets.h"

class FileListController;

// A menu as the user sees it: an alert or an action sheet. Buttons are
// numbered as their handler receives them; an action sheet's cancel button
// comes last.
// What a file to open is, by its name: a saved picture (.plist), an
// OpenRaster file (.ora), or else an image for the image readers.
enum class OpenKind { SavedPicture, OpenRaster, Image };
OpenKind openKindOf(const std::string& path);

struct ZuMenu {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    int cancel_index = -1; // -1: no separate cancel button
    bool sheet = false;
};

// The "File Management" alert of the double tap and the "delete", "save and
// export image" and "open the image" sheets it leads to; its "time-lapse"
// hands the making of the picture to whoever renders videos.
class FileMenu {
public:
    enum Which { kFileAlert, kDeleteSheet, kSaveSheet, kOpenImageSheet };
    // The "File Management" alert's buttons, in their order.
    enum AlertButton {
        kSaveButton,
        kLoadButton,
        kOpenButton,
        kDeleteButton,
        kTimelapseButton,
        kGuideButton,
        kCancelButton
    };
    // The "save and export image" sheet's buttons, in their order.
    enum SaveButton {
        kPictureToAlbum,
        kLayerToAlbum,
        kSaveAllLayers,
        kBackupStatus,
        kOpenRasterFile,
        kPictureToClipboard,
        kLayerToClipboard,
        kSelectionToClipboard,
        kSaveCancel
    };
    // The "open the image" sheet's buttons.
    enum OpenImageButton { kAsNewPicture, kAsNewLayer, kOpenCancel };

    FileMenu(DialogCanvas* canvas = nullptr, FileListController* filelistc = nullptr);

    void setCanvas(DialogCanvas* c) { canvas = c; }
    void setFileList(FileListController* f) { filelistc = f; }

    const ZuMenu& menu(Which w) const;

    // Asks for the menu to appear (through `present`).
    void show(Which w);
    // The handlers of the alert and the sheets.
    void alertViewClickedButtonAtIndex(Which alert, int index);
    void actionSheetClickedButtonAtIndex(Which sheet, int index);

    // Puts a menu on screen; the widget answers with the handlers above.
    std::function<void(Which)> present;
    // Shows the gesture guide ("how to paint").
    std::function<void()> showGuide;
    // "time-lapse": a video of the working picture being made.
    std::function<void()> makeTimelapse;
    // Asks for a file to open; an empty answer is a cancel.
    std::function<std::string()> chooseOpenPath;
    // "open a file...": a saved picture or an OpenRaster file opens as the
    // picture; an image asks first whether it becomes a new picture or a new
    // layer.
    void openFile();

private:
    DialogCanvas* canvas = nullptr;
    FileListController* filelistc = nullptr;
    ZuMenu filealert;
    ZuMenu deletesheet;
    ZuMenu savesheet;
    ZuMenu openimagesheet;
    // The image "open the image" asks about.
    std::string pending_image;
};
