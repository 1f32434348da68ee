#include "os/log/Log.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "base/Text.h"
#include "base/Time.h"

namespace orvan {
namespace {

constexpr std::string_view kPrivate = "<private>";
constexpr std::string_view kMissing = "<missing>";
// Bounds on a conversion's width and precision, so a hostile format cannot ask for huge padding.
constexpr int kMaxWidth = 4096;

std::optional<LogLevel> parseLevel(std::string_view text) {
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault}) {
        if (text == toString(level)) return level;
    }
    return std::nullopt;
}

class StandardErrorSink : public LogSink {
public:
    StandardErrorSink() {
        const char* configured = std::getenv("ORVAN_LOG_LEVEL");
        if (configured != nullptr) minimum_ = parseLevel(configured).value_or(LogLevel::info);
    }

    void write(const LogRecord& record) override {
        if (record.level < minimum_) return;
        std::string line = formatLogLine(record);
        line.push_back('\n');
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

private:
    LogLevel minimum_ = LogLevel::info;
    std::mutex mutex_;
};

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink;
    std::shared_ptr<LogSink> standardError = std::make_shared<StandardErrorSink>();
};

SinkSlot& sinkSlot() {
    // Never destroyed, so loggers used from static destructors still have a sink.
    static SinkSlot* slot = new SinkSlot();
    return *slot;
}

std::shared_ptr<LogSink> currentSink() {
    SinkSlot& slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    return slot.sink ? slot.sink : slot.standardError;
}

