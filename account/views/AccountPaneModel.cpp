/*
 * Turns the session, the settings model's data and the usage summary into the texts of the account
 * pane, working each out anew on every call. Changes of the account and the settings are passed on
 * through one observable, after which a view reads the texts again. The state held here is the
 * rename in progress and the handle of the running refresh. The refresh is tied to the pane and
 * cancelled when it goes, while a rename once committed runs on.
 */
#include "account/views/AccountPaneModel.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

constexpr const char* kDash = "\u2014";

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return text::fold(a, true, false) == text::fold(b, true, false);
}

}  // namespace

std::optional<std::string> walletCreditText(const PlatformAccount::Wallet& wallet, const std::string& locale) {
    const auto amount = wallet.available();
    if (!amount) return std::nullopt;
    const auto text = currencyText(amount->toString(), wallet.currency, locale);
    if (!text) return std::nullopt;
    return *text + " available";
}

std::string registeredText(TimePoint date, const std::string& locale, const std::optional<std::string>& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    // Without a usable pattern the line keeps the bare word and leaves the date out.
    if (U_FAILURE(status)) return "registered";
    // The skeleton names only the fields; the locale decides their order, as in "Mar 12" for en_US
    // and "12 Mar" for en_GB.
    const icu::UnicodeString pattern = generator->getBestPattern(u"dMMM", status);
    icu::SimpleDateFormat format(pattern, where, status);
    // ICU calls do nothing once the status holds a failure, so this one check covers both the
    // pattern and the formatter.
    if (U_FAILURE(status)) return "registered";
    if (timeZone) {
        // The format takes ownership of the zone, so it is not deleted here. The zone can change
        // the day: 23:30 UTC on 12 March is already 13 March in Berlin. ICU treats an unknown id
        // as GMT.
        format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(*timeZone)));
    }
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString out;
    format.format(static_cast<UDate>(millis), out);
    return "registered " + utf8(out);
}

AccountPaneModel::AccountPaneModel(Environment environment) : environment_(std::move(environment)) {
    // The callbacks hold this object. The subscriptions are declared after changes_, so they are
    // destroyed before it.
    accountChanges_ = environment_.account.observe([this] { changes_.notify(); });
    settingsChanges_ = environment_.settings.observe([this] { changes_.notify(); });
}

AccountPaneModel::~AccountPaneModel() {
    if (refresh_) refresh_->cancel();
}

std::string AccountPaneModel::displayName() const {
    // The profile goes before the session, and a name before the email. Only an absent value moves
    // on to the next source; a present but empty one is used.
    if (const auto me = environment_.settings.me(); me && me->displayName) return *me->displayName;
    if (const auto session = environment_.account.session()) {
        if (session->displayName) return *session->displayName;
        if (session->email) return *session->email;
    }
    return "You";
}

std::string AccountPaneModel::avatarLetter() const {
    // Takes a whole grapheme, so a letter with a combining accent stays in one piece. Upper case
    // follows the locale: "i" becomes "İ" in Turkish.
    return text::uppercased(text::graphemePrefix(displayName(), 1), environment_.locale);
}

std::string AccountPaneModel::email() const {
    if (const auto me = environment_.settings.me(); me && me->email) return *me->email;
    if (const auto session = environment_.account.session(); session && session->email) return *session->email;
    return "";
}

std::string AccountPaneModel::headerSubtitle() const { return email() + " \u00b7 Orvan Account"; }

std::optional<std::string> AccountPaneModel::planKey() const {
    // Access decides the plan when it is loaded; the profile is asked only without it. The role
    // below goes the other way round, profile first.
    if (const auto access = environment_.settings.access()) return access->plan;
    if (const auto me = environment_.settings.me()) return me->plan;
    return std::nullopt;
}

std::optional<std::string> AccountPaneModel::roleKey() const {
    if (const auto me = environment_.settings.me(); me && me->role) return me->role;
    if (const auto access = environment_.settings.access()) {
        if (const auto payer = access->payer()) return payer->role;
    }
    return std::nullopt;
}

std::string AccountPaneModel::planText() const {
    const auto plan = planKey();
    if (!plan) return kDash;
    // Every plan key other than "team" reads as Personal, unknown ones included.
    if (*plan != "team") return "Personal";
    const auto access = environment_.settings.access();
    const auto payer = access ? access->payer() : std::nullopt;
    // Without a payer the text doesn't say who pays.
    if (!payer) return "Team";
    std::string name = "your team";
    if (payer->name) {
        name = *payer->name;
    } else if (const auto me = environment_.settings.me(); me && me->team && me->team->name) {
        name = *me->team->name;
    }
    return "Team \u00b7 " + name + " \u00b7 paid by the team";
}

