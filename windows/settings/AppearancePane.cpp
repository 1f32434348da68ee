/*
 * Lays out the appearance settings as a card of theme choices, a card of glass and launcher
 * switches and a card of reading and motion controls. Data runs in a loop: a control writes to the
 * settings object or the theme callback, and render() reads the values back into the controls.
 * Changes to the settings, to translucency or to the configured theme call the same render(), so
 * the pane also follows changes made elsewhere. The constructor must create every control before
 * it subscribes and renders, because render() uses them without null checks. Theme cards and the
 * theme table are matched by index.
 */
#include "windows/settings/AppearancePane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/AppearanceSettings.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSurface.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using ui::q;

// Besides the wallpaper's gradient, this colour tints the fill and border of the current theme
// card.
const QColor indigo = QColor::fromRgb(47, 76, 156);
const QColor madder = QColor::fromRgb(201, 66, 58);

// The drawn preview of a theme: a small window on a wallpaper from indigo to madder.
class ThemePicture final : public QWidget {
public:
    ThemePicture(bool light, QWidget* parent) : QWidget(parent), light_(light) {
        setFixedHeight(96);
        setObjectName(light ? "lightPicture" : "darkPicture");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Keeps the square gradient fill inside the rounded corners.
        painter.setClipPath(clip);
        QLinearGradient wallpaper(QPointF(0, 0), QPointF(width(), height()));
        wallpaper.setColorAt(0, indigo);
        wallpaper.setColorAt(1, madder);
        painter.fillRect(rect(), wallpaper);

        // The ink for the bars and the block: near-black at 25% on the light window, white at 35%
        // on the dark one.
        const QColor ink =
            light_ ? QColor::fromRgbF(29 / 255.0, 29 / 255.0, 31 / 255.0, 0.25) : QColor::fromRgbF(1, 1, 1, 0.35);
        const QRectF window = QRectF(rect()).adjusted(10, 10, -10, -8);
        QPainterPath frame;
        frame.addRoundedRect(window, 6, 6);
        painter.save();
        // Intersects with the outer clip instead of replacing it, so the sidebar's square corners
        // are cut to the window's rounded frame. The save above lets the restore below undo this
        // clip alone.
        painter.setClipPath(frame, Qt::IntersectClip);
        painter.fillPath(frame, light_ ? QColor::fromRgbF(1, 1, 1, 0.62)
                                       : QColor::fromRgbF(30 / 255.0, 30 / 255.0, 34 / 255.0, 0.72));
        const QRectF sidebar(window.x(), window.y(), window.width() * 0.3, window.height());
        painter.fillRect(sidebar, QColor::fromRgbF(1, 1, 1, light_ ? 0.62 : 0.06));
        // For a QRectF, right() is x plus width, so the one-pixel line lies just inside the
        // sidebar's edge. Its colour is asked for by the preview's appearance, not the
        // application's.
        painter.fillRect(QRectF(sidebar.right() - 1, sidebar.y(), 1, sidebar.height()),
                         ui::color(OrvanColor::rule, light_ ? Appearance::light : Appearance::dark));
        // Leaves 6 pixels free on each side. In a picture under 60 pixels wide the sidebar is
        // narrower than 12, and the limit stops the width from going negative.
        const double barSpan = std::max(0.0, sidebar.width() - 12);
        double y = sidebar.y() + 8;
        for (double share : {0.7, 0.5, 0.6}) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(sidebar.x() + 6, y, barSpan * share, 4), 2, 2);
            painter.fillPath(bar, ink);
            y += 8;
        }
        // The area right of the sidebar, inset by 8 on each side; the block fills its lowest 14
        // pixels.
        const QRectF content = QRectF(sidebar.right(), window.y(), window.right() - sidebar.right(), window.height())
                                   .adjusted(8, 8, -8, -8);
        QPainterPath block;
        block.addRoundedRect(QRectF(content.x(), content.bottom() - 14, content.width(), 14), 4, 4);
        QColor faded = ink;
        // Scales the ink's own opacity, giving 0.15 on the light preview and 0.21 on the dark one.
        faded.setAlphaF(ink.alphaF() * 0.6);
        painter.fillPath(block, faded);
        painter.restore();
        // Drawn after the restore so that the window's clip does not trim the outline's
        // antialiased edge.
        ui::paintBox(painter, window, {.line = QColor::fromRgbF(1, 1, 1, 0.18), .radius = 6, .inset = 0.5});
    }

private:
    bool light_;
};

