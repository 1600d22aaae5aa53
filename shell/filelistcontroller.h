#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/dialogcontrols.h"
#include "shell/dialogtargets.h"
#include "shell/filemenu.h"

// The pictures saved in the documents folder, one row each with its
// thumbnail at a sixth of its size. Choosing a row opens the picture;
// deleting a row asks first and then removes both files of the pair; a row's
// "time-lapse" asks for a video of that picture being made, leaving the
// picture on the canvas as it is.
class FileListController {
public:
    static constexpr float kRowHeight = 80.0f;

    FileListController();

    void setCanvas(DialogCanvas* c) { canvas = c; }

    // Lists the documents folder again: the base names of the entries whose
    // extension is exactly "plist", in the folder's order.
    void loadFileList();

    int numberOfRows();
    ZuCell cellForRow(int r);
    // Opens the picture of row r, hiding the list first.
    void didSelectRow(int r);
    bool canEditRow(int) const { return true; }
    int editingStyleForRow(int) const { return kEditingStyleDelete; }
    // Asks for confirmation (through `confirm`) before deleting row r.
    void commitEditingStyle(int style, int r);
    // The confirmation's answer: button 0 "delete" removes the pair.
    void alertViewClickedButtonAtIndex(const ZuMenu* alert, int index);
    // The words of each row's own button.
    static constexpr const char* kTimelapseAction = "time-lapse";
    // A time-lapse of row r's picture; the list goes once one is under way,
    // so the progress shows over the canvas.
    void didTapActionOfRow(int r);

    void show();
    // The list's own way out, for a user who wants no picture after all.
    void close();
    bool isHidden() const { return hidden; }

    std::vector<std::string> fnlist;
    std::string document_dir;
    const ZuMenu* delete_dlg = nullptr; // the confirmation being shown
    uint32_t selected_index = 0;
    DialogCanvas* canvas = nullptr;
    float row_height = 0.0f;

    // Where the pictures are; the platform's documents folder unless a test
    // points elsewhere.
    std::function<std::string()> documentFolder;
    // Puts the deletion confirmation on screen.
    std::function<void(const ZuMenu&)> confirm;
    // Told when the list shows, hides or has other rows.
    std::function<void()> changed;
    // Makes a time-lapse of the saved picture at path (its .plist); false
    // when none was started (the reason is the callee's to tell).
    std::function<bool(const std::string& path)> makeTimelapse;

private:
    void notify();
    std::string basePath(const std::string& name) const;

    ZuMenu confirmation;
    std::string delete_name; // the name the confirmation is about
    bool hidden = true;
};