// One parsed conversion: "%{public}-8.3lld" and the like.
struct Conversion {
    bool isPublic = false;
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

bool isConversion(char c) { return std::string_view("diouxXfFeEgGaAsS@cCp").find(c) != std::string_view::npos; }

bool readsPublic(std::string_view modifiers) {
    bool isPublic = false;
    std::size_t start = 0;
    while (start <= modifiers.size()) {
        const std::size_t comma = std::min(modifiers.find(',', start), modifiers.size());
        const std::string token(text::trimAscii(modifiers.substr(start, comma - start), text::spacesAndTabs));
        if (token == "public") isPublic = true;
        if (token == "private") return false;
        start = comma + 1;
    }
    return isPublic;
}

std::string formatted(const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, values...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// "%<flags><width>.<precision><length><conversion>" for snprintf, from parsed parts only.
std::string printfSpec(const Conversion& c, std::string_view length, char conversion) {
    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    spec += length;
    spec.push_back(conversion);
    return spec;
}

std::string pad(std::string text, const Conversion& c) {
    if (c.width > 0 && text.size() < static_cast<std::size_t>(c.width)) {
        const std::size_t fill = static_cast<std::size_t>(c.width) - text.size();
        if (c.flags.find('-') != std::string::npos) {
            text.append(fill, ' ');
        } else {
            text.insert(0, fill, ' ');
        }
    }
    return text;
}

std::string renderText(std::string_view text, const Conversion& c) {
    if (c.precision >= 0 && text.size() > static_cast<std::size_t>(c.precision)) {
        text = text.substr(0, static_cast<std::size_t>(c.precision));
    }
    return pad(std::string(text), c);
}

std::string renderFloating(double value, const Conversion& c, char conversion) {
    return formatted(printfSpec(c, "", conversion).c_str(), value);
}

std::string renderSigned(std::int64_t value, const Conversion& c) {
    return formatted(printfSpec(c, "ll", 'd').c_str(), static_cast<long long>(value));
}

std::string renderUnsigned(std::uint64_t value, const Conversion& c, char conversion) {
    return formatted(printfSpec(c, "ll", conversion).c_str(), static_cast<unsigned long long>(value));
}

// The value's natural text, for %s and %@.
std::string naturalText(const LogArgument& argument) {
    switch (argument.kind()) {
        case LogArgument::Kind::string: return std::string(argument.text());
        case LogArgument::Kind::signedInteger: return std::to_string(argument.signedValue());
        case LogArgument::Kind::unsignedInteger: return std::to_string(argument.unsignedValue());
        case LogArgument::Kind::boolean: return argument.unsignedValue() != 0 ? "true" : "false";
        case LogArgument::Kind::floating: return formatted("%g", argument.floatingValue());
    }
    return {};
}

std::string render(const LogArgument& argument, const Conversion& c) {
    const char conv = c.conversion;
    const bool textual = conv == 's' || conv == 'S' || conv == '@';
    if (textual || argument.kind() == LogArgument::Kind::string) {
        // A string given to a numeric conversion is printed as the string it is.
        return renderText(naturalText(argument), c);
    }
    const bool floatingConversion = std::string_view("fFeEgGaA").find(conv) != std::string_view::npos;
    const bool isFloating = argument.kind() == LogArgument::Kind::floating;
    if (floatingConversion) {
        const double value = isFloating ? argument.floatingValue()
                             : argument.kind() == LogArgument::Kind::signedInteger
                                 ? static_cast<double>(argument.signedValue())
                                 : static_cast<double>(argument.unsignedValue());
        return renderFloating(value, c, conv);
    }
    if (isFloating) {
        // A double given to an integer conversion prints as %g does, never through an unchecked cast.
        const double value = argument.floatingValue();
        if (std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18 && (conv == 'd' || conv == 'i')) {
            return renderSigned(static_cast<std::int64_t>(value), c);
        }
        return renderText(formatted("%g", value), c);
    }
    switch (conv) {
        case 'd':
        case 'i':
            if (argument.kind() == LogArgument::Kind::signedInteger) return renderSigned(argument.signedValue(), c);
            return renderUnsigned(argument.unsignedValue(), c, 'u');
        case 'c':
        case 'C': {
            const std::uint64_t code = argument.kind() == LogArgument::Kind::signedInteger
                                           ? static_cast<std::uint64_t>(argument.signedValue())
                                           : argument.unsignedValue();
            if (code >= 0x20 && code < 0x7f) return pad(std::string(1, static_cast<char>(code)), c);
            return pad("?", c);
        }
        case 'p': {
            const std::uint64_t value = argument.kind() == LogArgument::Kind::signedInteger
                                            ? static_cast<std::uint64_t>(argument.signedValue())
                                            : argument.unsignedValue();
            return pad("0x" + formatted("%llx", static_cast<unsigned long long>(value)), c);
        }
        default: {  // u o x X
            const std::uint64_t value = argument.kind() == LogArgument::Kind::signedInteger
                                            ? static_cast<std::uint64_t>(argument.signedValue())
                                            : argument.unsignedValue();
            return renderUnsigned(value, c, conv);
        }
    }
}

// Reads a number of at most a few digits at format[i]; returns -1 when there is none.
int readNumber(std::string_view format, std::size_t& i) {
    if (i >= format.size() || !text::isASCIIDigit(format[i])) return -1;
    long value = 0;
    while (i < format.size() && text::isASCIIDigit(format[i])) {
        value = std::min<long>(value * 10 + (format[i] - '0'), kMaxWidth);
        ++i;
    }
    return static_cast<int>(value);
}

}  // namespace

std::string_view toString(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

LogSink::~LogSink() = default;

std::string formatLogLine(const LogRecord& record) {
    std::string line = formatRFC3339(record.time, 3);
    line += ' ';
    line += toString(record.level);
    line += " [";
    line += record.subsystem;
    line += ':';
    line += record.category;
    line += "] ";
    for (char c : record.message) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
    SinkSlot& slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    std::shared_ptr<LogSink> previous = std::move(slot.sink);
    slot.sink = std::move(sink);
    return previous;
}

std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;  // index of the next unused argument
    auto takeArgument = [&]() -> const LogArgument* { return next < arguments.size() ? &arguments[next++] : nullptr; };
    // A "*" width or precision takes an integer argument.
    auto takeNumber = [&]() -> int {
        const LogArgument* argument = takeArgument();
        if (argument == nullptr) return -1;
        switch (argument->kind()) {
            case LogArgument::Kind::signedInteger:
                return static_cast<int>(std::clamp<std::int64_t>(argument->signedValue(), -1, kMaxWidth));
            case LogArgument::Kind::unsignedInteger:
            case LogArgument::Kind::boolean:
                return static_cast<int>(std::min<std::uint64_t>(argument->unsignedValue(), kMaxWidth));
            default: return -1;
        }
    };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const std::size_t start = i;
        std::size_t j = i + 1;
        Conversion conversion;
        bool malformed = false;
        if (j < format.size() && format[j] == '{') {
            const std::size_t close = format.find('}', j);
            if (close == std::string_view::npos) {
                malformed = true;
            } else {
                conversion.isPublic = readsPublic(format.substr(j + 1, close - j - 1));
                j = close + 1;
            }
        }
        if (!malformed) {
            while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
                if (conversion.flags.find(format[j]) == std::string::npos) conversion.flags += format[j];
                ++j;
            }
            if (j < format.size() && format[j] == '*') {
                conversion.width = takeNumber();
                ++j;
            } else {
                conversion.width = readNumber(format, j);
            }
            if (j < format.size() && format[j] == '.') {
                ++j;
                if (j < format.size() && format[j] == '*') {
                    conversion.precision = takeNumber();
                    ++j;
                } else {
                    conversion.precision = std::max(readNumber(format, j), 0);
                }
            }
            while (j < format.size() && std::string_view("hlqzjtL").find(format[j]) != std::string_view::npos) ++j;
            if (j < format.size() && isConversion(format[j])) {
                conversion.conversion = format[j];
                ++j;
            } else {
                malformed = true;
            }
        }
        if (malformed) {
            // Not a conversion: the text stands as written.
            out += format[start];
            i = start + 1;
            continue;
        }
        const LogArgument* argument = takeArgument();
        if (argument == nullptr) {
            out += kMissing;
        } else if (!conversion.isPublic) {
            out += kPrivate;
        } else {
            out += render(*argument, conversion);
        }
        i = j;
    }
    return out;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogLevel level, std::string_view format, std::span<const LogArgument> arguments) const {
    LogRecord record;
    record.time = std::chrono::system_clock::now();
    record.level = level;
    record.subsystem = subsystem_;
    record.category = category_;
    try {
        record.message = formatLogMessage(format, arguments);
        currentSink()->write(record);
    } catch (...) {
        // Logging never fails its caller.
    }
}

namespace log {

Logger category(std::string_view name) { return Logger(std::string(kSubsystem), std::string(name)); }

#define ORVAN_SYSTEM_LOGGER(name)                                  \
    const Logger& name() {                                         \
        static const Logger* logger = new Logger(category(#name)); \
        return *logger;                                            \
    }

ORVAN_SYSTEM_LOGGER(app)
ORVAN_SYSTEM_LOGGER(launcher)
ORVAN_SYSTEM_LOGGER(insert)
ORVAN_SYSTEM_LOGGER(identity)
ORVAN_SYSTEM_LOGGER(keychain)
ORVAN_SYSTEM_LOGGER(folders)
ORVAN_SYSTEM_LOGGER(capture)
ORVAN_SYSTEM_LOGGER(updates)
ORVAN_SYSTEM_LOGGER(transcript)

#undef ORVAN_SYSTEM_LOGGER

}  // namespace log
}  // namespace orvan
