// The sound server through libpulse's asynchronous API on its threaded main loop. libpulse is loaded with
// dlopen on first use, so that a start of the app never loads it (nor the libraries under it); only its
// headers are seen here, and every call goes through the table below.

#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/async/BlockingGuard.h"
#include "os/audio/AudioServer.h"
#include "os/audio/AudioServerState.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

// audioerror is written out in a header without libpulse, so the build stops here if one of its
// numbers differs from the library's.
static_assert(audioerror::invalid == PA_ERR_INVALID && audioerror::noEntity == PA_ERR_NOENTITY &&
              audioerror::connectionRefused == PA_ERR_CONNECTIONREFUSED &&
              audioerror::connectionTerminated == PA_ERR_CONNECTIONTERMINATED && audioerror::killed == PA_ERR_KILLED);

// The functions in use, expanded once to declare a pointer for each and once to look each up. A
// call to a further function needs its name added here, or pulse() has no member for it.
#define ORVAN_PULSE_FUNCTIONS(X)                                                                                       \
    X(pa_threaded_mainloop_new)                                                                                        \
    X(pa_threaded_mainloop_free)                                                                                       \
    X(pa_threaded_mainloop_start)                                                                                      \
    X(pa_threaded_mainloop_stop)                                                                                       \
    X(pa_threaded_mainloop_lock)                                                                                       \
    X(pa_threaded_mainloop_unlock) X(pa_threaded_mainloop_get_api) X(pa_threaded_mainloop_in_thread) X(pa_context_new) \
        X(pa_context_unref) X(pa_context_connect) X(pa_context_disconnect) X(pa_context_get_state)                     \
            X(pa_context_set_state_callback) X(pa_context_set_subscribe_callback) X(pa_context_subscribe)              \
                X(pa_context_get_server_info) X(pa_context_get_source_info_list)                                       \
                    X(pa_context_get_source_info_by_index) X(pa_context_errno) X(pa_operation_unref) X(pa_stream_new)  \
                        X(pa_stream_unref) X(pa_stream_connect_record) X(pa_stream_connect_playback)                   \
                            X(pa_stream_disconnect) X(pa_stream_set_read_callback) X(pa_stream_set_write_callback)     \
                                X(pa_stream_set_state_callback) X(pa_stream_get_state) X(pa_stream_peek)               \
                                    X(pa_stream_drop) X(pa_stream_begin_write) X(pa_stream_cancel_write)               \
                                        X(pa_stream_write) X(pa_stream_cork) X(pa_stream_drain) X(pa_strerror)

// Filled in the constructor and only read afterwards, so it needs no lock. Check failure before
// using a pointer: after a failed load, some or all of them are null.
struct PulseLibrary {
    std::string failure;  // why it could not be loaded; empty once loaded
// decltype only reads the declaration, so the program gets no link dependency on the library. The
// leading :: names the global function, not the member being declared.
#define ORVAN_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
    ORVAN_PULSE_FUNCTIONS(ORVAN_PULSE_MEMBER)
#undef ORVAN_PULSE_MEMBER

    PulseLibrary() {
        void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : "libpulse.so.0 could not be loaded";
            return;
        }
        bool complete = true;
// A missing function does not end the lookup but makes the whole library count as unusable;
// start() then gives up before it calls anything from the table.
#define ORVAN_PULSE_FIND(name)                                         \
    name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && name != nullptr;
        ORVAN_PULSE_FUNCTIONS(ORVAN_PULSE_FIND)
#undef ORVAN_PULSE_FIND
        if (!complete) failure = "the libpulse.so.0 found lacks functions this program calls";
    }
};

const PulseLibrary& pulse() {
    static const PulseLibrary* library = new PulseLibrary();  // never unloaded: its thread may outlive main
    return *library;
}

// A source as libpulse reports it, with the index its events name.
struct KnownSource {
    std::uint32_t index;
    AudioSourceInfo info;
};

