/*
 * Records the default sink's monitor, hands on mono blocks, and keeps doing so as the audio setup
 * changes. State does the work: make() opens a stream and its listeners, tearDown() undoes that,
 * and followOutput() runs one after the other when the sink, the monitor or its format changes or
 * the stream fails. Audio passes straight from the server's thread to deliver, while events,
 * rebuilds and the permission watch run on the main loop. The callback does not touch State; it
 * shares the rate with the main loop through a locked TapLayout.
 */
#include "recordings/capture/MeetingAudioSource.h"

#include <chrono>
#include <mutex>

#include "base/async/RepeatingTimer.h"
#include "os/log/Log.h"
#include "recordings/capture/CoreAudioDevices.h"
#include "recordings/capture/SourceBuffers.h"
#include "base/async/Clock.h"

namespace orvan {

namespace {

constexpr auto kPermissionWatch = std::chrono::seconds(5);

double steadySeconds() {
    return std::chrono::duration<double>(systemClock().monotonicNow().time_since_epoch()).count();
}

// The rate and channels at which callbacks arrive: read by the callback, corrected by it or the main loop.
struct TapLayout {
    std::mutex lock;
    double rate = 48000;
    int channels = 2;
};

// What one build's callback holds: touched only on the server's thread, except `layout`.
struct Build {
    std::shared_ptr<TapLayout> layout = std::make_shared<TapLayout>();
    MonoBuffer mono;
    DeliveredRate meter;
    std::unique_ptr<AudioRecordStream> stream;
    std::string monitor;
};

}  // namespace

struct MeetingAudioSource::State : std::enable_shared_from_this<State> {
    AudioServer& server;
    RunLoop& main;
    CoreAudioDevices devices;
    std::function<SystemAudioPermission()> permission;
    std::function<double()> arrival;

    SourceDeliver deliver;
    SourceEventHandler event;
    std::shared_ptr<Build> build;
    std::shared_ptr<AudioListener> outputListener;
    std::vector<std::shared_ptr<AudioListener>> buildListeners;  // alive, then format
    std::unique_ptr<RepeatingTimer> permissionWatch;
    InputFollows failures;      // rebuilds after a stream failed, so a failing stream cannot spin
    bool followFailed = false;  // ended(failed) was sent for the last follow; a later success clears it

    explicit State(Options& o)
        : server(o.server),
          main(o.main),
          devices(o.server),
          permission(std::move(o.permission)),
          arrival(o.arrival ? std::move(o.arrival) : std::function<double()>(steadySeconds)) {
        if (!permission) {
            AudioServer* s = &server;
            permission = [s] { return systemAudioPermission(*s); };
        }
    }

    bool started() const { return static_cast<bool>(deliver); }

    // Wraps work for listeners and timers so that they do not keep State alive: the work runs only
    // if State still exists, and the locked pointer holds it until the work returns.
    std::function<void()> weakly(std::function<void(State&)> work) {
        std::weak_ptr<State> weak = weak_from_this();
        return [weak, work = std::move(work)] {
            if (auto s = weak.lock()) work(*s);
        };
    }

    void send(SourceEvent e) {
        if (event) event(e);
    }

