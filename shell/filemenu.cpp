#include "shell/filemenu.h"

#include "shell/filelistcontroller.h"

FileMenu::FileMenu(DialogCanvas* c, FileListController* f) : canvas(c), filelistc(f)
{
    filealert = {"File Management", "", {"save", "load", "delete", "how to paint", "cancel"}, -1, false};
    deletesheet = {"delete", "", {"clear this image", "clear current layer", "cancel"}, 2, true};
    savesheet = {"save and export image",
                 "",
                 {"image to Photos Album", "current layer to Album", "save all layers",
                  "backup current status", "cancel"},
                 4,
                 true};
}

const ZuMenu& FileMenu::menu(Which w) const
{
    switch (w) {
    case kDeleteSheet:
        return deletesheet;
    case kSaveSheet:
        return savesheet;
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
        if (filelistc) {
            filelistc->loadFileList();
            filelistc->show();
        }
        break;
    case kDeleteButton:
        show(kDeleteSheet);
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
        case 0:
            canvas->exportToPhotosAlbum();
            break;
        case 1:
            canvas->exportCurrentLayerToPhotosAlbum();
            break;
        case 2:
            canvas->saveImage();
            break;
        case 3:
            canvas->saveDefaults();
            break;
        default:
            break;
        }
    }
}