// Copies into owned strings, because libpulse's structure is valid only during the callback. A
// source without a description shows its name. A microphone has PA_INVALID_INDEX in
// monitor_of_sink and so gets monitor = false.
AudioSourceInfo infoOf(const pa_source_info& i) {
    AudioSourceInfo info;
    info.name = i.name != nullptr ? i.name : "";
    info.description = i.description != nullptr ? i.description : info.name;
    info.rate = static_cast<double>(i.sample_spec.rate);
    info.channels = i.sample_spec.channels;
    info.monitor = i.monitor_of_sink != PA_INVALID_INDEX;
    info.sink = i.monitor_of_sink_name != nullptr ? i.monitor_of_sink_name : "";
    return info;
}

// Everything the main loop's thread touches; held by the server and by each stream.
struct Connection : std::enable_shared_from_this<Connection> {
    const PulseAudioServerOptions options;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    AudioServerState state;

    // Under the main loop's lock: the picture as it is being assembled.
    bool haveServerInfo = false;
    bool haveSources = false;
    // True once both replies of the current connection are in. Until then the fields below fill up
    // unpublished, so no listener hears of half a picture.
    bool ready = false;
    std::optional<std::string> defaultSource, defaultSink;
    std::vector<KnownSource> known;

    std::mutex readyMutex;
    std::condition_variable readyChanged;
    std::atomic<bool> connectedNow = false;
    std::atomic<bool> settled = false;  // the first attempt to connect has ended, one way or the other
    std::string failure;

    explicit Connection(PulseAudioServerOptions o) : options(std::move(o)) {}
    // The loop ends with the last holder: the server, or a stream that outlived it.
    ~Connection() { shutdown(); }

    // Locks the main loop unless called on its own thread (from a callback), where it is held already.
    struct Lock {
        pa_threaded_mainloop* loop;
        bool held;
        // `held` says that this object took the lock. libpulse's lock may not be taken on the
        // loop's own thread, so there it stays false and the destructor unlocks nothing. A null
        // loop is passed over as well.
        explicit Lock(pa_threaded_mainloop* l)
            : loop(l), held(l != nullptr && !pulse().pa_threaded_mainloop_in_thread(l)) {
            if (held) pulse().pa_threaded_mainloop_lock(loop);
        }
        ~Lock() {
            if (held) pulse().pa_threaded_mainloop_unlock(loop);
        }
    };

    // Begins the first attempt to connect without waiting for its result. On false, begin() calls
    // shutdown(), which leaves loop null, and record() and play() take that as their sign to
    // throw. Each failing path calls settle(), so waitReady() does not run to its timeout.
    bool start() {
        const PulseLibrary& pa = pulse();
        if (!pa.failure.empty()) {
            failure = pa.failure;
            log::capture().error("sound server unavailable: %{public}s", failure);
            settle();
            return false;
        }
        loop = pa.pa_threaded_mainloop_new();
        if (loop == nullptr) {
            failure = "the sound server's thread could not be made";
            settle();
            return false;
        }
        // Held until the thread has started, so no callback runs while the context is still being
        // set up.
        Lock lock(loop);
        connect();
        if (pa.pa_threaded_mainloop_start(loop) < 0) {
            failure = "the sound server's thread could not start";
            settle();
            return false;
        }
        return true;
    }

    void shutdown() {
        if (loop == nullptr) return;
        const PulseLibrary& pa = pulse();
        {
            // The inner scope gives the lock back before pa_threaded_mainloop_stop(), which waits
            // for the loop's thread. That thread needs the lock to finish, so stopping with it
            // held would hang.
            Lock lock(loop);
            dropContext();
            if (retry != nullptr) {
                pa.pa_threaded_mainloop_get_api(loop)->time_free(retry);
                retry = nullptr;
            }
        }
        pa.pa_threaded_mainloop_stop(loop);
        pa.pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }

