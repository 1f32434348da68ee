#include "markdown/model/MarkdownRenderModel.h"

#include <time.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"

namespace orvan {

namespace {
constexpr double pause = 0.1;  // seconds between the end of one parse and the start of the next, at least
// The next parse waits this many times what publishing the last tree took of the main thread, when that is longer.
constexpr double publishingShare = 19;

double threadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
}  // namespace

struct MarkdownRenderModel::State {
    std::shared_ptr<const MarkdownTree> content;
    std::string renderedSource;
    std::string source;
    std::optional<TaskHandle<void>> worker;
    std::uint64_t generation = 0;
    Observable changes;
    RunLoop* loop = nullptr;
    Executor* parser = nullptr;
    Parse parse;
    std::function<double()> processorTime;
    // No parse starts before this: the last tree was slow to show.
    MonotonicTime holdUntil{};
};

MarkdownRenderModel::MarkdownRenderModel() : MarkdownRenderModel(Options{}) {}

MarkdownRenderModel::MarkdownRenderModel(Options options) : state_(std::make_shared<State>()) {
    state_->loop = options.loop != nullptr ? options.loop : &RunLoop::main();
    state_->parser = options.parser != nullptr ? options.parser : &threadPool();
    state_->parse =
        options.parse ? std::move(options.parse) : Parse([](const std::string& text, const MarkdownTree* previous) {
            return MarkdownParser::parse(text, previous);
        });
    state_->processorTime = options.processorTime ? std::move(options.processorTime) : threadProcessorSeconds;
    state_->content = std::make_shared<const MarkdownTree>();
}

MarkdownRenderModel::~MarkdownRenderModel() { stop(); }

const std::shared_ptr<const MarkdownTree>& MarkdownRenderModel::content() const { return state_->content; }
const std::string& MarkdownRenderModel::renderedSource() const { return state_->renderedSource; }
const std::string& MarkdownRenderModel::source() const { return state_->source; }
bool MarkdownRenderModel::looping() const { return state_->worker.has_value(); }
std::uint64_t MarkdownRenderModel::generation() const { return state_->generation; }
const Observable& MarkdownRenderModel::changes() const { return state_->changes; }

void MarkdownRenderModel::update(std::string text) {
    State& s = *state_;
    s.source = std::move(text);
    if (!s.source.starts_with(s.renderedSource)) {
        s.content = std::make_shared<const MarkdownTree>();
        s.renderedSource.clear();
        s.changes.notify();
    }
    if (s.worker) return;
    // A text that comes while a slow tree's hold is on waits for it; otherwise its parse starts now.
    std::optional<Parsing> first;
    if (s.loop->clock().monotonicNow() >= s.holdUntil) first = startParse(s);
    s.worker = spawn(*s.loop, work(state_, s.generation, std::move(first)));
}

MarkdownRenderModel::Parsing MarkdownRenderModel::startParse(State& s) {
    Parsing parsing{s.source, {}};
    parsing.tree = spawn(*s.parser, parseText(s.parse, parsing.snapshot, s.content));
    return parsing;
}

Task<std::shared_ptr<const MarkdownTree>> MarkdownRenderModel::parseText(Parse parse, std::string text,
                                                                         std::shared_ptr<const MarkdownTree> previous) {
    co_return parse(text, previous.get());
}

void MarkdownRenderModel::stop() {
    State& s = *state_;
    ++s.generation;
    if (s.worker) s.worker->cancel();
    s.worker.reset();
}

Task<void> MarkdownRenderModel::work(std::weak_ptr<State> model, std::uint64_t generation,
                                     std::optional<Parsing> first) {
    std::optional<Parsing> started(std::move(first));
    for (;;) {
        std::shared_ptr<State> s = model.lock();
        if (!s || co_await isCancelled() || s->generation != generation) co_return;
        if (!started) {
            const MonotonicTime now = s->loop->clock().monotonicNow();
            if (now < s->holdUntil) {
                try {  // a catch of its own: a cancelled pause ends the renderer quietly
                    co_await sleepFor(s->loop->clock(), s->holdUntil - now, ClockKind::monotonic);
                } catch (const CancellationError&) {
                    co_return;
                }
                if (co_await isCancelled() || s->generation != generation) co_return;
            }
        }
        // The first parse started when its text came in; later ones start here, after the pause.
        Parsing parsing = started ? std::move(*started) : startParse(*s);
        started.reset();
        const std::string& snapshot = parsing.snapshot;
        std::shared_ptr<const MarkdownTree> tree;
        try {  // a catch of its own: a cancelled parse ends the renderer quietly
            tree = co_await parsing.tree.value();
        } catch (const CancellationError&) {
            co_return;
        }
        if (co_await isCancelled() || s->generation != generation) co_return;
        if (s->source.starts_with(snapshot)) {
            s->content = std::move(tree);
            s->renderedSource = snapshot;
            const double before = s->processorTime();
            s->changes.notify();
            // A tree slow to show holds the next parse back, also one that a later text starts.
            const double showing = s->processorTime() - before;
            if (publishingShare * showing > pause) {
                s->holdUntil = s->loop->clock().monotonicNow() + seconds(publishingShare * showing);
            }
        }
        if (s->source == snapshot) {
            s->worker.reset();
            co_return;
        }
        const MonotonicTime now = s->loop->clock().monotonicNow();
        if (s->holdUntil <= now) {
            try {  // a catch of its own: a cancelled pause ends the renderer quietly
                co_await sleepFor(s->loop->clock(), seconds(pause), ClockKind::monotonic);
            } catch (const CancellationError&) {
                co_return;
            }
        }
    }
}

}  // namespace orvan
