#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "os/defaults/DefaultsValue.h"

namespace orvan {

// A suite name that is not a plain identifier.
class UserDefaultsError : public Error {
public:
    using Error::Error;
};

// The user defaults of one suite: named values kept in memory and, for a suite with a file, persisted as
// one JSON document. Safe to use from any thread.
//
// Persistence: the file is read when the object is made. A file that cannot be read as a defaults
// document is moved aside to "<file name>.corrupt", logged, and the suite starts empty. Each change is
// written atomically (file 0600, folder 0700) shortly after it is made, by a background writer that folds
// quick successive changes into one write; synchronize() writes at once, and destruction writes what is
// still pending. Data values are stored as {"$data": "<base64>"} and dates as {"$date": "<RFC 3339>"}, so
// they read back with their types.
class UserDefaults {
public:
    // Removes its observer when destroyed (or by cancel()). A callback already running may still finish;
    // none starts afterwards.
    class ObserverToken {
    public:
        ObserverToken() = default;
        ObserverToken(ObserverToken&& other) noexcept;
        ObserverToken& operator=(ObserverToken&& other) noexcept;
        ObserverToken(const ObserverToken&) = delete;
        ObserverToken& operator=(const ObserverToken&) = delete;
        ~ObserverToken();

        void cancel();
        bool isActive() const;

    private:
        friend class UserDefaults;
        struct Observer;
        struct Registry;
        ObserverToken(std::weak_ptr<Registry> registry, std::shared_ptr<Observer> observer);

        std::weak_ptr<Registry> registry_;
        std::shared_ptr<Observer> observer_;
    };

    // A suite persisted in `file`.
    UserDefaults(std::string suite, std::filesystem::path file);
    // A suite kept in memory only.
    static std::shared_ptr<UserDefaults> inMemory(std::string suite = "memory");

    // The app's own suite, "orvan", in the config folder of AppPaths::shared().
    static UserDefaults& standard();
    // The suite `name` in the config folder ("<name>.json"), one shared object per name. `name` must be a
    // plain identifier (letters, digits, ".", "-", "_"); anything else throws UserDefaultsError.
    static std::shared_ptr<UserDefaults> suite(std::string_view name);
    // Forgets the shared suites (after synchronising them), so the next call reads the files afresh, e.g.
    // after AppPaths::overrideRootForTesting. References handed out before stay valid.
    static void resetSuitesForTesting();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& suiteName() const;
    const std::optional<std::filesystem::path>& file() const;

    std::optional<DefaultsValue> value(std::string_view key) const;
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<Bytes> data(std::string_view key) const;
    std::optional<DefaultsValue::Date> date(std::string_view key) const;
    std::optional<DefaultsValue::Array> array(std::string_view key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    bool contains(std::string_view key) const;
    // All keys, sorted.
    std::vector<std::string> keys() const;
    // Every key and value.
    DefaultsValue::Dictionary dictionaryRepresentation() const;

    // Stores the value (set(key, true), set(key, 3), set(key, "text"), set(key, bytes), ...).
    void set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

    // Calls `callback` after each set or remove that changes the value under `key`, on the thread that
    // made the change, with no lock held.
    [[nodiscard]] ObserverToken observe(std::string_view key, std::function<void()> callback);

    // Writes pending changes now. True when the file holds every change (always true in memory); a failed
    // write is logged and returns false.
    bool synchronize();

private:
    struct Store;
    explicit UserDefaults(std::string suite);
    void changed(std::string_view key);

    std::shared_ptr<Store> store_;
};

}  // namespace orvan
