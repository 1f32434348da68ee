#pragma once

// ThreadChip: a compact chip for an attachment, the attached selection or a file: a symbol (or a thumbnail),
// the title, an optional detail and an optional remove button. Accent colours in the composer, neutral ones
// in a sent message.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvan {

class RowButton;

class ThreadChip : public QWidget {
public:
    ThreadChip(const QString& symbol, const QString& title, const std::optional<QString>& detail, bool composing,
               std::function<void()> remove = {}, const std::optional<QImage>& thumbnail = std::nullopt,
               QWidget* parent = nullptr);

    // The remove button, or nullptr.
    RowButton* removeButton() const { return remove_; }
    // "Remove selection" for the chip of an attached text selection, else "Remove".
    static QString removeLabel(const QString& symbol);

    static constexpr double chipHeight = 26;
    static constexpr double cornerRadius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool composing_;
    RowButton* remove_ = nullptr;
};

}  // namespace orvan
