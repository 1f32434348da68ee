#pragma once

// The rules of the models pane, apart from its widgets: the purposes and what their selects read and offer,
// the notes and tags of a purpose, the list of chat models (searched and sorted), a model's speed and detail
// line, its Automatic labels and its switch. Pure functions of the settings, the library and the speed table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "core/platform/PlatformAccount.h"
#include "core/service/AccountSettings.h"
#include "launcher/gateway/ModelSpeedTable.h"

namespace orvan {

struct ModelsPaneRules {
    enum class Order { name, newest, speed };
    static std::string_view rawValue(Order order);
    // Exactly "Name", "Newest" or "Speed".
    static std::optional<Order> order(std::string_view raw);

    struct Purpose {
        std::string key;
        std::string title;
        std::string kind;
    };
    static const std::vector<Purpose>& purposes();

    using Settings = std::optional<OrvanBackend::Settings>;
    using Models = std::vector<PlatformAccount::Model>;
    using Speeds = std::optional<PlatformModelSpeed>;

    // The Automatic row's subtitle, naming the model that serves chat ("the model" when unknown).
    static std::string automaticSubtitle(const Settings& settings);
    static std::string selectLabel(const Settings& settings, const Models& models, const std::string& purpose);
    // "Not available now · …" or "No visible model fits · …"; none otherwise.
    static std::optional<std::string> choiceNote(const Settings& settings, const std::string& purpose);
    static bool unavailable(const Settings& settings, const std::string& purpose);

    // One entry of a purpose's menu; none is the separator. `model` none is Automatic.
    struct Choice {
        std::string title;
        bool checked = false;
        std::optional<std::string> model;
    };
    static std::vector<std::optional<Choice>> purposeChoices(const Settings& settings, const Models& models,
                                                             const Purpose& purpose);

    // The models card's list: callable chat models matching the query, sorted by the order.
    static Models chatList(const Models& models, const std::string& query, Order order, const Speeds& speeds,
                           const std::string& locale);
    // Callable image models in library order.
    static Models imageList(const Models& models);
    // Tokens per second, rounded halves away from zero; none without a measurement.
    static std::optional<std::int64_t> speed(const PlatformAccount::Model& model, const Speeds& speeds);
    static std::string providerName(const std::string& family);
    static std::string detailLine(const PlatformAccount::Model& model, const Speeds& speeds);
    // "Automatic · chat, quick"; none when Automatic picks the model for nothing.
    static std::optional<std::string> automaticTag(const Settings& settings, const std::string& model);
    static bool chatSwitchOn(const PlatformAccount::Model& model);
    static bool imageSwitchOn(const PlatformAccount::Model& model) { return !model.hidden; }
    // A row of the models card or the images card: the model and what its row shows of it.
    struct Line {
        PlatformAccount::Model model;
        std::string detail;
        bool isNew = false;
        std::optional<std::string> automatic;
        bool on = false;
        bool operator==(const Line&) const = default;
    };
    // The models card's rows, for chatList's models; the images card's, for imageList's (none shows "New").
    static std::vector<Line> chatLines(const Settings& settings, const Models& list, const Speeds& speeds,
                                       TimePoint now);
    static std::vector<Line> imageLines(const Settings& settings, const Models& list, const Speeds& speeds);
    // The one row of an empty models card.
    static std::string emptyTitle(bool loading, const std::string& query);
    static std::string speedNote(bool hasSpeeds);
};

}  // namespace orvan
