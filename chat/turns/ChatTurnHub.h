#pragma once

// ChatTurnHub: the one owner of the chat turns running in this app. A chat model builds a TurnCheckpoint and
// hands it to start(); from then on it reads turns(in:) and listens to the hub's events. The hub registers
// each turn as a job of the account's JobManager, runs the turns of one chat strictly one after another,
// admits each through the "turn" (per chat) and "streams" budgets, runs it with the account's
// ChatTurnRunner, and ends it with an `ended` or `failed` event. It stops turns (through the runner's stop
// path, so the platform operation is cancelled and the checkpoint recorded), binds to one account at a time
// (begin/end), relaunches the account's stored checkpoints after a restart, and at quit cancels its tasks
// while every checkpoint stays on disk.
//
// Main thread only: every operation is called on the hub's main executor, every handler runs there, and the
// hub's tasks run there too (file work is offloaded). Owned by the app for the life of the process; a hub
// that goes away cancels its tasks and waits for them.
//
//   ChatTurnHub hub(RunLoop::main());
//   hub.observe(listener, [](const ChatTurnHub::Event& e) { ... });
//   hub.begin({issuer, subject, jobs, [=] { return std::optional<ChatTurnRunner>(makeRunner()); }});
//   hub.start(checkpoint, std::string(JobKind::chatTurn), "the question");
//   ...
//   hub.prepareForQuit();   // the quit decision, just before the app terminates

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "chat/turns/ChatTurnRunner.h"
#include "chat/turns/TurnCheckpoint.h"
#include "chat/turns/TurnProgress.h"
#include "core/jobs/AccountKey.h"
#include "core/jobs/JobManager.h"

namespace orvan {

class ChatTurnHub {
public:
    // Which chat a turn belongs to: a platform session, or a draft named by the id of the turn that will
    // create the session.
    struct Chat {
        enum class Kind { session, draft };
        Kind kind = Kind::draft;
        std::string session;
        UUID draft;

        static Chat ofSession(std::string id) { return {Kind::session, std::move(id), UUID()}; }
        static Chat ofDraft(UUID id) { return {Kind::draft, std::string(), id}; }

        bool operator==(const Chat&) const = default;
    };

    struct ChatHash {
        std::size_t operator()(const Chat& chat) const noexcept;
    };

    // A research turn: the processor its body names and when it was made.
    struct Research {
        std::string processor;
        TimePoint started{};

        bool operator==(const Research&) const = default;
    };

    struct Turn {
        UUID id;
        Chat chat;
        TurnProgress progress;
        std::optional<std::string> pending;  // what the caller attached at start; never read here
        std::optional<Research> research;
        std::string kind;  // "chat_turn" or "research"
        bool recovered = false;
        bool stopping = false;  // a stop has taken the turn over
        TimePoint started{};

        bool operator==(const Turn&) const = default;
    };

    struct Event {
        struct Changed {
            Turn turn;
            bool operator==(const Changed&) const = default;
        };
        struct Adopted {
            UUID draft;
            std::string session;
            bool operator==(const Adopted&) const = default;
        };
        struct Ended {
            Turn turn;  // already removed; its state is the result's
            TurnResult result;
            bool operator==(const Ended&) const = default;
        };
        struct Failed {
            Turn turn;  // already removed, unchanged
            std::optional<std::string> code;
            std::string message;
            bool operator==(const Failed&) const = default;
        };

        std::variant<Changed, Adopted, Ended, Failed> value;

        bool operator==(const Event&) const = default;
    };

    using Handler = std::function<void(const Event&)>;
    // Yields a new runner for the account, or nothing when none can be made. Callable from any thread.
    using RunnerSource = std::function<std::optional<ChatTurnRunner>()>;

    // The account the hub runs turns for.
    struct Account {
        std::string issuer;
        std::string subject;
        std::shared_ptr<JobManager> jobs;
        RunnerSource runner;

        // Two accounts with the same key are the same account.
        std::string key() const { return accountKeyText(issuer, subject); }
    };

