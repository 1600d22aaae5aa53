/*
 * Decodes one video stream of a file from start to end in a single call, keeping running figures
 * over its frames and the pixels of the newest one. The static function opens the container, picks
 * a stream and feeds its packets to the decoder, while a lambda collects decoded frames straight
 * into the result. The comparison method then measures that last picture against expected pixels.
 * Check ok first: container and other fields may be filled even when it is false.
 */
#pragma once

// Reads a video back with libavformat and libavcodec, as a player would:
// its frame count, size, length and the last frame as 8-bit RGB.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ffmpeg.h"

struct VideoProbe {
    bool ok = false;
    std::string error;
    std::string codec;      // "h264", "vp9"
    std::string container;  // the demuxer's names
    int width = 0, height = 0;
    int frames = 0;
    double seconds = 0;     // from the first frame's start to the last one's end
    std::vector<uint8_t> last;  // width x height x 3

    static VideoProbe of(const std::string& path)
    {
        VideoProbe v;
        const ffmpeg::Api* api = ffmpeg::api(&v.error);
        if (!api)
            return v;
        const ffmpeg::Api& av = *api;
        AVFormatContext* fmt = nullptr;
        if (av.avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
            v.error = "cannot open " + path;
            return v;
        }
        v.container = fmt->iformat->name;
        AVCodecContext* dec = nullptr;
        AVFrame* frame = av.av_frame_alloc();
        AVPacket* packet = av.av_packet_alloc();
        SwsContext* sws = nullptr;
        int stream = -1;
        // Both ends start reversed, so the first frame replaces them whatever its timestamp.
        int64_t first_pts = INT64_MAX, last_end = INT64_MIN;
        AVRational tb{1, 1};
        const auto take = [&]() {
            while (av.avcodec_receive_frame(dec, frame) == 0) {
                ++v.frames;
                const int64_t pts = frame->best_effort_timestamp;
                first_pts = std::min(first_pts, pts);
                // A frame without a duration counts as one tick, so the last one still adds
                // length. With a time base of 1/30 and timestamps 0 to 29, last_end is 30 and
                // seconds comes to 1.0.
                last_end = std::max(last_end, pts + std::max<int64_t>(1, frame->pkt_duration));
                v.width = frame->width;
                v.height = frame->height;
                // The context is reused while size and format stay the same and replaced when they
                // change, so only the latest one needs freeing.
                sws = av.sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGB24,
                                           SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                           nullptr);
                const int* bt709 = av.sws_getCoefficients(SWS_CS_ITU709);
                // Set for each frame because a replaced context starts with default colors. Input
                // is read as limited-range BT.709 and output is full range; 1 << 16 is a factor of
                // 1.0.
                av.sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
                v.last.assign(size_t(frame->width) * size_t(frame->height) * 3, 0);
                uint8_t* planes[1] = {v.last.data()};
                const int strides[1] = {frame->width * 3};
                av.sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            }
        };
        if (av.avformat_find_stream_info(fmt, nullptr) >= 0) {
            stream = av.av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        }
        if (stream >= 0) {
            AVStream* st = fmt->streams[stream];
            tb = st->time_base;
            const AVCodec* codec = av.avcodec_find_decoder(st->codecpar->codec_id);
            dec = codec ? av.avcodec_alloc_context3(codec) : nullptr;
            if (dec && av.avcodec_parameters_to_context(dec, st->codecpar) >= 0 && av.avcodec_open2(dec, codec, nullptr) >= 0) {
                v.codec = codec->name;
                while (av.av_read_frame(fmt, packet) >= 0) {
                    if (packet->stream_index == stream && av.avcodec_send_packet(dec, packet) >= 0)
                        take();
                    av.av_packet_unref(packet);
                }
                // A null packet starts draining: frames the decoder still holds back for
                // reordering come out now. Without it the count could fall short and last hold an
                // earlier picture.
                av.avcodec_send_packet(dec, nullptr);
                take();
                v.ok = v.frames > 0;
            }
        }
        if (v.ok)
            v.seconds = double(last_end - first_pts) * av_q2d(tb);
        else if (v.error.empty())
            v.error = "no video stream could be decoded in " + path;
        // These calls accept null, so paths that never got a decoder or scaler end here too.
        av.sws_freeContext(sws);
        av.av_packet_free(&packet);
        av.av_frame_free(&frame);
        av.avcodec_free_context(&dec);
        av.avformat_close_input(&fmt);
        return v;
    }

    // Mean absolute difference per channel against RGB pixels of the same size.
    double meanDifference(const std::vector<uint8_t>& rgb) const
    {
        // Real differences end at 255, so 1e9 fails a sensible threshold when sizes differ or
        // nothing was decoded.
        if (rgb.size() != last.size() || last.empty())
            return 1e9;
        uint64_t sum = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            sum += uint64_t(std::abs(int(rgb[i]) - int(last[i])));
        return double(sum) / double(rgb.size());
    }
};
