#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "base/Observable.h"
#include "ui/design/OrvanTone.h"
#include "ui/design/TextView.h"

namespace orvan::ui {

class OnScreen;

// A capsule track and, from the leading end, a share of it (0…1) in another colour: usage and progress bars.
// Decorative: the text beside it says the same to assistive technology.
class ShareBar : public QWidget {
public:
    ShareBar(int height, ColorRef track, ColorRef fill, QWidget* parent = nullptr);

    double share() const { return share_; }
    void setShare(double share);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef track_;
    ColorRef fill_;
    double share_ = 0;
};

// A dot of one colour. While it may move (pulsing, and no reduce-motion flag set) it fades from full to 35 %
// opacity and back, easing in and out, one way every 0.6 s; otherwise it shows at full opacity at once. Every
// moving dot of the app steps on one shared clock, ten times a second, so that they repaint together in one
// pass; a dot that cannot be seen (its window covered, minimised or hidden) leaves that clock, so nothing ticks
// for it, and joins it again as it can be seen.
class PulsingDot : public QWidget {
public:
    PulsingDot(ColorRef color, double size, bool pulsing, QWidget* parent = nullptr);
    ~PulsingDot() override;

    bool isAnimating() const { return animating_; }
    double opacity() const { return opacity_; }
    // Shows the fade at `ms` into its cycle (the shared clock's step; a test sets a moment itself).
    void showPhase(int ms);
    // Steps every moving dot now, so that they repaint in the same pass as a view that draws on a clock of its
    // own (the level meter); the shared clock then waits a step and a half before it steps them itself.
    static void stepTogether();
    // Whether the shared clock runs: only while some dot moves.
    static bool clockRuns();

    static constexpr double dimOpacity = 0.35;
    static constexpr int halfPeriodMs = 600;
    static constexpr int stepMs = 100;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ColorRef color_;
    double size_;
    bool pulsing_;
    bool animating_ = false;
    double opacity_ = 1;
    OnScreen* onScreen_ = nullptr;  // a child: whether the dot can be seen
    Observable::Subscription systemMotion_;
    Observable::Subscription appMotion_;
};

struct OrvanTagModel {
    std::string text;
    OrvanTone tone = OrvanTone::neutral;
    std::optional<ColorRef> dot;  // a pulsing dot of this colour before the text
    bool pulse = false;
    bool small = false;
    bool onAccent = false;  // on an accent surface: white on 18 % white, whatever the tone
};

// A small tag: semibold text on one line at its natural width (never cut), on a rounded tinted background,
// 20 high (16 when small), optionally after a pulsing dot.
class OrvanTag : public QWidget {
public:
    explicit OrvanTag(OrvanTagModel model, QWidget* parent = nullptr);

    const OrvanTagModel& model() const { return model_; }
    PulsingDot* dot() const { return dot_; }
    // Changes the text alone (tone, dot and size stay): the tag is resized and repainted, nothing is rebuilt.
    void setText(const std::string& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OrvanTagStyle style() const;

    OrvanTagModel model_;
    PulsingDot* dot_ = nullptr;
};

// A key cap label: monospaced 11-point medium text, 6 points of padding, 20 high, on a rounded fill with a
// 1-point border (white on an accent-coloured surface).
class Kbd : public QWidget {
public:
    Kbd(const QString& text, bool onFill, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool onFill_;
};

// The caption above a section: the text in capitals, monospaced 11-point medium, widened by 0.66, in
// textTertiary, on one line.
class Eyebrow : public TextView {
public:
    explicit Eyebrow(const std::string& text, QWidget* parent = nullptr);
};

// The end of a scrolling pane: a 1-point subtleFill rule and 38 points of space, hidden from accessibility.
class OrvanFooter : public QWidget {
public:
    explicit OrvanFooter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A symbol at a font size in one palette colour, centred in a fixed box: a column of a width (as high as the
// symbol's box) or a box of a size. Decoration: hidden from accessibility.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, double points, ColorRef color, double columnWidth, QWidget* parent = nullptr);
    SymbolView(const QString& symbol, double points, ColorRef color, QSize box, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColor(ColorRef color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double points_;
    ColorRef color_;
};

}  // namespace orvan::ui
