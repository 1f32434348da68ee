#pragma once

// A chat thread's rows as plain values: what each row of a thread shows, whichever thread shows it (a main
// window's or the launcher's). Models build them and publish them as keyed rows; the row widgets
// (ThreadRowViews.h) render them. Two equal rows look the same. No Qt here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/Time.h"
#include "core/platform/ChatFiles.h"
#include "core/platform/ChatMessageInfo.h"

namespace orvan {

// A value shared by the rows drawn from it (a message's text, its sources): a long chat's answers are copied
// once, not on every change. Equal when the same value is shared or the two values are equal.
template <class T>
class Shared {
public:
    Shared() : value_(empty()) {}
    explicit Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    // The same value, not only an equal one.
    bool shares(const Shared& other) const { return value_ == other.value_; }
    bool operator==(const Shared& other) const { return value_ == other.value_ || *value_ == *other.value_; }

private:
    static const std::shared_ptr<const T>& empty() {
        static const auto none = std::make_shared<const T>();
        return none;
    }
    std::shared_ptr<const T> value_;
};

using SharedText = Shared<std::string>;

// One web page a sources card lists.
struct ThreadSource {
    std::int64_t number = 0;
    std::string title;
    std::string site;                // the host without "www."; empty when the address does not parse
    std::optional<std::string> url;  // none when the address does not parse
    bool operator==(const ThreadSource&) const = default;
};

// The rows of a sources card: the site of each address.
std::vector<ThreadSource> threadSources(const std::vector<ChatSource>& sources);

// Every "[n]" of a source's number becomes a link "[[n]](<address>)"; the address stands in angle brackets with
// spaces, "<", ">" and line breaks percent-encoded, so that no address can end the link early or add Markdown.
std::string linkCitations(const std::string& text, const std::vector<ChatSource>& sources);

// What the card of a running deep research shows.
struct ThreadResearchModel {
    enum class Step { queued, running, report };
    std::string depth;
    TimePoint started;
    Step step = Step::queued;
    std::string minutes;
    double maxMinutes = 10;
    std::optional<std::string> price;
    std::optional<std::string> runningLine;
    bool waiting = false;
    std::optional<std::string> note;
    std::string place;
    bool operator==(const ThreadResearchModel&) const = default;
};

// The files an answer or a running turn made, as their card (or the launcher's rows) shows them.
struct ThreadFiles {
    std::vector<ChatFile> files;
    std::string session;
    std::optional<std::string> making;  // the label of the file being made
    std::vector<std::string> hosts;     // the hosts the answer read (a made page may show them)
    std::string facts;                  // the store's state of the files: equal facts, an equal card
    bool operator==(const ThreadFiles&) const = default;
};

struct ThreadRow {
    // A prompt the person sent (or the one being sent): its words and its documents.
    struct User {
        struct File {
            std::string name;
            std::string detail;  // the document's size, as files are shown
            bool operator==(const File&) const = default;
        };
        std::string words;
        std::vector<File> files;
        std::optional<std::string> avatar;  // the person's name, where the thread shows an avatar beside prompts
        bool operator==(const User&) const = default;
    };

    // A finished answer: its header line, its Markdown (citations linked when shown), the files it made, its
    // sources and its actions.
    struct Answer {
        struct Banner {
            std::string failure;    // why the insert failed
            bool settings = false;  // it offers the Accessibility settings
            bool operator==(const Banner&) const = default;
        };
        SharedText text;
        Shared<std::vector<ChatSource>> sources;
        std::optional<std::string> line;
        bool share = true;
        bool regenerate = false;
        std::optional<std::string> insertTitle;  // "Insert into …", only for the last answer
        std::optional<Banner> banner;            // an insert of the last answer failed
        std::optional<ThreadFiles> files;
        bool last = false;  // the last answer: shown at once, wherever it stands
        bool operator==(const Answer&) const = default;
    };

    // A finished deep research: its header line, its report (shown as a card) and the line beside its actions.
    struct Report {
        std::string line;
        SharedText text;
        std::string reportLine;
        bool operator==(const Report&) const = default;
    };

    // The running turn: its state, the note that a research read only the end of the message, the research card
    // or the steps while no text has come, the streamed Markdown, the files it makes and its status line.
    struct Running {
        std::string state;
        std::optional<std::string> cutNote;  // the research read only the end of the message
        std::optional<ThreadResearchModel> research;
        std::vector<std::string> steps;  // shown while no text has come
        std::string text;
        std::vector<ChatSource> sources;
        std::optional<std::string> status;
        std::optional<ThreadFiles> files;
        bool operator==(const Running&) const = default;
    };

    // The thread's end: an empty line.
    struct End {
        bool operator==(const End&) const = default;
    };

    std::string key;  // a message id, or "pending", "running", "bottom"
    std::variant<User, Answer, Report, Running, End> value;
    bool operator==(const ThreadRow&) const = default;
};

}  // namespace orvan
