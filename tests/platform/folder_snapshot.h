#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/filewrite.h"

// Every entry of a folder with what it holds: a file's bytes, a link's
// target, a folder's mark. Two equal snapshots mean a failed write changed
// nothing and left nothing behind, hidden temporary files included.
inline std::map<std::string, std::string> folderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string path = e.path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        std::string& value = out[e.path().filename().string()];
        if (S_ISLNK(st.st_mode)) {
            value = "link to " + std::filesystem::read_symlink(path, ec).string();
        } else if (S_ISDIR(st.st_mode)) {
            value = "folder";
        } else {
            // Size and hash: a failing comparison stays readable.
            std::ifstream in(path, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            value = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return out;
}

// The byte counts a sweep fails after: nothing, a little, around the sizes
// where buffered writers used to hold data back, and a stride over the rest
// up to one byte short of everything.
inline std::vector<size_t> faultPoints(size_t total, size_t stride)
{
    std::vector<size_t> points = {0, 1, 511, 4095, 4096, 8192, 16383, 16384, 16385};
    for (size_t n = 16385 + stride; n < total; n += stride)
        points.push_back(n);
    if (total > 0)
        points.push_back(total - 1);
    std::vector<size_t> kept;
    for (size_t n : points)
        if (n < total && (kept.empty() || n > kept.back()))
            kept.push_back(n);
    return kept;
}

// Every simulated fault a sweep tries: the write stage at each point, and
// each later stage, with both a full disk and a failing one.
inline std::vector<platform::WriteFault> faultSweep(size_t total, size_t stride, int laterStageSkips = 0)
{
    std::vector<platform::WriteFault> faults;
    for (int error : {ENOSPC, EIO}) {
        for (size_t n : faultPoints(total, stride))
            faults.push_back({platform::WriteFault::Write, error, n, 0});
        for (auto stage : {platform::WriteFault::Flush, platform::WriteFault::Commit, platform::WriteFault::FolderSync})
            for (int skip = 0; skip <= laterStageSkips; ++skip)
                faults.push_back({stage, error, 0, skip});
    }
    return faults;
}

inline std::string describe(const platform::WriteFault& f)
{
    static const char* stages[] = {"write", "flush", "commit", "folder sync"};
    return std::string(stages[f.stage]) + (f.error == ENOSPC ? " ENOSPC" : " EIO") + " after " +
           std::to_string(f.afterBytes) + " bytes, skip " + std::to_string(f.skip);
}

inline const char* reasonWords(int error)
{
    return error == ENOSPC ? "the disk is full" : "input/output error";
}

// Sets a fault for one scope.
class ScopedWriteFault {
public:
    explicit ScopedWriteFault(const platform::WriteFault& fault) { platform::setWriteFaultForTesting(fault); }
    ~ScopedWriteFault() { platform::setWriteFaultForTesting(std::nullopt); }
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};
