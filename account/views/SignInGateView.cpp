#include "account/views/SignInGateView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "account/views/SignInGateModel.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using Content = SignInGateContent;

const char* actionName(Content::Action action) {
    switch (action) {
        case Content::Action::signIn: return "signIn";
        case Content::Action::cancel: return "cancel";
        case Content::Action::openAccount: return "openAccount";
        case Content::Action::openApps: return "openApps";
        case Content::Action::create: return "create";
    }
    return "signIn";
}

// Text wrapped at a fixed width, each line at the leading edge or centred, in one palette colour, with extra
// space between the lines; as high as its lines.
class WrappedText final : public QWidget {
public:
    WrappedText(const QString& text, const QFont& font, ColorRef color, double lineSpacing, int width, bool centred)
        : text_(text), color_(color), lineSpacing_(lineSpacing), centred_(centred) {
        setFont(font);
        setAccessibleName(text);
        lines_ = wrap(width);
        // Wrapped for one width: the owner lays it out anew for another, so it never holds a window wide.
        hint_ = QSize(width, static_cast<int>(std::ceil(lines_.size() * lineHeight() - lineSpacing_)));
        setFixedHeight(hint_.height());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {0, hint_.height()}; }

    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ui::color(color_, this));
        const QFontMetricsF metrics(font());
        double y = metrics.ascent();
        for (const QString& line : lines_) {
            const double x = centred_ ? (width() - metrics.horizontalAdvance(line)) / 2 : 0;
            painter.drawText(QPointF(x, y), line);
            y += lineHeight();
        }
    }

private:
    double lineHeight() const { return QFontMetricsF(font()).height() + lineSpacing_; }
    QStringList wrap(int width) const {
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            out.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (out.isEmpty()) out.push_back(QString());
        return out;
    }

    QString text_;
    ColorRef color_;
    double lineSpacing_;
    bool centred_;
    QStringList lines_;
    QSize hint_;
};

// A woven strip: rows of square knots in the scene's threads, alternately over and under, with the bands
// rising and falling across the width. Static: the woven art's motion belongs to its own views.
class WovenStrip final : public QWidget {
public:
    enum class Scene { landscape, caravan };

    WovenStrip(Scene scene, double knot) : scene_(scene), knot_(knot) {
        setFixedHeight(static_cast<int>(knot * (scene == Scene::landscape ? 14 : 8)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ui::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const std::vector<OrvanColor> threads =
            scene_ == Scene::landscape
                ? std::vector<OrvanColor>{OrvanColor::indigoTint, OrvanColor::indigo, OrvanColor::green,
                                          OrvanColor::saffron, OrvanColor::madder}
                : std::vector<OrvanColor>{OrvanColor::saffronTint, OrvanColor::saffron, OrvanColor::madder,
                                          OrvanColor::madderDeep};
        const int columns = static_cast<int>(std::ceil(width() / knot_));
        const int rows = static_cast<int>(std::round(height() / knot_));
        const double bands = static_cast<double>(threads.size());
        for (int column = 0; column < columns; ++column) {
            // The bands' boundaries swell and settle like hills (or a line of loads) across the strip.
            const double swell = scene_ == Scene::landscape
                                     ? 1.6 * std::sin(column / 23.0) + 0.9 * std::sin(column / 7.0 + 1.3)
                                     : (column % 18 < 11 ? 1.2 : -0.6);
            for (int row = 0; row < rows; ++row) {
                const double level = (row + swell) * bands / rows;
                const int band = std::clamp(static_cast<int>(level), 0, static_cast<int>(threads.size()) - 1);
                QColor colour = ui::color(threads[static_cast<std::size_t>(band)], this);
                if ((row + column) % 2 == 1) colour.setAlphaF(colour.alphaF() * 0.72);  // the thread beneath
                painter.fillRect(QRectF(column * knot_, row * knot_, knot_, knot_), colour);
            }
        }
    }

private:
    Scene scene_;
    double knot_;
};

// The app's mark: three threads looped through one another.
class ThreadMark final : public QWidget {
public:
    explicit ThreadMark(double size) {
        setFixedSize(static_cast<int>(size), static_cast<int>(size));
        ui::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = width();
        const double stroke = side / 14;
        const QRectF loop(-side * 0.2, -side * 0.38, side * 0.4, side * 0.76);
        const OrvanColor threads[] = {OrvanColor::indigo, OrvanColor::madder, OrvanColor::saffron};
        painter.translate(side / 2, side / 2);
        for (int i = 0; i < 3; ++i) {
            painter.save();
            painter.rotate(i * 60.0);
            painter.setPen(QPen(ui::color(threads[i], this), stroke, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(loop);
            painter.restore();
        }
    }
};

// An indeterminate progress indicator at the small size: twelve spokes, the bright one going round.
class Spinner final : public QWidget {
public:
    Spinner() {
        setFixedSize(16, 16);
        setAccessibleName(QStringLiteral("Loading"));
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        QColor colour = ui::color(OrvanColor::textSecondary, this);
        for (int i = 0; i < 12; ++i) {
            QColor spoke = colour;
            spoke.setAlphaF(colour.alphaF() * (0.25 + 0.75 * ((i - step_ + 12) % 12) / 11.0));
            painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, 3.5), QPointF(0, 7));
            painter.rotate(30);
        }
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// The status card's surface: subtleFill at 84 % under a hairline border, radius 12.
class CardSurface final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ui::color(OrvanColor::subtleFill, this);
        fill.setAlphaF(fill.alphaF() * 0.84);
        ui::paintRoundedBox(painter, QRectF(rect()), 12, fill, ui::color(OrvanColor::hairline, this));
    }
};

// The footer bar: a rule along its top, the left text and "Orvan".
class FooterBar final : public QWidget {
public:
    FooterBar() {
        setFixedHeight(38);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 1, 20, 0);
        row->setSpacing(16);
        text_ = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1);
        text_->setObjectName(QStringLiteral("footer"));
        row->addWidget(text_, 1, Qt::AlignVCenter);
        row->addWidget(new ui::TextView(QStringLiteral("Orvan"), ui::font(12), OrvanColor::textTertiary, 1), 0,
                       Qt::AlignVCenter);
    }
    ui::TextView* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), ui::color(OrvanColor::subtleFill, this));
    }

