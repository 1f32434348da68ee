#pragma once

// Which woven character greets an empty chat: one of the living figures of the book, chosen at random per
// chat, never the one chosen just before (remembered across launches), and kept while the chat is among the
// 16 that chose most recently.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "art/book/MotifBook.h"

namespace orvan {

class UserDefaults;

namespace NewChatCharacter {

inline const std::vector<std::string>& living() {
    static const std::vector<std::string> names = {"person", "walker", "goat",    "dog",  "sheep", "horse",
                                                   "deer",   "duck",   "peacock", "fish", "bird"};
    return names;
}

// `random(n)` gives a whole number in [0, n), uniformly.
using Random = std::function<std::size_t(std::size_t)>;

std::vector<std::string> candidates(const MotifBook& book);
std::optional<std::string> pick(const std::optional<std::string>& after, const std::vector<std::string>& from,
                                const Random& random);
struct Box {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Box&) const = default;
};
// The smallest box that holds every candidate through its idle animation.
Box box(const MotifBook& book);
// The kind of the motif's first animation that is not a walk across, else its first one's.
std::optional<std::string> idleAnimation(const Motif& motif);

}  // namespace NewChatCharacter

// Remembers the choices. Main thread only.
class NewChatCharacters {
public:
    static constexpr const char* defaultsKey = "orvan.chat.newChatCharacter";
    static constexpr std::size_t remembered = 16;

    NewChatCharacters(UserDefaults& defaults, std::string key, const MotifBook& book, NewChatCharacter::Random random);

    std::optional<std::string> last() const;
    // The chat's character (chats are named by any text); none when the book has no characters.
    std::optional<std::string> character(const std::string& chat);
    void setFixed(std::optional<std::string> name) { fixed_ = std::move(name); }
    const MotifBook& book() const { return book_; }

private:
    UserDefaults& defaults_;
    std::string key_;
    const MotifBook& book_;
    NewChatCharacter::Random random_;
    std::optional<std::string> fixed_;
    std::deque<std::pair<std::string, std::string>> picks_;  // oldest first
};

}  // namespace orvan
