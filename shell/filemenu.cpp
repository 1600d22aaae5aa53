/*
 * Turns button presses in the file alert and its sheets into calls on the canvas, the file list
 * and the caller's callbacks. The alert's handler mostly leads on to a sheet: show() asks
 * `present` to display it, and the answer comes back later through the sheet handler with the same
 * Which value. Opening a plain image spans both steps, with its path parked in pending_image in
 * between. Button indexes are positions in the lists the constructor builds, so those lists, the
 * header's enums and the handlers must stay in step.
 */
#include "shell/filemenu.h"

#include <cctype>

#include "platform/files.h"
#include "shell/filelistcontroller.h"

// The extension is compared in lower case, so "A.ORA" counts as OpenRaster. A name with another
// extension, or none, falls through to Image.
OpenKind openKindOf(const std::string& path)
{
    std::string ext = platform::pathExtension(path);
    // The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative values,
    // which is undefined behavior.
    for (char& ch : ext)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "plist")
        return OpenKind::SavedPicture;
    if (ext == "ora")
        return OpenKind::OpenRaster;
    return OpenKind::Image;
}

FileMenu::FileMenu(DialogCanvas* c, FileListController* f) : canvas(c), filelistc(f)
{
    // The alert has a "cancel" button but no cancel_index; pressing it arrives as index 6 and
    // falls into the handler's default case.
    filealert = {
        "File Management", "", {"save", "load", "open a file...", "delete", "time-lapse", "how to paint", "cancel"},
        -1,
        false};
    // This sheet has no enum of its own: the handler tests for 0 and 1 directly, so reordering
    // these buttons means changing it too.
    deletesheet = {"delete", "", {"clear this image", "clear current layer", "cancel"}, 2, true};
    savesheet = {"save and export image",
                 "",
                 {"image to Photos Album", "current layer to Album", "save all layers", "backup current status",
                  "export OpenRaster (layers)", "copy image to clipboard", "copy current layer to clipboard", "copy selection to clipboard",
                  "cancel"},
                 kSaveCancel,
                 true};
    openimagesheet = {"open the image", "", {"as a new picture", "as a new layer", "cancel"}, kOpenCancel, true};
}

const ZuMenu& FileMenu::menu(Which w) const
{
    switch (w) {
    case kDeleteSheet:
        return deletesheet;
    case kSaveSheet:
        return savesheet;
    case kOpenImageSheet:
        return openimagesheet;
    default:
        return filealert;
    }
}

void FileMenu::show(Which w)
{
    if (present)
        present(w);
}

void FileMenu::alertViewClickedButtonAtIndex(Which alert, int index)
{
    if (alert != kFileAlert)
        return;
    switch (index) {
    case kSaveButton:
        show(kSaveSheet);
        break;
    case kLoadButton:
        // The folder is read again before the list appears, so pictures saved since the last time
        // have their rows.
        if (filelistc) {
            filelistc->loadFileList();
            filelistc->show();
        }
        break;
    case kOpenButton:
        openFile();
        break;
    case kDeleteButton:
        show(kDeleteSheet);
        break;
    case kTimelapseButton:
        if (makeTimelapse)
            makeTimelapse();
        break;
    case kGuideButton:
        if (showGuide)
            showGuide();
        break;
    default: // "cancel"
        break;
    }
}

void FileMenu::actionSheetClickedButtonAtIndex(Which sheet, int index)
{
    if (!canvas)
        return;
    if (sheet == kDeleteSheet) {
        if (index == 0)
            canvas->clearImage(true);
        else if (index == 1)
            canvas->clearCurrentLayer();
    } else if (sheet == kSaveSheet) {
        switch (index) {
        case kPictureToAlbum:
            canvas->exportToPhotosAlbum();
            break;
        case kLayerToAlbum:
            canvas->exportCurrentLayerToPhotosAlbum();
            break;
        case kSaveAllLayers:
            canvas->saveImage();
            break;
        case kBackupStatus:
            canvas->saveDefaults();
            break;
        case kOpenRasterFile:
            canvas->exportOpenRaster();
            break;
        case kPictureToClipboard:
            canvas->copyToClipboard(DialogCanvas::CopyWhat::Picture);
            break;
        case kLayerToClipboard:
            canvas->copyToClipboard(DialogCanvas::CopyWhat::CurrentLayer);
            break;
        case kSelectionToClipboard:
            canvas->copyToClipboard(DialogCanvas::CopyWhat::Selection);
            break;
        default:
            break;
        }
    } else if (sheet == kOpenImageSheet) {
        // The path is taken out before the button is looked at, so a cancel forgets it as well.
        // The explicit clear() is needed because a moved-from string may hold anything.
        const std::string path = std::move(pending_image);
        pending_image.clear();
        if (index == kAsNewPicture || index == kAsNewLayer)
            canvas->openImageFile(path, index == kAsNewLayer);
    }
}

void FileMenu::openFile()
{
    if (!canvas)
        return;
    // Without a chooser the path is empty, which ends here just like a cancelled choice.
    const std::string path = chooseOpenPath ? chooseOpenPath() : std::string();
    if (path.empty())
        return;
    const OpenKind kind = openKindOf(path);
    if (kind == OpenKind::SavedPicture) {
        canvas->loadImage(path);
    } else if (kind == OpenKind::OpenRaster) {
        canvas->openOpenRaster(path);
    } else {
        // Nothing is opened yet: the path waits for the sheet's answer, and opening another image
        // before then replaces it.
        pending_image = path;
        show(kOpenImageSheet);
    }
}
