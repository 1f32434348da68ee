/*
 * Records one input of the sound server and keeps it on the right device. start() picks a device
 * and opens a stream whose samples go straight from the server's thread to the receiver; device
 * changes and ended streams come to the main loop, where a delayed follow() chooses again and
 * reopens if needed. All of this state belongs to the main loop, and callbacks reach it through
 * weak pointers. Losing the input closes the stream but leaves the source started, so a later
 * change can bring it back; only stop() ends that.
 */
#include "recordings/capture/MicrophoneSource.h"

#include <chrono>
#include <mutex>

#include "os/log/Log.h"
#include "recordings/capture/SourceBuffers.h"

namespace orvan {

namespace {

// How long the input must stay quiet before it is followed, since unplugging or switching a device
// can bring several changes in a row.
constexpr auto kFollowDelay = std::chrono::milliseconds(250);

// Seconds on the loop's own clock, so the follow limit obeys a manual clock as well.
double uptime(RunLoop& loop) {
    return std::chrono::duration<double>(loop.clock().continuousNow().time_since_epoch()).count();
}

// The open stream and what its callbacks share: the rate under a lock, the mono buffer touched only there.
struct DeviceInput {
    AudioDeviceID device;
    // What the stream was opened with; rateChanged() compares the device's present format with it.
    AudioFormat format;
    MonoBuffer mono;
    // Declared last, so it is destroyed before the buffer its callback writes to.
    std::unique_ptr<AudioRecordStream> stream;
};

}  // namespace

struct MicrophoneSource::State : std::enable_shared_from_this<State> {
    AudioServer& server;
    RunLoop& main;
    CoreAudioDevices devices;
    std::optional<AudioDeviceID> preferred;
    std::function<bool()> authorized;

    // Also the started flag: set from start() until stop(), even while no input is open.
    SourceDeliver deliver;
    SourceEventHandler event;
    std::shared_ptr<DeviceInput> input;
    // Survives close(), so reopen() can tell a switch from a return to the same device.
    std::optional<AudioDeviceID> device;
    std::vector<std::shared_ptr<AudioListener>> deviceListeners;
    std::shared_ptr<AudioListener> defaultInputListener;
    std::optional<TimerId> pendingFollow;
    // stop() leaves this alone, so stopping and starting again does not clear the count.
    InputFollows follows;

    State(Options& o)
        : server(o.server),
          main(o.main),
          devices(o.server),
          preferred(std::move(o.device)),
          authorized(std::move(o.authorized)) {}

    bool started() const { return static_cast<bool>(deliver); }

    std::string name() const {
        std::optional<AudioDeviceID> shown = device ? device : preferred ? preferred : devices.defaultInput();
        if (!shown) return "Microphone";
        return devices.name(*shown).value_or("Microphone");
    }

    // A preferred device counts only while the server gives a format for it; otherwise the default
    // input stands in, and with no default the result is empty.
    std::optional<AudioDeviceID> choose() const {
        if (preferred && devices.format(*preferred)) return preferred;
        return devices.defaultInput();
    }

    // Runs `work` here while this state lives (for listeners, whose handlers run on the main loop).
    std::function<void()> weakly(std::function<void(State&)> work) {
        std::weak_ptr<State> weak = weak_from_this();
        return [weak, work = std::move(work)] {
            if (auto s = weak.lock()) work(*s);
        };
    }

    // Runs `work` on the main loop while this state lives.
    std::function<void()> onMain(std::function<void(State&)> work) {
        std::weak_ptr<State> weak = weak_from_this();
        RunLoop* loop = &main;
        // The weak pointer is locked only inside the posted work, so the calling thread never
        // holds the state and cannot be the one to destroy it. `work` is copied because the
        // function may be called more than once.
        return [weak, loop, work = std::move(work)] {
            loop->post([weak, work] {
                if (auto s = weak.lock()) work(*s);
            });
        };
    }

