#pragma once

#include <string>

class CanvasController;
namespace platform {
struct ExportResult;
}

// What opening and exporting share with saving, for the files besides
// canvascontroller_persist.cpp that bring pictures in or send them out.
namespace persist_ui {

// A "file error" alert: the picture could not be read (reading) or written,
// and why.
void alert(CanvasController& c, const std::string& message, bool reading);
// Where an export went, as a notice; a failure also as an alert. what names
// it ("picture", "layer").
void reportExport(CanvasController& c, const platform::ExportResult& r, const char* what);
// An alert of its own title.
void post(CanvasController& c, const std::string& title, const std::string& message);

} // namespace persist_ui
