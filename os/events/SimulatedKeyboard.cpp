#include "os/events/SyntheticKeyboard.h"

namespace orvan {

SyntheticKeyboard::~SyntheticKeyboard() = default;

bool SimulatedKeyboard::keyDown(std::uint32_t keysym) {
    std::lock_guard lock(mutex_);
    return down_.contains(keysym);
}

bool SimulatedKeyboard::postPaste() {
    std::lock_guard lock(mutex_);
    if (refused_) return false;
    ++pastes_;
    return true;
}

void SimulatedKeyboard::refusePastes(bool refuse) {
    std::lock_guard lock(mutex_);
    refused_ = refuse;
}

void SimulatedKeyboard::press(std::uint32_t keysym) {
    std::lock_guard lock(mutex_);
    down_.insert(keysym);
}

void SimulatedKeyboard::release(std::uint32_t keysym) {
    std::lock_guard lock(mutex_);
    down_.erase(keysym);
}

int SimulatedKeyboard::pastes() const {
    std::lock_guard lock(mutex_);
    return pastes_;
}

}  // namespace orvan
