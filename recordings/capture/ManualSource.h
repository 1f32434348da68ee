#pragma once

// Two sources that need no sound server, so that captures run on audio known in advance: FixtureSource plays
// prepared samples in 10 ms blocks on a timer, at real time or faster, once or in a loop; ManualSource
// delivers exactly what its owner feeds it and sends the events it is told to.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/SerialQueue.h"
#include "recordings/capture/AudioSource.h"

namespace orvan {

class ManualSource final : public AudioSource {
public:
    ManualSource(SourceKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    SourceKind kind() const override { return kind_; }
    std::string name() const override { return name_; }
    // Throws the planted failure instead, once, keeping the closures it had.
    void start(SourceDeliver deliver, SourceEventHandler event) override;
    void stop() override;

    bool isRunning() const { return static_cast<bool>(deliver_); }
    long starts() const { return starts_; }
    std::optional<CaptureError> failNextStart;

    // Calls deliver (or the event handler) at once on the caller's thread, when started.
    void feed(const std::vector<float>& samples, double rate);
    void send(const SourceEvent& event);

private:
    SourceKind kind_;
    std::string name_;
    SourceDeliver deliver_;
    SourceEventHandler event_;
    long starts_ = 0;
};

class FixtureSource final : public AudioSource {
public:
    struct Options {
        SourceKind kind = SourceKind::microphone;
        std::string name;
        std::vector<float> frames;
        double sampleRate = 16000;
        double speed = 1;  // at least 0.01
        bool loop = false;
        bool endWhenDone = false;
        Clock& clock = systemClock();  // the timer's
    };

    explicit FixtureSource(Options options);
    // stop()
    ~FixtureSource() override;

    SourceKind kind() const override { return kind_; }
    std::string name() const override { return name_; }
    double sampleRate() const { return sampleRate_; }
    double speed() const { return speed_; }
    // Samples played so far (the position of the next one).
    long delivered() const;
    // Never fails. Delivers the first block at once, then one block every 10 ms / speed, on its own queue.
    void start(SourceDeliver deliver, SourceEventHandler event) override;
    // Stops the timer; a later start goes on from where the playing stopped.
    void stop() override;

    // The queue deliver and events run on ("orvan.capture.fixture").
    SerialQueue& queue() { return queue_; }

private:
    struct Play;

    SourceKind kind_;
    std::string name_;
    double sampleRate_;
    std::shared_ptr<const std::vector<float>> frames_;
    double speed_;
    bool loop_;
    bool endWhenDone_;
    Clock& clock_;
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::shared_ptr<long> position_ = std::make_shared<long>(0);
    std::shared_ptr<Play> play_;
    std::unique_ptr<RepeatingTimer> timer_;
    SerialQueue queue_;  // last: its thread ends first
};

}  // namespace orvan
