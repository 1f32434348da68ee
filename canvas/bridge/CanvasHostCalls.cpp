#include "canvas/bridge/CanvasHostCalls.h"

#include "canvas/bridge/CanvasBoot.h"

namespace orvan {

namespace {

std::string literal(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool CanvasHostCalls::coalesces(std::string_view function) {
    static constexpr std::string_view names[] = {"setLocalProgress", "setFolderStates", "setAppearance",
                                                 "setSession",       "setDeviceId",     "setContextOffers"};
    for (auto name : names)
        if (name == function) return true;
    return false;
}

std::string CanvasHostCalls::callScript(const std::string& function, const Arguments& arguments) {
    // A name given twice takes its later value, in the place of its first. The values are not copied: a
    // progress push carries kilobytes into every page twenty times a second.
    std::vector<std::pair<const std::string*, const nlohmann::json*>> unique;
    for (const auto& [name, value] : arguments) {
        bool replaced = false;
        for (auto& entry : unique)
            if (*entry.first == name) {
                entry.second = &value;
                replaced = true;
            }
        if (!replaced) unique.emplace_back(&name, &value);
    }
    std::string names, values;
    for (const auto& [namePointer, valuePointer] : unique) {
        const std::string& name = *namePointer;
        const nlohmann::json& value = *valuePointer;
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += name;
        values += literal(value);
    }
    return "(function(" + names + ") { try { window.orvanHost && window.orvanHost." + function + "(" + names +
           "); return null; } catch (e) { return String(e && e.message !== undefined ? e.message : e); } })(" + values +
           ")";
}

std::string CanvasHostCalls::stillScript(bool still) {
    return std::string("(function(still) { document.documentElement.toggleAttribute('data-wv-still', still); })(") +
           (still ? "true" : "false") + ")";
}

std::string CanvasHostCalls::eventScript(std::int64_t cursor, const std::string& kind, const std::string& data) {
    return "(function(cursor, kind, data) { window.orvanHost && window.orvanHost.event(cursor, kind, "
           "JSON.parse(data)); })(" +
           std::to_string(cursor) + ", " + literal(kind) + ", " + literal(data) + ")";
}

void CanvasHostCalls::call(const std::string& function, Arguments arguments) {
    if (!ready_) {
        if (coalesces(function)) {
            for (auto& queued : pending_)
                if (queued.function == function) {
                    queued.arguments = std::move(arguments);
                    return;
                }
        }
        pending_.push_back({function, std::move(arguments)});
        return;
    }
    send({function, std::move(arguments)});
}

void CanvasHostCalls::send(const Call& call) {
    std::weak_ptr<bool> alive = alive_;
    run_(callScript(call.function, call.arguments), [this, alive, name = call.function](const nlohmann::json& result) {
        if (alive.expired() || !result.is_string()) return;
        if (onConsole) onConsole("host call " + name + " failed: " + result.get<std::string>());
    });
}

void CanvasHostCalls::markReady() {
    ready_ = true;
    std::vector<Call> taken = std::move(pending_);
    pending_.clear();
    for (const Call& call : taken) send(call);
    applyStill();
}

void CanvasHostCalls::setStill(bool still) {
    if (still == still_) return;
    still_ = still;
    if (ready_) applyStill();
}

void CanvasHostCalls::applyStill() {
    run_(stillScript(still_), [](const nlohmann::json&) {});
}

void CanvasHostCalls::deliverEvent(std::int64_t cursor, const std::string& kind, const std::string& data) {
    if (!ready_) return;
    run_(eventScript(cursor, kind, data), [](const nlohmann::json&) {});
}

}  // namespace orvan
