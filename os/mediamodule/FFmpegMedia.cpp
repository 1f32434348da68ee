/*
 * Opens a media file, finds its sound track, and copies, encodes or decodes it through FFmpeg,
 * handing results to the app through one table of function pointers. Reading starts in openInput,
 * which joins a SourceFile (the descriptor and FFmpeg's read buffer) to a demuxer context; packets
 * then pass through decodePacket to a converter, and on to an M4AWriter, a vector or a
 * FileReading's chunk. The decoder, converter, FIFO and encoder can all hold samples back, so the
 * end of input must be pushed through them in that order. Failures leave as MediaError, while
 * smart pointers release FFmpeg's objects. The caller's Interrupted function is polled during
 * reads and between packets.
 */
#include "os/media/MediaModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace orvan::media {

namespace fs = std::filesystem;

// The functions the module serves, over FFmpeg.
namespace ffmpeg {

// Taken from AudioFileReader, so that the chunks FileReading fills and the rate it converts to
// cannot drift from what the app's reader declares.
constexpr int chunkFrames = AudioFileReader::chunkFrames;
constexpr int outputRate = AudioFileReader::outputRate;

std::string errorText(int code) {
    // Zeroed first, so the text is a terminated string whatever av_strerror does with a code it
    // does not know.
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// Leaves by exception, so code after a call can rely on the tested condition. A code of 0 means
// FFmpeg gave no reason: fail(kind, "cannot read a.mp4", AVERROR(EIO)) gives "cannot read a.mp4:
// Input/output error", while without a code the message is the first part alone.
[[noreturn]] void fail(MediaError::Kind kind, const std::string& what, int code = 0) {
    throw MediaError(kind, code != 0 ? what + ": " + errorText(code) : what);
}

// avformat_close_input wants the address of a pointer it can set to null; the parameter is a local
// copy, which serves. With AVFMT_FLAG_CUSTOM_IO set it leaves pb alone, so the SourceFile still
// has to free that.
struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// avformat_free_context does not close the output file, so pb is closed first. After
// M4AWriter::finish pb is already null; it is still open here only when an export ended early by
// an exception.
struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Resampler = std::unique_ptr<SwrContext, SwrDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// FFmpeg's C callback: a nonzero result makes it give up a wait. The opaque pointer is the
// caller's Interrupted itself, and an empty function counts as "never stop".
int interruptCallback(void* opaque) {
    const auto* interrupted = static_cast<const Interrupted*>(opaque);
    return (*interrupted && (*interrupted)()) ? 1 : 0;
}

// The containers a picked sound or video may come in: files that hold their media themselves. Playlists and
// manifests (HLS, DASH), concatenation lists, image sequences and network session descriptions name other
// files or addresses and are refused, whatever the file's name says.
constexpr const char* kContainers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,wav,w64,mp3,ogg,flac,aac,aiff,caf,avi,asf,"
    "mpeg,mpegts,amr";

// How much of a file is read to find its streams and their formats (FFmpeg's own defaults, stated here so that
// they hold whatever the library's build).
constexpr std::int64_t kProbeBytes = 5'000'000;
constexpr std::int64_t kAnalyzeMicroseconds = 5'000'000;
constexpr int kReadBufferBytes = 64 * 1024;

// The file as FFmpeg reads it: opened here, checked to be a regular file (a pipe, a device or a folder never
// reaches FFmpeg: /dev/zero has no end, a pipe may never give a byte), and read through this descriptor only.
class SourceFile {
public:
    // O_NONBLOCK keeps the open itself from hanging on a pipe with no writer, before fstat can
    // tell what the file is. O_NOCTTY keeps a terminal from becoming the process's controlling
    // one. A constructor that throws gets no destructor call, so every failure below closes fd_ by
    // hand.
    SourceFile(const fs::path& file, const Interrupted& interrupted) : interrupted_(interrupted) {
        const std::string name = file.filename().string();
        fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) fail(MediaError::Kind::unreadable, "cannot open " + name + ": " + std::strerror(errno));
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            // Saved before close, which may overwrite errno.
            const int error = errno;
            ::close(fd_);
            fail(MediaError::Kind::unreadable, "cannot read " + name + ": " + std::strerror(error));
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            fail(MediaError::Kind::unreadable, name + " is not a regular file");
        }
        // A regular file never waits; reads go on as blocking reads.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        size_ = info.st_size;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
        // `this` becomes the opaque pointer of the callbacks, so the object must stay at one
        // address for as long as FFmpeg reads. That is why it cannot be copied and why Input holds
        // it through a unique_ptr, which can move without moving the file. The null in the place
        // of the write callback makes the context read-only.
        if (buffer) io_ = avio_alloc_context(buffer, kReadBufferBytes, 0, this, &readPacket, nullptr, &seekTo);
        if (!io_) {
            // Either allocation may have failed; av_free accepts null, so one branch serves both
            // cases.
            av_free(buffer);
            ::close(fd_);
            fail(MediaError::Kind::unreadable, "out of memory");
        }
    }
    ~SourceFile() {
        // FFmpeg may replace the buffer with another while probing, so the one to free is
        // io_->buffer, not the pointer allocated in the constructor. avio_context_free does not
        // free it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
        ::close(fd_);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    AVIOContext* io() const { return io_; }

private:
    static int readPacket(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<SourceFile*>(opaque);
        // The stop is polled before each read of the file, up to one buffer apart. AVERROR_EXIT is
        // the code the packet loops turn into MediaError::Kind::interrupted.
        if (self->interrupted_ && self->interrupted_()) return AVERROR_EXIT;
        for (;;) {
            const ssize_t n = ::read(self->fd_, buffer, static_cast<std::size_t>(size));
            if (n > 0) return static_cast<int>(n);
            // FFmpeg wants the end told as AVERROR_EOF; a count of 0 would not mean the end to it.
            if (n == 0) return AVERROR_EOF;
            // A read broken off by a signal is tried again; another error goes to FFmpeg as a
            // negative code.
            if (errno != EINTR) return AVERROR(errno);
        }
    }
    static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<SourceFile*>(opaque);
        // AVSEEK_SIZE is a question, not a move: the answer is the size taken at opening, and the
        // descriptor's position stays as it was.
        if (whence & AVSEEK_SIZE) return self->size_;
        // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked off to
        // leave plain SEEK_SET, SEEK_CUR or SEEK_END.
        const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
    }

