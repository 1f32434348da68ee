#pragma once

// Running tasks concurrently.
//
//   std::vector<int> all = co_await whenAll(std::move(tasks));          // every result, in order
//   auto [a, b] = co_await whenAll(fetchA(), fetchB());                 // different types -> tuple
//   auto [index, v] = co_await whenAny(std::move(tasks));               // the first to finish
//   Reply r = co_await withDeadline(clock, 5.0, TimeoutError(), ask()); // or TimeoutError is thrown
//
// Children start on the caller's executor, each with a cancellation state linked to the caller's.
// Every form waits for all of its children to end before it returns or throws.

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"

namespace orvan {

namespace detail {

// Runs the tasks concurrently on the caller's executor with `token` (a child of the caller's when null).
// The first failure cancels the token; it is rethrown once all have ended.
Task<void> runAll(std::vector<Task<void>> tasks, std::shared_ptr<CancellationState> token);

template <class T, class Out>
Task<void> storeInto(Task<T> task, std::shared_ptr<Out> out, std::size_t index) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        (*out)[index].emplace();
    } else {
        T value = co_await task;
        (*out)[index].emplace(std::move(value));
    }
}

template <std::size_t I, class T, class Tuple>
Task<void> storeAt(Task<T> task, std::shared_ptr<Tuple> out) {
    T value = co_await task;
    std::get<I>(*out).emplace(std::move(value));
}

template <class... Ts, std::size_t... Is>
Task<std::tuple<Ts...>> whenAllTuple(std::index_sequence<Is...>, Task<Ts>... tasks) {
    auto out = std::make_shared<std::tuple<std::optional<Ts>...>>();
    std::vector<Task<void>> wrapped;
    (wrapped.push_back(storeAt<Is>(std::move(tasks), out)), ...);
    co_await runAll(std::move(wrapped), nullptr);
    co_return std::tuple<Ts...>(std::move(*std::get<Is>(*out))...);
}

template <class T>
struct AnyState {
    std::shared_ptr<CancellationState> token;
    std::atomic<bool> decided{false};
    std::size_t winner = 0;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
};

template <class T>
Task<void> raceOne(Task<T> task, std::shared_ptr<AnyState<T>> state, std::size_t index) {
    std::exception_ptr error;
    std::optional<Stored<T>> value;
    try {  // the runtime beneath attempt(): each child keeps how it ended for the race
        if constexpr (std::is_void_v<T>) {
            co_await task;
            value.emplace();
        } else {
            T v = co_await task;
            value.emplace(std::move(v));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!state->decided.exchange(true, std::memory_order_acq_rel)) {
        state->winner = index;
        state->value = std::move(value);
        state->error = std::move(error);
        state->token->cancel();  // the losers
    }
}

template <class T>
Task<std::pair<std::size_t, Stored<T>>> raceAll(std::vector<Task<T>> tasks) {
    if (tasks.empty()) throw Error("whenAny needs at least one task");
    PromiseBase* self = co_await currentPromise();
    auto state = std::make_shared<AnyState<T>>();
    state->token = CancellationState::makeChild(self->token);
    std::vector<Task<void>> wrapped;
    wrapped.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) wrapped.push_back(raceOne<T>(std::move(tasks[i]), state, i));
    co_await runAll(std::move(wrapped), state->token);
    if (self->token != nullptr && self->token->isCancelled()) throw CancellationError();
    if (state->error) std::rethrow_exception(state->error);
    co_return std::pair<std::size_t, Stored<T>>(state->winner, std::move(*state->value));
}

template <class T>
Task<std::optional<Stored<T>>> someOf(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        co_return std::optional<std::monostate>(std::monostate{});
    } else {
        T value = co_await task;
        co_return std::optional<T>(std::move(value));
    }
}

template <class S>
Task<std::optional<S>> noneAfter(Clock& clock, Duration d) {
    co_await sleepFor(clock, d);
    co_return std::optional<S>();
}

}  // namespace detail

// All results in order. The first failure cancels the rest and is rethrown after all have ended.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    auto out = std::make_shared<std::vector<std::optional<T>>>(tasks.size());
    std::vector<Task<void>> wrapped;
    wrapped.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) wrapped.push_back(detail::storeInto<T>(std::move(tasks[i]), out, i));
    co_await detail::runAll(std::move(wrapped), nullptr);
    std::vector<T> results;
    results.reserve(out->size());
    for (auto& r : *out) results.push_back(std::move(*r));
    co_return results;
}

inline Task<void> whenAll(std::vector<Task<void>> tasks) { return detail::runAll(std::move(tasks), nullptr); }

// Two or three tasks of different (non-void) types: a tuple of their results.
template <class A, class B, class... Rest>
Task<std::tuple<A, B, Rest...>> whenAll(Task<A> a, Task<B> b, Task<Rest>... rest) {
    return detail::whenAllTuple<A, B, Rest...>(std::index_sequence_for<A, B, Rest...>{}, std::move(a), std::move(b),
                                               std::move(rest)...);
}

// The first task to finish wins, with its value or its error; the others are cancelled and awaited to
// their end. Throws CancellationError when the caller is cancelled, orvan::Error for no tasks.
template <class T>
Task<std::pair<std::size_t, T>> whenAny(std::vector<Task<T>> tasks) {
    return detail::raceAll<T>(std::move(tasks));
}

// For tasks without a value: the index of the first to finish.
inline Task<std::size_t> whenAny(std::vector<Task<void>> tasks) {
    std::pair<std::size_t, std::monostate> r = co_await detail::raceAll<void>(std::move(tasks));
    co_return r.first;
}

// task's result, unless `timeout` passes first on the clock: then task is cancelled, awaited to its end,
// and `failure` is thrown (its type kept). Throws CancellationError when the caller is cancelled.
template <class T, class E>
Task<T> withDeadline(Clock& clock, Duration timeout, E failure, Task<T> task) {
    std::vector<Task<std::optional<detail::Stored<T>>>> racers;
    racers.push_back(detail::someOf<T>(std::move(task)));
    racers.push_back(detail::noneAfter<detail::Stored<T>>(clock, timeout));
    std::pair<std::size_t, std::optional<detail::Stored<T>>> r = co_await detail::raceAll(std::move(racers));
    if (r.first == 1) throw failure;
    if constexpr (!std::is_void_v<T>) co_return std::move(*r.second);
}

template <class T, class E>
Task<T> withDeadline(Clock& clock, double seconds, E failure, Task<T> task) {
    return withDeadline<T, E>(clock, orvan::seconds(seconds), std::move(failure), std::move(task));
}

}  // namespace orvan
