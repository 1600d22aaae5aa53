#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/dialogtargets.h"

class FileListController;

// A menu as the user sees it: an alert or an action sheet. Buttons are
// numbered as their handler receives them; an action sheet's cancel button
// comes last.
struct ZuMenu {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    int cancel_index = -1; // -1: no separate cancel button
    bool sheet = false;
};

// The "File Management" alert of the double tap and the "delete" and
// "save and export image" sheets it leads to.
class FileMenu {
public:
    enum Which { kFileAlert, kDeleteSheet, kSaveSheet };
    // The "File Management" alert's buttons, in their order.
    enum AlertButton { kSaveButton, kLoadButton, kDeleteButton, kGuideButton, kCancelButton };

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

private:
    DialogCanvas* canvas = nullptr;
    FileListController* filelistc = nullptr;
    ZuMenu filealert;
    ZuMenu deletesheet;
    ZuMenu savesheet;
};