std::optional<std::string> AccountPaneModel::planTag() const {
    const auto role = roleKey();
    if (role == "owner") return "Personal";
    if (role == "admin") return "Team admin";
    if (role == "member") return "Team member";
    // An unknown or absent role gets no tag, and roleText() shows a dash for it.
    return std::nullopt;
}

std::string AccountPaneModel::roleText() const {
    const auto role = roleKey();
    if (role == "owner") return "Owner \u2014 your personal account";
    if (role == "admin") return "Team admin \u2014 manages members, team Actions and billing";
    if (role == "member") return "Team member \u2014 the team\u2019s admin manages members, team Actions and billing";
    return kDash;
}

std::string AccountPaneModel::creditText() const {
    // Checked before the wallet, so no balance is shown while access says that a team pays.
    if (const auto access = environment_.settings.access(); access && access->plan == "team") {
        const auto payer = access->payer();
        const std::string name = payer && payer->name ? *payer->name : "your team";
        return "Paid by " + name + " \u00b7 you don\u2019t see the team\u2019s balance";
    }
    if (const auto wallet = environment_.settings.wallet()) {
        // A wallet whose amount or currency can't be shown falls through to the text below.
        if (auto text = walletCreditText(*wallet, environment_.locale)) return *text;
    }
    return "Open your Orvan Account to see it";
}

std::string AccountPaneModel::monthText() const {
    return environment_.usageSummary() + " \u00b7 usage lines in your Orvan Account";
}

std::optional<PlatformAccount::Device> AccountPaneModel::thisDevice() const {
    const auto session = environment_.account.session();
    if (!session || !session->deviceID) return std::nullopt;
    for (const PlatformAccount::Device& device : environment_.settings.devices()) {
        // Ids that differ only in case name the same device.
        if (equalIgnoringCase(device.id, *session->deviceID)) return device;
    }
    return std::nullopt;
}

std::string AccountPaneModel::thisComputerText() const {
    const auto device = thisDevice();
    std::string text;
    if (device) {
        // The registered name goes first, then the computer's own name, then a fixed text. The
        // function for the computer's name may be unset, and calling an empty one would throw,
        // hence the test before the call.
        text = device->name;
    } else if (auto name = environment_.computerName ? environment_.computerName() : std::nullopt) {
        text = *name;
    } else {
        text = "This computer";
    }
    if (device && device->createdAt) {
        text += " \u00b7 " + registeredText(*device->createdAt, environment_.locale, environment_.timeZone);
    }
    return text + " \u00b7 devices are managed in your Orvan Account";
}

void AccountPaneModel::beginRename() {
    const auto device = thisDevice();
    // An unregistered computer starts with an empty field, not with the name thisComputerText()
    // falls back to.
    name_ = device ? device->name : std::string();
    renaming_ = true;
    changes_.notify();
}

void AccountPaneModel::commitRename() {
    // A second commit, or one after the pane has left, sends nothing.
    if (!renaming_) return;
    // Taken before the notification, since an observer that calls disappeared() clears name_.
    std::string trimmed = text::trimWhitespace(name_);
    renaming_ = false;
    changes_.notify();
    // The handle is not kept, so neither leaving the pane nor destroying this model cancels the
    // rename. The settings model has to outlive it.
    spawn(environment_.mainLoop, environment_.settings.renameThisMac(std::move(trimmed)));
}

void AccountPaneModel::appeared() {
    // Appearing twice in a row leaves one refresh running, the newer.
    if (refresh_) refresh_->cancel();
    refresh_ = spawn(environment_.mainLoop, environment_.settings.refreshAccess());
}

void AccountPaneModel::disappeared() {
    if (refresh_) refresh_->cancel();
    refresh_.reset();
    // Notifies only if a rename was open; what was typed is dropped, not committed.
    if (std::exchange(renaming_, false)) changes_.notify();
    name_.clear();
}

// This function and those behind the next three methods are called without a test, so the
// environment has to set them.
void AccountPaneModel::openAccount() { environment_.openURL(environment_.portal.page("settings")); }

void AccountPaneModel::addCredit() { environment_.openURL(environment_.portal.page("credit")); }

void AccountPaneModel::showUsage() { environment_.showUsage(); }

void AccountPaneModel::signOut() { environment_.showSignOut(); }

}  // namespace orvan
