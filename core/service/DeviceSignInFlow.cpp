/*
 * Carries one browser sign-in from a new proof to the redeemed device token, and holds the checks
 * on the callback link. DeviceSignInFlow::run awaits the start call, then the browser, then the
 * redeem call, in this order, as each step needs the result of the one before. Between browser and
 * redeem, callbackQueryItems takes the link apart and readHandoffCallback compares it with the
 * proof and the hand-off id. A link that fails or declines ends the run before the redeem call.
 * Nothing is shared between runs.
 */
#include "core/service/DeviceSignInFlow.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "base/URL.h"
#include "core/service/BackendSession.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

// "+", "/" and the padding "=" of ordinary base64 are not in this set, so a code in that spelling
// is refused.
bool isURLSafeBase64(char c) { return text::isASCIIAlphanumeric(c) || c == '-' || c == '_'; }

// "^[A-Za-z0-9_-]{43}$"
bool isAuthorizationCode(std::string_view text) {
    return text.size() == 43 && std::all_of(text.begin(), text.end(), isURLSafeBase64);
}

// "^[a-z_]{1,64}$"
bool isRefusalCode(std::string_view text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// The characters that may stand in a URL as written: unreserved, reserved and "%".
bool isURLCharacter(char c) {
    if (text::isASCIIAlphanumeric(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Takes the callback apart the strict way: exactly "orvan://auth" (scheme and host as written, so no other
// letter case, no user, password or port), a path that reads "/callback", no fragment (not even an empty
// one) and a query, whose items are returned percent-decoded in their order. nullopt for anything else.
std::optional<std::vector<QueryItem>> callbackQueryItems(std::string_view text) {
    // Done before any decoding, so a raw space, control character or non-ASCII byte is refused,
    // while its percent-encoded form gets past this line.
    if (!std::all_of(text.begin(), text.end(), isURLCharacter)) return std::nullopt;
    constexpr std::string_view prefix = "orvan://";
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = text.substr(prefix.size());
    // Compared whole, up to the first delimiter: "user@auth" and "auth:8080" are simply not
    // "auth". With no delimiter, npos makes substr take all that is left.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority != "auth") return std::nullopt;
    rest.remove_prefix(authority.size());
    // Looks at the text as written: "%23" inside a value is no fragment and passes here.
    if (rest.find('#') != std::string_view::npos) return std::nullopt;
    const auto queryStart = rest.find('?');
    if (queryStart == std::string_view::npos) return std::nullopt;
    // Compared after decoding, so "/%63allback" counts as "/callback" as well.
    const auto path = percentDecode(rest.substr(0, queryStart));
    if (!path || *path != "/callback") return std::nullopt;

    std::vector<QueryItem> items;
    std::string_view query = rest.substr(queryStart + 1);
    // A bare "?" gives an empty list, not nullopt; readHandoffCallback refuses it by its count of
    // three.
    if (query.empty()) return items;
    // Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays inside its value.
    // Empty pieces count as items: "a=1&" gives two, the second with an empty name, and so a
    // trailing "&" breaks the count of three.
    while (true) {
        const auto end = query.find('&');
        const std::string_view text = query.substr(0, end);
        const auto equals = text.find('=');
        auto name = percentDecode(text.substr(0, equals));
        if (!name) return std::nullopt;
        // "state" without "=" keeps nullopt, while "state=" gets an empty string; the reader can
        // tell a missing value from an empty one.
        QueryItem item{std::move(*name), std::nullopt};
        if (equals != std::string_view::npos) {
            auto value = percentDecode(text.substr(equals + 1));
            if (!value) return std::nullopt;
            item.value = std::move(*value);
        }
        items.push_back(std::move(item));
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return items;
}

// The pointer leads into items and holds only while that vector lives unchanged. Later items of
// the same name are not seen, so the caller has to rule out repeats itself.
const QueryItem* firstItem(const std::vector<QueryItem>& items, std::string_view name) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const QueryItem& item) { return item.name == name; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

HandoffCallback readHandoffCallback(const HandoffProof& proof, std::string_view callbackURL,
                                    std::string_view handoffID) {
    const auto items = callbackQueryItems(callbackURL);
    if (!items || items->size() != 3) throw SignInError::invalidCallback();

    const QueryItem* state = firstItem(*items, "state");
    // Letter case counts here, unlike for the hand-off id below. The null checks come first, as a
    // missing item or value must not be dereferenced.
    if (state == nullptr || !state->value || *state->value != proof.state) throw SignInError::invalidCallback();

    const QueryItem* handoff = firstItem(*items, "handoff_id");
    if (handoff == nullptr || !handoff->value || !text::equalsIgnoringASCIICase(*handoff->value, handoffID))
        throw SignInError::invalidCallback();

    // With "state" and "handoff_id" found, the third item decides; a repeated name leaves one of the
    // expected names out, so each name occurs exactly once.
    const QueryItem* code = firstItem(*items, "code");
    const QueryItem* error = firstItem(*items, "error");
    // True when both are missing or both are present. After this line exactly one of the two
    // pointers is set, which the rest relies on.
    if ((code == nullptr) == (error == nullptr)) throw SignInError::invalidCallback();
    for (const QueryItem& item : *items) {
        if (item.name != "state" && item.name != "handoff_id" && item.name != (code ? "code" : "error"))
            throw SignInError::invalidCallback();
    }
    if (std::count_if(items->begin(), items->end(), [](const QueryItem& i) { return i.name == "state"; }) != 1 ||
        std::count_if(items->begin(), items->end(), [](const QueryItem& i) { return i.name == "handoff_id"; }) != 1)
        throw SignInError::invalidCallback();

    if (code != nullptr) {
        if (!code->value || !isAuthorizationCode(*code->value)) throw SignInError::invalidCallback();
        // The value is copied into the result, as items ends with this function.
        return HandoffCallback::code(*code->value);
    }
    if (!error->value || !isRefusalCode(*error->value)) throw SignInError::invalidCallback();
    return HandoffCallback::refused(*error->value);
}

SignInError signInErrorForRefusal(std::string_view code) {
    if (code == "access_denied") return SignInError::accessDenied();
    if (code == "entitlement_required") return SignInError::notConnected();
    if (code == "email_unverified") return SignInError::emailUnverified();
    if (code == "handoff_expired") return SignInError::expired();
    // A code without an error of its own is kept in the general one: "server_error" becomes
    // failed("server_error").
    return SignInError::failed(std::string(code));
}

// The arguments are taken by value because a coroutine may still be suspended after its caller's
// objects are gone; the shared pointer keeps the browser alive until the run ends.
Task<DeviceSignIn> DeviceSignInFlow::run(OrvanBackend backend, std::shared_ptr<SignInBrowser> browser,
                                         DeviceIdentity device, bool reauthenticate,
                                         std::optional<std::string> loginHint) {
    if (!browser) throw SignInError::failed("browser_unavailable");
    // One proof serves the whole run: the challenge and state of the start call, the state
    // expected in the link and the verifier of the redeem call have to belong together.
    const HandoffProof proof;
    const OrvanBackend::Handoff handoff =
        co_await backend.startDeviceSignIn(proof, std::move(device), reauthenticate, std::move(loginHint));

    std::string callbackScheme(HandoffProof::callbackScheme);
    const std::string callbackURL =
        co_await browser->authorize(handoff.authorizationURL, std::move(callbackScheme), proof.state);

    const HandoffCallback callback = readHandoffCallback(proof, callbackURL, handoff.handoffID);
    if (callback.kind == HandoffCallback::Kind::refused) throw signInErrorForRefusal(callback.value);

    // The hand-off id goes back as the start call returned it, not as the callback spelled it.
    std::optional<OrvanAPIError> refusal;
    // Catches the redeem call's API errors only. Those of the start call, and cancellation at any
    // step, leave run() unchanged.
    try {
        co_return co_await backend.redeemDeviceSignIn(handoff.handoffID, callback.value, proof);
    } catch (const OrvanAPIError& error) {
        refusal = error;
    }
    // Reached only through the handler above, so refusal holds a value. Other codes are thrown on
    // with their status and request id.
    if (refusal->code() == "device_removed") throw SignInError::deviceRemoved();
    if (refusal->code() == "handoff_expired") throw SignInError::expired();
    throw *refusal;
}

}  // namespace orvan
