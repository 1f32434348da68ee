#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/log/Log.h"

namespace orvan {

// A sink that keeps every record in memory, for tests that check what was logged.
class CapturingLogSink : public LogSink {
public:
    void write(const LogRecord& record) override;

    std::vector<LogRecord> records() const;
    std::vector<std::string> messages() const;
    // Whether some record's message equals `message` exactly.
    bool contains(std::string_view message) const;
    // Whether some record's message contains `text` anywhere.
    bool containsText(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

// Installs a CapturingLogSink for its lifetime and puts the previous sink back afterwards.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CapturingLogSink& sink() const { return *sink_; }
    CapturingLogSink* operator->() const { return sink_.get(); }

private:
    std::shared_ptr<CapturingLogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace orvan
