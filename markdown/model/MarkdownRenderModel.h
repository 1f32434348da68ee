#pragma once

// The model behind the answer view: takes the newest answer text, parses it on the pool at a bounded rate
// (one parse in flight, then at least 0.1 s before the next) and publishes the parsed tree on the main loop.
// Showing a tree may cost the main thread more than the pause holds (a paragraph of thousands of words is laid
// out whole again at each change): the next parse then waits 19 times what showing the last one took, so that
// showing a growing answer keeps at most a twentieth of the main thread (a text handed in meanwhile waits too).
// A text handed in while no parse runs starts its parse at once, not on the loop's next turn, so a view made
// early reads its text while the main thread goes on making others.
// While the text only grows the last tree stays until the next is ready; a text that is replaced rather than
// extended clears the view at once. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Observable.h"
#include "base/async/RunLoop.h"
#include "markdown/model/MarkdownTree.h"

namespace orvan {

class MarkdownRenderModel {
public:
    // Parses a text; `previous` is the tree shown now (its unchanged blocks are taken over). Runs off the main
    // thread.
    using Parse =
        std::function<std::shared_ptr<const MarkdownTree>(const std::string& text, const MarkdownTree* previous)>;

    struct Options {
        RunLoop* loop = nullptr;     // the main loop (RunLoop::main() when null); its clock paces the parses
        Executor* parser = nullptr;  // where parses run (the thread pool when null)
        Parse parse;                 // MarkdownParser::parse when empty
        // The main thread's processor time in seconds, around the publication of each tree (the thread's own
        // clock when empty).
        std::function<double()> processorTime;
    };

    MarkdownRenderModel();
    explicit MarkdownRenderModel(Options options);
    ~MarkdownRenderModel();
    MarkdownRenderModel(const MarkdownRenderModel&) = delete;
    MarkdownRenderModel& operator=(const MarkdownRenderModel&) = delete;

    // The tree the view shows, and the text it was parsed from.
    const std::shared_ptr<const MarkdownTree>& content() const;
    const std::string& renderedSource() const;
    const std::string& source() const;
    bool looping() const;
    std::uint64_t generation() const;
    // Notified after every assignment to content().
    const Observable& changes() const;

    // Hands in the newest text.
    void update(std::string text);
    // Ends the parse loop; a parse still in flight is dropped when it returns.
    void stop();

private:
    struct State;  // shared with the parse loop, which holds it weakly
    // A parse under way: the text it reads and its tree to come.
    struct Parsing {
        std::string snapshot;
        TaskHandle<std::shared_ptr<const MarkdownTree>> tree;
    };
    static Parsing startParse(State& s);
    static Task<std::shared_ptr<const MarkdownTree>> parseText(Parse parse, std::string text,
                                                               std::shared_ptr<const MarkdownTree> previous);
    static Task<void> work(std::weak_ptr<State> model, std::uint64_t generation, std::optional<Parsing> first);

    std::shared_ptr<State> state_;
};

}  // namespace orvan