    // On the loop's thread (or before it runs).
    void connect() {
        const PulseLibrary& pa = pulse();
        pa_mainloop_api* api = pa.pa_threaded_mainloop_get_api(loop);
        context = pa.pa_context_new(api, options.applicationName.c_str());
        if (context == nullptr) {
            scheduleRetry();
            return settle();
        }
        pa.pa_context_set_state_callback(context, &Connection::onContextState, this);
        pa.pa_context_set_subscribe_callback(context, &Connection::onEvent, this);
        const char* address = options.address ? options.address->c_str() : nullptr;
        // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server itself; the retry timer
        // finds one that comes up later.
        if (pa.pa_context_connect(context, address, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            scheduleRetry();
            settle();
        }
    }

    void dropContext() {
        if (context == nullptr) return;
        const PulseLibrary& pa = pulse();
        // Cleared first because pa_context_disconnect() reports the state TERMINATED. With
        // onContextState() still attached, that would come back into this method and schedule a
        // retry, even during shutdown().
        pa.pa_context_set_state_callback(context, nullptr, nullptr);
        pa.pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa.pa_context_disconnect(context);
        pa.pa_context_unref(context);
        context = nullptr;
    }

    void scheduleRetry() {
        if (retry != nullptr) return;
        timeval when{};
        gettimeofday(&when, nullptr);
        // The timer takes a point in wall-clock time, not a span, hence now plus one second.
        when.tv_sec += 1;
        pa_mainloop_api* api = pulse().pa_threaded_mainloop_get_api(loop);
        retry = api->time_new(
            api, &when,
            [](pa_mainloop_api* a, pa_time_event* e, const timeval*, void* self) {
                auto* c = static_cast<Connection*>(self);
                // Freed and cleared before connect(), which may fail at once and call
                // scheduleRetry(); that would find the old timer and set no new one.
                a->time_free(e);
                c->retry = nullptr;
                c->connect();
            },
            this);
    }

    // connectedNow and the published picture are in place before settle() wakes waitReady(), so a
    // caller that gets true can read sources and defaults straight away.
    void setReady(bool isReady) {
        ready = isReady;
        connectedNow = isReady;
        publish();
        settle();
    }

    // `settled` turns true once and stays so. Taking the mutex before notifying closes the gap
    // between a waiter's check and its going to sleep; a notice falling in that gap would be lost
    // and the wait would run to its timeout.
    void settle() {
        settled = true;
        std::lock_guard lock(readyMutex);
        readyChanged.notify_all();
    }

    // Builds a whole picture each time and leaves the comparison to AudioServerState. While not
    // ready the picture is empty, so after a loss the getters answer empty or none.
    void publish() {
        AudioServerSnapshot next;
        if (ready) {
            next.connected = true;
            next.defaultSource = defaultSource;
            next.defaultSink = defaultSink;
            for (const KnownSource& k : known) next.sources.push_back(k.info);
        }
        state.publish(std::move(next));
    }

    // Clears both flags so that the next context has to deliver both replies again. When no
    // connection came before, the empty picture equals the published one and no listener is
    // called.
    void lost() {
        haveServerInfo = haveSources = false;
        known.clear();
        defaultSource.reset();
        defaultSink.reset();
        if (ready) log::capture().notice("sound server gone");
        setReady(false);
    }

    static void onContextState(pa_context* context, void* self) {
        auto* c = static_cast<Connection*>(self);
        const PulseLibrary& pa = pulse();
        switch (pa.pa_context_get_state(context)) {
            case PA_CONTEXT_READY: {
                // Subscribing comes before the two requests, so that a change made while the
                // replies are under way still arrives as an event. The other way round, a source
                // plugged in between could be missed.
                pa.pa_operation_unref(pa.pa_context_subscribe(
                    context,
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                    nullptr, nullptr));
                c->requestServerInfo();
                pa.pa_operation_unref(pa.pa_context_get_source_info_list(context, &Connection::onSourceList, c));
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                c->lost();
                // The old context goes before the retry is set, since connect() overwrites the
                // pointer without releasing what it held.
                c->dropContext();
                c->scheduleRetry();
                break;
            default: break;
        }
    }

    void requestServerInfo() {
        pulse().pa_operation_unref(pulse().pa_context_get_server_info(context, &Connection::onServerInfo, this));
    }

    void completeIfWhole() {
        // The two replies may finish in either order; the second finds both flags set and turns
        // ready on. After that, a further reply only publishes what is new.
        if (!ready && haveServerInfo && haveSources) {
            setReady(true);
        } else if (ready) {
            publish();
        }
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* c = static_cast<Connection*>(self);
        if (info == nullptr) return;
        c->defaultSource =
            info->default_source_name != nullptr ? std::optional<std::string>(info->default_source_name) : std::nullopt;
        c->defaultSink =
            info->default_sink_name != nullptr ? std::optional<std::string>(info->default_sink_name) : std::nullopt;
        c->haveServerInfo = true;
        c->completeIfWhole();
    }

    // Overwrites the source of the same index or inserts a new one in index order. With 1 and 4
    // known, a source 3 is appended and sorted to 1, 3, 4. The first list and an event can both
    // report one source, and the index keeps it from appearing twice.
    void upsert(const pa_source_info& i) {
        KnownSource source{i.index, infoOf(i)};
        for (KnownSource& k : known) {
            if (k.index == i.index) {
                k = std::move(source);
                return;
            }
        }
        known.push_back(std::move(source));
        std::sort(known.begin(), known.end(),
                  [](const KnownSource& a, const KnownSource& b) { return a.index < b.index; });
    }

    static void onSourceList(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* c = static_cast<Connection*>(self);
        // The list comes as one call for each source with eol 0, then a last call with eol set and
        // no source.
        if (eol != 0) {
            c->haveSources = true;
            c->completeIfWhole();
            return;
        }
        if (info != nullptr) c->upsert(*info);
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* c = static_cast<Connection*>(self);
        // The closing call carries no source. Nor is there one to store if it went away before the
        // request was served; its REMOVE event takes it out of the list.
        if (eol != 0 || info == nullptr) return;
        c->upsert(*info);
        if (c->ready) c->publish();
    }

    // An event says that something changed, not what it is now, so a new or changed source is
    // fetched by index and arrives in onSourceInfo(). A removed one can no longer be fetched and
    // is erased directly.
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
        auto* c = static_cast<Connection*>(self);
        const PulseLibrary& pa = pulse();
        const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            c->requestServerInfo();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                std::erase_if(c->known, [index](const KnownSource& k) { return k.index == index; });
                if (c->ready) c->publish();
            } else {
                pa.pa_operation_unref(
                    pa.pa_context_get_source_info_by_index(context, index, &Connection::onSourceInfo, c));
            }
        }
    }

    int lastError() const { return context != nullptr ? pulse().pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED; }

    // Under the loop's lock: a new stream, or the error of making it.
    pa_stream* newStream(const char* name, AudioFormat format) {
        if (!ready || context == nullptr) {
            throw AudioServerError(AudioServerError::Step::connect, PA_ERR_CONNECTIONREFUSED,
                                   failure.empty() ? "not connected" : failure);
        }
        // Written as a negated range so that NaN is refused too, as each comparison with it is
        // false. The bounds let the casts below hold the values; a fraction is cut off, so 44100.5
        // becomes 44100.
        if (!(format.rate >= 1 && format.rate <= PA_RATE_MAX) || format.channels < 1 ||
            format.channels > PA_CHANNELS_MAX) {
            throw AudioServerError(AudioServerError::Step::createStream, PA_ERR_INVALID);
        }
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.rate),
                            static_cast<std::uint8_t>(format.channels)};
        pa_stream* stream = pulse().pa_stream_new(context, name, &spec, nullptr);
        if (stream == nullptr) {
            const int status = lastError();
            throw AudioServerError(AudioServerError::Step::createStream, status, pulse().pa_strerror(status));
        }
        return stream;
    }
};