    // Makes the stream of the default sink's monitor, its listeners, and starts it.
    void make() {
        if (!devices.defaultOutput()) throw CaptureError::noInput();
        auto monitor = server.source(kDefaultMonitor);
        if (!monitor) throw CaptureError::noInput();
        // Written as a negation so that a NaN rate is refused too.
        if (!(monitor->rate > 0) || monitor->channels < 1) throw CaptureError::noInput();
        auto made = std::make_shared<Build>();
        made->monitor = monitor->name;
        {
            std::lock_guard lock(made->layout->lock);
            made->layout->rate = monitor->rate;
            made->layout->channels = monitor->channels;
        }
        // A raw pointer, because the Build owns the stream that is given this callback and a
        // shared one would form a cycle. It stays valid since tearDown() stops the stream before
        // it releases the Build.
        Build* raw = made.get();
        // Copies, so the server's thread does not read members that stop() clears on the main
        // loop.
        SourceDeliver handOn = deliver;
        std::function<double()> now = arrival;
        RecordCallbacks callbacks;
        // On the server's thread: folds, measures, hands on.
        callbacks.deliver = [raw, handOn, now](const float* samples, std::size_t frames, const AudioFormat& f) {
            double rate;
            {
                std::lock_guard lock(raw->layout->lock);
                rate = raw->layout->rate;
            }
            const std::size_t n = raw->mono.average(samples, frames, f.channels);
            if (n == 0) return;
            // The rate changes only after two measurements in a row agree. With 48,000 reported, a
            // first 44,100 is just remembered and its block still goes out as 48,000; a second
            // 44,100 corrects the layout and this very block. A measurement equal to the current
            // rate forgets the candidate, so a single outlier changes nothing.
            if (auto measured = raw->meter.add(static_cast<long>(n), now())) {
                if (*measured == rate) {
                    raw->meter.candidate.reset();
                } else {
                    const auto old = raw->meter.candidate;
                    raw->meter.candidate = measured;
                    if (old && *old == *measured) {
                        log::capture().error("meeting audio arrives at %{public}f Hz, not %{public}f Hz: corrected",
                                             *measured, rate);
                        std::lock_guard lock(raw->layout->lock);
                        raw->layout->rate = *measured;
                        rate = *measured;
                    }
                }
            }
            handOn(raw->mono.data(), n, rate);
        };
        std::weak_ptr<State> weak = weak_from_this();
        RunLoop* loop = &main;
        callbacks.ended = [weak, loop](const AudioServerError& error) {
            const std::string why = error.description();
            // The text is copied out because error is only a reference here, and the work moves to
            // the main loop, where State is used. The weak pointer lets a late failure find
            // nothing once the source is gone.
            loop->post([weak, why] {
                if (auto s = weak.lock()) s->streamFailed(why);
            });
        };
        try {
            made->stream =
                server.record(std::string(kDefaultMonitor), {monitor->rate, monitor->channels}, std::move(callbacks));
        } catch (const AudioServerError& error) {
            // The server's step is translated to the errors start() promises; a step not named
            // here counts as a failure to start.
            switch (error.step()) {
                case AudioServerError::Step::connect: throw CaptureError::coreAudio("process object", error.status());
                case AudioServerError::Step::createStream:
                    throw CaptureError::coreAudio("create the IO proc", error.status());
                default: throw CaptureError::coreAudio("start the aggregate device", error.status());
            }
        }
        // Set only once recording has begun, so a make() that throws leaves no build behind and
        // monitor() stays empty.
        build = std::move(made);
        if (auto alive = devices.listen(AudioProperty::sourceAlive, build->monitor, main.ref(),
                                        weakly([](State& s) { s.checkAlive(); }))) {
            buildListeners.push_back(std::move(alive));
        }
        if (auto format = devices.listen(AudioProperty::sourceFormat, build->monitor, main.ref(),
                                         weakly([](State& s) { s.formatChanged(); }))) {
            buildListeners.push_back(std::move(format));
        }
        log::capture().notice("meeting audio on %{public}s: tap %{public}f Hz × %{public}u", build->monitor,
                              monitor->rate, static_cast<unsigned>(monitor->channels));
    }

    void tearDown() {
        for (auto& listener : buildListeners) listener->remove();
        buildListeners.clear();
        if (build && build->stream) build->stream->stop();  // no callback runs once it returns
        build.reset();
    }

    void stop() {
        if (permissionWatch) permissionWatch->stop();
        permissionWatch.reset();
        if (outputListener) outputListener->remove();
        outputListener.reset();
        tearDown();
        // An empty deliver is what makes started() false, so listener, timer or failure work still
        // waiting on the main loop returns without effect until the next start.
        deliver = nullptr;
        event = nullptr;
        followFailed = false;
    }

