#include "recordings/controller/LocalPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/WAVComposer.h"

namespace orvan {

namespace {

constexpr double kSampleRate = double(WAVComposer::sampleRate);

// The store a range read on the storage queue goes to: set for the length of one queued body.
thread_local RecordingStore* readingStore = nullptr;

struct ReadingFrom {
    explicit ReadingFrom(RecordingStore& store) { readingStore = &store; }
    ~ReadingFrom() { readingStore = nullptr; }
};

WAVComposer::Read rangesOf(UUID recording) {
    return [recording](const AudioRange& range) -> Bytes {
        if (readingStore == nullptr) throw RecordingError(RecordingError::Kind::unauthorized);
        return readingStore->audio(range, recording);
    };
}

}  // namespace

// What the sound server pulls from: pieces of 16-bit samples that the main loop appends in order, and how much
// of them has been played. pull() runs on the server's thread and never waits for the main loop: it asks for
// more by a post, and plays silence while the next piece is still being read.
struct LocalPlayer::Feed {
    std::int64_t startSample = 0;
    std::int64_t nextOffset = 0;  // the byte of the composed stream read next (main loop)
    std::int64_t endOffset = 0;
    bool reading = false;  // a piece is being read (main loop)
    bool opened = false;   // the playback stream exists (main loop)

    std::mutex mutex;
    std::deque<Bytes> pieces;
    std::vector<Bytes> spare;  // played pieces whose memory the next reads reuse
    std::size_t at = 0;        // bytes of pieces.front() already played
    std::int64_t buffered = 0;
    bool complete = false;  // every piece has been appended

    std::atomic<std::int64_t> played{0};  // samples of audio handed to the server
    std::atomic<bool> ended{false};       // played out, or the stream failed
    std::atomic<bool> asked{false};       // a request for more is on its way to the main loop
    std::function<void()> wantMore;       // posts fill() to the main loop

    void append(Bytes piece, bool last) {
        std::lock_guard lock(mutex);
        buffered += std::int64_t(piece.size());
        if (!piece.empty()) pieces.push_back(std::move(piece));
        complete = last;
    }

    std::int64_t waiting() {
        std::lock_guard lock(mutex);
        return buffered;
    }

    Bytes takeSpare() {
        std::lock_guard lock(mutex);
        if (spare.empty()) return {};
        Bytes out = std::move(spare.back());
        spare.pop_back();
        return out;
    }