// Detaches a stream from its callbacks, disconnects it if it got that far and lets it go.
void releaseStream(pa_stream*& stream) {
    // The caller holds the loop's lock. Callbacks run under that lock, so none is running on
    // another thread, and once cleared none can start; stop() relies on this. Setting the owner's
    // pointer to null makes a second call do nothing and lets onRead() notice a stop from within
    // deliver.
    if (stream == nullptr) return;
    const PulseLibrary& pa = pulse();
    pa.pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa.pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa.pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (pa.pa_stream_get_state(stream) == PA_STREAM_READY || pa.pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        pa.pa_stream_disconnect(stream);
    }
    pa.pa_stream_unref(stream);
    stream = nullptr;
}

class PulseRecordStream final : public AudioRecordStream {
public:
    PulseRecordStream(std::shared_ptr<Connection> connection, const std::string& source, AudioFormat format,
                      RecordCallbacks callbacks)
        : connection_(std::move(connection)), format_(format), callbacks_(std::move(callbacks)) {
        const PulseLibrary& pa = pulse();
        Connection::Lock lock(connection_->loop);
        stream_ = connection_->newStream("Recording", format);
        pa.pa_stream_set_read_callback(stream_, &PulseRecordStream::onRead, this);
        pa.pa_stream_set_state_callback(stream_, &PulseRecordStream::onState, this);
        // About 100 ms of audio per read: one for each level the meter shows (one each 100 ms). The server runs
        // a source at the shortest latency its streams ask, and wakes its thread and each stream's for every
        // piece it hands on: 50 ms reads cost this client's sound thread and mix queue twice the wake-ups, and
        // every other program recording the same source with them.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Bytes in a tenth of a second: 48000 Hz stereo gives 4800 frames times 2 channels times 4
        // bytes, 38400; 44100 Hz mono gives 17640.
        attr.fragsize = static_cast<std::uint32_t>(format.rate / 10) * static_cast<std::uint32_t>(format.channels) * 4;
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // PA_STREAM_DONT_MOVE ties the stream to its source: the server does not carry it over to
        // another one, and losing the source ends in onState().
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa.pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
            const int status = connection_->lastError();
            // No destructor runs for an object whose constructor throws, so the stream is released
            // by hand. The status is read first because the release may change the context's last
            // error.
            release();
            throw AudioServerError(AudioServerError::Step::connectStream, status, pa.pa_strerror(status));
        }
    }
    ~PulseRecordStream() override { stop(); }

    void stop() override {
        Connection::Lock lock(connection_->loop);
        release();
    }
    AudioFormat format() const override { return format_; }