    // The hub's tasks run on `main`; `clock` gives the start time of new turns; file work runs on `files`
    // (nullptr: the blocking executor).
    explicit ChatTurnHub(Executor& main, Clock& clock = systemClock(), Executor* files = nullptr);
    ~ChatTurnHub();
    ChatTurnHub(const ChatTurnHub&) = delete;
    ChatTurnHub& operator=(const ChatTurnHub&) = delete;

    // Adds an observer held through its owner, which is not kept alive; handlers of owners that are gone are
    // dropped (here and before each event). Handlers are called in the order they were added.
    void observe(std::weak_ptr<const void> owner, Handler handler);

    // Every turn that is starting, waiting, running or stopping.
    const std::unordered_map<UUID, Turn>& turns() const noexcept { return turns_; }
    std::optional<Turn> turn(const UUID& id) const;
    // The turns of one chat, oldest `started` first.
    std::vector<Turn> turns(const Chat& chat) const;

    // Starts a turn from a new checkpoint: announces it, registers its job, queues it behind the chat's
    // previous turn and runs it. Nothing (and no trace) without an account or a runner.
    std::optional<Turn> start(TurnCheckpoint checkpoint, std::string kind, std::optional<std::string> pending);
    // Stops one turn (a second stop, an unknown id, no account or runner: nothing).
    void stop(const UUID& id);
    // The activity list's stop: the session's oldest turn when it has one here, else a cancel of the
    // operation with the key "orvan:chat:cancel:" + the operation id. Never fails.
    Task<void> cancel(std::optional<std::string> session, std::optional<std::string> operation);

    // Binds the hub to the account and relaunches its stored turns; nothing when already bound to it.
    void begin(Account account);
    // Unbinds: every task cancelled, every table emptied, no events, no checkpoint touched.
    void end();
    // Cancels every task so that nothing runs while the app terminates; turns, account and checkpoints stay.
    void prepareForQuit();

    bool isBound() const noexcept { return account_.has_value(); }

private:
    using RunHandle = TaskHandle<std::optional<TurnResult>>;
    struct LastInChat {
        UUID id;
        RunHandle follow;
    };
    struct Observer {
        std::weak_ptr<const void> owner;
        Handler handler;
    };

    void launch(Turn turn, TurnCheckpoint checkpoint, ChatTurnRunner runner, std::shared_ptr<JobManager> jobs);
    Task<std::optional<TurnResult>> runTurn(Turn turn, TurnCheckpoint checkpoint, ChatTurnRunner runner,
                                            std::shared_ptr<JobManager> jobs, RunHandle previous);
    Task<void> reportProgress(UUID id, std::shared_ptr<JobManager> jobs, std::int64_t epoch, TurnProgress progress);
    Task<void> reportStopping(UUID id, TurnProgress progress);
    Task<std::optional<TurnResult>> stopTurn(UUID id, RunHandle previous, std::shared_ptr<JobManager> jobs,
                                             ChatTurnRunner runner, std::optional<std::string> sessionID);
    Task<void> recoverStored(std::uint64_t generation, ChatTurnRunner runner);
    void recover();

    void applyProgress(const TurnProgress& progress, const UUID& id);
    void applyState(const TurnProgress& progress, const UUID& id);
    void turnEnded(const UUID& id, TurnResult result);
    void turnFailed(const UUID& id, std::exception_ptr error);
    void forget(const UUID& id);
    void emit(const Event& event);
    void prune();
    void cancelTasks();

    Executor& main_;
    Clock& clock_;
    Executor* files_;
    std::unordered_map<UUID, Turn> turns_;
    std::unordered_map<UUID, RunHandle> tasks_;
    std::unordered_map<Chat, LastInChat, ChatHash> lastInChat_;
    std::vector<Observer> observers_;
    std::optional<Account> account_;
    std::uint64_t generation_ = 0;  // moves on at every begin and end, so a late recovery is dropped
    TaskHandle<void> recovering_;
    TaskScope scope_;  // last member: its tasks use the hub and end before it
};

}  // namespace orvan
