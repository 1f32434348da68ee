/*
 * Checks messages from the canvas page, carries out the operations they name and forwards
 * permitted HTTP requests to the backend. receive() passes an operation to run(), which awaits
 * performOn() and turns its result or exception into the reply; performOn() picks the handler by
 * name and sends "fetch" to proxyOn(). Events go straight to the delegate instead. The delegate is
 * held weakly, so operations fail with HOST_UNAVAILABLE once it is gone. replyText() and
 * valueText() write an answer as JSON text.
 */
#include "canvas/bridge/CanvasBridge.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "base/Encoding.h"
#include "base/URL.h"
#include "base/async/Spawn.h"
#include "canvas/bridge/CanvasRules.h"
#include "core/service/HTTPTransport.h"
#include "folders/native/NativeClient.h"
#include "folders/work/RunPrimitives.h"

namespace orvan {

namespace {

using nlohmann::json;

std::optional<std::string> text(const json& object, const char* key) { return textMember(object, key); }

std::string upper(std::string value) {
    // The unsigned char parameter matters: passing a negative char to toupper or tolower is
    // undefined behaviour.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return value;
}

std::string lower(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// The code a failed operation gives the page; the failure's own text is never passed on.
std::string codeOf(std::exception_ptr failure) {
    // Rethrowing inside a try is how the type of a stored exception is recovered. A type without
    // its own handler, such as std::bad_alloc, becomes REQUEST_FAILED.
    try {
        std::rethrow_exception(failure);
    } catch (const CanvasBridge::Failure& f) {
        return f.code;
    } catch (const CanvasPreviews::Failure& f) {
        return f.code;
    } catch (const CanvasHostError& f) {
        return f.code;
    } catch (const WorkError& f) {  // folder work's own refusals (attaching a folder), as they stand
        return f.code;
    } catch (const NativeFailure& f) {  // the service's answer to folder work's checks
        return f.code;
    } catch (...) {
        return "REQUEST_FAILED";
    }
}

// Decides only whether a request may go out without a token. proxyOn() calls it after
// isAllowedPath(), so the loose "/api/v1/explore" prefix cannot admit a resource that is not on
// the list.
bool publicPath(std::string_view path) {
    return path.starts_with("/api/v1/public/") || path.starts_with("/api/v1/explore") || path == "/api/v1/capabilities";
}

// The base address's text without slashes at either end.
std::string trimmedBase(std::string base) {
    while (!base.empty() && base.front() == '/') base.erase(base.begin());
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

CanvasBridge::CanvasBridge(std::shared_ptr<CanvasPreviews> previews, Services services)
    : previews_(std::move(previews)), services_(std::move(services)) {}

// The transparent std::less<> lets isAllowedPath() look up a string_view without building a
// string. A name listed here opens all paths beneath it to the page, except for "session", which
// isAllowedPath() narrows further.
const std::set<std::string, std::less<>>& CanvasBridge::allowedResources() {
    static const std::set<std::string, std::less<>> names = {
        "me",      "models",    "canvases",  "nodes",       "turns",        "message-revisions", "runs",     "activity",
        "changes", "artifacts", "documents", "extractions", "attachments",  "uploads",           "editions", "public",
        "explore", "contexts",  "sources",   "anchors",     "capabilities", "library",           "session",  "exports"};
    return names;
}

// The resource is the first segment after the root: "/api/v1/nodes/7?x=1" gives "nodes", which is
// listed. A bare "/api/v1/" gives an empty name and is refused.
bool CanvasBridge::isAllowedPath(std::string_view path, std::string_view method) {
    const std::string_view part = path.substr(0, path.find('?'));
    static constexpr std::string_view root = "/api/v1/";
    if (!part.starts_with(root)) return false;
    if (path.find('\\') != std::string_view::npos || path.find('#') != std::string_view::npos) return false;
    // Escapes and ".." are refused because they could make the path mean something other than the
    // segment checked below. Only the part before "?" is tested, so a query may still carry
    // percent escapes.
    if (part.find('%') != std::string_view::npos || part.find("..") != std::string_view::npos) return false;
    std::string_view rest = part.substr(root.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::string_view first = rest.substr(0, rest.find('/'));
    if (!allowedResources().contains(first)) return false;
    // Only the exact path can be read, with or without a query. "/api/v1/session/x" and
    // "/api/v1//session" both fail the comparison, although their first segment is also "session".
    if (first == "session") return method == "GET" && part == "/api/v1/session";
    return true;
}

// Has the same shape as a proxied answer, base64 body included, so the page handles it as an HTTP
// 401 and not as a failed operation.
json CanvasBridge::signedOutReply() {
    const std::string body =
        R"({"error":{"code":"not_authenticated","message":"Sign in to continue.","retryable":false}})";
    return json{{"status", 401}, {"contentType", "application/json"}, {"body", base64Encode(body)}};
}

bool CanvasBridge::isExternalURL(std::string_view url) {
    const auto parsed = URL::parse(url);
    // The scheme must be https both in the parsed URL and in what rawSchemeAndHost reads from the
    // text, so the two readings have to agree.
    return parsed && parsed->scheme() == "https" && !parsed->userInfo() && rawSchemeAndHost(url).first == "https";
}

void CanvasBridge::receive(const CanvasMessageSource& source, const json& body, Reply reply) {
    if (!source.mainFrame || source.protocol != "orvan-canvas" || !body.is_object()) {
        reply(std::nullopt, "REQUEST_SCOPE_DENIED");
        return;
    }
    auto name = text(body, "op");
    if (!name) {
        reply(std::nullopt, "REQUEST_SCOPE_DENIED");
        return;
    }
    // shared_from_this() requires the bridge to be owned by a shared_ptr, and services_.main must
    // not be null here. The task gets its own copy of the body, since the caller's reference may
    // not outlive this call.
    spawn(*services_.main, run(shared_from_this(), std::move(*name), body, std::move(reply)));
}

// Static, with the bridge passed as a shared_ptr, so that the coroutine itself keeps the bridge
// alive while it is suspended.
Task<void> CanvasBridge::run(std::shared_ptr<CanvasBridge> self, std::string name, json body, Reply reply) {
    std::optional<json> value;
    std::optional<std::string> code;
    try {
        value = co_await performOn(self, std::move(name), std::move(body));
    } catch (...) {
        code = codeOf(std::current_exception());
    }
    // Stands outside the try so that an exception thrown by the reply itself is not caught above
    // and answered a second time.
    reply(std::move(value), std::move(code));
}

void CanvasBridge::receiveEvent(const CanvasMessageSource& source, const json& body) {
    if (!source.mainFrame || source.protocol != "orvan-canvas" || !body.is_object()) return;
    auto event = text(body, "event");
    if (!event) return;
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // A "navigate" without an object as its target falls through to handleEvent() like any other
    // event.
    if (*event == "navigate") {
        auto target = body.find("target");
        if (target != body.end() && target->is_object()) {
            delegate->openTarget(*target);
            return;
        }
    }
    delegate->handleEvent(*event, body);
}

Task<std::optional<json>> CanvasBridge::perform(std::string name, json arguments) {
    return performOn(shared_from_this(), std::move(name), std::move(arguments));
}

Task<json> CanvasBridge::proxyRequest(json arguments) { return proxyOn(shared_from_this(), std::move(arguments)); }

Task<std::optional<json>> CanvasBridge::performOn(std::shared_ptr<CanvasBridge> self, std::string name,
                                                  json arguments) {
    // Holding the locked pointer keeps the delegate alive until the operation ends, even across
    // the awaits below.
    std::shared_ptr<CanvasHostDelegate> delegate = self->delegate_.lock();
    if (!delegate) throw Failure("HOST_UNAVAILABLE");
    const Services& services = self->services_;
    if (name == "fetch") co_return co_await proxyOn(self, std::move(arguments));
    if (name == "previews.create") {
        auto html = text(arguments, "html");
        if (!html) throw Failure("INVALID_REQUEST");
        co_return json(self->previews_->create(std::move(*html)));
    }
    if (name == "previews.release") {
        // A release without a "url" still succeeds. An empty result means success with no value,
        // so the page gets neither a value nor a code.
        if (auto url = text(arguments, "url")) self->previews_->release(*url);
        co_return std::nullopt;
    }
    if (name == "localSources.attach")
        co_return co_await delegate->attachFolder(text(arguments, "nodeId"), std::nullopt);
    if (name == "localSources.attachWalkthrough")
        co_return co_await delegate->attachFolder(std::nullopt, text(arguments, "canvasId"));
    if (name == "localSources.reindex" || name == "localSources.stop") {
        auto source = text(arguments, "sourceId");
        const auto& action = name == "localSources.reindex" ? services.reindex : services.stopIndex;
        // A missing source or an absent action is passed over quietly, unlike
        // "localSources.choose", which fails without a "sourceId".
        if (source && action) action(*source);
        co_return std::nullopt;
    }
    if (name == "localSources.openSettings") {
        if (services.openFolderSettings) services.openFolderSettings();
        co_return std::nullopt;
    }
    if (name == "localSources.choose") {
        auto source = text(arguments, "sourceId");
        if (!source) throw Failure("INVALID_REQUEST");
        co_return co_await delegate->relinkFolder(std::move(*source));
    }
    if (name == "context.read") {
        auto id = text(arguments, "id");
        if (!id) throw Failure("INVALID_REQUEST");
        if (!services.readContext) throw CanvasHostError("CONTEXT_UNAVAILABLE");
        co_return co_await services.readContext(std::move(*id));
    }
    if (name == "download") {
        auto path = text(arguments, "path");
        // The proxy's path rules apply to downloads too, checked as a GET, before the delegate
        // sees the path.
        if (!path || !isAllowedPath(*path, "GET")) throw Failure("REQUEST_SCOPE_DENIED");
        co_await delegate->download(std::move(*path), text(arguments, "filename"));
        co_return std::nullopt;
    }
    if (name == "openExternal") {
        auto url = text(arguments, "url");
        if (!url || !isExternalURL(*url)) throw Failure("URL_SCOPE_DENIED");
        if (services.openURL) services.openURL(*url);
        co_return std::nullopt;
    }
    if (name == "signIn") {
        delegate->signIn();
        co_return std::nullopt;
    }
    if (name == "signOut") {
        if (services.signOut) services.signOut();
        co_return std::nullopt;
    }
    if (name == "toolPrices") co_return co_await delegate->toolPrices();
    throw Failure("UNKNOWN_OPERATION");
}

Task<json> CanvasBridge::proxyOn(std::shared_ptr<CanvasBridge> self, json arguments) {
    // Tested here as well because proxyRequest() arrives without passing through performOn().
    if (self->delegate_.expired()) throw Failure("HOST_UNAVAILABLE");
    // Upper-casing first lets "post" match the list below; a request without a method is a GET.
    const std::string method = upper(text(arguments, "method").value_or("GET"));
    const auto path = text(arguments, "path");
    if (!path) throw Failure("REQUEST_SCOPE_DENIED");
    static constexpr std::string_view methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    if (std::find(std::begin(methods), std::end(methods), method) == std::end(methods) || !isAllowedPath(*path, method))
        throw Failure("REQUEST_SCOPE_DENIED");
    Bytes body;
    if (auto encoded = text(arguments, "body")) {
        // A text longer than any body within the limit is refused without decoding it.
        if (encoded->size() > (bodyLimit + 2) / 3 * 4) throw Failure("REQUEST_SCOPE_DENIED");
        auto decoded = base64Decode(*encoded);
        // The length test alone is not exact: 44,739,244 characters without padding decode to
        // 33,554,433 bytes, one over the limit.
        if (!decoded || decoded->size() > bodyLimit) throw Failure("REQUEST_SCOPE_DENIED");
        body = std::move(*decoded);
    }

    std::optional<std::string> token;
    if (self->services_.token) token = co_await self->services_.token();
    // Without a token a non-public path is answered locally and nothing is sent. A public path
    // goes on without an Authorization header.
    if (!token && !publicPath(*path)) co_return signedOutReply();

    const std::string address = trimmedBase(self->services_.backend) + *path;
    const auto url = URL::parse(address);
    const auto base = URL::parse(self->services_.backend);
    // Confirms that the joined address still names the backend's host before the token is
    // attached. An address or base that does not parse is refused too.
    if (!url || !base || url->host() != base->host()) throw Failure("REQUEST_SCOPE_DENIED");

    HTTPRequest request;
    request.method = method;
    request.url = address;
    request.body = std::move(body);
    request.timeoutSeconds = 60;
    if (token) request.headers.set("Authorization", "Bearer " + *token);
    if (self->services_.deviceID) {
        if (auto device = self->services_.deviceID()) request.headers.set("X-Orvan-Device", *device);
    }
    if (auto headers = arguments.find("headers"); headers != arguments.end() && headers->is_object()) {
        // Only these four headers pass from the page, matched without regard to case and set under
        // the spelling on the right. Anything else is dropped, so the page cannot replace
        // Authorization or X-Orvan-Device.
        static const std::pair<const char*, const char*> allowed[] = {{"content-type", "Content-Type"},
                                                                      {"accept", "Accept"},
                                                                      {"if-match", "If-Match"},
                                                                      {"idempotency-key", "Idempotency-Key"}};
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) continue;
            const std::string key = lower(name);
            for (const auto& [low, canonical] : allowed)
                if (key == low) request.headers.set(canonical, value.get<std::string>());
        }
    }

    std::pair<Bytes, HTTPResponse> answer;
    bool tooLarge = false;
    bool failed = false;
    try {
        // This throw is caught by the catch-all below, so a missing transport ends in the same
        // CONNECTION_FAILED as a failed send.
        if (!self->services_.transport) throw Failure("CONNECTION_FAILED");
        answer = co_await self->services_.transport->send(std::move(request));
    } catch (const ResponseTooLargeError&) {
        tooLarge = true;
    } catch (...) {
        failed = true;
    }
    if (tooLarge) throw Failure("RESPONSE_LIMIT");
    // Only a missing answer counts as a failure. A 404 or 500 from the backend is returned to the
    // page as a normal reply with its status.
    if (failed || answer.second.status <= 0) throw Failure("CONNECTION_FAILED");
    if (answer.first.size() > bodyLimit) throw Failure("RESPONSE_LIMIT");
    // Runs after any answered request other than a GET, whatever its status, and before the reply
    // is built.
    if (method != "GET" && self->services_.requestClaim) self->services_.requestClaim();

    json reply = {{"status", answer.second.status},
                  {"contentType", answer.second.headers.value("Content-Type").value_or("application/octet-stream")}};
    reply["body"] = base64Encode(answer.first);  // moved in: up to 43 MiB
    if (auto id = answer.second.headers.value("X-Request-ID")) reply["requestId"] = *id;
    co_return reply;
}

std::string CanvasBridge::replyText(const json& value) {
    const auto body = value.is_object() ? value.find("body") : value.end();
    // A value that is no object, or has no text "body", takes the ordinary writer.
    if (body == value.end() || !body->is_string()) return valueText(value);
    const std::string& encoded = body->get_ref<const std::string&>();
    const bool plain = std::all_of(encoded.begin(), encoded.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
    // A body with any character outside the base64 alphabet might need escaping, so it is not
    // spliced in raw.
    if (!plain) return valueText(value);
    // The other members are copied without the body, which spares a second copy of the large text.
    json rest = json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key() != "body") rest[it.key()] = it.value();
    std::string out = valueText(rest);
    out.pop_back();  // the closing brace
    out.reserve(out.size() + encoded.size() + 12);
    // The comma is needed only when other members come first. {"status":200,"body":"QQ=="} is
    // written as {"status":200 followed by ,"body":"QQ=="}, while a lone body follows the opening
    // brace directly.
    out += rest.empty() ? "\"body\":\"" : ",\"body\":\"";
    out += encoded;
    out += "\"}";
    return out;
}

std::string CanvasBridge::valueText(const json& value) {
    // The replace handler writes invalid UTF-8 as U+FFFD, where the default would throw and leave
    // the page without its answer.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orvan