private:
    void release() { releaseStream(stream_); }

    static void onRead(pa_stream* stream, std::size_t, void* self) {
        auto* s = static_cast<PulseRecordStream*>(self);
        const PulseLibrary& pa = pulse();
        const std::size_t frameBytes = 4 * static_cast<std::size_t>(s->format_.channels);
        // Empties the buffer piece by piece until peek reports 0 bytes. A stereo frame takes 8
        // bytes, so a piece of 38400 bytes is delivered as 4800 frames.
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa.pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            // A hole (no data) is dropped: the source's owner counts what did not come.
            if (data != nullptr && bytes >= frameBytes && s->callbacks_.deliver) {
                s->callbacks_.deliver(static_cast<const float*>(data), bytes / frameBytes, s->format_);
                if (s->stream_ == nullptr) return;  // stopped from inside deliver: the stream is gone
            }
            // Needed for a hole as well: until it is dropped, peek shows the same piece again and
            // the loop would not end.
            pa.pa_stream_drop(stream);
        }
    }

    static void onState(pa_stream* stream, void* self) {
        auto* s = static_cast<PulseRecordStream*>(self);
        const pa_stream_state_t state = pulse().pa_stream_get_state(stream);
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
        const int status = s->connection_->lastError();
        // Keeps `ended` to one call. The stream itself stays until stop() or the destructor
        // releases it.
        pulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (s->callbacks_.ended) {
            s->callbacks_.ended(AudioServerError(AudioServerError::Step::stream, status, pulse().pa_strerror(status)));
        }
    }

    std::shared_ptr<Connection> connection_;
    AudioFormat format_;
    RecordCallbacks callbacks_;
    pa_stream* stream_ = nullptr;
};