    // A reference, not a copy: the function passed to the constructor must outlive this object.
    const Interrupted& interrupted_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    AVIOContext* io_ = nullptr;
};

// A demuxer that would open another file or address beside the one it reads (a manifest's segments, a
// movie's external data references) is refused that open.
int refuseSecondOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// An open input: its file and FFmpeg's context over it (the context goes first).
class Input {
public:
    Input() = default;
    Input(std::unique_ptr<SourceFile> source, AVFormatContext* context)
        : source_(std::move(source)), context_(context) {}
    AVFormatContext* get() const { return context_.get(); }
    AVFormatContext* operator->() const { return context_.get(); }

private:
    std::unique_ptr<SourceFile> source_;
    // Declared after source_ and so destroyed before it: closing the context may still use the
    // SourceFile's I/O. Assign only into an empty Input, as FileReading does, because a memberwise
    // move replaces source_ first, while an old context would still point to it.
    std::unique_ptr<AVFormatContext, InputDeleter> context_;
};

// `interrupted` is kept by address for FFmpeg's waits and the reads: it outlives the input.
Input openInput(const fs::path& file, const Interrupted& interrupted) {
    // FFmpeg's own messages would go to standard error: its failures come back as errors here instead.
    static const bool quiet = [] {
        // The level is global to the loaded FFmpeg, not to one input. The static initialiser runs
        // it once, even when several threads open files together.
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const std::string name = file.filename().string();
    auto source = std::make_unique<SourceFile>(file, interrupted);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) fail(MediaError::Kind::unreadable, "out of memory");
    raw->interrupt_callback.callback = &interruptCallback;
    raw->interrupt_callback.opaque = const_cast<Interrupted*>(&interrupted);
    // pb has to be set before avformat_open_input, and the flag tells FFmpeg that the I/O belongs
    // to the caller: it then reads through the SourceFile's callbacks and does not open a file by
    // name.
    raw->pb = source->io();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &refuseSecondOpen;
    raw->probesize = kProbeBytes;
    raw->max_analyze_duration = kAnalyzeMicroseconds;
    if (av_opt_set(raw, "format_whitelist", kContainers, 0) < 0 ||
        av_opt_set(raw, "protocol_whitelist", "file", 0) < 0) {
        // Nothing owns the context yet, so it is freed by hand; the SourceFile goes with its
        // unique_ptr.
        avformat_free_context(raw);
        fail(MediaError::Kind::unreadable, "out of memory");
    }
    // The name only helps the format's detection; nothing is opened by it. On failure FFmpeg frees the context.
    if (const int r = avformat_open_input(&raw, name.c_str(), nullptr, nullptr); r < 0) {
        // Asked before the code is looked at, because a stopped read can come back from a demuxer
        // as some other error, such as invalid data.
        if (interrupted && interrupted()) fail(MediaError::Kind::interrupted, "stopped");
        fail(MediaError::Kind::unreadable, "cannot open " + name, r);
    }
    // From here on the Input owns the context, so the throws below free it.
    Input input(std::move(source), raw);
    if (const int r = avformat_find_stream_info(raw, nullptr); r < 0) {
        if (interrupted && interrupted()) fail(MediaError::Kind::interrupted, "stopped");
        fail(MediaError::Kind::unreadable, "cannot read " + name, r);
    }
    // avformat_find_stream_info can succeed on what it had read before a stop, so success alone
    // does not prove that the streams were examined in full.
    if (interrupted && interrupted()) fail(MediaError::Kind::interrupted, "stopped");
    return input;
}