// One theme card: the picture, the title (with "Current" on the current card) and the description.
class ThemeCard final : public ui::OrvanPlainButton {
public:
    ThemeCard(const AppearancePane::ThemeChoice& choice, QWidget* parent) : OrvanPlainButton(8, parent) {
        setObjectName(q("theme:" + std::string(choice.choice)));
        setAccessibleName(q(std::string(choice.title) + " theme"));
        // A checkable button flips its state on each click, even when it is already current. The
        // click handler renders afterwards to put the right state back.
        setCheckable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(8);
        column->addWidget(new ThemePicture(choice.lightPreview, this));
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        titleRow->addWidget(
            new ui::TextView(q(choice.title), ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1));
        titleRow->addStretch(1);
        current_ = new ui::OrvanTag({.text = "Current", .tone = OrvanTone::indigo}, this);
        titleRow->addWidget(current_);
        // Adding the row to the column also makes the title's text view, created without a parent,
        // a child of this card.
        column->addLayout(titleRow);
        auto* description = new ui::TextView(q(choice.description), ui::font(12), OrvanColor::textSecondary, 0, this);
        column->addWidget(description);
        column->addStretch(1);
        // Lets clicks on the picture or the texts reach the card itself. It has to run after the
        // layouts are filled, since it covers just the children that exist at this moment.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Sets the checked state, which paintLook() reads, together with the tag, so the two cannot
    // disagree.
    void setCurrent(bool current) {
        setChecked(current);
        current_->setVisible(current);
    }

protected:
    // The current card gets indigo at 10% with a 60% border, the others white at 3% with a 10%
    // border.
    void paintLook(QPainter& painter) override {
        QColor fill = isChecked() ? indigo : QColor(Qt::white);
        fill.setAlphaF(isChecked() ? 0.1 : 0.03);
        QColor border = isChecked() ? indigo : QColor(Qt::white);
        border.setAlphaF(isChecked() ? 0.6 : 0.1);
        ui::paintBox(painter, rect(), {.fill = fill, .line = border, .radius = 12, .inset = 0.5});
    }

private:
    ui::OrvanTag* current_ = nullptr;
};

}  // namespace

std::string AppearancePane::glassSubtitle(bool translucencyAvailable) {
    if (!translucencyAvailable)
        return "Translucency needs a compositing window manager; none runs on this desktop, so surfaces stay solid.";
    return "Translucent window and launcher that pick up the colour behind them. Off gives solid surfaces in the "
           "same theme.";
}

// Built once and returned by reference. The constructor makes the cards in this order and render()
// relies on the same order. The views point to string literals, so they stay valid for the
// program's life.
const std::vector<AppearancePane::ThemeChoice>& AppearancePane::themes() {
    static const std::vector<ThemeChoice> table{
        {"dark", "Dark", false, "Dark glass over your wallpaper."},
        {"light", "Light", true, "Light glass, cool grey surfaces."},
        {"system", "Follow system", false, "Switches with the desktop\u2019s light or dark style."},
    };
    return table;
}

std::string AppearancePane::currentTheme(const std::string& configured) {
    return configured.empty() ? "system" : configured;
}

// With the cards of the table, exactly one is current for whatever text is configured: "light"
// marks Light, while an empty text or an unknown one such as "sepia" marks Follow system.
bool AppearancePane::isCurrent(std::string_view choice, const std::string& configured) {
    const std::string current = currentTheme(configured);
    if (current == choice) return true;
    return choice == "system" && current != "dark" && current != "light";
}