class PulsePlaybackStream final : public AudioPlaybackStream {
public:
    PulsePlaybackStream(std::shared_ptr<Connection> connection, AudioFormat format, PlaybackCallbacks callbacks)
        : connection_(std::move(connection)), format_(format), callbacks_(std::move(callbacks)) {
        const PulseLibrary& pa = pulse();
        Connection::Lock lock(connection_->loop);
        stream_ = connection_->newStream("Playback", format);
        pa.pa_stream_set_write_callback(stream_, &PulsePlaybackStream::onWrite, this);
        pa.pa_stream_set_state_callback(stream_, &PulsePlaybackStream::onState, this);
        if (pa.pa_stream_connect_playback(stream_, nullptr, nullptr, static_cast<pa_stream_flags_t>(0), nullptr,
                                          nullptr) < 0) {
            const int status = connection_->lastError();
            release();
            throw AudioServerError(AudioServerError::Step::connectStream, status, pa.pa_strerror(status));
        }
    }
    ~PulsePlaybackStream() override { stop(); }

    void stop() override {
        Connection::Lock lock(connection_->loop);
        release();
    }
    void setPaused(bool paused) override {
        Connection::Lock lock(connection_->loop);
        // After stop() there is no stream left and the call does nothing.
        if (stream_ != nullptr)
            pulse().pa_operation_unref(pulse().pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr));
    }

private:
    void release() { releaseStream(stream_); }

    // Lets only the first end through, so a stream that fails after it has drained does not report
    // twice. done_ is set before the handler runs, in case the handler brings about another end.
    void finish(std::optional<AudioServerError> error) {
        if (done_) return;
        done_ = true;
        if (callbacks_.finished) callbacks_.finished(std::move(error));
    }

    static void onWrite(pa_stream* stream, std::size_t requested, void* self) {
        auto* s = static_cast<PulsePlaybackStream*>(self);
        // The server may ask for more while the drain runs; the sound has ended, so pull is not
        // called again.
        if (s->ending_) return;
        const PulseLibrary& pa = pulse();
        const std::size_t frameBytes = 4 * static_cast<std::size_t>(s->format_.channels);
        // The room offered may be smaller than the request, hence the loop. Asked for 16384 bytes
        // of stereo and offered 8192, it pulls 1024 frames, writes 8192 bytes and comes round for
        // the rest.
        while (requested >= frameBytes) {
            void* data = nullptr;
            std::size_t bytes = requested;
            if (pa.pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) return;
            const std::size_t frames = bytes / frameBytes;
            // The cap keeps the write inside the buffer if pull claims more than it was asked for.
            // Without a pull function the sound ends here as empty.
            const std::size_t wrote =
                s->callbacks_.pull ? std::min(frames, s->callbacks_.pull(static_cast<float*>(data), frames)) : 0;
            if (wrote > 0) {
                pa.pa_stream_write(stream, data, wrote * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            } else {
                pa.pa_stream_cancel_write(stream);
            }
            // If 600 of 1024 frames come, those 600 are written and a drain is requested; its
            // callback runs after they have been played and finishes without an error.
            if (wrote < frames) {
                s->ending_ = true;
                pa.pa_operation_unref(pa.pa_stream_drain(
                    stream,
                    [](pa_stream*, int, void* me) { static_cast<PulsePlaybackStream*>(me)->finish(std::nullopt); }, s));
                return;
            }
            requested -= wrote * frameBytes;
        }
    }

    static void onState(pa_stream* stream, void* self) {
        auto* s = static_cast<PulsePlaybackStream*>(self);
        const pa_stream_state_t state = pulse().pa_stream_get_state(stream);
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
        const int status = s->connection_->lastError();
        s->finish(AudioServerError(AudioServerError::Step::stream, status, pulse().pa_strerror(status)));
    }

    std::shared_ptr<Connection> connection_;
    AudioFormat format_;
    PlaybackCallbacks callbacks_;
    pa_stream* stream_ = nullptr;
    bool ending_ = false;
    bool done_ = false;
};