// NaN stands for an unknown length, and callers test for it with isfinite or with comparisons that
// NaN fails. FFmpeg counts in microseconds here: 2,500,000 gives 2.5 seconds.
double durationOf(const AVFormatContext* c) {
    if (c->duration == AV_NOPTS_VALUE) return std::nan("");
    return static_cast<double>(c->duration) / AV_TIME_BASE;
}

Codec openDecoder(const AVStream* stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) fail(MediaError::Kind::codec, "no decoder for the sound");
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec) fail(MediaError::Kind::codec, "out of memory");
    if (const int r = avcodec_parameters_to_context(codec.get(), stream->codecpar); r < 0)
        fail(MediaError::Kind::codec, "sound parameters", r);
    // Tells the decoder the unit of the packets' timestamps, which the codec parameters do not
    // carry.
    codec->pkt_timebase = stream->time_base;
    if (const int r = avcodec_open2(codec.get(), decoder, nullptr); r < 0)
        fail(MediaError::Kind::codec, "cannot open the sound decoder", r);
    // Some decoders do not know their channel count until they have decoded a frame. One channel
    // stands in, so that the converter and the FIFO can be set up with a valid layout;
    // FileReading::store then refuses frames that have another count.
    if (codec->ch_layout.nb_channels <= 0) av_channel_layout_default(&codec->ch_layout, 1);
    return codec;
}

Resampler makeResampler(const AVCodecContext* from, const AVChannelLayout& toLayout, AVSampleFormat toFormat,
                        int toRate) {
    SwrContext* raw = nullptr;
    if (const int r = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&toLayout), toFormat, toRate,
                                          const_cast<AVChannelLayout*>(&from->ch_layout), from->sample_fmt,
                                          from->sample_rate, 0, nullptr);
        r < 0)
        fail(MediaError::Kind::codec, "cannot convert the sound", r);
    // Owned before swr_init, so a failed init frees it.
    Resampler swr(raw);
    if (const int r = swr_init(raw); r < 0) fail(MediaError::Kind::codec, "cannot convert the sound", r);
    return swr;
}

void checkInterrupted(const Interrupted& interrupted) {
    if (interrupted && interrupted()) fail(MediaError::Kind::interrupted, "stopped");
}

// Sends one packet (or the end, for nullptr) and hands every frame that comes out to `each`.
template <class F>
void decodePacket(AVCodecContext* codec, const AVPacket* packet, AVFrame* frame, F&& each) {
    // Each call takes out all waiting frames before it returns, so the decoder has room for the
    // next packet and EAGAIN is not expected here. AVERROR_EOF means the decoder was already told
    // of the end, and is let through.
    if (const int r = avcodec_send_packet(codec, packet); r < 0 && r != AVERROR_EOF) {
        if (packet) return;  // a damaged packet: skip it, as players do
        fail(MediaError::Kind::codec, "sound decoding", r);
    }
    for (;;) {
        const int r = avcodec_receive_frame(codec, frame);
        // EAGAIN: the decoder wants another packet. EOF: after a null packet, the last held frame
        // has come out.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) fail(MediaError::Kind::codec, "sound decoding", r);
        // The frame's samples are released right after `each` returns, so `each` must convert or
        // copy them and keep no pointer.
        each(frame);
        av_frame_unref(frame);
    }
}

// The muxer's write position, which counts bytes still in the buffer; 0 before the file is opened.
std::int64_t outputSize(AVFormatContext* out) { return out->pb ? avio_tell(out->pb) : 0; }

// Calls must go in this order: addStream, open, then write for each packet, then finish. The
// header written by open describes the streams added before it. If an exception comes between open
// and finish, the file is closed but stays on disk, incomplete. `options` is kept by reference and
// must outlive the writer.
class M4AWriter {
public:
    M4AWriter(const fs::path& output, const AudioExport& options) : options_(options), path_(output) {
        AVFormatContext* raw = nullptr;
        // "ipod" is FFmpeg's name for its M4A muxer. Naming it fixes the format whatever extension
        // `output` has. No file is created yet.
        if (const int r = avformat_alloc_output_context2(&raw, nullptr, "ipod", output.c_str()); r < 0 || !raw)
            fail(MediaError::Kind::write, "cannot make an M4A file", r);
        out_.reset(raw);
    }

