/*
 * Encodes a small media file with FFmpeg, holding a generated picture track, a sound track, or
 * both. Each requested track gets its own encoder and container stream, and both must exist before
 * the header is written. The picture is then encoded in full, followed by the sound, with one
 * frame and one packet reused throughout. After each frame, the finished packets are drained into
 * the muxer, and a null frame flushes what an encoder still holds before the trailer. Failures of
 * checked FFmpeg calls surface as Error.
 */
#include "tests/support/os/SyntheticMedia.h"

#include <cmath>
#include <functional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "base/Error.h"

namespace orvan::testing {

namespace {

void check(int r, const char* what) {
    if (r < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(r, text, sizeof text);
        throw Error(std::string("synthetic media: ") + what + ": " + text);
    }
}

// A null codec means the track was not requested. The codec context is freed separately, while the
// stream belongs to the output context.
struct Stream {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    std::int64_t next = 0;
};

// EAGAIN means the encoder wants another frame and EOF that its flush is complete, so both end the
// loop normally.
void drain(AVFormatContext* out, Stream& s, AVPacket* packet) {
    for (;;) {
        const int r = avcodec_receive_packet(s.codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        check(r, "encode");
        // Writing the header may change the stream's time base, so it is read here per packet:
        // with 1/1000, a pts of 3 in tenths becomes 300.
        av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        // The muxer takes over the packet's reference and leaves it blank for reuse. It also
        // queues packets to interleave them by time.
        check(av_interleaved_write_frame(out, packet), "write");
    }
}

Stream addEncoder(AVFormatContext* out, AVCodecID id, const std::function<void(AVCodecContext*)>& setUp) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) throw Error("synthetic media: no encoder");
    Stream s;
    s.codec = avcodec_alloc_context3(codec);
    setUp(s.codec);
    // This flag must be set before the encoder opens, so that codec headers go into extradata,
    // which is copied to the stream below.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(s.codec, codec, nullptr), "open encoder");
    s.stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.stream->time_base = s.codec->time_base;
    return s;
}

}  // namespace

void writeSyntheticMedia(const std::filesystem::path& file, const SyntheticMedia& media) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, nullptr, file.c_str()), "container");
    Stream video;
    Stream sound;
    if (media.video) {
        video = addEncoder(out, AV_CODEC_ID_MPEG4, [](AVCodecContext* c) {
            c->width = 64;
            c->height = 48;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{1, 10};
            c->framerate = AVRational{10, 1};
            c->gop_size = 10;
        });
    }
    if (media.sound != SyntheticMedia::Sound::none) {
        const AVCodecID id = media.sound == SyntheticMedia::Sound::aac    ? AV_CODEC_ID_AAC
                             : media.sound == SyntheticMedia::Sound::flac ? AV_CODEC_ID_FLAC
                                                                          : AV_CODEC_ID_PCM_S16LE;
        sound = addEncoder(out, id, [&](AVCodecContext* c) {
            c->sample_rate = media.sampleRate;
            av_channel_layout_default(&c->ch_layout, media.channels);
            c->sample_fmt = id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
            c->bit_rate = 64000;
            // One tick is one sample per channel, which lets sendSound use a sample position
            // directly as the pts.
            c->time_base = AVRational{1, media.sampleRate};
        });
    }
    check(avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE), "create");
    check(avformat_write_header(out, nullptr), "header");

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (video.codec) {
        const int frames = int(std::lround(media.seconds * 10));
        for (int i = 0; i < frames; ++i) {
            // Dropping the old buffer gives each picture a new one, since the encoder may still
            // hold a reference to the last.
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = 64;
            frame->height = 48;
            check(av_frame_get_buffer(frame, 0), "picture");
            // Plane 0 is 64x48 luma and the other two are 32x24 chroma. Values wrap at 256: the
            // bottom right luma pixel of picture 49 is 63 + 47 + 147 = 257, stored as 1.
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane ? 24 : 48); ++y)
                    for (int x = 0; x < (plane ? 32 : 64); ++x)
                        frame->data[plane][y * frame->linesize[plane] + x] = std::uint8_t(x + y + i * 3 + plane * 40);
            frame->pts = i;
            check(avcodec_send_frame(video.codec, frame), "encode picture");
            drain(out, video, packet);
        }
        avcodec_send_frame(video.codec, nullptr);
        drain(out, video, packet);
    }
    if (sound.codec) {
        // PCM reports a frame size of 0, so it is cut into blocks of 1024.
        const int perFrame = sound.codec->frame_size > 0 ? sound.codec->frame_size : 1024;
        const std::int64_t total =
            media.samples.empty() ? std::int64_t(media.seconds * media.sampleRate) : std::int64_t(media.samples.size());
        auto sendSound = [&](std::int64_t at, int n) {
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = sound.codec->sample_fmt;
            frame->sample_rate = sound.codec->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &sound.codec->ch_layout);
            check(av_frame_get_buffer(frame, 0), "sound");
            for (int i = 0; i < n; ++i) {
                const std::int64_t t = at + i;
                const double v = media.samples.empty() ? 0.3 * std::sin(2 * M_PI * 440.0 * double(t) / media.sampleRate)
                                 : t < total           ? media.samples[std::size_t(t)] / 32768.0
                                                       : 0.0;
                for (int c = 0; c < media.channels; ++c) {
                    // Float sound is planar, one buffer per channel. 16-bit sound is interleaved:
                    // in stereo, sample 5 of channel 1 lands at index 11.
                    if (sound.codec->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(frame->data[c])[i] = float(v);
                    else
                        reinterpret_cast<std::int16_t*>(frame->data[0])[i * media.channels + c] =
                            media.samples.empty() ? std::int16_t(v * 32767)
                            : t < total           ? media.samples[std::size_t(t)]
                                                  : std::int16_t(0);
                }
            }
            frame->pts = at;
            check(avcodec_send_frame(sound.codec, frame), "encode sound");
            drain(out, sound, packet);
        };
        // The last frame may be short: 24000 samples in blocks of 1024 make 23 full frames and one
        // of 448.
        for (std::int64_t at = 0; at < total; at += perFrame)
            sendSound(at, int(std::min<std::int64_t>(perFrame, total - at)));
        // Adds one full frame at a chosen time: 5 seconds at 48000 Hz gives pts 240000. Given
        // samples read as silence past their end, whereas the tone continues.
        if (media.lastSoundAt) sendSound(std::int64_t(*media.lastSoundAt * media.sampleRate), perFrame);
        avcodec_send_frame(sound.codec, nullptr);
        drain(out, sound, packet);
    }
    check(av_write_trailer(out), "trailer");
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video.codec);
    avcodec_free_context(&sound.codec);
    avio_closep(&out->pb);
    avformat_free_context(out);
}

}  // namespace orvan::testing
