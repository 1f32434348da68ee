#pragma once

// The launcher library's own small chat model: a chat with its messages and attached files, the refusals of
// files and of sending, the conversion of a chat into one LLMRequest, and a store of one JSON file per chat in
// a folder per account.
//
// Stored form (one compact JSON object per chat): keys are the field names ("id", "title", "renamed",
// "updated", "model", "effort", "messages", "interruption"; a message "id", "role", "text", "model",
// "attachments"; an attachment "id", "name", "original", "text", "image", "mime"). Ids are upper-case UUID
// texts, roles their raw values, bytes standard Base64, "updated" seconds since 2001-01-01T00:00:00Z.
// Optional keys are written only when set; every other key is required when reading.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "launcher/gateway/LLMRequest.h"

namespace orvan {

// One file attached to a message.
struct ChatAttachment {
    UUID id;
    std::string name;
    Bytes original;                   // the file's bytes as read
    std::optional<std::string> text;  // the text read from the file; absent for an image
    std::optional<Bytes> image;       // the image bytes to send; absent for a text file
    std::optional<std::string> mime;  // the MIME type of image

    ChatAttachment() = default;
    // A new random id.
    ChatAttachment(std::string name, Bytes original, std::optional<std::string> text, std::optional<Bytes> image,
                   std::optional<std::string> mime);

    bool operator==(const ChatAttachment&) const = default;
};

// One message of a launcher chat.
struct ChatMessage {
    UUID id;
    LLMRole role = LLMRole::user;
    std::string text;
    std::optional<std::string> model;  // the model that wrote an answer
    std::vector<ChatAttachment> attachments;

    ChatMessage() = default;
    // A new random id.
    ChatMessage(LLMRole role, std::string text, std::optional<std::string> model = std::nullopt,
                std::vector<ChatAttachment> attachments = {});

    bool operator==(const ChatMessage&) const = default;
};

// One launcher chat. ChatSession(now) is a new empty chat made at `now` (a Clock's wall time): a random id,
// "New chat", updated then. ChatSession() is the same at the epoch, what a stored chat is read into.
struct ChatSession {
    UUID id = UUID::random();
    std::string title = "New chat";
    bool renamed = false;
    TimePoint updated;
    std::string model;
    std::string effort;  // empty for none
    std::vector<ChatMessage> messages;
    std::optional<std::string> interruption;

    ChatSession() = default;
    explicit ChatSession(TimePoint now) : updated(now) {}

    // The attachments over all messages.
    std::size_t attachmentCount() const;
    // "chat:" + the id in upper-case text.
    std::string runID() const;

    // Unless renamed: the first user message's text with its white space runs folded to single spaces (or
    // its first attachment's name when that is empty, else "New chat"), cut to 60 user-perceived characters.
    // `updated` is not changed.
    void nameAutomatically();

    // The request of the chat plus an optional draft (a user message with the draft files). Throws ChatFailure
    // tooManyFiles (more than 3 files with the draft files) or noUserMessage. Does not change the chat.
    LLMRequest request(const std::string& modelID, const std::optional<std::string>& draft,
                       const std::vector<ChatAttachment>& attachments) const;

    bool operator==(const ChatSession&) const = default;
};

// The error of attaching files and of forming a request; what() is the user text (errorDescription()).
class ChatFailure : public Error {
public:
    enum class Kind { unsupported, tooLarge, unreadable, tooManyFiles, noUserMessage };

    static ChatFailure unsupported(std::string name) { return ChatFailure(Kind::unsupported, std::move(name)); }
    static ChatFailure tooLarge(std::string name) { return ChatFailure(Kind::tooLarge, std::move(name)); }
    static ChatFailure unreadable(std::string name) { return ChatFailure(Kind::unreadable, std::move(name)); }
    static ChatFailure tooManyFiles() { return ChatFailure(Kind::tooManyFiles, {}); }
    static ChatFailure noUserMessage() { return ChatFailure(Kind::noUserMessage, {}); }

    Kind kind() const noexcept { return kind_; }
    // The file's name for the first three kinds; empty otherwise.
    const std::string& name() const noexcept { return name_; }
    std::string errorDescription() const;

    bool operator==(const ChatFailure& other) const { return kind_ == other.kind_ && name_ == other.name_; }

private:
    ChatFailure(Kind kind, std::string name);
    Kind kind_;
    std::string name_;
};

// The launcher chats of one account: one file "<ID>.json" per chat in `directory`. No state but the folder;
// every call reads or writes the disk anew, synchronously on the caller's thread.
class ChatStore {
public:
    // The largest chat file read (three files of at most 8 MB, each stored twice as Base64, fit easily).
    static constexpr std::size_t maxChatFileBytes = 256u << 20;

    // directory = (root, else Application Support + "Bexil/Chats") / lower-case hex SHA-256 of `identity`.
    // Creates nothing on disk.
    explicit ChatStore(const std::string& identity, std::optional<std::filesystem::path> root = std::nullopt);

    const std::filesystem::path& directory() const noexcept { return directory_; }

    // Every chat, newest `updated` first; empty when the folder does not exist. Fails as a whole on a folder
    // that cannot be listed and on any ".json" file that does not read as a chat.
    std::vector<ChatSession> load() const;
    // Creates the folder (0700, with parents), writes the chat's file atomically and sets it to 0600.
    void save(const ChatSession& chat) const;
    // Removes the chat's file; a missing file is an error.
    void remove(const ChatSession& chat) const;

private:
    std::filesystem::path fileFor(const ChatSession& chat) const;
    std::filesystem::path directory_;
};

void to_json(nlohmann::json& j, const ChatAttachment& value);
void from_json(const nlohmann::json& j, ChatAttachment& value);
void to_json(nlohmann::json& j, const ChatMessage& value);
void from_json(const nlohmann::json& j, ChatMessage& value);
void to_json(nlohmann::json& j, const ChatSession& value);
void from_json(const nlohmann::json& j, ChatSession& value);

}  // namespace orvan