    AVStream* addStream() {
        AVStream* s = avformat_new_stream(out_.get(), nullptr);
        if (!s) fail(MediaError::Kind::write, "out of memory");
        return s;
    }

    void open() {
        // Creates the file or empties an existing one. Its mode is narrowed to the owner before
        // the header goes out, so no sound is written under wider permissions.
        if (const int r = avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE); r < 0)
            fail(MediaError::Kind::write, "cannot create " + path_.filename().string(), r);
        ::chmod(path_.c_str(), 0600);
        if (const int r = avformat_write_header(out_.get(), nullptr); r < 0)
            fail(MediaError::Kind::write, "cannot write the M4A header", r);
    }

    void write(AVPacket* packet, double fraction) {
        checkInterrupted(options_.interrupted);
        // FFmpeg takes over the packet's data and leaves the packet blank, even on failure.
        // Callers therefore read what they need from it beforehand, and their later
        // av_packet_unref finds nothing to free.
        if (const int r = av_interleaved_write_frame(out_.get(), packet); r < 0)
            fail(MediaError::Kind::write, "cannot write the sound", r);
        // Tested after the write, so the file can end somewhat past the limit, and what finish
        // adds is not counted. Zero or less means no limit.
        if (options_.stopAtBytes > 0 && outputSize(out_.get()) >= options_.stopAtBytes)
            fail(MediaError::Kind::sizeLimit, "the sound grew too large");
        // An unknown duration makes the fraction NaN and a zero one makes it infinite or NaN; the
        // last progress value then stands. The clamp is needed because an encoder's first
        // timestamps can be negative and a stated duration can be shorter than the sound.
        if (options_.progress && std::isfinite(fraction))
            options_.progress->store(std::clamp(fraction, 0.0, 1.0), std::memory_order_relaxed);
    }

    void finish() {
        checkInterrupted(options_.interrupted);  // a stopped read ends like the file's end
        if (const int r = av_write_trailer(out_.get()); r < 0)
            fail(MediaError::Kind::write, "cannot finish the M4A", r);
        // Closed here rather than left to the deleter, because closing flushes the last bytes and
        // that write can fail. It also sets pb to null, so the deleter does not close it again.
        if (const int r = avio_closep(&out_->pb); r < 0) fail(MediaError::Kind::write, "cannot close the M4A", r);
    }

    AVFormatContext* get() { return out_.get(); }

private:
    const AudioExport& options_;
    fs::path path_;
    Output out_;
};

// How far into the file a timestamp lies, with 480000 in units of 1/48000 s over 40 s giving 10 /
// 40 = 0.25. Written as !(duration > 0), the test catches NaN as well as zero and negatives.
double fractionAt(std::int64_t pts, AVRational timeBase, double duration) {
    if (pts == AV_NOPTS_VALUE || !(duration > 0)) return std::nan("");
    return static_cast<double>(pts) * av_q2d(timeBase) / duration;
}

// Moves the packets over as they are, with no decoding, so the sound loses nothing and no codec is
// opened.
void copyAACTrack(AVFormatContext* in, int index, M4AWriter& writer, double duration) {
    AVStream* source = in->streams[index];
    AVStream* target = writer.addStream();
    if (const int r = avcodec_parameters_copy(target->codecpar, source->codecpar); r < 0)
        fail(MediaError::Kind::write, "sound parameters", r);
    // The tag belongs to the source's container and may be unknown to the M4A muxer; 0 lets the
    // muxer choose its own.
    target->codecpar->codec_tag = 0;
    target->time_base = source->time_base;
    writer.open();
    Packet packet(av_packet_alloc());
    for (;;) {
        const int r = av_read_frame(in, packet.get());
        if (r == AVERROR_EOF) break;
        if (r == AVERROR_EXIT) fail(MediaError::Kind::interrupted, "stopped");
        if (r < 0) fail(MediaError::Kind::unreadable, "cannot read the video", r);
        if (packet->stream_index == index) {
            // Kept in the source's units, because the next line rewrites the packet's times.
            const std::int64_t pts = packet->pts;
            // target->time_base was only a wish: avformat_write_header may have set another in
            // open, so times are rescaled to what it holds now. The encoding path does the same.
            av_packet_rescale_ts(packet.get(), source->time_base, target->time_base);
            packet->stream_index = target->index;
            // The byte position held good for the source file only; -1 means unknown.
            packet->pos = -1;
            writer.write(packet.get(), fractionAt(pts, source->time_base, duration));
        }
        av_packet_unref(packet.get());
    }
    writer.finish();
}

