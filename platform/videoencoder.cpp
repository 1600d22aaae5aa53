/*
 * Turns RGB pictures into a finished video in memory through FFmpeg: the scaler makes YUV 4:2:0
 * frames, the encoder makes packets, the muxer wraps them, and a pair of I/O callbacks puts the
 * result into a vector. The constructor builds that whole chain and writes the container header.
 * addFrame converts a picture and passes it to repeatLastFrame, which stamps and sends it; finish
 * drains the encoder, writes the trailer and hands the bytes over. A failure recorded in error_ is
 * lasting: ok() turns false and later calls to those three return false.
 */
#include "platform/videoencoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ffmpeg.h"

namespace {

// Every call goes through the libraries opened by the first encoder, which
// checks that they are there.
const ffmpeg::Api& av()
{
    // Needs the libraries to be loaded, or this dereferences null; available(), the constructor
    // and ~Impl test ffmpeg::api() before they come here.
    return *ffmpeg::api();
}

std::string av_words(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(err, buf, sizeof buf);
    return buf;
}

// The encoders tried for each container, best first. Hardware encoders are
// left out: they need a device this program does not set up.
const char* const kH264[] = {"libx264", "libopenh264"};
const char* const kVP9[] = {"libvpx-vp9"};

template <size_t N>
const AVCodec* first_encoder(const char* const (&names)[N])
{
    for (const char* name : names)
        if (const AVCodec* c = av().avcodec_find_encoder_by_name(name))
            return c;
    return nullptr;
}

const AVCodec* encoder_for(VideoEncoder::Container c)
{
    return c == VideoEncoder::Container::MP4 ? first_encoder(kH264) : first_encoder(kVP9);
}

// The video grows in memory; the muxer seeks back to fill in its index.
struct Memory {
    std::vector<uint8_t>* bytes = nullptr;
    size_t pos = 0;
};

// Muxer output lands at pos, not necessarily at the end. With 1000 bytes held, 8 bytes at pos 40
// overwrite 40 to 47 and the length stays 1000; at pos 1000 the vector grows to 1008.
int write_packet(void* opaque, uint8_t* data, int size)
{
    auto* m = static_cast<Memory*>(opaque);
    try {
        if (m->pos + size_t(size) > m->bytes->size())
            m->bytes->resize(m->pos + size_t(size));
    } catch (const std::bad_alloc&) {
        // The caller is C code, which an exception must not cross, so lack of memory becomes an
        // error code.
        return AVERROR(ENOMEM);
    }
    std::memcpy(m->bytes->data() + m->pos, data, size_t(size));
    m->pos += size_t(size);
    return size;
}

// Moving past the end is allowed: the next write resizes the vector, which fills the gap with
// zeros.
int64_t seek(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(opaque);
    const int64_t size = int64_t(m->bytes->size());
    int64_t to;
    // AVSEEK_FORCE is only a modifier bit, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        // A size query, which leaves pos where it was.
        return size;
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = int64_t(m->pos) + offset;
        break;
    case SEEK_END:
        to = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    m->pos = size_t(to);
    return to;
}

} // namespace

struct VideoEncoder::Impl {
    std::vector<uint8_t> bytes;
    Memory memory;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int source_width = 0, source_height = 0;
    int64_t next_pts = 0;
    bool header_written = false;
    bool has_frame = false;
    bool finished = false;

    ~Impl()
    {
        // Without the libraries the constructor stopped before allocating anything, and av() could
        // not be used.
        if (!ffmpeg::api())
            return;
        // An abandoned video still gets its trailer, which lets the muxer release what it set up
        // with the header. It writes into bytes, still alive here because members are destroyed
        // after this body.
        if (header_written && !finished)
            av().av_write_trailer(format);
        av().av_packet_free(&packet);
        av().av_frame_free(&frame);
        av().sws_freeContext(scaler);
        av().avcodec_free_context(&codec);
        if (format) {
            // The I/O context is ours, not the format's, so it is detached here and freed below.
            format->pb = nullptr;
            av().avformat_free_context(format);
        }
        if (io) {
            // Freed through io, not through the pointer first allocated, because libavformat may
            // have replaced the buffer; avio_context_free leaves it alone.
            av().av_freep(&io->buffer);
            av().avio_context_free(&io);
        }
    }

