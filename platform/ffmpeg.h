/*
 * Declares a table of FFmpeg function pointers and the call that hands it out. One list macro
 * names each function with its library, and the macro passed as X decides what an entry becomes:
 * here a pointer member of Api, in the loader a dlsym lookup that fills that member. A function
 * added to the list therefore gets its pointer and its lookup together. FFmpeg's headers are still
 * included for their types, constants and signatures, so building needs them. Callers take the
 * table from api(), check it for null and then call through its members.
 */
#pragma once

// FFmpeg's libraries, opened at the first video rather than linked: they
// bring dozens of other libraries with them, which every start of the
// program (and of each test) would otherwise load for nothing.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Every function used, with the library it comes from.
#define QM_FFMPEG_FUNCTIONS(X)                                                                                  \
    X(avutil, av_strerror)                                                                                      \
    X(avutil, av_log_set_level)                                                                                 \
    X(avutil, av_malloc)                                                                                        \
    X(avutil, av_free)                                                                                          \
    X(avutil, av_freep)                                                                                         \
    X(avutil, av_opt_set)                                                                                       \
    X(avutil, av_frame_alloc)                                                                                   \
    X(avutil, av_frame_free)                                                                                    \
    X(avutil, av_frame_get_buffer)                                                                              \
    X(avutil, av_frame_make_writable)                                                                           \
    X(avcodec, avcodec_find_encoder_by_name)                                                                    \
    X(avcodec, avcodec_find_decoder)                                                                            \
    X(avcodec, avcodec_alloc_context3)                                                                          \
    X(avcodec, avcodec_free_context)                                                                            \
    X(avcodec, avcodec_open2)                                                                                   \
    X(avcodec, avcodec_parameters_from_context)                                                                 \
    X(avcodec, avcodec_parameters_to_context)                                                                   \
    X(avcodec, avcodec_send_frame)                                                                              \
    X(avcodec, avcodec_receive_packet)                                                                          \
    X(avcodec, avcodec_send_packet)                                                                             \
    X(avcodec, avcodec_receive_frame)                                                                           \
    X(avcodec, av_packet_alloc)                                                                                 \
    X(avcodec, av_packet_free)                                                                                  \
    X(avcodec, av_packet_unref)                                                                                 \
    X(avcodec, av_packet_rescale_ts)                                                                            \
    X(avformat, avformat_alloc_output_context2)                                                                 \
    X(avformat, avformat_free_context)                                                                          \
    X(avformat, avformat_new_stream)                                                                            \
    X(avformat, avformat_write_header)                                                                          \
    X(avformat, av_interleaved_write_frame)                                                                     \
    X(avformat, av_write_trailer)                                                                               \
    X(avformat, avio_alloc_context)                                                                             \
    X(avformat, avio_context_free)                                                                              \
    X(avformat, avio_flush)                                                                                     \
    X(avformat, avformat_open_input)                                                                            \
    X(avformat, avformat_find_stream_info)                                                                      \
    X(avformat, av_find_best_stream)                                                                            \
    X(avformat, av_read_frame)                                                                                  \
    X(avformat, avformat_close_input)                                                                           \
    X(swscale, sws_getContext)                                                                                  \
    X(swscale, sws_getCachedContext)                                                                            \
    X(swscale, sws_freeContext)                                                                                 \
    X(swscale, sws_scale)                                                                                       \
    X(swscale, sws_getCoefficients)                                                                             \
    X(swscale, sws_setColorspaceDetails)

namespace ffmpeg {

// Each member has the name of the FFmpeg function it points to, so a call reads
// api->av_frame_alloc() where linked code would write av_frame_alloc(). A table obtained from
// api() has every pointer set, because loading stops at the first name not found and api() then
// returns null; no check per function is needed. An Api made in another way starts with null
// pointers. Calling an FFmpeg function directly would still compile, since the headers declare it,
// but would leave a symbol for the linker to find, so a newly used function belongs in the list.
struct Api {
// The type is taken from the header's own declaration: if a signature changes there, the pointer
// changes with it, and calls that no longer fit fail to compile. X(avutil, av_malloc) becomes
// decltype(&::av_malloc) av_malloc = nullptr. The leading :: picks the global function, not the
// member of the same name. decltype does not evaluate its operand, so naming the function here
// asks nothing of the linker. The lib argument is not needed for the member, only for the lookup.
#define QM_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    // Yields one member per entry, in the order of the list. The helper macro is dropped right
    // after, while the list itself stays defined because the loader expands it again.
    QM_FFMPEG_FUNCTIONS(QM_FFMPEG_POINTER)
#undef QM_FFMPEG_POINTER
};

// The functions, opened once (from any thread); null, with the reason in
// *why, when the libraries of the version built against are not there.
const Api* api(std::string* why = nullptr);

} // namespace ffmpeg
