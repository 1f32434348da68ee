#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvan {

// Change notification between a model and the views that show it. Main thread only.
//
// A model owns an Observable (or an ObservableValue) and calls notify() after it changes; a view keeps the
// Subscription that observe() returns and re-renders in its callback. Dropping or reset()ing the
// Subscription removes the observer, also in the middle of a notification: an observer removed while
// observers are being called is not called again. Observers added during a notification are first called
// by the next one. A Subscription may outlive its Observable.
class Observable {
    struct Entry {
        std::uint64_t id;
        std::function<void()> callback;
    };
    struct State {
        std::vector<Entry> entries;  // an entry with an empty callback has been removed
        std::uint64_t nextId = 1;
        int notifying = 0;
        bool hasRemoved = false;

        void remove(std::uint64_t id) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].id != id) continue;
                if (notifying > 0) {
                    entries[i].callback = nullptr;  // skipped now, erased once the notification ends
                    hasRemoved = true;
                } else {
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return;
            }
        }
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept
            : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                state_ = std::move(other.state_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto state = state_.lock()) state->remove(id_);
            state_.reset();
            id_ = 0;
        }
        bool active() const { return id_ != 0 && !state_.expired(); }

    private:
        friend class Observable;
        Subscription(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}

        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    Observable() : state_(std::make_shared<State>()) {}
    // Copies and moves of a model do not carry its observers along.
    Observable(const Observable&) : Observable() {}
    Observable& operator=(const Observable&) { return *this; }

    // Observing does not change what is observed: a reader holding a const reference may observe.
    [[nodiscard]] Subscription observe(std::function<void()> callback) const {
        const std::uint64_t id = state_->nextId++;
        state_->entries.push_back({id, std::move(callback)});
        return Subscription(state_, id);
    }

    // Calls every observer once, in the order they were added.
    void notify() {
        std::shared_ptr<State> state = state_;  // an observer may destroy the Observable
        const std::size_t count = state->entries.size();
        ++state->notifying;
        struct Done {
            State& state;
            ~Done() {
                if (--state.notifying == 0 && state.hasRemoved) {
                    std::erase_if(state.entries, [](const Entry& e) { return !e.callback; });
                    state.hasRemoved = false;
                }
            }
        } done{*state};
        for (std::size_t i = 0; i < count && i < state->entries.size(); ++i) {
            if (!state->entries[i].callback) continue;
            // A copy: the observer may remove itself, which clears the stored callback.
            std::function<void()> callback = state->entries[i].callback;
            callback();
        }
    }

    std::size_t observerCount() const {
        std::size_t n = 0;
        for (const Entry& e : state_->entries) n += e.callback ? 1 : 0;
        return n;
    }

private:
    std::shared_ptr<State> state_;
};

// The one value with change observers in the tree. Two ways to write it, as the owner means:
// - set(value) tells the observers only when the new value differs from the old one;
// - publish(value) stores and tells them of every write, also of an equal value (views re-read what they
//   show), and change(edit) edits the value in place and tells them once.
// A model keeps its values private and hands them out as `const ObservableValue<T>&`: a reader gets the value
// and observes it, and only the model writes it (through its own operations).
template <class T>
class ObservableValue {
public:
    ObservableValue() = default;
    explicit ObservableValue(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }
    const T& operator*() const { return value_; }

    // Tells every observer when the value changed.
    void set(T value) {
        if (value == value_) return;
        value_ = std::move(value);
        changed_.notify();
    }
    // Stores the value and tells every observer, whether or not it changed.
    void publish(T value) {
        value_ = std::move(value);
        changed_.notify();
    }
    // Changes the value in place and tells every observer once.
    template <class F>
    void change(F&& edit) {
        std::forward<F>(edit)(value_);
        changed_.notify();
    }

    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) const {
        return changed_.observe(std::move(callback));
    }
    std::size_t observerCount() const { return changed_.observerCount(); }

private:
    T value_{};
    Observable changed_;
};

}  // namespace orvan