    // The old stream is gone before the new one is tried. If make() throws, deliver and the
    // default sink listener stay, so a later change of sink tries again.
    void followOutput() {
        if (!started()) return;
        tearDown();
        try {
            make();
            followFailed = false;
        } catch (const CaptureError& error) {
            log::capture().error("meeting audio could not follow the output: %{public}s", error.description());
            // Several notices of one loss (the sink, its monitor, the stream) end the source once.
            if (!followFailed) send(SourceEvent::ended(SourceEnd::failed));
            followFailed = true;
        }
    }

    void checkAlive() {
        if (!started() || !build) return;
        // The notice says only that something changed, so the state is asked for; a monitor that
        // is still there keeps its stream.
        if (!devices.isAlive(build->monitor)) followOutput();
    }

    void formatChanged() {
        if (!started() || !build) return;
        auto format = devices.format(build->monitor);
        if (!format) return;
        AudioFormat current;
        {
            std::lock_guard lock(build->layout->lock);
            current = {build->layout->rate, build->layout->channels};
        }
        log::capture().notice(
            "meeting audio: %{public}f Hz × %{public}ld (device %{public}f Hz, stream %{public}f Hz, "
            "tap %{public}f Hz), input buffers %{public}s",
            format->rate, static_cast<long>(format->channels), format->rate, current.rate, build->stream->format().rate,
            std::to_string(format->channels));
        // A stream keeps the format it was made with: a new one records at the monitor's new format.
        if (*format != build->stream->format()) followOutput();
    }

    void streamFailed(const std::string& why) {
        if (!started()) return;
        log::capture().error("meeting audio stream ended: %{public}s", why);
        const double now = std::chrono::duration<double>(main.clock().continuousNow().time_since_epoch()).count();
        // When record() refuses, the source ends instead of rebuilding once more; the stream is
        // released but the sink listener remains.
        if (!failures.record(now)) {
            tearDown();
            if (!followFailed) send(SourceEvent::ended(SourceEnd::failed));
            followFailed = true;
            return;
        }
        followOutput();
    }

    void watchTick() {
        if (!started() || !permissionWatch) return;
        // Only a clear denial ends the source; unknown lets it run on.
        if (permission() != SystemAudioPermission::denied) return;
        // Stopped first, so later ticks cannot send the event again.
        permissionWatch->stop();
        log::capture().error("meeting audio: System Audio Recording turned off");
        send(SourceEvent::ended(SourceEnd::permissionRevoked));
    }
};

MeetingAudioSource::MeetingAudioSource(Options options) : state_(std::make_shared<State>(options)) {}

MeetingAudioSource::~MeetingAudioSource() { state_->stop(); }

std::string MeetingAudioSource::monitor() const { return state_->build ? state_->build->monitor : std::string(); }

void MeetingAudioSource::start(SourceDeliver deliver, SourceEventHandler event) {
    State& s = *state_;
    s.stop();
    if (s.permission() == SystemAudioPermission::denied) throw CaptureError::permissionDenied(SourceKind::meetingAudio);
    s.deliver = std::move(deliver);
    s.event = std::move(event);
    try {
        s.devices.ownProcessObject();
        s.make();
    } catch (...) {
        // Undoes a partial start: deliver was set above, and left in place it would make started()
        // true with no stream behind it.
        s.stop();
        throw;
    }
    // Asked again because the answer can change once a stream has been opened; a denial now undoes
    // the start.
    if (s.permission() == SystemAudioPermission::denied) {
        log::capture().error("meeting audio: System Audio Recording declined");
        s.stop();
        throw CaptureError::permissionDenied(SourceKind::meetingAudio);
    }
    s.outputListener =
        s.devices.listen(AudioProperty::defaultSink, "", s.main.ref(), s.weakly([](State& st) { st.followOutput(); }));
    s.permissionWatch = std::make_unique<RepeatingTimer>(s.main, s.main.clock(), kPermissionWatch,
                                                         s.weakly([](State& st) { st.watchTick(); }));
    s.permissionWatch->start();
}

void MeetingAudioSource::stop() { state_->stop(); }

}  // namespace orvan
