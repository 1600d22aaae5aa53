#pragma once

#include <cstdlib>
#include <string>

#include <QTemporaryDir>

// A fresh folder for one test. The application's data, documents and album
// folders point into it while it lives, so tests never touch the user's own.
class ScratchFolder {
public:
    ScratchFolder()
    {
        root = dir.path().toStdString();
        for (const auto& [var, sub] : kFolders)
            setenv(var, (root + "/" + sub).c_str(), 1);
    }
    ~ScratchFolder()
    {
        // Back to the process-wide scratch place set up before the tests.
        for (const auto& [var, sub] : kFolders)
            setenv(var, (processRoot() + "/" + sub).c_str(), 1);
    }

    std::string path(const std::string& name = {}) const { return name.empty() ? root : root + "/" + name; }

    static std::string& processRoot()
    {
        static std::string r;
        return r;
    }

    static constexpr std::pair<const char*, const char*> kFolders[] = {
        {"QM_DATA_DIR", "data"}, {"QM_DOCUMENTS_DIR", "documents"}, {"QM_PICTURES_DIR", "pictures"}};

private:
    QTemporaryDir dir;
    std::string root;
};
