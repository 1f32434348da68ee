#include "art/book/MotifValues.h"

#include <cmath>
#include <cstdio>

namespace orvan {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::round(value)); }

}  // namespace

std::optional<MotifColor> MotifColor::fromHex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::string_view digits = text.substr(1);
    bool negative = false;
    // The number reader takes a sign in front of the digits.
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    if (negative && value != 0) return std::nullopt;
    return MotifColor{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value)};
}

std::string MotifColor::hex() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", red, green, blue);
    return text;
}

MotifColor MotifColor::mix(MotifColor a, std::int64_t percent, MotifColor b) {
    const double p = static_cast<double>(percent);
    const auto one = [p](std::uint8_t x, std::uint8_t y) { return channel((x * p + y * (100.0 - p)) / 100.0); };
    return {one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue)};
}

MotifStep MotifAnimation::step(std::int64_t t) const {
    const std::int64_t cycle = cycleMs();
    if (t < 0 || cycle < 1 || stepMs < 1 || steps.empty()) return MotifStep::rest();
    const std::int64_t i = (t % cycle) / stepMs;
    if (i < repeatCount * static_cast<std::int64_t>(steps.size()))
        return steps[static_cast<std::size_t>(i % static_cast<std::int64_t>(steps.size()))];
    return MotifStep::rest();
}

std::int64_t MotifAnimation::nextChange(std::int64_t t) const {
    const std::int64_t cycle = cycleMs();
    if (cycle < 1 || stepMs < 1) return never;
    if (t < 0) return 0;
    const std::int64_t base = (t / cycle) * cycle;
    const std::int64_t within = t - base;
    if (within >= playMs()) return base + cycle;
    return base + (within / stepMs + 1) * stepMs;
}

std::vector<MotifStep> MotifReaction::played() const {
    std::vector<MotifStep> out;
    if (repeatCount > 0) out.reserve(static_cast<std::size_t>(repeatCount) * steps.size());
    for (std::int64_t r = 0; r < repeatCount; ++r) out.insert(out.end(), steps.begin(), steps.end());
    return out;
}

std::optional<MotifStep> MotifReaction::step(std::int64_t t) const {
    if (t < 0 || stepMs < 1 || steps.empty()) return std::nullopt;
    const std::int64_t i = t / stepMs;
    if (i < repeatCount * static_cast<std::int64_t>(steps.size()))
        return steps[static_cast<std::size_t>(i % static_cast<std::int64_t>(steps.size()))];
    return std::nullopt;
}

std::vector<MotifReaction> MotifReactions::all() const {
    std::vector<MotifReaction> out = hover;
    out.insert(out.end(), click.begin(), click.end());
    return out;
}

bool MotifFrame::isEdge(std::int64_t x, std::int64_t y) const {
    const std::int64_t around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& [nx, ny] : around) {
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) return true;
        if ((*this)(nx, ny).empty()) return true;
    }
    return false;
}

const std::string& MotifTheme::ref(const std::string& name, bool isEdgeKnot) const {
    if (isEdgeKnot) {
        if (const auto found = edge.find(name); found != edge.end()) return found->second;
    }
    if (const auto found = fill.find(name); found != fill.end()) return found->second;
    return name;
}

const MotifAnimation* Motif::animation(std::string_view kind) const {
    for (const MotifAnimation& animation : animations) {
        if (animation.kind == kind) return &animation;
    }
    return nullptr;
}

}  // namespace orvan
