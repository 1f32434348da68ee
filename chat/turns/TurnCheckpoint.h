#pragma once

// TurnCheckpoint: everything one chat turn needs to be posted, followed, resumed or cancelled, kept as one
// JSON file per unfinished turn (see TurnStore). TurnStep and TurnMaking are the two small step records that
// the checkpoint stores and the turn's progress shows.
//
// File form: one compact JSON object whose keys are the member names below ("expectedRevision", "turnSent",
// ...), not snake case; an absent optional member is left out, never null; "id" is the upper-case UUID text,
// "created" seconds since 2001-01-01 UTC, image bytes standard Base64. The nested platform records (files,
// sources) keep their own snake-case keys. Reading is strict: a required member missing, null or of the
// wrong type makes the whole file unreadable (JsonError); unknown keys are ignored; null optionals read as
// absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "core/platform/ChatFiles.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/TurnRecords.h"

namespace orvan {

struct TurnProgress;

// One visible tool step of an answer: a search (the call's summary, possibly empty) or a page read (the
// page's host, or the whole address when it has none). Stored as {"searching": {"_0": value}} or
// {"reading": {"_0": value}}.
struct TurnStep {
    enum class Kind { searching, reading };

    Kind kind = Kind::searching;
    std::string value;

    static TurnStep searching(std::string summary) { return {Kind::searching, std::move(summary)}; }
    static TurnStep reading(std::string host) { return {Kind::reading, std::move(host)}; }

    bool operator==(const TurnStep&) const = default;
};

// The file a tool call is making now: the call, the tool's name and the line shown meanwhile.
struct TurnMaking {
    std::string callID;
    std::string name;
    std::string label;

    bool operator==(const TurnMaking&) const = default;
};

struct TurnCheckpoint {
    // The session the runner creates before the first post.
    struct NewSession {
        std::string model;
        std::string system;
        std::optional<std::string> title;
        bool search = false;
        std::string key;  // "orvan:chat:session:" + a lower-case UUID, made by the chat model

        bool operator==(const NewSession&) const = default;
    };

    // What the turn sends.
    struct Body {
        using Image = ChatImage;  // an attached picture, as the turn request sends it

        std::string text;
        std::optional<std::string> model;
        std::optional<bool> search;
        std::optional<std::string> effort;
        std::optional<std::string> research;  // the deep-research processor, for a research turn
        std::vector<Image> images;
        std::optional<std::vector<std::string>> tools;

        bool operator==(const Body&) const = default;
    };

    static constexpr std::string_view keyPrefix = "orvan:chat:turn:";
    static constexpr std::string_view cancelKeyPrefix = "orvan:chat:cancel:";

    UUID id;
    std::string issuer;
    std::string subject;
    std::string deviceID;
    std::optional<std::string> sessionID;
    std::optional<NewSession> newSession;
    Body body;
    std::int64_t expectedRevision = 0;
    std::string key;
    std::int64_t conflictRetries = 0;
    bool turnSent = false;
    std::optional<std::string> operationID;
    std::optional<std::string> messageID;
    std::optional<std::int64_t> cursor;
    std::string text;
    bool cancelRequested = false;
    TimePoint created{};
    std::optional<std::string> regenerate;
    std::optional<std::vector<ChatFile>> files;
    std::optional<TurnMaking> making;
    std::optional<std::vector<TurnStep>> steps;
    std::optional<std::vector<ChatSource>> sources;
    std::optional<std::vector<std::string>> tools;

    // A new turn: the nine given values, the key with counter 0, everything else at its starting value.
    static TurnCheckpoint make(UUID id, std::string issuer, std::string subject, std::string deviceID,
                               std::optional<std::string> sessionID, std::optional<NewSession> newSession, Body body,
                               std::int64_t expectedRevision, TimePoint created);

    // The post of this turn: revision, body text (not the answer), device and the body's options and images.
    ChatTurnRequest turnRequest() const;

    // The key after `key`: the last non-empty ":"-piece read as a signed decimal counter (0 when it is not
    // one) plus one, always on this turn's own prefix: "orvan:chat:turn:" + lower-case id + ":" + counter.
    static std::string nextKey(std::string_view key, const UUID& id);
    // "orvan:chat:cancel:" + the lower-case id: the key of every cancel of this turn.
    std::string cancelKey() const;

    // Copies the answer part of a progress in: text, files, steps, sources (empty lists stored as absent)
    // and making. Ids, tools and the research flag are not copied.
    void record(const TurnProgress& progress);

    // The file form (compact JSON) and back. decode throws JsonError on anything but a whole checkpoint.
    std::string encode() const;
    static TurnCheckpoint decode(std::string_view text);

    bool operator==(const TurnCheckpoint&) const = default;
};

void to_json(nlohmann::json& j, const TurnStep& step);
void from_json(const nlohmann::json& j, TurnStep& step);
void to_json(nlohmann::json& j, const TurnMaking& making);
void from_json(const nlohmann::json& j, TurnMaking& making);
void to_json(nlohmann::json& j, const TurnCheckpoint::NewSession& session);
void from_json(const nlohmann::json& j, TurnCheckpoint::NewSession& session);
void to_json(nlohmann::json& j, const TurnCheckpoint::Body::Image& image);
void from_json(const nlohmann::json& j, TurnCheckpoint::Body::Image& image);
void to_json(nlohmann::json& j, const TurnCheckpoint::Body& body);
void from_json(const nlohmann::json& j, TurnCheckpoint::Body& body);
void to_json(nlohmann::json& j, const TurnCheckpoint& checkpoint);
void from_json(const nlohmann::json& j, TurnCheckpoint& checkpoint);

}  // namespace orvan
