#include "tests/support/LocalTranscriber.h"

#include <pocketsphinx.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvan::testing {

namespace {

constexpr const char* kModel = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr const char* kLanguageModel = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
constexpr const char* kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
// The recognizer hears the audio in pieces of this many samples (0.1 s), so that an utterance ends where the
// speech does even inside one long range.
constexpr std::size_t kPiece = 1600;
// The recognizer's frames a second, as it is told; with the audio's sample rate they fix where a frame lies.
constexpr int kFramesPerSecond = 100;
const std::string kRate = std::to_string(LocalTranscriber::kSampleRate);
const std::string kFrames = std::to_string(kFramesPerSecond);

// A word of the recognizer's result, or nothing for its fillers ("<s>", "<sil>", "[NOISE]", ...). Alternative
// pronunciations ("the(2)") read as the word.
std::optional<std::string> spoken(const char* word) {
    if (!word) return std::nullopt;
    std::string text = word;
    if (text.empty() || text[0] == '<' || text[0] == '[' || text == "NULL") return std::nullopt;
    if (auto paren = text.find('('); paren != std::string::npos) text.erase(paren);
    return text;
}

// The utterance of these words as one segment (its index set when it is kept).
std::optional<LocalTranscriber::Segment> segmentOf(const std::vector<LocalTranscriber::Word>& words) {
    if (words.empty()) return std::nullopt;
    LocalTranscriber::Segment segment{0, {}, words.front().startSeconds, words.back().endSeconds};
    for (const auto& word : words) segment.text += (segment.text.empty() ? "" : " ") + word.text;
    return segment;
}

}  // namespace

// One recording's recognizer.
struct LocalTranscriber::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    std::string grammarFile;
    std::int64_t processed = 0;       // samples given to the recognizer
    bool speech = false;              // the current utterance has heard speech
    bool open = false;                // an utterance is started and not yet ended

    explicit Decoder(const std::optional<std::string>& grammar) {
        if (grammar) {
            char name[] = "/tmp/orvan-grammar-XXXXXX";
            const int fd = mkstemp(name);
            if (fd < 0) throw std::runtime_error("no temporary file for the grammar");
            const bool written = ::write(fd, grammar->data(), grammar->size()) == static_cast<ssize_t>(grammar->size());
            ::close(fd);
            grammarFile = name;
            if (!written) throw std::runtime_error("the grammar could not be written");
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kModel, "-jsgf", grammarFile.c_str(), "-dict",
                                 kDictionary, "-samprate", kRate.c_str(), "-frate", kFrames.c_str(), "-logfn",
                                 "/dev/null", nullptr);
        } else {
            config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", kModel, "-lm", kLanguageModel, "-dict", kDictionary,
                                 "-samprate", kRate.c_str(), "-frate", kFrames.c_str(), "-logfn", "/dev/null",
                                 nullptr);
        }
        if (config) ps = ps_init(config);
        if (!ps) {
            release();
            throw std::runtime_error(grammar ? "the recognizer refused the grammar" : "the recognizer did not start");
        }
        ps_start_utt(ps);
        open = true;
    }
    ~Decoder() { release(); }

    void release() {
        // An utterance left open keeps buffers that freeing the decoder does not release.
        if (ps && open) ps_end_utt(ps);
        if (ps) ps_free(ps);
        if (config) cmd_ln_free_r(config);
        if (!grammarFile.empty()) std::remove(grammarFile.c_str());
        ps = nullptr;
        config = nullptr;
    }

    // The words of the current utterance so far, timed on the recording's timeline. The recognizer numbers its
    // frames from the first sample it was given, not from the utterance's start, so a frame's time is its number
    // over the frame rate: the decoder is made at the timeline's start and hears every sample of it.
    std::vector<Word> words() {
        std::vector<Word> out;
        for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
            auto word = spoken(ps_seg_word(seg));
            if (!word) continue;
            int first = 0, last = 0;
            ps_seg_frames(seg, &first, &last);
            out.push_back(Word{*word, secondsAt(first), secondsAt(last + 1)});
        }
        return out;
    }

    // Where a frame starts on the timeline, never past the audio heard so far.
    double secondsAt(int frame) const {
        const std::int64_t sample = static_cast<std::int64_t>(frame) * kSampleRate / kFramesPerSecond;
        return static_cast<double>(std::min(sample, processed)) / kSampleRate;
    }

    // Ends the current utterance: its words, when it heard any.
    std::vector<Word> close(bool startAnother) {
        ps_end_utt(ps);
        open = false;
        std::vector<Word> out = words();
        if (startAnother) {
            ps_start_utt(ps);
            open = true;
        }
        speech = false;
        return out;
    }
};

LocalTranscriber::LocalTranscriber() : thread_([this] { run(); }) {}