    // Throws CaptureError and sets `input` and `device` only once the stream exists, so a failure
    // leaves the last device name in place. `deliver` must already be set, and a previous input
    // closed.
    void open(const AudioDeviceID& on) {
        auto format = devices.format(on);
        if (!format) throw CaptureError::noInput();
        auto opened = std::make_shared<DeviceInput>();
        opened->device = on;
        opened->format = *format;
        // A raw pointer, because the input owns the stream and a shared one in the stream's
        // callback could keep both alive. It holds as long as the stream is stopped before the
        // input is freed, as close() does.
        DeviceInput* raw = opened.get();
        // A copy for the server's thread, which therefore never reads the member that stop()
        // clears on the main loop.
        SourceDeliver handOn = deliver;
        RecordCallbacks callbacks;
        // On the server's thread: only copies channel 0 and hands it on.
        callbacks.deliver = [raw, handOn](const float* samples, std::size_t frames, const AudioFormat& f) {
            // Of two stereo frames 0.1, 0.9, 0.2, 0.9 this keeps 0.1 and 0.2, so n is 2.
            const std::size_t n = raw->mono.firstChannel(samples, frames, f.channels);
            if (n > 0) handOn(raw->mono.data(), n, f.rate);
        };
        // A stream that ends by itself is handled like a device change: follow() finds out what is
        // left.
        callbacks.ended = [schedule = onMain([](State& s) { s.scheduleFollow(); })](const AudioServerError&) {
            schedule();
        };
        try {
            opened->stream = server.record(on, *format, std::move(callbacks));
        } catch (const AudioServerError& error) {
            const bool creating = error.step() == AudioServerError::Step::createStream;
            throw CaptureError::coreAudio(creating ? "create the microphone's IO proc" : "start the microphone",
                                          error.status());
        }
        input = std::move(opened);
        device = on;
        // Listeners on this one device, removed again in close(). A null listener is not kept,
        // since close() calls remove() on what is in the list.
        if (auto alive = devices.listen(AudioProperty::sourceAlive, on, main.ref(),
                                        weakly([](State& s) { s.scheduleFollow(); }))) {
            deviceListeners.push_back(std::move(alive));
        }
        if (auto rate = devices.listen(AudioProperty::sourceFormat, on, main.ref(),
                                       weakly([](State& s) { s.rateChanged(); }))) {
            deviceListeners.push_back(std::move(rate));
        }
        log::capture().notice("microphone %{public}s: %{public}f Hz × %{public}ld, input only", name(), format->rate,
                              static_cast<long>(format->channels));
    }

    // Leaves `deliver`, `event` and the default listener in place, so the source still counts as
    // started and can reopen.
    void close() {
        for (auto& listener : deviceListeners) listener->remove();
        deviceListeners.clear();
        if (input) input->stream->stop();  // no callback runs once it returns
        input.reset();
    }

    // Can be called repeatedly. Clearing `deliver` last turns off started(), so a follow that was
    // already posted does nothing when it runs.
    void stop() {
        if (pendingFollow) main.cancel(*pendingFollow);
        pendingFollow.reset();
        if (defaultInputListener) defaultInputListener->remove();
        defaultInputListener.reset();
        close();
        deliver = nullptr;
        event = nullptr;
    }

    // Restarts the wait on every change: changes at 0, 100 and 200 ms give a single follow at 450
    // ms.
    void scheduleFollow() {
        if (!started()) return;
        if (pendingFollow) main.cancel(*pendingFollow);
        std::weak_ptr<State> weak = weak_from_this();
        pendingFollow = main.postAfter(kFollowDelay, [weak] {
            if (auto s = weak.lock()) {
                // Reset before following, so a later change or stop() does not cancel a timer that
                // has already fired.
                s->pendingFollow.reset();
                s->follow();
            }
        });
    }

    void send(SourceEvent e) {
        if (event) event(e);
    }