    // Sends frame (null: the end) and writes every packet the encoder has.
    std::string send(const AVFrame* f)
    {
        int r = av().avcodec_send_frame(codec, f);
        if (r < 0)
            return "the encoder refused a frame (" + av_words(r) + ")";
        for (;;) {
            r = av().avcodec_receive_packet(codec, packet);
            // Neither is a failure: EAGAIN means the encoder wants more input, EOF that it is
            // fully drained.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return "the encoder failed (" + av_words(r) + ")";
            // Encoder times count frames, while the muxer may have picked another unit when the
            // header was written. At 30 fps, pts 3 becomes 100 in a stream counting milliseconds.
            av().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank, so the same packet serves the next
            // round.
            r = av().av_interleaved_write_frame(format, packet);
            if (r < 0)
                return "the video could not be written (" + av_words(r) + ")";
        }
    }
};

bool VideoEncoder::available(Container c)
{
    // Asks about this container alone: MP4 can be false here while the constructor would still
    // succeed by switching to WebM.
    return ffmpeg::api() && encoder_for(c) != nullptr;
}

VideoEncoder::VideoEncoder(int sourceWidth, int sourceHeight, int width, int height, int fps, Container preferred)
    : d(std::make_unique<Impl>()), width_(width), height_(height)
{
    // YUV 4:2:0 stores color at half width and height, hence even output sizes: 641 x 480 is
    // refused. The source may be odd.
    if (width < 2 || height < 2 || width % 2 || height % 2 || sourceWidth < 1 || sourceHeight < 1 || fps < 1) {
        error_ = "the video size is not usable";
        return;
    }
    std::string missing;
    if (!ffmpeg::api(&missing)) {
        error_ = missing;
        return;
    }
    av().av_log_set_level(AV_LOG_ERROR);
    container_ = preferred;
    const AVCodec* codec = encoder_for(preferred);
    // The fallback goes one way; a request for WebM without a VP9 encoder fails.
    if (!codec && preferred == Container::MP4) {
        container_ = Container::WebM;
        codec = encoder_for(container_);
    }
    if (!codec) {
        error_ = "this system has no H.264 or VP9 video encoder";
        return;
    }
    d->source_width = sourceWidth;
    d->source_height = sourceHeight;
    d->memory.bytes = &d->bytes;

    const char* muxer = container_ == Container::MP4 ? "mp4" : "webm";
    if (av().avformat_alloc_output_context2(&d->format, nullptr, muxer, nullptr) < 0 || !d->format) {
        error_ = std::string("the ") + muxer + " container is not available";
        return;
    }
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<uint8_t*>(av().av_malloc(kBuffer));
    d->io = buffer ? av().avio_alloc_context(buffer, kBuffer, 1, &d->memory, nullptr, write_packet, seek) : nullptr;
    if (!d->io) {
        // Until a context exists the buffer is still ours; freeing null is harmless if that
        // allocation was what failed.
        av().av_free(buffer);
        error_ = "not enough memory for the video";
        return;
    }
    d->format->pb = d->io;
    d->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    d->stream = av().avformat_new_stream(d->format, nullptr);
    d->codec = av().avcodec_alloc_context3(codec);
    d->frame = av().av_frame_alloc();
    d->packet = av().av_packet_alloc();
    if (!d->stream || !d->codec || !d->frame || !d->packet) {
        error_ = "not enough memory for the video";
        return;
    }
    AVCodecContext* c = d->codec;
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // At most ten seconds between keyframes, 300 frames at 30 fps.
    c->gop_size = fps * 10;
    // Tagged as what the scaler below writes, so players show the colors
    // the picture has.
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    // Such containers keep the codec's setup data in their header instead of in the packets; the
    // flag must be set before the encoder opens.
    if (d->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Painting is flat color and hard edges: a high quality costs little.
    if (std::strcmp(codec->name, "libx264") == 0) {
        av().av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av().av_opt_set(c->priv_data, "crf", "18", 0);
    } else if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
        av().av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av().av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av().av_opt_set(c->priv_data, "crf", "24", 0);
        // With libvpx-vp9, crf means constant quality only when the bit rate is zero.
        c->bit_rate = 0;
    }
    int r = av().avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        error_ = std::string("the ") + codec->name + " encoder could not start (" + av_words(r) + ")";
        return;
    }
    // Must follow avcodec_open2, which produces the setup data copied here, and precede the header
    // that stores it.
    if (av().avcodec_parameters_from_context(d->stream->codecpar, c) < 0) {
        error_ = "the video stream could not be described";
        return;
    }
    d->stream->time_base = c->time_base;
    d->stream->avg_frame_rate = c->framerate;

    d->frame->format = c->pix_fmt;
    d->frame->width = width;
    d->frame->height = height;
    if (av().av_frame_get_buffer(d->frame, 0) < 0) {
        error_ = "not enough memory for the video";
        return;
    }
    // At equal sizes no resampling is wanted; otherwise area averaging keeps thin lines from
    // dropping out when shrinking.
    d->scaler = av().sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                               (sourceWidth == width && sourceHeight == height ? SWS_POINT : SWS_AREA),
                               nullptr, nullptr, nullptr);
    if (!d->scaler) {
        error_ = "the frames could not be converted";
        return;
    }
    const int* bt709 = av().sws_getCoefficients(SWS_CS_ITU709);
    // Full-range RGB in, limited-range BT.709 out, matching the tags set on the encoder: white 255
    // becomes luma 235. The last three values are neutral brightness, contrast and saturation, 1
    // << 16 being 1.0 in fixed point.
    av().sws_setColorspaceDetails(d->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    r = av().avformat_write_header(d->format, nullptr);
    if (r < 0) {
        error_ = "the video could not be started (" + av_words(r) + ")";
        return;
    }
    d->header_written = true;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::addFrame(const uint8_t* rgb, int stride)
{
    if (!ok() || d->finished)
        return false;
    // The encoder may still hold the previous frame's buffer.
    int r = av().av_frame_make_writable(d->frame);
    if (r < 0) {
        error_ = "not enough memory for the video";
        return false;
    }
    const uint8_t* planes[1] = {rgb};
    const int strides[1] = {stride};
    av().sws_scale(d->scaler, planes, strides, 0, d->source_height, d->frame->data, d->frame->linesize);
    d->has_frame = true;
    return repeatLastFrame(1);
}

bool VideoEncoder::repeatLastFrame(int count)
{
    // A count of zero or less succeeds without sending anything, even before the first frame.
    if (!ok() || d->finished || (count > 0 && !d->has_frame))
        return false;
    for (int k = 0; k < count; ++k) {
        // If the encoder still shares the buffer this copies it, pixels included, so the picture
        // carries over to the next repeat.
        if (av().av_frame_make_writable(d->frame) < 0) {
            error_ = "not enough memory for the video";
            return false;
        }
        // One tick is one frame: addFrame followed by repeatLastFrame(29) uses pts 0 to 29, one
        // second at 30 fps.
        d->frame->pts = d->next_pts++;
        const std::string why = d->send(d->frame);
        if (!why.empty()) {
            error_ = why;
            return false;
        }
    }
    return true;
}

bool VideoEncoder::finish(std::vector<uint8_t>* video)
{
    if (!ok() || d->finished)
        return false;
    std::string why = d->send(nullptr);
    // Set before the trailer is written, even if draining failed, so that ~Impl does not write a
    // second one.
    d->finished = true;
    int r = av().av_write_trailer(d->format);
    if (why.empty() && r < 0)
        why = "the video could not be finished (" + av_words(r) + ")";
    if (why.empty()) {
        // Pushes what is left in the I/O buffer into the vector before the error check and the
        // move; on failure the caller's vector stays untouched.
        av().avio_flush(d->io);
        if (d->io->error < 0)
            why = "the video could not be written (" + av_words(d->io->error) + ")";
    }
    if (!why.empty()) {
        error_ = why;
        return false;
    }
    *video = std::move(d->bytes);
    d->bytes.clear();
    return true;
}