// Each decoded frame goes through convert into the FIFO, encodeFrom cuts the FIFO into frames of
// the encoder's size, and drainEncoder writes the packets that result. The FIFO is needed because
// the sizes of decoded and encoder frames need not match.
void encodeTrackToAAC(AVFormatContext* in, int index, M4AWriter& writer, double duration, const Interrupted& stop) {
    AVStream* source = in->streams[index];
    Codec decoder = openDecoder(source);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) fail(MediaError::Kind::codec, "no AAC encoder");
    Codec encoder(avcodec_alloc_context3(aac));
    AVChannelLayout layout;
    // Sound with more than two channels is mixed down to stereo by the converter: 6 channels give
    // 2, while 1 stays 1.
    av_channel_layout_default(&layout, std::min(decoder->ch_layout.nb_channels, 2));
    av_channel_layout_copy(&encoder->ch_layout, &layout);
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    encoder->sample_rate = 48000;
    // A rate in the list is kept, so 44100 stays 44100 and needs no rate conversion; one that is
    // not, such as 192000, becomes 48000.
    for (int rate : kRates)
        if (rate == decoder->sample_rate) encoder->sample_rate = rate;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = 128000;
    encoder->time_base = AVRational{1, encoder->sample_rate};
    // MP4-type files keep the codec's setup in the file header, not in the packets. The flag must
    // be set before avcodec_open2, which produces that setup for avcodec_parameters_from_context
    // to copy below.
    if (writer.get()->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = avcodec_open2(encoder.get(), aac, nullptr); r < 0)
        fail(MediaError::Kind::codec, "cannot open the AAC encoder", r);
    AVStream* target = writer.addStream();
    avcodec_parameters_from_context(target->codecpar, encoder.get());
    target->time_base = encoder->time_base;
    // The file is created only now, with decoder and encoder both open, so a sound that cannot be
    // decoded fails before `output` is touched.
    writer.open();

    Resampler swr = makeResampler(decoder.get(), encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate);
    // frame_size is known only once the encoder is open. Four frames is just the starting room:
    // the FIFO grows when more is written.
    Fifo fifo(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, encoder->frame_size * 4));
    Frame decoded(av_frame_alloc());
    Frame chunk(av_frame_alloc());
    Packet packet(av_packet_alloc());
    Packet encoded(av_packet_alloc());
    // Counts samples sent to the encoder, which are also its time units (1 / sample_rate). The
    // source's timestamps are not carried over: the output starts at 0 and runs on without gaps.
    std::int64_t nextPts = 0;

    auto drainEncoder = [&] {
        for (;;) {
            const int r = avcodec_receive_packet(encoder.get(), encoded.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) fail(MediaError::Kind::codec, "AAC encoding", r);
            const std::int64_t pts = encoded->pts;
            av_packet_rescale_ts(encoded.get(), encoder->time_base, target->time_base);
            encoded->stream_index = target->index;
            writer.write(encoded.get(), static_cast<double>(pts) / encoder->sample_rate / duration);
            av_packet_unref(encoded.get());
        }
    };
    auto encodeFrom = [&](bool all) {
        // With a frame_size of 1024 and 2500 samples waiting, two full frames go out and 452 stay
        // for the next call. With `all`, at the end, those 452 go out as a last short frame.
        while (av_audio_fifo_size(fifo.get()) >= encoder->frame_size || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(av_audio_fifo_size(fifo.get()), encoder->frame_size);
            // The encoder may still hold a reference to the buffer sent before, so the frame drops
            // it and gets a new one instead of writing over it.
            av_frame_unref(chunk.get());
            chunk->nb_samples = n;
            chunk->format = encoder->sample_fmt;
            chunk->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(chunk.get(), 0) < 0) fail(MediaError::Kind::codec, "out of memory");
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), n);
            chunk->pts = nextPts;
            nextPts += n;
            if (const int r = avcodec_send_frame(encoder.get(), chunk.get()); r < 0)
                fail(MediaError::Kind::codec, "AAC encoding", r);
            // Emptied after every frame, so that the encoder does not refuse the next with EAGAIN.
            drainEncoder();
        }
    };
    // A null frame asks the converter for the samples it still holds from changing the rate.
    auto convert = [&](const AVFrame* frame) {
        // An upper bound that counts samples held from earlier calls; swr_convert tells how many
        // really came.
        const int room = swr_get_out_samples(swr.get(), frame ? frame->nb_samples : 0);
        if (room <= 0) return;
        std::vector<std::uint8_t*> planes(encoder->ch_layout.nb_channels);
        if (av_samples_alloc(planes.data(), nullptr, encoder->ch_layout.nb_channels, room, encoder->sample_fmt, 0) < 0)
            fail(MediaError::Kind::codec, "out of memory");
        const int got = swr_convert(swr.get(), planes.data(), room,
                                    frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                    frame ? frame->nb_samples : 0);
        if (got > 0) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes.data()), got);
        // av_samples_alloc makes one block for all planes, so freeing the first pointer frees them
        // all. It is done before the test of `got`, so that the throw does not leak the block.
        av_freep(&planes[0]);
        if (got < 0) fail(MediaError::Kind::codec, "cannot convert the sound", got);
        encodeFrom(false);
    };

    for (;;) {
        // Asked for every packet, because those of other tracks reach neither the decoder nor the
        // writer.
        checkInterrupted(stop);
        const int r = av_read_frame(in, packet.get());
        if (r == AVERROR_EOF) break;
        if (r == AVERROR_EXIT) fail(MediaError::Kind::interrupted, "stopped");
        if (r < 0) fail(MediaError::Kind::unreadable, "cannot read the video", r);
        if (packet->stream_index == index) decodePacket(decoder.get(), packet.get(), decoded.get(), convert);
        av_packet_unref(packet.get());
    }
    checkInterrupted(stop);  // a stopped read ends like the file's end
    // The end goes down the chain in order: the decoder's last frames, the converter's remainder,
    // the FIFO's short frame, then the encoder's last packets. Flushing a later stage first would
    // cut off the sound still waiting before it.
    decodePacket(decoder.get(), nullptr, decoded.get(), convert);
    convert(nullptr);
    encodeFrom(true);
    avcodec_send_frame(encoder.get(), nullptr);
    drainEncoder();
    writer.finish();
}

