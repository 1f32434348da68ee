#pragma once

// Where an earlier module of the app calls a service that a later module gives. The app's modules are made in
// order, each over the ones before it; when an earlier one truly needs a later one (the account's event
// streams reload the launcher's models, say), the earlier one holds a Socket and calls through it, and the
// later one plugs itself in when it is made. Its Plug unplugs it when the plug goes (with the module). While
// nothing is plugged in, the default given to the socket serves. Main thread only.

#include <functional>
#include <utility>

namespace orvan {

// Undoes a plugging-in when it goes (or at reset()). Move-only.
class Plug {
public:
    Plug() = default;
    explicit Plug(std::function<void()> unplug) : unplug_(std::move(unplug)) {}
    Plug(Plug&& other) noexcept : unplug_(std::exchange(other.unplug_, {})) {}
    Plug& operator=(Plug&& other) noexcept {
        if (this != &other) {
            reset();
            unplug_ = std::exchange(other.unplug_, {});
        }
        return *this;
    }
    Plug(const Plug&) = delete;
    Plug& operator=(const Plug&) = delete;
    ~Plug() { reset(); }

    void reset() {
        if (auto unplug = std::exchange(unplug_, {})) unplug();
    }

private:
    std::function<void()> unplug_;
};

template <class Service>
class Socket {
public:
    // `unplugged` serves while nothing is plugged in; it outlives the socket.
    explicit Socket(Service& unplugged) : unplugged_(unplugged), current_(&unplugged) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    Service& operator*() const { return *current_; }
    Service* operator->() const { return current_; }

    // `service` serves from now on, until the plug goes; it outlives the plug, and the plug the socket.
    [[nodiscard]] Plug plug(Service& service) {
        current_ = &service;
        return Plug([this, &service] {
            if (current_ == &service) current_ = &unplugged_;
        });
    }

private:
    Service& unplugged_;
    Service* current_;
};

}  // namespace orvan
