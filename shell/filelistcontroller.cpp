#include "shell/filelistcontroller.h"

#include <QImageReader>
#include <QString>

#include <algorithm>

#include "platform/files.h"
#include "platform/platformlog.h"

FileListController::FileListController()
    : documentFolder([] { return platform::documentsFolder(); }),
      confirmation{"delete file", "delete this image file?", {"delete", "cancel"}, 1, false}
{
}

void FileListController::loadFileList()
{
    row_height = kRowHeight;
    document_dir = documentFolder ? documentFolder() : std::string();
    std::vector<std::string> names;
    for (const std::string& entry : platform::folderEntries(document_dir)) {
        // Only regular files: a FIFO would hang the open, a folder is no picture.
        if (platform::pathExtension(entry) != "plist" ||
            !platform::isRegularFile(platform::appendingPathComponent(document_dir, entry)))
            continue;
        names.push_back(platform::deletingPathExtension(entry));
        platform::nslog("file found: " + entry);
    }
    // In the order they were saved: by name without the extension, and a
    // later save of the same second ("<date>-2" .. "<date>-999") after
    // "<date>", by its number.
    auto key = [](const std::string& name) {
        const size_t dash = name.rfind('-');
        const std::string n = dash == std::string::npos ? std::string() : name.substr(dash + 1);
        // 1 to 3 digits: a time-zone offset such as "-0500" has 4.
        const bool numbered = !n.empty() && n.size() <= 3 && n[0] != '0' &&
                              std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        return numbered ? std::make_pair(name.substr(0, dash), std::stoi(n)) : std::make_pair(name, 1);
    };
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    fnlist = std::move(names);
}

int FileListController::numberOfRows()
{
    if (fnlist.empty())
        loadFileList();
    return int(fnlist.size());
}

std::string FileListController::basePath(const std::string& name) const
{
    return platform::appendingPathComponent(document_dir, name);
}

ZuCell FileListController::cellForRow(int r)
{
    if (fnlist.empty())
        loadFileList();
    ZuCell cell;
    // A table asking past the list (a row just deleted) gets an empty row.
    if (r < 0 || size_t(r) >= fnlist.size())
        return cell;
    cell.text = fnlist[size_t(r)];
    cell.action = kTimelapseAction;
    const std::string jpg = platform::appendingPathExtension(basePath(cell.text), "jpg");
    // Only the size is read here; a missing or unreadable file has none and
    // the row shows no picture. A special file is never opened: reading a
    // FIFO would block the list.
    QSize size;
    if (platform::isRegularFile(jpg))
        size = QImageReader(QString::fromStdString(jpg)).size();
    if (size.isValid() && !size.isEmpty())
        cell.accessory = ZuThumbnail{jpg, float(size.width()) / 6.0f, float(size.height()) / 6.0f};
    return cell;
}

void FileListController::didSelectRow(int r)
{
    if (r < 0 || size_t(r) >= fnlist.size())
        return;
    // The list goes away before the picture loads, so the canvas is in view
    // when it appears.
    hidden = true;
    notify();
    selected_index = uint32_t(r);
    const std::string path = platform::appendingPathExtension(basePath(fnlist[size_t(r)]), "plist");
    if (canvas)
        canvas->loadImage(path);
}

void FileListController::didTapActionOfRow(int r)
{
    if (r < 0 || size_t(r) >= fnlist.size() || !makeTimelapse)
        return;
    const std::string path = platform::appendingPathExtension(basePath(fnlist[size_t(r)]), "plist");
    if (makeTimelapse(path))
        close();
}

void FileListController::commitEditingStyle(int style, int r)
{
    if (style != kEditingStyleDelete || r < 0 || size_t(r) >= fnlist.size())
        return;
    selected_index = uint32_t(r);
    delete_name = fnlist[size_t(r)];
    delete_dlg = &confirmation;
    if (confirm)
        confirm(confirmation);
}

void FileListController::alertViewClickedButtonAtIndex(const ZuMenu* alert, int index)
{
    if (!alert || alert != delete_dlg)
        return;
    delete_dlg = nullptr;
    if (index != 0)
        return;
    // The name asked about, even if the list was rebuilt meanwhile.
    const std::string base = basePath(delete_name);
    for (const char* ext : {"plist", "jpg"}) {
        const std::string path = platform::appendingPathExtension(base, ext);
        if (!platform::fileExists(path))
            continue;
        // Refuses folders and special files; what was refused goes to the log.
        const platform::FileResult removed = platform::removeItem(path);
        if (!removed.ok)
            platform::nslog("delete: " + removed.error);
    }
    auto it = std::find(fnlist.begin(), fnlist.end(), delete_name);
    if (it != fnlist.end())
        fnlist.erase(it);
    notify();
}

void FileListController::show()
{
    hidden = false;
    notify();
}

void FileListController::close()
{
    hidden = true;
    notify();
}

void FileListController::notify()
{
    if (changed)
        changed();
}
