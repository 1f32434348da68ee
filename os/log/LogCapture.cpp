#include "os/log/LogCapture.h"

namespace orvan {

void CapturingLogSink::write(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<LogRecord> CapturingLogSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> CapturingLogSink::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const auto& record : records_) out.push_back(record.message);
    return out;
}

bool CapturingLogSink::contains(std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.message == message) return true;
    }
    return false;
}

bool CapturingLogSink::containsText(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.message.find(text) != std::string::npos) return true;
    }
    return false;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()) { previous_ = setLogSink(sink_); }

ScopedLogCapture::~ScopedLogCapture() { setLogSink(previous_); }

}  // namespace orvan
