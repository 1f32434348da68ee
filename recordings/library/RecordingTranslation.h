#pragma once

// Translation of the finished transcript of one recording at a time on the recordings service: the journal
// record of the recording's one batch request, the last known batch, the flags that decide whether a new
// batch may start, the message to show and the model choice. Opening a recording reconciles an interrupted
// request with the service (by its operation id, never by sending it again); a batch request is written to
// the sealed journal before it is sent, and every resend sends the stored bytes.
//
// Main loop only; made by create() (its tasks hold it). Every asynchronous operation captures the generation
// and, after each wait, goes on only while isCurrent() holds for it. `unauthorized` clears the store and calls
// onAccessRevoked; other failures become `error`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "recordings/assistant/ProviderRecords.h"
#include "recordings/library/TranslationJournal.h"
#include "recordings/library/TranslationRecords.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"

namespace orvan {

class ProviderSettings;
class RecordingStore;

class RecordingTranslation : public std::enable_shared_from_this<RecordingTranslation> {
public:
    struct Texts {
        static constexpr std::string_view connection =
            "Connection interrupted. The original transcript is unchanged. Refresh or retry the saved request.";
        static constexpr std::string_view snapshotChanged =
            "The transcript changed. Refresh the original before translating again.";
        static constexpr std::string_view batchTooLarge =
            "This recording exceeds the server\u2019s batch translation limit.";
        static constexpr std::string_view readOnly = "This account is read only.";
        static constexpr std::string_view operationNotFound =
            "The saved translation was not accepted. Retry sends exactly the same request.";
        static constexpr std::string_view unavailableHosted =
            "Your saved selection is unavailable. Choose a model; nothing was substituted.";
        static constexpr std::string_view unavailableKeyed =
            "Your saved selection is unavailable. Choose a key and model; nothing was substituted.";
        static constexpr std::string_view loadFailed =
            "Saved selection could not be loaded. Choose explicitly or refresh.";
        static constexpr std::string_view remembered = "Translation selection remembered in this account.";
        static constexpr std::string_view saveFailed =
            "Selection was not confirmed saved. Refresh before trying again.";
        // "Translation could not finish (" + code + ")."
        static std::string failed(std::string_view code);
    };

    // What the model check reads of the account's provider settings.
    struct Providers {
        bool hosted = false;
        std::vector<ProviderKey> keys;
        std::vector<ProviderModel> models;
        static Providers of(ProviderSettings& settings);
    };

    static constexpr std::uint64_t initialPollDelay = 2'000'000'000;
    static constexpr std::uint64_t streamPollDelay = 250'000'000;
    static constexpr std::uint64_t maxPollDelay = 30'000'000'000;
    static constexpr std::size_t maxLanguageLength = 32;

    // `clock` gives "now" of the grant's validity.
    static std::shared_ptr<RecordingTranslation> create(ServiceClient client, Clock& clock);
    RecordingTranslation(ServiceClient client, Clock& clock);

    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }

    // ---- published state ----
    const std::optional<UUID>& recordingID() const { return recordingID_; }
    const std::optional<TranslationBatch>& batch() const { return batch_; }
    bool busy() const { return busy_; }
    bool reconciled() const { return reconciled_; }
    bool uncertain() const { return uncertain_; }
    bool allowed() const { return allowed_; }
    const std::optional<std::string>& error() const { return error_; }
    bool preferenceSaving() const { return preferenceSaving_; }
    const std::optional<std::string>& preferenceNotice() const { return preferenceNotice_; }
    const std::optional<UUID>& credentialID() const { return credentialID_; }
    const std::string& model() const { return model_; }
    const std::string& language() const { return language_; }
    bool hosted() const { return hosted_; }
    std::uint64_t pollDelay() const { return pollDelay_; }
    const std::optional<TranslationSaved>& saved() const { return saved_; }
    const UUID& choiceVersion() const { return choiceVersion_; }

    // The client's choice. Setting the key or the model (to any value) renews choiceVersion.
    void setCredentialID(std::optional<UUID> id);
    void setModel(std::string model);
    void setLanguage(std::string language);
    void setHosted(bool hosted);
    void setOnAccessRevoked(std::function<void()> callback) { onAccessRevoked_ = std::move(callback); }

    bool rejected() const { return saved_ && saved_->rejected; }
    bool canStart() const;
    bool isCurrent(const UUID& generation) const;

    // ---- the store ----
    void activate(AccessGrant grant, std::string token, std::shared_ptr<RecordingStore> store);
    void clear();
    Task<void> open(UUID recording);
    Task<void> reconcile();
    void fail(std::exception_ptr error, const UUID& generation);

    // ---- the model choice ----
    Task<void> loadPreference();
    Task<void> rememberSelection();
    bool selectionAccepted(const Providers& providers) const;

    // ---- batch runs ----
    Task<void> start(std::int64_t watermark, Providers providers);
    Task<void> retry();
    Task<void> dismissRejected();
    Task<void> cancel();
    Task<void> poll(bool stream);

    // Whether a target language tag is well formed and short enough.
    static bool acceptsLanguage(std::string_view tag);

private:
    using Self = std::shared_ptr<RecordingTranslation>;
    static Task<void> openTask(Self self, UUID recording);
    static Task<void> reconcileTask(Self self);
    static Task<void> loadPreferenceTask(Self self);
    static Task<void> rememberTask(Self self);
    static Task<void> startTask(Self self, std::int64_t watermark, Providers providers);
    static Task<void> sendSaved(Self self);
    static Task<void> retryTask(Self self);
    static Task<void> dismissTask(Self self);
    static Task<void> cancelTask(Self self);
    static Task<void> pollTask(Self self, bool stream);
    void revoke();
    void backOff() { pollDelay_ = std::min(pollDelay_ * 2, maxPollDelay); }
    void changed() { changed_.notify(); }

    ServiceClient client_;
    Clock& clock_;
    std::optional<AccessGrant> grant_;
    std::optional<std::string> token_;
    std::optional<TranslationJournal> journal_;
    std::optional<TranslationSaved> saved_;
    UUID generation_ = UUID::random();
    std::optional<UUID> recordingID_;
    std::optional<TranslationBatch> batch_;
    bool busy_ = false;
    bool reconciled_ = false;
    bool uncertain_ = false;
    bool allowed_ = false;
    std::optional<std::string> error_;
    UUID choiceVersion_ = UUID::random();
    bool preferenceSaving_ = false;
    std::optional<std::string> preferenceNotice_;
    std::optional<UUID> credentialID_;
    std::string model_;
    std::string language_;
    bool hosted_ = false;
    std::uint64_t pollDelay_ = initialPollDelay;
    std::function<void()> onAccessRevoked_;
    Observable changed_;
};

}  // namespace orvan
