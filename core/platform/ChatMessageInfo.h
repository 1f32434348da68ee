#pragma once

// ChatMessageInfo: one message of a chat session as the platform returns it (a user message or an answer),
// with its content parts, cited sources and tool steps, and the derived values the chat views ask for.
// ChatSource is a cited source; the turn engine also writes it into its checkpoints.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "core/platform/ChatFiles.h"

namespace orvan {

struct ChatSource {
    std::int64_t number = 0;
    std::string url;
    std::string title;
    std::optional<std::string> published;

    bool operator==(const ChatSource&) const = default;
};

struct ChatMessageInfo {
    // One content part: text, an image, a made file, or a kind this app does not know.
    struct Part {
        struct Text {
            std::string text;
            bool operator==(const Text&) const = default;
        };
        struct Image {
            std::string blobID;
            std::string mediaType = "image/png";
            std::int64_t width = 0;
            std::int64_t height = 0;
            bool operator==(const Image&) const = default;
        };
        struct File {
            ChatFile file;
            bool operator==(const File&) const = default;
        };
        struct Other {
            bool operator==(const Other&) const = default;
        };

        std::variant<Text, Image, File, Other> value = Other{};

        bool operator==(const Part&) const = default;
    };

    struct ToolStep {
        // The argument keys that are read, in order.
        struct ArgumentKeys {
            static constexpr const char* processor = "processor";
            static constexpr const char* url = "url";
            static constexpr const char* fileID = "file_id";
            static constexpr const char* error = "error";
        };

        std::string name;
        std::optional<std::string> processor;
        std::optional<std::string> url;
        std::optional<std::string> fileID;
        std::optional<std::string> error;

        bool operator==(const ToolStep&) const = default;
    };

    std::string id;
    std::string role;
    std::int64_t sequence = 0;
    std::vector<Part> content;
    std::optional<std::string> model;
    std::optional<std::string> operationID;
    std::optional<std::string> outcome;
    std::optional<std::string> stopReason;
    std::vector<ChatSource> sources;
    std::vector<ToolStep> toolSteps;
    std::optional<std::string> units;
    std::optional<TimePoint> createdAt;
    std::optional<std::string> deviceID;
    std::optional<std::string> appID;
    std::optional<std::string> mode;

    // The text parts joined with nothing between them ("" when there are none).
    std::string text() const;
    // (blobID, mediaType) of every image part, in content order.
    std::vector<std::pair<std::string, std::string>> images() const;
    // The file of every file part, in content order.
    std::vector<ChatFile> files() const;
    // The hosts that "web_fetch" steps read: lower case, without a leading "www.", each once, in order of
    // first appearance; URLs that do not parse or have no host are skipped.
    std::vector<std::string> readHosts() const;
    // "research" mode, or (without a mode) an assistant message with a "research" tool step.
    bool isResearch() const;
    // The processor of the first "research" tool step.
    std::optional<std::string> researchProcessor() const;

    bool operator==(const ChatMessageInfo&) const = default;
};

// Strict where the record requires it; lenient inside file parts and tool-step arguments (faults there make
// the part `Other` or the value absent, never a failed message).
void from_json(const nlohmann::json& j, ChatSource& source);
void to_json(nlohmann::json& j, const ChatSource& source);
void from_json(const nlohmann::json& j, ChatMessageInfo::Part& part);
void from_json(const nlohmann::json& j, ChatMessageInfo::ToolStep& step);
void from_json(const nlohmann::json& j, ChatMessageInfo& message);

}  // namespace orvan

template <>
struct std::hash<orvan::ChatSource> {
    std::size_t operator()(const orvan::ChatSource& source) const noexcept;
};
