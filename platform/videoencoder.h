#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Encodes 8-bit RGB frames into a video held in memory: H.264 in MP4, or VP9
// in WebM where this machine's libavcodec has no H.264 encoder (or the
// caller asks for WebM). The bytes are written out by the caller, so a
// cancel or a failure never leaves a partial file.
class VideoEncoder {
public:
    enum class Container { MP4, WebM };

    // Frames come at the source size and are scaled to width x height, which
    // must be even; ok() is false, with the reason, when the encoder cannot
    // be set up (no encoder for either format, no memory).
    VideoEncoder(int sourceWidth, int sourceHeight, int width, int height, int fps, Container preferred);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // What was chosen: the container and its file extension ("mp4", "webm").
    Container container() const { return container_; }
    const char* extension() const { return container_ == Container::MP4 ? "mp4" : "webm"; }
    int width() const { return width_; }
    int height() const { return height_; }

    // One frame of the source size, 3 bytes a pixel (R, G, B), rows stride
    // bytes apart. False (with error()) when encoding failed.
    bool addFrame(const uint8_t* rgb, int stride);
    // The same frame as the last one, count more times (the held end).
    bool repeatLastFrame(int count);
    // Flushes the encoder and closes the container; the video's bytes.
    bool finish(std::vector<uint8_t>* video);

    // Whether libavcodec can encode the container's codec here.
    static bool available(Container c);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::string error_;
    Container container_ = Container::MP4;
    int width_ = 0, height_ = 0;
};
