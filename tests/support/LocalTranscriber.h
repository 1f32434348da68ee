#pragma once

// The local backend's recognizer: pocketsphinx with Debian's en-us model (or a JSGF grammar a script gives, for
// stable words) on one thread of its own. Each recording's audio (16 kHz mono signed 16-bit) is fed in timeline
// order as it becomes known; every utterance becomes a segment, and the words of the utterance still being heard
// are the recording's draft. finish() ends a recording: its last utterance is closed and it is complete.
//
// Every member may be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvan::testing {

class LocalTranscriber {
public:
    static constexpr int kSampleRate = 16000;

    struct Word {
        std::string text;
        double startSeconds = 0;
        double endSeconds = 0;
    };
    struct Segment {
        std::int64_t index = 0;  // 0, 1, ... in the order heard
        std::string text;
        double startSeconds = 0;
        double endSeconds = 0;
    };
    // What has been heard of one recording so far.
    struct Heard {
        std::vector<Segment> segments;
        std::vector<Word> draft;             // the utterance still being heard
        std::int64_t draftRevision = 0;      // rises with every change of the draft
        std::int64_t samplesHeard = 0;       // audio processed so far
        bool complete = false;               // finished, and every sample processed
        std::optional<std::string> failure;  // the recognizer could not start (a grammar it refused)
    };

    LocalTranscriber();
    ~LocalTranscriber();
    LocalTranscriber(const LocalTranscriber&) = delete;
    LocalTranscriber& operator=(const LocalTranscriber&) = delete;

    // A JSGF grammar for the recordings started from now on; none: the general language model.
    void setGrammar(std::optional<std::string> jsgf);

    // Appends audio to the recording's timeline (silence is zeros).
    void feed(const std::string& recording, std::vector<std::int16_t> samples);
    // No more audio comes for the recording.
    void finish(const std::string& recording);
    // Forgets the recording (deleted).
    void forget(const std::string& recording);
    // Takes the whole transcript of a recording whose audio never comes here (heard before the fixture started).
    void remember(const std::string& recording, std::vector<Segment> segments);

    Heard heard(const std::string& recording) const;
    // Waits until every recording fed so far is complete (or failed); false after `timeoutSeconds`.
    bool waitUntilIdle(double timeoutSeconds) const;

private:
    struct Decoder;
    struct Job {
        std::vector<std::int16_t> pending;
        bool finishing = false;
        std::unique_ptr<Decoder> decoder;
        Heard heard;
        std::optional<std::string> grammar;
        bool busy = false;
    };

    void run();
    // Hears the samples with the lock released; the job stays in place meanwhile (busy).
    void process(Job& job, std::vector<std::int16_t> samples, bool finishing, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Job> jobs_;
    std::optional<std::string> grammar_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvan::testing