    std::size_t pull(float* out, std::size_t frames) {
        std::size_t written = 0;
        bool more = false;
        {
            std::lock_guard lock(mutex);
            while (written < frames && !pieces.empty()) {
                const Bytes& piece = pieces.front();
                const std::size_t samples = std::min(frames - written, (piece.size() - at) / 2);
                for (std::size_t i = 0; i < samples; ++i) {
                    const auto value = std::int16_t(std::uint16_t(piece[at]) | (std::uint16_t(piece[at + 1]) << 8));
                    out[written++] = float(value) / 32768.0f;
                    at += 2;
                }
                buffered -= std::int64_t(samples * 2);
                if (at + 1 >= piece.size()) {
                    // Kept for the next read, not freed here: the server's thread neither frees nor allocates.
                    if (spare.size() < 2) spare.push_back(std::move(pieces.front()));
                    pieces.pop_front();
                    at = 0;
                }
            }
            played.fetch_add(std::int64_t(written), std::memory_order_relaxed);
            more = !complete && buffered < kPieceBytes;
            if (written < frames && !complete) {
                // The next piece is still on its way: silence, not the end.
                std::fill(out + written, out + frames, 0.0f);
                written = frames;
            }
        }
        if (more && !asked.exchange(true) && wantMore) wantMore();
        return written;
    }
};

LocalPlayer::LocalPlayer(Options options, Clock& clock, Executor& main)
    : options_(std::move(options)), clock_(clock), main_(main), tasks_(main) {}

LocalPlayer::~LocalPlayer() { endStream(); }

void LocalPlayer::play(const RecordingManifest& manifest, double start) {
    if (held_) {
        if (options_.notice) options_.notice(*held_);
        return;
    }
    if (loaded_ != manifest.id) {
        stop();
        if (manifest.localAudioRemoved || manifest.deletedLocally) return fail();
        composer_ = std::make_shared<WAVComposer>(manifest, rangesOf(manifest.id));
        loaded_ = manifest.id;
    }
    endStream();
    const std::int64_t total = composer_->totalSamples();
    const double from = std::isfinite(start) ? std::max(start, 0.0) : 0.0;
    const std::int64_t sample = std::min(total, std::int64_t(std::llround(from * kSampleRate)));

    auto feed = std::make_shared<Feed>();
    feed->startSample = sample;
    feed->nextOffset = WAVComposer::headerLength + 2 * sample;
    feed->endOffset = composer_->contentLength();
    ExecutorRef loop = main_.ref();
    std::weak_ptr<Feed> weak = feed;
    feed->wantMore = [this, loop, weak] {
        loop.post([this, weak] {
            // The feed is the player's own: it lives no longer than the player, and a replaced one is gone.
            if (auto feed = weak.lock(); feed && feed == feed_) fill(feed);
        });
    };
    feed_ = feed;
    setPlaying(manifest.id);
    followPosition();
    fill(feed);
}

void LocalPlayer::fill(std::shared_ptr<Feed> feed) {
    feed->asked = false;
    if (feed != feed_ || feed->reading) return;
    if (feed->nextOffset >= feed->endOffset) {
        // Nothing to read: an empty recording, or a start at its end.
        if (!feed->opened) {
            feed->append({}, true);
            openStream(feed);
        }
        return;
    }
    // One piece waits ahead of the one playing, no more.
    if (feed->opened && feed->waiting() >= kPieceBytes) return;
    const std::int64_t length = std::min(kPieceBytes, feed->endOffset - feed->nextOffset);
    feed->reading = true;
    tasks_.spawn(readPiece(feed, feed->nextOffset, length));
}

void LocalPlayer::openStream(const std::shared_ptr<Feed>& feed) {
    feed->opened = true;
    std::weak_ptr<Feed> weak = feed;
    PlaybackCallbacks callbacks;
    callbacks.pull = [weak](float* out, std::size_t frames) -> std::size_t {
        auto held = weak.lock();
        return held ? held->pull(out, frames) : 0;
    };
    callbacks.finished = [weak](std::optional<AudioServerError>) {
        if (auto held = weak.lock()) held->ended = true;
    };
    try {
        stream_ = options_.audio->play(AudioFormat{kSampleRate, 1}, std::move(callbacks));
    } catch (const std::exception&) {
        fail();
    }
}

Task<void> LocalPlayer::readPiece(std::shared_ptr<Feed> feed, std::int64_t offset, std::int64_t length) {
    std::shared_ptr<WAVComposer> composer = composer_;
    // A range that is gone or does not read, or no store open, leaves no piece.
    Attempt<Bytes> piece = co_await attemptUnlessCancelled(options_.store->perform<Bytes>(
        [composer, offset, length, buffer = feed->takeSpare()](RecordingStore& store) mutable {
            ReadingFrom reading(store);
            composer->bytesInto(offset, length, buffer);
            return std::move(buffer);
        }));
    feed->reading = false;
    if (feed != feed_) co_return;
    if (!piece.value || std::int64_t(piece.value->size()) != length) co_return fail();
    feed->nextOffset = offset + length;
    const bool last = feed->nextOffset >= feed->endOffset;
    feed->append(std::move(*piece.value), last);
    if (!feed->opened) {
        // The stream opens with its first piece in hand; the next is read at once.
        openStream(feed);
        if (feed != feed_) co_return;
    }
    fill(feed);
}

void LocalPlayer::followPosition() {
    if (timer_) timer_->stop();
    timer_ = std::make_unique<RepeatingTimer>(main_, clock_, kPositionInterval, [this] { tick(); });
    timer_->start();
}

void LocalPlayer::tick() {
    if (!feed_) return;
    setPosition(double(feed_->startSample + feed_->played.load(std::memory_order_relaxed)) / kSampleRate);
    if (feed_->ended) pause();
}

void LocalPlayer::pause() {
    endStream();
    setPlaying(std::nullopt);
    if (timer_) timer_->stop();
    timer_.reset();
}

void LocalPlayer::stop() {
    pause();
    composer_.reset();
    loaded_.reset();
    setPosition(0);
}

void LocalPlayer::hold(std::optional<std::string> reason) {
    if (held_ == reason) return;
    held_ = std::move(reason);
    if (held_) stop();
    changed_.notify();
}

void LocalPlayer::fail() {
    stop();
    if (options_.notice) options_.notice(kCannotPlay);
}

void LocalPlayer::endStream() {
    if (stream_) stream_->stop();  // no pull runs or begins once it returns
    stream_.reset();
    feed_.reset();
}

void LocalPlayer::setPlaying(std::optional<UUID> id) {
    playing_ = std::move(id);
    changed_.notify();
}

void LocalPlayer::setPosition(double seconds) {
    position_ = seconds;
    changed_.notify();
}

}  // namespace orvan