LocalTranscriber::~LocalTranscriber() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LocalTranscriber::setGrammar(std::optional<std::string> jsgf) {
    std::lock_guard lock(mutex_);
    grammar_ = std::move(jsgf);
}

void LocalTranscriber::feed(const std::string& recording, std::vector<std::int16_t> samples) {
    {
        std::lock_guard lock(mutex_);
        auto [it, made] = jobs_.try_emplace(recording);
        if (made) it->second.grammar = grammar_;
        Job& job = it->second;
        if (job.finishing) return;
        job.pending.insert(job.pending.end(), samples.begin(), samples.end());
        job.heard.complete = false;
    }
    changed_.notify_all();
}

void LocalTranscriber::finish(const std::string& recording) {
    {
        std::lock_guard lock(mutex_);
        auto [it, made] = jobs_.try_emplace(recording);
        if (made) it->second.grammar = grammar_;
        it->second.finishing = true;
    }
    changed_.notify_all();
}

void LocalTranscriber::forget(const std::string& recording) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        auto it = jobs_.find(recording);
        return it == jobs_.end() || !it->second.busy;
    });
    jobs_.erase(recording);
}

void LocalTranscriber::remember(const std::string& recording, std::vector<Segment> segments) {
    {
        std::lock_guard lock(mutex_);
        Job& job = jobs_[recording];
        job.heard.segments = std::move(segments);
        job.heard.complete = true;
        job.finishing = true;
    }
    changed_.notify_all();
}

LocalTranscriber::Heard LocalTranscriber::heard(const std::string& recording) const {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(recording);
    return it == jobs_.end() ? Heard{} : it->second.heard;
}

bool LocalTranscriber::waitUntilIdle(double timeoutSeconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        for (const auto& [key, job] : jobs_) {
            if (job.heard.failure) continue;
            if (job.busy || !job.pending.empty() || (job.finishing && !job.heard.complete)) return false;
        }
        return true;
    });
}

void LocalTranscriber::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Every recording with work gets a turn, a piece each, so that recordings streaming at once move together.
        bool worked = false;
        for (auto& [key, job] : jobs_) {
            if (job.heard.failure || job.busy) continue;
            const bool done = job.finishing && job.pending.empty();
            if (job.pending.empty() && (!done || job.heard.complete)) continue;
            const std::size_t take = std::min(job.pending.size(), kPiece * 10);
            std::vector<std::int16_t> samples(job.pending.begin(), job.pending.begin() + static_cast<long>(take));
            job.pending.erase(job.pending.begin(), job.pending.begin() + static_cast<long>(take));
            process(job, std::move(samples), job.finishing && job.pending.empty(), lock);
            worked = true;
        }
        if (stopping_) return;
        if (!worked) changed_.wait(lock);
    }
}

void LocalTranscriber::process(Job& job, std::vector<std::int16_t> samples, bool finishing,
                               std::unique_lock<std::mutex>& lock) {
    job.busy = true;
    std::unique_ptr<Decoder> decoder = std::move(job.decoder);
    const std::optional<std::string> grammar = job.grammar;
    lock.unlock();

    std::vector<Segment> closed;
    std::vector<Word> draft;
    std::optional<std::string> failure;
    try {
        if (!decoder) decoder = std::make_unique<Decoder>(grammar);
        for (std::size_t at = 0; at < samples.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, samples.size() - at);
            ps_process_raw(decoder->ps, samples.data() + at, n, FALSE, FALSE);
            decoder->processed += static_cast<std::int64_t>(n);
            const bool inSpeech = ps_get_in_speech(decoder->ps);
            if (inSpeech) decoder->speech = true;
            if (!inSpeech && decoder->speech) {
                if (auto segment = segmentOf(decoder->close(true))) closed.push_back(std::move(*segment));
            }
        }
        if (finishing) {
            const bool heardSpeech = decoder->speech;
            std::vector<Word> words = decoder->close(false);
            if (auto segment = heardSpeech ? segmentOf(words) : std::nullopt) closed.push_back(std::move(*segment));
        } else if (decoder->speech) {
            draft = decoder->words();
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }

    lock.lock();
    job.busy = false;
    if (failure) {
        job.heard.failure = failure;
        changed_.notify_all();
        return;
    }
    for (auto& segment : closed) {
        segment.index = static_cast<std::int64_t>(job.heard.segments.size());
        job.heard.segments.push_back(std::move(segment));
    }
    const bool draftChanged = !closed.empty() || draft.size() != job.heard.draft.size() ||
                              (!draft.empty() && draft.back().text != job.heard.draft.back().text);
    job.heard.draft = std::move(draft);
    if (draftChanged) ++job.heard.draftRevision;
    job.heard.samplesHeard += static_cast<std::int64_t>(samples.size());
    if (finishing) {
        job.heard.complete = true;
        decoder.reset();
    }
    job.decoder = std::move(decoder);
    changed_.notify_all();
}

}  // namespace orvan::testing
