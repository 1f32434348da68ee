#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// The system's log: messages with a subsystem, a category and a level, written to a replaceable sink.
//
// Format strings follow the unified-log style: "%{public}s" (likewise d, ld, lld, u, x, f, @, ...) prints
// the value; the same conversion without "{public}", or with "{private}", prints "<private>"; "%%" prints
// "%". A conversion without a matching argument prints "<missing>"; extra arguments are ignored.
namespace orvan {

enum class LogLevel { debug, info, notice, error, fault };

// "debug", "info", "notice", "error", "fault".
std::string_view toString(LogLevel level);

struct LogRecord {
    std::chrono::system_clock::time_point time;
    LogLevel level = LogLevel::info;
    std::string subsystem;
    std::string category;
    std::string message;

    bool operator==(const LogRecord&) const = default;
};

// Where records go. write() may be called from any thread at the same time.
class LogSink {
public:
    virtual ~LogSink();
    virtual void write(const LogRecord& record) = 0;
};

// "<RFC 3339 time> <level> [<subsystem>:<category>] <message>", on one line (line breaks in the message
// are written as "\n").
std::string formatLogLine(const LogRecord& record);

// Installs `sink` for every logger and returns the one it replaces; nullptr restores the default sink,
// which writes formatLogLine() lines to standard error (records below the level named by the environment
// variable ORVAN_LOG_LEVEL, default "info", are dropped there). Thread-safe; a record being written
// while the sink changes goes to either the old or the new sink.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);

// One value interpolated into a message. Built implicitly from the argument types loggers accept; string
// arguments are referenced, not copied, so a LogArgument must not outlive its argument.
class LogArgument {
public:
    enum class Kind { string, signedInteger, unsignedInteger, floating, boolean };

    LogArgument(const std::string& value) : kind_(Kind::string), text_(value) {}
    LogArgument(std::string_view value) : kind_(Kind::string), text_(value) {}
    LogArgument(const char* value) : kind_(Kind::string), text_(value != nullptr ? value : "(null)") {}
    LogArgument(char value) : kind_(Kind::string), character_(value), text_(&character_, 1) {}
    LogArgument(bool value) : kind_(Kind::boolean), unsigned_(value ? 1 : 0) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
        LogArgument(T value)
        : kind_(Kind::signedInteger), signed_(static_cast<std::int64_t>(value)) {}
    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        LogArgument(T value)
        : kind_(Kind::unsignedInteger), unsigned_(static_cast<std::uint64_t>(value)) {}
    template <class T>
    requires std::is_floating_point_v<T> LogArgument(T value)
        : kind_(Kind::floating), floating_(static_cast<double>(value)) {}

    LogArgument(const LogArgument& other)
        : kind_(other.kind_),
          character_(other.character_),
          text_(other.text_.data() == &other.character_ ? std::string_view(&character_, 1) : other.text_),
          signed_(other.signed_),
          unsigned_(other.unsigned_),
          floating_(other.floating_) {}
    LogArgument& operator=(const LogArgument&) = delete;

    Kind kind() const noexcept { return kind_; }
    std::string_view text() const noexcept { return text_; }
    std::int64_t signedValue() const noexcept { return signed_; }
    std::uint64_t unsignedValue() const noexcept { return unsigned_; }
    double floatingValue() const noexcept { return floating_; }

private:
    Kind kind_;
    char character_ = 0;
    std::string_view text_;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    double floating_ = 0;
};

// The message a format string and its arguments make (see the top of this header).
std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments);

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    const std::string& subsystem() const noexcept { return subsystem_; }
    const std::string& category() const noexcept { return category_; }

    template <class... A>
    void debug(std::string_view format, const A&... args) const {
        emit(LogLevel::debug, format, args...);
    }
    template <class... A>
    void info(std::string_view format, const A&... args) const {
        emit(LogLevel::info, format, args...);
    }
    template <class... A>
    void notice(std::string_view format, const A&... args) const {
        emit(LogLevel::notice, format, args...);
    }
    template <class... A>
    void error(std::string_view format, const A&... args) const {
        emit(LogLevel::error, format, args...);
    }
    template <class... A>
    void fault(std::string_view format, const A&... args) const {
        emit(LogLevel::fault, format, args...);
    }

    template <class... A>
    void log(LogLevel level, std::string_view format, const A&... args) const {
        emit(level, format, args...);
    }

    void write(LogLevel level, std::string_view format, std::span<const LogArgument> arguments) const;

private:
    template <class... A>
    void emit(LogLevel level, std::string_view format, const A&... args) const {
        const std::array<LogArgument, sizeof...(A)> arguments{LogArgument(args)...};
        write(level, format, arguments);
    }

    std::string subsystem_;
    std::string category_;
};

// The system's own loggers: subsystem "ai.tallwick.orvan" and one category each.
namespace log {

inline constexpr std::string_view kSubsystem = "ai.tallwick.orvan";

// A logger of the system's subsystem for any category.
Logger category(std::string_view name);

const Logger& app();
const Logger& launcher();
const Logger& insert();
const Logger& identity();
const Logger& keychain();
const Logger& folders();
const Logger& capture();
const Logger& updates();
const Logger& transcript();

}  // namespace log
}  // namespace orvan
