#pragma once

// The refusals the local backend's routes answer with, in the two shapes the services send: the recordings and
// job services' {"detail": {"code", "reason"}} and the account backend's {"error": {"code"}}. `Reply` is a
// route family's reply record: its status and JSON body are set, the rest keeps its defaults.

#include <nlohmann/json.hpp>

#include <string>

namespace orvan {

template <class Reply>
Reply detailRefusal(int status, const std::string& code, const std::string& reason = {}) {
    nlohmann::json detail = {{"code", code}};
    if (!reason.empty()) detail["reason"] = reason;
    Reply reply;
    reply.status = status;
    reply.body = {{"detail", std::move(detail)}};
    return reply;
}

template <class Reply>
Reply errorRefusal(int status, const std::string& code) {
    Reply reply;
    reply.status = status;
    reply.body = {{"error", {{"code", code}}}};
    return reply;
}

}  // namespace orvan
