/*
 * Keeps a keyboard's state in memory behind one mutex, so one thread can hold keys or refuse
 * pastes while another reads and pastes. Held keys and noted pastes are independent: postPaste
 * leaves the set that keyDown searches as it is.
 */
#include "os/events/SyntheticKeyboard.h"

namespace orvan {

SyntheticKeyboard::~SyntheticKeyboard() = default;

std::string_view toString(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::controlV: return "Ctrl+V";
        case PasteKeys::controlShiftV: return "Ctrl+Shift+V";
    }
    // Reached only with a value that is none of the enumerators, which a cast can make.
    return "Ctrl+V";
}

bool SimulatedKeyboard::keyDown(std::uint32_t keysym) {
    std::lock_guard lock(mutex_);
    return down_.contains(keysym);
}

bool SimulatedKeyboard::postPaste(PasteKeys keys) {
    std::lock_guard lock(mutex_);
    // A refused paste is not noted, so pastes() counts only those that returned true.
    if (refused_) return false;
    pastes_.push_back(keys);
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
    return static_cast<int>(pastes_.size());
}

std::vector<PasteKeys> SimulatedKeyboard::pasteKeys() const {
    std::lock_guard lock(mutex_);
    return pastes_;
}

}  // namespace orvan
