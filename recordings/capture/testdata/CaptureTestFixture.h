#pragma once

// A capture engine over a store in a fresh temporary folder, on a RunLoop with a ManualClock, with manual
// sources and everything its callbacks said.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/ManualSource.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan::testing {

class CaptureTest : public StoreTest {
protected:
    CaptureTest() {
        engine->onUpdate = [this](const RecordingManifest& m) { updates.push_back(m); };
        engine->onFailure = [this](std::exception_ptr e) { failures.push_back(e); };
        engine->onTelemetry = [this](const UUID&, const MacCapture::Telemetry& t) { telemetry.push_back(t); };
        engine->onSafety = [this](const UUID&, const std::optional<std::string>& code) { safety.push_back(code); };
        engine->onSourceEnded = [this](SourceKind kind, SourceEnd end) { ended.emplace_back(kind, end); };
        engine->onSwitched = [this](SourceKind kind, const std::string& input) { switched.emplace_back(kind, input); };
    }
    // The queues are idle before the engine goes, so that it goes here, before the loop it runs on.
    ~CaptureTest() override {
        settle();
        engine.reset();
        loop.runUntilIdle();
    }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    // Everything delivered so far is mixed and stored, and what the queues sent the main loop has arrived.
    void settle() {
        run(engine->settle());
        loop.runUntilIdle();
    }
    void startWith(const RecordingManifest& m, std::vector<std::shared_ptr<AudioSource>> sources,
                   std::int64_t range = 8000) {
        run(engine->start(store, m, std::move(sources), range));
    }
    void startBoth(const RecordingManifest& m) { startWith(m, {mic, meeting}); }

    RecordingManifest stored(const UUID& id) { return store->load(id); }

    // n samples of tone into each source, 0.1 s at a time, mixed before the next: as live sources deliver, no
    // lane runs so far ahead that the mixer fills the others with silence.
    void feedTogether(const std::vector<ManualSource*>& sources, std::size_t n) {
        const std::vector<float> all = tone(n);
        for (std::size_t at = 0; at < n; at += 1600) {
            const std::vector<float> block(all.begin() + long(at), all.begin() + long(std::min(n, at + 1600)));
            for (ManualSource* source : sources) source->feed(block, 16000);
            run(engine->settle());
        }
    }
    static std::int64_t audioSamples(const RecordingManifest& m) {
        std::int64_t n = 0;
        for (const AudioRange& r : m.ranges) n += r.endSample - r.startSample;
        return n;
    }

    // Free space the storage queue reads.
    void setFreeSpace(std::optional<std::int64_t> bytes) {
        std::lock_guard lock(freeMutex);
        freeBytes = bytes;
    }

    // A loud tone, far above the silence gate.
    static std::vector<float> tone(std::size_t n, double rate = 16000, float amplitude = 0.4f) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * float(std::sin(2 * M_PI * 440 * double(i) / rate));
        return v;
    }

    template <class E>
    static bool failedWith(std::exception_ptr e, const E& expected) {
        try {
            std::rethrow_exception(e);
        } catch (const E& got) {
            return got == expected;
        } catch (...) {}
        return false;
    }
    template <class E, class F>
    bool throws(F&& f, const E& expected) {
        try {
            f();
        } catch (const E& got) {
            return got == expected;
        } catch (...) {}
        return false;
    }

    AllowBlocking allowBlocking;  // the test reads the store on the loop's thread
    ManualClock clock;
    RunLoop loop{clock};
    std::mutex freeMutex;
    std::optional<std::int64_t> freeBytes = 10'000'000'000;
    std::shared_ptr<MacCapture> engine = MacCapture::create(
        [this] {
            std::lock_guard lock(freeMutex);
            return freeBytes;
        },
        loop);
    std::shared_ptr<ManualSource> mic = std::make_shared<ManualSource>(SourceKind::microphone, "Desk mic");
    std::shared_ptr<ManualSource> meeting = std::make_shared<ManualSource>(SourceKind::meetingAudio, "Meeting audio");

    std::vector<RecordingManifest> updates;
    std::vector<std::exception_ptr> failures;
    std::vector<MacCapture::Telemetry> telemetry;
    std::vector<std::optional<std::string>> safety;
    std::vector<std::pair<SourceKind, SourceEnd>> ended;
    std::vector<std::pair<SourceKind, std::string>> switched;
};

}  // namespace orvan::testing
