#pragma once

// Where the selected text of another app is read from: the accessibility bus (AT-SPI), where the app's
// toolkit publishes its widgets, else the X11 primary selection when that app owns it. Blocking: the
// readers call these off the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/tools/readers/AccessibleNode.h"

namespace orvan {

class AtspiBus;

class SelectionSource {
public:
    virtual ~SelectionSource() = default;
    // The selected text in the app of process `pid`; none when nothing is selected or it cannot be told.
    virtual std::optional<std::string> selectedText(std::int32_t pid) = 0;
};

// Breadth-first from the app's root, visiting at most `maxNodes` nodes (however many children a node
// claims): the selection of the first focused node that has one, else of the first node that has one.
std::optional<std::string> searchSelection(const AccessibleNode& root, int maxNodes = 200);

// The X11 primary selection, when the app itself owns it.
class PrimarySelectionSource final : public SelectionSource {
public:
    using Reader = std::function<std::optional<std::string>(std::int32_t pid)>;
    explicit PrimarySelectionSource(Reader reader) : reader_(std::move(reader)) {}
    std::optional<std::string> selectedText(std::int32_t pid) override { return reader_(pid); }

private:
    Reader reader_;
};

// The accessibility bus through libatspi, on the bus's thread. Its calls time out after a quarter second each.
// None where the bus cannot be reached.
class AtspiSelectionSource final : public SelectionSource {
public:
    explicit AtspiSelectionSource(AtspiBus& bus) : bus_(bus) {}
    std::optional<std::string> selectedText(std::int32_t pid) override;

private:
    AtspiBus& bus_;
};

// The first source that answers.
class SelectionChain final : public SelectionSource {
public:
    explicit SelectionChain(std::vector<SelectionSource*> sources) : sources_(std::move(sources)) {}
    std::optional<std::string> selectedText(std::int32_t pid) override;

private:
    std::vector<SelectionSource*> sources_;
};

}  // namespace orvan