AppearancePane::AppearancePane(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName("appearancePane");
    // The handlers below hold a reference to this object, which is the caller's, so it must
    // outlive the pane.
    AppearanceSettings& settings = services_.appearance;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* themeCard = new ui::OrvanCard(this);
    themeCard->addRow(ui::settingsCardTitle(
        {.title = "Theme", .note = "Applies to the window, the launcher and canvases.", .stacked = true}));
    auto* cards = new QWidget;
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(16, 8, 16, 16);
    cardRow->setSpacing(10);
    for (const ThemeChoice& choice : themes()) {
        auto* card = new ThemeCard(choice, cards);
        // The card is the connection's context, so the handler goes away with it. Rendering even
        // without a theme callback undoes the click's own toggling, and a choice that was not
        // taken up does not stay marked.
        QObject::connect(card, &QAbstractButton::clicked, card, [this, value = std::string(choice.choice)] {
            if (services_.chooseTheme) services_.chooseTheme(value);
            render();
        });
        // Equal stretch gives the cards equal widths; the top alignment keeps each at its own
        // height instead of stretching it to the row's.
        cardRow->addWidget(card, 1, Qt::AlignTop);
        cards_.push_back(card);
    }
    themeCard->addRow(cards);
    column->addWidget(themeCard);

    auto* glassCard = new ui::OrvanCard(this);
    glass_ = ui::kit::named(ui::kit::toggle("Glass", [&settings](bool on) { settings.setGlass(on); }), "glass");
    // The row is kept as a member because its subtitle changes when translucency becomes available
    // or stops being so.
    glassRow_ = ui::kit::cardRow("Glass", glassSubtitle(ui::OrvanSurface::translucencyAvailable().get()), true, glass_,
                                 std::nullopt, 44);
    glassCard->addRow(glassRow_);
    follow_ = ui::kit::named(ui::kit::toggle("Follow Reduce transparency",
                                             [&settings](bool on) { settings.setFollowReduceTransparency(on); }),
                             "followReduceTransparency");
    glassCard->addRow(ui::kit::cardRow("Follow the desktop\u2019s high contrast",
                                       "When high contrast is on, Orvan turns glass off and keeps the theme you chose.",
                                       false, follow_, std::nullopt, 44));
    launcher_ = ui::kit::named(
        ui::kit::toggle("Launcher uses the same theme", [&settings](bool on) { settings.setLauncherSameTheme(on); }),
        "launcherSameTheme");
    glassCard->addRow(ui::kit::cardRow("Launcher uses the same theme",
                                       "Off keeps the launcher dark whatever the window does.", false, launcher_,
                                       std::nullopt, 44));
    column->addWidget(glassCard);

    auto* readingCard = new ui::OrvanCard(this);
    // This control is given a getter as well as a setter, so render() tells it to refresh instead
    // of handing it a value.
    textSize_ = new ui::OrvanSegments(ui::textSizeSegments(),
                                      {.get = [&settings] { return settings.textSize(); },
                                       .set = [&settings](const std::string& size) { settings.setTextSize(size); }});
    textSize_->setObjectName("textSize");
    readingCard->addRow(ui::kit::cardRow("Reading text size", "Reading mode and chat answers. Chrome stays at 13 px.",
                                         true, textSize_, std::nullopt, 44));
    motion_ = ui::kit::named(ui::kit::toggle("Reduce motion", [&settings](bool on) { settings.setReduceMotion(on); }),
                             "reduceMotion");
    readingCard->addRow(ui::kit::cardRow("Reduce motion",
                                         "Follows the desktop setting; turn on here to keep animations to fades only.",
                                         false, motion_, std::nullopt, 44));
    column->addWidget(readingCard);

    auto* footnote = new ui::TextView("Accent colour is always Orvan indigo. More canvas looks come later.",
                                      ui::font(11.5), OrvanColor::textTertiary, 0, this);
    footnote->setContentsMargins(4, 0, 4, 0);
    column->addWidget(footnote);

    settings_ = settings.observe([this] { render(); });
    translucency_ = ui::OrvanSurface::translucencyAvailable().observe([this] { render(); });
    // The signal is optional. Without it, a theme changed elsewhere reaches the cards the next
    // time something else causes a render.
    if (services_.themeChanged != nullptr) theme_ = services_.themeChanged->observe([this] { render(); });
    render();
}

void AppearancePane::render() {
    // A missing callback counts as an empty text, which marks the Follow system card.
    const std::string configured = services_.configuredTheme ? services_.configuredTheme() : std::string();
    // The cast is sound because the constructor puts nothing but ThemeCard objects in this list,
    // one for each entry of the table.
    for (std::size_t i = 0; i < cards_.size(); ++i)
        static_cast<ThemeCard*>(cards_[i])->setCurrent(isCurrent(themes()[i].choice, configured));
    const AppearanceSettings& settings = services_.appearance;
    ui::kit::setOnQuietly(glass_, settings.glass());
    glassRow_->subtitleView()->setText(
        QString::fromStdString(glassSubtitle(ui::OrvanSurface::translucencyAvailable().get())));
    ui::kit::setOnQuietly(follow_, settings.followReduceTransparency());
    ui::kit::setOnQuietly(launcher_, settings.launcherSameTheme());
    ui::kit::setOnQuietly(motion_, settings.reduceMotion());
    textSize_->refresh();
}

}  // namespace orvan
