#pragma once

// The account's four replies about sharing and automation, each read from its body: the public-link policy,
// the first page of public links, the webhooks and the meeting settings. A reader gives the reply's facts, or
// nothing for a body that is no valid reply: not JSON, nested deeper than the JSON reader allows, not an
// object, or a field missing or of the wrong type. Fields beyond those read are ignored; nothing of the reply
// is copied.

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace orvan {

struct SharingReplies {
    // GET api/v1/public-link-policy: "allowed" and "can_manage", both booleans.
    struct Policy {
        bool allowed = false;
        bool canManage = false;
        bool operator==(const Policy&) const = default;
    };
    // GET api/v1/public-links: "links", objects each with a text "id"; "next_before", a text, absent or null.
    struct Links {
        std::int64_t count = 0;  // the entries of "links"
        bool more = false;       // "next_before" is a text (an empty one too)
        bool operator==(const Links&) const = default;
    };
    // GET api/v1/webhooks: "can_manage", a boolean, and "webhooks", an array whose entries are only counted.
    struct Hooks {
        std::int64_t count = 0;
        bool canManage = false;
        bool operator==(const Hooks&) const = default;
    };
    // GET api/v1/meeting-settings: "can_manage", a boolean.
    struct Defaults {
        bool canManage = false;
        bool operator==(const Defaults&) const = default;
    };

    static std::optional<Policy> policy(const Bytes& body);
    static std::optional<Links> links(const Bytes& body);
    static std::optional<Hooks> hooks(const Bytes& body);
    static std::optional<Defaults> defaults(const Bytes& body);
};

}  // namespace orvan