class PulseAudioServer final : public AudioServer {
public:
    explicit PulseAudioServer(PulseAudioServerOptions options)
        : connection_(std::make_shared<Connection>(std::move(options))) {}

    bool connected() const override {
        // The first call only starts connecting, so the answer is normally false until the loop's
        // thread has heard from the server.
        begin();
        return connection_->connectedNow;
    }
    bool waitReady(Duration timeout) override {
        assertBlockingAllowed("sound server");
        begin();
        std::unique_lock lock(connection_->readyMutex);
        // Waits for the first attempt only: while the server is away, the answer is at once.
        connection_->readyChanged.wait_for(lock, timeout, [this] { return connection_->settled.load(); });
        // Settled does not mean connected: the attempt may have failed, so the answer comes from
        // connectedNow.
        return connection_->connectedNow;
    }
    std::optional<std::string> defaultSource() const override {
        begin();
        return connection_->state.defaultSource();
    }
    std::optional<std::string> defaultSink() const override {
        begin();
        return connection_->state.defaultSink();
    }
    std::vector<AudioSourceInfo> sources() const override {
        begin();
        return connection_->state.sources();
    }
    std::optional<AudioSourceInfo> source(std::string_view name) const override {
        begin();
        return connection_->state.source(name);
    }
    std::shared_ptr<AudioListener> listen(AudioProperty property, std::string source, ExecutorRef queue,
                                          std::function<void()> handler) override {
        // Before the server has reported its sources, a listener for a single source finds nothing
        // to attach to and the result is nullptr.
        begin();
        return connection_->state.listen(property, std::move(source), std::move(queue), std::move(handler));
    }
    std::unique_ptr<AudioRecordStream> record(const std::string& source, AudioFormat format,
                                              RecordCallbacks callbacks) override {
        begin();
        // A null loop means start() failed, and begin() does not try again. A server that is
        // merely away still has its loop; newStream() then throws the connect error.
        if (connection_->loop == nullptr) {
            throw AudioServerError(AudioServerError::Step::connect, PA_ERR_CONNECTIONREFUSED, connection_->failure);
        }
        // The stream shares the connection, so it goes on working if the server object is
        // destroyed first.
        return std::make_unique<PulseRecordStream>(connection_, source, format, std::move(callbacks));
    }
    std::unique_ptr<AudioPlaybackStream> play(AudioFormat format, PlaybackCallbacks callbacks) override {
        begin();
        if (connection_->loop == nullptr) {
            throw AudioServerError(AudioServerError::Step::connect, PA_ERR_CONNECTIONREFUSED, connection_->failure);
        }
        return std::make_unique<PulsePlaybackStream>(connection_, format, std::move(callbacks));
    }

private:
    // Loads libpulse and connects, once.
    void begin() const {
        // Threads that arrive together wait until start() has returned, so loop and failure are
        // set before any of them reads them. After that, loop does not change until the connection
        // is destroyed, which is why it can be read without a lock.
        std::call_once(once_, [this] {
            if (!connection_->start()) connection_->shutdown();
        });
    }

    std::shared_ptr<Connection> connection_;
    mutable std::once_flag once_;
};

}  // namespace

std::shared_ptr<AudioServer> makePulseAudioServer(PulseAudioServerOptions options) {
    return std::make_shared<PulseAudioServer>(std::move(options));
}

}  // namespace orvan