int bestAudioStream(AVFormatContext* in) {
    // The two -1 mean no wanted stream and no related one, so FFmpeg picks by its own ranking. No
    // decoder is asked for, so a track without one is still returned, and openDecoder reports it.
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) fail(MediaError::Kind::noAudio, "no sound track");
    return index;
}

MediaInfo probe(const fs::path& file, const Interrupted& interrupted) {
    Input in = openInput(file, interrupted);
    MediaInfo info;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVMediaType type = in->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO) ++info.audioTracks;
        // Cover art is listed as a video stream with this mark; without the test an MP3 with a
        // picture would count as a video.
        if (type == AVMEDIA_TYPE_VIDEO && !(in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++info.videoTracks;
    }
    info.durationSeconds = durationOf(in.get());
    return info;
}

void exportAudioAsM4A(const fs::path& source, const fs::path& output, const AudioExport& options) {
    Input in = openInput(source, options.interrupted);
    const int index = bestAudioStream(in.get());
    M4AWriter writer(output, options);
    const double duration = durationOf(in.get());
    // Only AAC is copied; another codec is decoded and encoded anew. In both cases the track is
    // found first, so a source with no sound fails before a file is created.
    if (in->streams[index]->codecpar->codec_id == AV_CODEC_ID_AAC) {
        copyAACTrack(in.get(), index, writer, duration);
    } else {
        encodeTrackToAAC(in.get(), index, writer, duration, options.interrupted);
    }
}

// Holds the whole sound in memory: 16000 samples of 2 bytes a second, so one minute is 960,000
// samples or 1.92 MB.
std::vector<std::int16_t> decodeMono16k(const fs::path& file, const Interrupted& interrupted) {
    Input in = openInput(file, interrupted);
    const int index = bestAudioStream(in.get());
    Codec decoder = openDecoder(in->streams[index]);
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    Resampler swr = makeResampler(decoder.get(), mono, AV_SAMPLE_FMT_S16, 16000);
    std::vector<std::int16_t> out;
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    auto convert = [&](const AVFrame* f) {
        const int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (room <= 0) return;
        const std::size_t at = out.size();
        // Grown to the most that can come, then cut to what came. The target pointer is taken
        // after the resize, which may move the vector's data.
        out.resize(at + std::size_t(room));
        std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out.data() + at);
        const int got =
            swr_convert(swr.get(), &target, room, f ? const_cast<const std::uint8_t**>(f->extended_data) : nullptr,
                        f ? f->nb_samples : 0);
        if (got < 0) fail(MediaError::Kind::codec, "cannot convert the sound", got);
        out.resize(at + std::size_t(got));
    };
    for (;;) {
        checkInterrupted(interrupted);
        const int r = av_read_frame(in.get(), packet.get());
        if (r == AVERROR_EOF) break;
        if (r == AVERROR_EXIT) fail(MediaError::Kind::interrupted, "stopped");
        if (r < 0) fail(MediaError::Kind::unreadable, "cannot read the sound", r);
        if (packet->stream_index == index) decodePacket(decoder.get(), packet.get(), frame.get(), convert);
        av_packet_unref(packet.get());
    }
    checkInterrupted(interrupted);  // a stopped read ends like the file's end
    decodePacket(decoder.get(), nullptr, frame.get(), convert);
    // Gives out the converter's tail; it must follow the decoder's flush, which still feeds the
    // converter.
    convert(nullptr);
    return out;
}

