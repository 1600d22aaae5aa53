#include "platform/standardfolders.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

#include "platform/files.h"

namespace platform {

std::string systemDataFolder()
{
    std::string dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    // Without an application name Qt answers with the shared data folder;
    // keep our files in a folder of their own all the same.
    if (QCoreApplication::applicationName().isEmpty())
        dir = appendingPathComponent(dir, "Quillmoss");
    return dir;
}

std::string systemDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::string systemPicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
}

} // namespace platform