    // Checks permission first, then whether there is a device, and reopens only if something
    // really changed. The ended events here follow a close(), so no samples arrive after them.
    void follow() {
        if (!started()) return;
        if (!authorized()) {
            close();
            return send(SourceEvent::ended(SourceEnd::permissionRevoked));
        }
        auto chosen = choose();
        if (!chosen) {
            close();
            // The server itself went away: nothing to follow until it comes back.
            return send(SourceEvent::ended(server.connected() ? SourceEnd::deviceGone : SourceEnd::failed));
        }
        // `input` matters here: after a loss the chosen device can equal the last one although
        // nothing is recording.
        if (chosen == device && input && devices.isAlive(*chosen)) return;
        // Counted only here, so follows that change nothing do not use up the limit. Over the
        // limit, whatever was open stays as it is.
        if (!follows.record(uptime(main))) {
            log::capture().error(
                "microphone: more than %{public}ld input changes in %{public}ld s, left to the watchdog",
                InputFollows::limit, static_cast<long>(InputFollows::span));
            return;
        }
        reopen(*chosen);
    }

    void reopen(AudioDeviceID on) {  // a copy: closing the input frees its device name
        const std::optional<AudioDeviceID> before = device;
        close();
        try {
            open(on);
        } catch (const CaptureError& error) {
            log::capture().error("microphone did not follow the input: %{public}s", error.description());
            // With a default input still present the failure lies in opening it; without one, the
            // device is gone. There is no retry here: the next change schedules another follow.
            return send(SourceEvent::ended(devices.defaultInput() ? SourceEnd::failed : SourceEnd::deviceGone));
        }
        // Reopening the same device, as after a rate change, is no switch.
        if (device != before) send(SourceEvent::switched(name()));
    }

    // Acts at once, without the follow delay or the follow limit. A change in the channel count
    // alone also reopens, but without the log line.
    void rateChanged() {
        if (!started() || !input) return;
        auto format = devices.format(input->device);
        if (!format || *format == input->format) return;
        if (format->rate != input->format.rate) {
            log::capture().notice("microphone rate %{public}f → %{public}f Hz", input->format.rate, format->rate);
        }
        // A stream keeps the format it was made with: a new one records at the source's new rate.
        reopen(input->device);
    }
};

MicrophoneSource::MicrophoneSource(Options options) : state_(std::make_shared<State>(options)) {}

// Stops explicitly, because a handler running on the main loop may hold the state a little longer
// than this object lives.
MicrophoneSource::~MicrophoneSource() { state_->stop(); }

Task<bool> MicrophoneSource::request() { co_return authorized(); }

bool MicrophoneSource::authorized() { return true; }

const std::optional<AudioDeviceID>& MicrophoneSource::preferredDevice() const { return state_->preferred; }
const std::optional<AudioDeviceID>& MicrophoneSource::device() const { return state_->device; }
bool MicrophoneSource::hasInput() const { return state_->input != nullptr; }

std::string MicrophoneSource::name() const { return state_->name(); }

void MicrophoneSource::start(SourceDeliver deliver, SourceEventHandler event) {
    State& s = *state_;
    // A second start replaces the first, so there is one stream at most. The checks come next,
    // before the handlers are stored, so their errors leave the source stopped.
    s.stop();
    if (!s.authorized()) throw CaptureError::permissionDenied(SourceKind::microphone);
    auto chosen = s.choose();
    if (!chosen) throw CaptureError::noInput();
    s.deliver = std::move(deliver);
    s.event = std::move(event);
    try {
        s.open(*chosen);
    } catch (...) {
        // Clears the handlers stored above; otherwise started() would stay true without a stream.
        s.stop();
        throw;
    }
    // Added only after the stream is open. It outlives close(), which is how a source without an
    // input learns of a new default.
    s.defaultInputListener = s.devices.listen(AudioProperty::defaultSource, "", s.main.ref(),
                                              s.weakly([](State& st) { st.scheduleFollow(); }));
}

void MicrophoneSource::stop() { state_->stop(); }

}  // namespace orvan
