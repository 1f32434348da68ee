#pragma once

// A segmented control: one segment per option, side by side without spacing, on the track colour in a
// bordered rounded rectangle (radius 8, inset 2). A segment is selected when the selection equals its value
// (so a value no option has highlights none, and options sharing a value light up together); a click sets
// the selection to its value, also when it is selected already. It keeps its natural size.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace orvan::ui {

class OrvanPlainButton;

class OrvanSegments : public QWidget {
public:
    struct Option {
        std::string value;
        std::string label;
    };
    struct Selection {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };

    OrvanSegments(std::vector<Option> options, Selection selection, QWidget* parent = nullptr);

    // Reads the selection again (the owner calls it when the value changed elsewhere).
    void refresh();
    bool isSelected(std::size_t index) const;
    // The segments, in option order ("segment:<value>").
    const std::vector<OrvanPlainButton*>& segments() const { return segments_; }

    static constexpr double inset = 2;
    static constexpr double segmentHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Option> options_;
    Selection selection_;
    std::vector<OrvanPlainButton*> segments_;
};

// The reading text sizes as segments, worded as everywhere they are chosen (AppearanceSettings::textSizes).
std::vector<OrvanSegments::Option> textSizeSegments();

}  // namespace orvan::ui
