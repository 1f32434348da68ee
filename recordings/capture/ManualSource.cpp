/*
 * Plays known audio through the source interface: one class passes on what its owner hands it, on
 * the caller's thread, while the other cuts prepared samples into blocks on its own queue. A start
 * there makes a fresh Play, which the timer's closure shares, while the position and its lock
 * belong to the source and so outlast a start.
 */
#include "recordings/capture/ManualSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace orvan {

void ManualSource::start(SourceDeliver deliver, SourceEventHandler event) {
    if (failNextStart) {
        // The failure is copied and cleared before the throw, so the next start goes through.
        CaptureError failure = *failNextStart;
        failNextStart.reset();
        throw failure;
    }
    ++starts_;
    deliver_ = std::move(deliver);
    event_ = std::move(event);
}

void ManualSource::stop() {
    deliver_ = nullptr;
    event_ = nullptr;
}

void ManualSource::feed(const std::vector<float>& samples, double rate) {
    if (deliver_) deliver_(samples.data(), samples.size(), rate);
}

void ManualSource::send(const SourceEvent& event) {
    if (event_) event_(event);
}

// One start's playing: what each firing needs, and whether it still may run.
struct FixtureSource::Play {
    std::shared_ptr<const std::vector<float>> frames;
    std::shared_ptr<std::mutex> lock;
    std::shared_ptr<long> position;
    double rate;
    long block;
    bool loop;
    bool endWhenDone;
    SourceDeliver deliver;
    SourceEventHandler event;
    std::atomic<bool> live = true;
    bool ended = false;  // on the queue only

    void fire() {
        if (!live || ended) return;
        long from = 0;
        long to = 0;
        bool over = false;
        {
            // delivered() may read the position from another thread; the lock is released before
            // the event or deliver runs, so either may call delivered().
            std::lock_guard guard(*lock);
            const auto count = static_cast<long>(frames->size());
            from = *position;
            if (from >= count) {
                if (count == 0 || !loop) {
                    if (!endWhenDone) return;  // the timer keeps firing and delivers nothing
                    over = true;
                } else {
                    from = 0;
                }
            }
            if (!over) {
                // The last block may be short: 400 samples at 16,000 Hz play as 160, 160 and 80,
                // and with loop the next firing begins again at 0.
                to = std::min(from + block, count);
                *position = to;
            }
        }
        if (over) {
            ended = true;  // the timer is as good as cancelled
            if (event) event(SourceEvent::ended(SourceEnd::deviceGone));
            return;
        }
        deliver(frames->data() + from, static_cast<std::size_t>(to - from), rate);
    }
};

FixtureSource::FixtureSource(Options options)
    : kind_(options.kind),
      name_(std::move(options.name)),
      sampleRate_(options.sampleRate),
      frames_(std::make_shared<const std::vector<float>>(std::move(options.frames))),
      speed_(std::max(options.speed, 0.01)),
      loop_(options.loop),
      endWhenDone_(options.endWhenDone),
      clock_(options.clock) {}

FixtureSource::~FixtureSource() { stop(); }

long FixtureSource::delivered() const {
    std::lock_guard guard(*lock_);
    return *position_;
}

void FixtureSource::start(SourceDeliver deliver, SourceEventHandler event) {
    stop();
    auto play = std::make_shared<Play>();
    play->frames = frames_;
    play->lock = lock_;
    play->position = position_;
    play->rate = sampleRate_;
    // 10 ms of audio; a rate that is not a finite number above 0 plays one sample a block.
    play->block = std::isfinite(sampleRate_) && sampleRate_ >= 100 ? static_cast<long>(sampleRate_ / 100) : 1L;
    play->loop = loop_;
    play->endWhenDone = endWhenDone_;
    play->deliver = std::move(deliver);
    play->event = std::move(event);
    play_ = play;
    // Speed 2 gives 5,000,000 ns; the floor of 0.01 on the speed keeps the interval at 1 s or
    // less.
    const auto interval = Duration(static_cast<Duration::rep>(10'000'000.0 / speed_));
    timer_ = std::make_unique<RepeatingTimer>(queue_, clock_, interval, [play] { play->fire(); });
    queue_.post([play] { play->fire(); });  // the first block at once
    timer_->start();
}

void FixtureSource::stop() {
    if (!play_) return;
    // Cleared before the timer stops, so a firing already queued returns at once. The empty sync
    // then waits out one that is running; on the queue itself that wait would never end, so it is
    // skipped.
    play_->live = false;
    timer_->stop();
    if (!queue_.isCurrent()) queue_.sync([] {});  // no firing is still running
    timer_.reset();
    play_.reset();
}

}  // namespace orvan
