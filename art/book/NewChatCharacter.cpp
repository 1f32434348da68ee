#include "art/book/NewChatCharacter.h"

#include <algorithm>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace NewChatCharacter {

std::vector<std::string> candidates(const MotifBook& book) {
    std::vector<std::string> out;
    for (const std::string& name : living()) {
        if (book.find(name)) out.push_back(name);
    }
    return out;
}

std::optional<std::string> pick(const std::optional<std::string>& after, const std::vector<std::string>& from,
                                const Random& random) {
    std::vector<std::string> pool;
    for (const std::string& name : from) {
        if (!after || name != *after) pool.push_back(name);
    }
    if (pool.empty()) pool = from;
    if (pool.empty()) return std::nullopt;
    return pool[random(pool.size()) % pool.size()];
}

std::optional<std::string> idleAnimation(const Motif& motif) {
    if (motif.animations.empty()) return std::nullopt;
    for (const MotifAnimation& animation : motif.animations) {
        if (animation.kind != MotifAnimation::walkAcross) return animation.kind;
    }
    return motif.animations.front().kind;
}

Box box(const MotifBook& book) {
    Box out;
    for (const std::string& name : candidates(book)) {
        const Motif* motif = book.find(name);
        if (!motif) continue;
        std::int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        if (const auto kind = idleAnimation(*motif)) {
            const MotifAnimation* animation = motif->animation(*kind);
            for (const MotifStep& step : animation->steps) {
                minX = std::min(minX, step.dx);
                maxX = std::max(maxX, step.dx);
                minY = std::min(minY, step.dy);
                maxY = std::max(maxY, step.dy);
            }
        }
        out.width = std::max(out.width, motif->width - minX + maxX);
        out.height = std::max(out.height, motif->height - minY + maxY);
    }
    return out;
}

}  // namespace NewChatCharacter

NewChatCharacters::NewChatCharacters(UserDefaults& defaults, std::string key, const MotifBook& book,
                                     NewChatCharacter::Random random)
    : defaults_(defaults), key_(std::move(key)), book_(book), random_(std::move(random)) {}

std::optional<std::string> NewChatCharacters::last() const { return defaults_.string(key_); }

std::optional<std::string> NewChatCharacters::character(const std::string& chat) {
    const std::vector<std::string> candidates = NewChatCharacter::candidates(book_);
    if (fixed_ && std::find(candidates.begin(), candidates.end(), *fixed_) != candidates.end()) return fixed_;
    for (const auto& [picked, name] : picks_) {
        if (picked == chat) return name;
    }
    const auto name = NewChatCharacter::pick(last(), candidates, random_);
    if (!name) return std::nullopt;
    defaults_.set(key_, *name);
    picks_.emplace_back(chat, *name);
    while (picks_.size() > remembered) picks_.pop_front();
    return name;
}

}  // namespace orvan