private:
    ui::TextView* text_;
};

QHBoxLayout* buttonRow(const std::vector<Content::Button>& buttons, SignInGateModel& model, QWidget* owner) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Content::Button& b : buttons) {
        auto* button = new ui::OrvanButton(QString::fromStdString(b.label), {.kind = b.kind, .height = 28}, owner);
        button->setObjectName(actionName(b.action));
        button->setEnabled(b.enabled);
        QObject::connect(button, &QPushButton::clicked, owner, [&model, action = b.action] { model.perform(action); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

constexpr int kCardWidth = 380;
constexpr int kCardInset = 16;
constexpr int kCardSpacing = 10;
constexpr int kIconColumn = 18;
constexpr int kCardText = kCardWidth - 2 * kCardInset;

QWidget* statusCard(const Content& content, SignInGateModel& model) {
    auto* card = new CardSurface;
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(kCardSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(kCardSpacing);
    auto* icon = new ui::SymbolView(QString::fromStdString(content.icon), 14, content.tint, kIconColumn);
    icon->setObjectName(QStringLiteral("icon"));
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch(1);
    header->addLayout(iconColumn);
    auto* title = new WrappedText(QString::fromStdString(content.title), ui::font(13.5, QFont::DemiBold),
                                  OrvanColor::textPrimary, 0, kCardText - kIconColumn - kCardSpacing, false);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1, Qt::AlignTop);
    column->addLayout(header);

    auto* body = new WrappedText(QString::fromStdString(content.body), ui::font(12.5), OrvanColor::textSecondary, 3,
                                 kCardText, false);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);
    if (content.caravan) {
        column->addSpacing(2);
        auto* strip = new WovenStrip(WovenStrip::Scene::caravan, 2);
        strip->setObjectName(QStringLiteral("caravan"));
        column->addWidget(strip);
        column->addSpacing(2);
    }
    column->addSpacing(2);
    auto* buttons = buttonRow(content.buttons, model, card);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The texts are wrapped for the fixed width, so they fix the height too.
    card->setFixedHeight(column->totalSizeHint().height());
    return card;
}

QWidget* hero(const Content& content, SignInGateModel& model, int width) {
    auto* hero = new QWidget;
    hero->setObjectName(QStringLiteral("hero"));
    constexpr int inset = 24;
    hero->setMaximumWidth(width);
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(inset, 0, inset, 0);
    column->setSpacing(12);
    column->addWidget(new ThreadMark(72), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* title = new WrappedText(QString::fromStdString(content.title), ui::font(24, QFont::Bold),
                                  OrvanColor::textPrimary, 0, width - 2 * inset, true);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto* body = new WrappedText(QString::fromStdString(content.body), ui::font(14), OrvanColor::textSecondary, 4,
                                 width - 2 * inset, true);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);
    column->addSpacing(8);
    auto* buttons = buttonRow(content.buttons, model, hero);
    buttons->insertStretch(0, 1);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return hero;
}

}  // namespace

SignInGateView::SignInGateView(SignInGateModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("panel"));
    auto* panelLayout = new QHBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel_);
    column->addStretch(1);
    auto* landscape = new WovenStrip(WovenStrip::Scene::landscape, 2);
    landscape->setObjectName(QStringLiteral("landscape"));
    column->addWidget(landscape);
    auto* footer = new FooterBar;
    footer_ = footer->text();
    column->addWidget(footer);

    subscription_ = model_.changes().observe([this] { render(); });
    render();
}

void SignInGateView::render() {
    const Content content = model_.content();
    footer_->setText(QString::fromStdString(content.footer));
    auto* layout = static_cast<QHBoxLayout*>(panel_->layout());
    // The old panel may hold the button whose click led here: it goes once the click is handled.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    QWidget* shown = nullptr;
    heroBuiltFor_ = 0;
    switch (content.kind) {
        case Content::Kind::card: shown = statusCard(content, model_); break;
        case Content::Kind::hero:
            heroBuiltFor_ = heroWidth();
            shown = hero(content, model_, heroBuiltFor_);
            break;
        case Content::Kind::spinner:
            shown = new Spinner;
            shown->setObjectName(QStringLiteral("spinner"));
            break;
    }
    layout->addWidget(shown, 0, Qt::AlignCenter);
}

int SignInGateView::heroWidth() const { return std::clamp(width(), kMinimumHeroWidth, kHeroWidth); }

void SignInGateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hero wraps its texts to its width: narrower than its widest, it is laid out anew.
    if (heroBuiltFor_ != 0 && heroBuiltFor_ != heroWidth()) render();
}

void SignInGateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::background, this));
}

}  // namespace orvan