// Reads the sound piece by piece as mono floats at outputRate. Positions, length and chunk size
// count frames at the source's rate, so the number of samples a read gives differs from them when
// the rates differ. Members are destroyed from last to first, so `interrupted` outlives `in`,
// which points to it.
class FileReading final : public AudioReading {
public:
    Interrupted interrupted;  // openInput keeps its address for FFmpeg's waits and the reads
    Input in;
    int index = -1;
    Codec decoder;
    Resampler swr;
    Fifo fifo;
    Frame frame{av_frame_alloc()};
    Packet packet{av_packet_alloc()};
    int rate = 0;
    int channelCount = 0;
    std::int64_t length = 0;
    std::int64_t position = 0;
    bool inputEnded = false;
    bool finished = false;
    // Pointers into `piece`, where samples taken from the FIFO are laid out; `piece` must not be
    // resized once they are set.
    std::vector<std::uint8_t*> planes;
    std::vector<std::uint8_t> piece;

    // Frames of the source taken into the chunk being read, and the chunk's converted samples.
    int taken = 0;
    // Set only during read, for convert to append to.
    std::vector<float>* out = nullptr;

    // Decodes packets until the chunk is whole (taken plus what waits in the FIFO) or the source has ended.
    void fill() {
        // Suppose a chunk of 4096 frames and decoded frames of 1152. Three are converted directly
        // (3456); the fourth would make 4608, so it goes to the FIFO and the loop ends. read then
        // takes 640 from the FIFO, and the other 512 open the next chunk.
        while (!inputEnded && taken + av_audio_fifo_size(fifo.get()) < chunkFrames) {
            const int r = av_read_frame(in.get(), packet.get());
            if (r == AVERROR_EOF) {
                checkInterrupted(interrupted);  // a stopped read ends like the file's end
                decodePacket(decoder.get(), nullptr, frame.get(), [&](const AVFrame* f) { store(f); });
                inputEnded = true;
                return;
            }
            if (r == AVERROR_EXIT) fail(MediaError::Kind::interrupted, "stopped");
            if (r < 0) fail(MediaError::Kind::unreadable, "cannot read the sound", r);
            if (packet->stream_index == index)
                decodePacket(decoder.get(), packet.get(), frame.get(), [&](const AVFrame* f) { store(f); });
            av_packet_unref(packet.get());
        }
    }
    // A frame that fits in the chunk, with nothing waiting before it, is converted from the decoder's buffer;
    // the rest waits in the FIFO for this chunk's end or the next chunk.
    void store(const AVFrame* f) {
        // The converter, the FIFO and `planes` were set up for the decoder's format at the start;
        // samples laid out otherwise would be misread, or read past their planes.
        if (f->ch_layout.nb_channels != decoder->ch_layout.nb_channels || f->format != decoder->sample_fmt)
            fail(MediaError::Kind::codec, "the sound changes format midway");
        // The FIFO must be empty for the direct way, or this frame would overtake earlier sound.
        if (av_audio_fifo_size(fifo.get()) == 0 && taken + f->nb_samples <= chunkFrames) {
            convert(const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
            return;
        }
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(const_cast<std::uint8_t**>(f->extended_data)),
                                f->nb_samples) < f->nb_samples)
            fail(MediaError::Kind::codec, "out of memory");
    }
    // Converts `frames` frames of the source into the chunk's output (nullptr: what the converter still holds).
    void convert(const std::uint8_t** planes, int frames) {
        const int room = swr_get_out_samples(swr.get(), frames);
        if (room <= 0) return;
        const std::size_t at = out->size();
        out->resize(at + std::size_t(room));
        auto* target = reinterpret_cast<std::uint8_t*>(out->data() + at);
        const int got = swr_convert(swr.get(), &target, room, planes, planes ? frames : 0);
        if (got < 0) fail(MediaError::Kind::codec, "cannot convert the sound", got);
        out->resize(at + std::size_t(got));
        // Counts source frames taken in, not samples given out, so the final flush adds nothing.
        taken += planes ? frames : 0;
    }

    FileReading(const fs::path& file, Interrupted stop) : interrupted(std::move(stop)) {
        FileReading& s = *this;
        s.in = openInput(file, s.interrupted);
        s.index = bestAudioStream(s.in.get());
        const AVStream* stream = s.in->streams[s.index];
        s.rate = stream->codecpar->sample_rate;
        s.channelCount = stream->codecpar->ch_layout.nb_channels;
        // The track's own duration comes first, since the file's may be that of a longer track:
        // 900,000 ticks of 1/90000 s at 48000 Hz are 480,000 frames. With neither known, or no
        // rate, length stays 0.
        if (stream->duration != AV_NOPTS_VALUE && s.rate > 0) {
            s.length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, s.rate});
        } else if (const double seconds = durationOf(s.in.get()); std::isfinite(seconds) && s.rate > 0) {
            s.length = std::llround(seconds * s.rate);
        }
        s.decoder = openDecoder(stream);
    }

    int sampleRate() const override { return rate; }
    int channels() const override { return channelCount; }
    std::int64_t lengthFrames() const override { return length; }
    std::int64_t framePosition() const override { return position; }

    void prepareConversion() override {
        FileReading& s = *this;
        // A converter in place means that all is ready, so read can call this every time.
        if (s.swr) return;
        if (s.decoder->sample_rate <= 0) fail(MediaError::Kind::codec, "the sound has no sample rate");
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        Resampler swr = makeResampler(s.decoder.get(), mono, AV_SAMPLE_FMT_FLT, outputRate);
        Fifo fifo(av_audio_fifo_alloc(s.decoder->sample_fmt, s.decoder->ch_layout.nb_channels, 2 * chunkFrames));
        if (!fifo) fail(MediaError::Kind::codec, "out of memory");
        // Planar formats keep one plane per channel, interleaved ones a single plane for all: 6
        // channels of planar float need 6 pointers, 16-bit interleaved stereo needs 1.
        const int planeCount = av_sample_fmt_is_planar(s.decoder->sample_fmt) ? s.decoder->ch_layout.nb_channels : 1;
        int lineSize = 0;
        // Sizes one whole chunk, the most fromFifo takes at once. Alignment 1 means no padding,
        // and the av_samples_fill_arrays call below must use the same channels, frames, format and
        // alignment for its pointers to fit the buffer.
        const int bytes = av_samples_get_buffer_size(&lineSize, s.decoder->ch_layout.nb_channels, chunkFrames,
                                                     s.decoder->sample_fmt, 1);
        if (bytes < 0) fail(MediaError::Kind::codec, "sound buffer", bytes);
        s.piece.assign(std::size_t(bytes), 0);
        s.planes.assign(std::size_t(planeCount), nullptr);
        if (const int r =
                av_samples_fill_arrays(s.planes.data(), &lineSize, s.piece.data(), s.decoder->ch_layout.nb_channels,
                                       chunkFrames, s.decoder->sample_fmt, 1);
            r < 0)
            fail(MediaError::Kind::codec, "sound buffer", r);
        // Stored last, after the steps that can fail: a call that throws leaves swr empty, and a
        // later one starts afresh.
        s.swr = std::move(swr);
        s.fifo = std::move(fifo);
    }

    bool read(std::vector<float>& into) override {
        // Emptied before the test, so a read after the end gives false and no samples.
        into.clear();
        FileReading& s = *this;
        if (s.finished) return false;
        prepareConversion();
        s.out = &into;
        s.taken = 0;
        // What waits from the chunk before goes first, then frames straight from the decoder, then the FIFO's
        // share of the frame that did not fit.
        auto fromFifo = [&] {
            // Never more than the chunk still lacks, so `taken` stays within chunkFrames and the
            // copy within `piece`.
            const int frames = std::min(av_audio_fifo_size(s.fifo.get()), chunkFrames - s.taken);
            if (frames <= 0) return;
            if (av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(s.planes.data()), frames) != frames)
                fail(MediaError::Kind::codec, "sound buffer");
            s.convert(const_cast<const std::uint8_t**>(s.planes.data()), frames);
        };
        fromFifo();
        s.fill();
        fromFifo();
        s.position += s.taken;
        // With no input left the converter gives up what it still holds.
        const bool last = s.taken == 0 && s.inputEnded;
        // Only a call that took nothing from an ended source is the last. Its false can come with
        // samples, the converter's tail, so a caller must use `into` before it stops. 10000 frames
        // in chunks of 4096 give 4096, 4096 and 1808 with true, then the tail with false.
        if (last) {
            s.convert(nullptr, 0);
            s.finished = true;
        }
        s.out = nullptr;
        return !last;
    }
};

// The caller owns the result and must delete it. FileReading keeps its own copy of `interrupted`,
// so the caller's may go once this returns.
AudioReading* openReading(const fs::path& file, const Interrupted& interrupted) {
    return new FileReading(file, interrupted);
}

// Filled by position, so the order must match the fields of MediaFunctions; a change to that
// struct has to be made here too.
constexpr MediaFunctions kFunctions{kMediaModuleVersion, probe, exportAudioAsM4A, decodeMono16k, openReading};

}  // namespace ffmpeg
}  // namespace orvan::media

// extern "C" keeps the name unmangled, so that it equals kMediaFunctionsSymbol, and default
// visibility lets dlsym find it even when the module hides its other symbols. The table is a
// constant of the module, so the pointer holds only while the module stays loaded.
extern "C" __attribute__((visibility("default"))) const orvan::media::MediaFunctions* orvan_media_functions() {
    return &orvan::media::ffmpeg::kFunctions;
}
