/*
 * Opens the four FFmpeg libraries with dlopen and fills an Api with the addresses dlsym finds in
 * them. The first call of api() runs load(), and the outcome is kept for the rest of the run. A
 * failure is kept too: later calls return null with the same reason and do not try again.
 */
#include "platform/ffmpeg.h"

#include <dlfcn.h>

namespace ffmpeg {

namespace {

// Two steps, because # quotes its argument unexpanded: the outer macro first turns
// LIBAVUTIL_VERSION_MAJOR into its number. If that is 59, the file opened is libavutil.so.59.
#define QM_STRINGIFY_(x) #x
#define QM_STRINGIFY(x) QM_STRINGIFY_(x)

// The libraries of the major versions the headers describe: another major
// version may lay its structures out otherwise.
struct Libraries {
    void* avutil = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
    void* swscale = nullptr;
};

struct Loaded {
    Api api;
    bool ok = false;
    std::string why;
};

Loaded load()
{
    Loaded l;
    Libraries libs;
    const struct {
        void** handle;
        const char* file;
    } files[] = {
        {&libs.avutil, "libavutil.so." QM_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
        {&libs.avcodec, "libavcodec.so." QM_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)},
        {&libs.avformat, "libavformat.so." QM_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)},
        {&libs.swscale, "libswscale.so." QM_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)},
    };
    for (const auto& f : files) {
        // Kept open for the rest of the run.
        *f.handle = ::dlopen(f.file, RTLD_NOW | RTLD_LOCAL);
        if (!*f.handle) {
            l.why = std::string("the video library ") + f.file + " is not installed";
            return l;
        }
    }
#define QM_FFMPEG_RESOLVE(lib, name)                                                                            \
    l.api.name = reinterpret_cast<decltype(&::name)>(::dlsym(libs.lib, #name));                                 \
    if (!l.api.name) {                                                                                          \
        l.why = "the video library has no " #name;                                                              \
        return l;                                                                                               \
    }
    QM_FFMPEG_FUNCTIONS(QM_FFMPEG_RESOLVE)
#undef QM_FFMPEG_RESOLVE
    l.ok = true;
    return l;
}

} // namespace

const Api* api(std::string* why)
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait until load() is done.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (why)
            *why = loaded.why;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace ffmpeg
