#include "launcher/tools/CharacterPickerView.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

#include "launcher/foundation/characters/CharacterGrid.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/ToolHost.h"
#include "launcher/tools/ToolWidgets.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextField.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr double kTile = CharacterGrid::tile;
constexpr double kStep = CharacterGrid::tile + CharacterGrid::spacing;
constexpr double kHeaderHeight = 18;

// Emoji in the colour emoji font first, so that a text font's outline smileys never stand in for them.
QFont glyphFont(CharacterKind kind, double points) {
    QFont font = ui::font(points);
    if (kind == CharacterKind::emoji) {
        QStringList families = font.families();
        families.prepend("Noto Color Emoji");
        font.setFamilies(families);
    }
    return font;
}

QFont glyphFont(CharacterKind kind) { return glyphFont(kind, kind == CharacterKind::emoji ? 30 : 27); }

// A glyph drawn once into a tile-sized pixmap and kept, so that scrolling draws pixmaps instead of laying out
// and scaling colour glyphs again.
const QPixmap& glyphPixmap(const QString& glyph, CharacterKind kind, const QColor& color, double ratio) {
    static std::unordered_map<std::string, QPixmap> cache;
    std::string key = glyph.toStdString() + '\x1f' + std::to_string(static_cast<int>(kind)) + '\x1f' +
                      std::to_string(color.rgba()) + '\x1f' + std::to_string(ratio);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() > 8000) cache.clear();
    const int side = static_cast<int>(std::ceil(kTile * ratio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(glyphFont(kind));
        painter.setPen(color);
        painter.drawText(QRectF(0, 0, kTile, kTile), Qt::AlignCenter, glyph);
    }
    return cache.emplace(std::move(key), std::move(pixmap)).first->second;
}

}  // namespace

// The accessible element of one tile: a button without a look of its own (the line paints the tile), named by
// the character, whose press inserts it.
class TileAccess final : public QAbstractButton {
public:
    explicit TileAccess(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// One line of the grid: the section's header on its first line, then its tiles (or the placeholder of the
// empty Recent shelf). It draws its tiles itself and is redrawn only when its value changes.
class CharacterLineView final : public QWidget {
public:
    // What a tile shows: the family member for the query and the preferred variants (none: nothing drawn).
    struct Tile {
        std::optional<CharacterEntry> entry;
        bool variants = false;
        bool operator==(const Tile&) const = default;
    };

    struct Value {
        CharacterGrid::Line line;
        CharacterKind kind = CharacterKind::emoji;
        std::string query;
        std::optional<std::int64_t> cursor;
        std::int64_t hidden = 0;
        std::vector<Tile> tiles;  // one per item of the line
        bool operator==(const Value&) const = default;
    };

    CharacterLineView(CharacterPickerView& picker, Value value, QWidget* parent)
        : QWidget(parent), picker_(picker), value_(std::move(value)) {
        setObjectName("line:" + q(value_.line.id));
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        hold_.setSingleShot(true);
        hold_.setInterval(static_cast<int>(CharacterPickerView::holdSeconds * 1000));
        QObject::connect(&hold_, &QTimer::timeout, this, [this] { holdFired(); });
        setFixedHeight(static_cast<int>(heightFor(value_)));
        syncTiles();
        QTimer::singleShot(0, this, [this] { picker_.model_.noteFirstLine(); });
    }

    void setValue(Value value) {
        if (value == value_) return;
        value_ = std::move(value);
        setFixedHeight(static_cast<int>(heightFor(value_)));
        syncTiles();
        update();
    }
    const Value& value() const { return value_; }

    // The tile under a point, by its column.
    std::optional<std::size_t> tileAt(QPointF point) const {
        const double top = tilesTop();
        if (point.y() < top || point.y() > top + kTile) return std::nullopt;
        const auto column = static_cast<std::int64_t>(std::floor(point.x() / kStep));
        if (column < 0 || column >= static_cast<std::int64_t>(value_.line.items.size())) return std::nullopt;
        if (point.x() - static_cast<double>(column) * kStep > kTile) return std::nullopt;
        return static_cast<std::size_t>(column);
    }
    QRectF tileRect(std::size_t column) const {
        return QRectF(static_cast<double>(column) * kStep, tilesTop(), kTile, kTile);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const CharacterGrid::Line& line = value_.line;
        double y = topMargin();
        if (line.index == 0) {
            painter.setPen(ui::color(OrvanColor::textSecondary, this));
            QFont title = ui::font(12, QFont::DemiBold);
            painter.setFont(title);
            const QFontMetricsF metrics(title);
            const double baseline = y + (kHeaderHeight + metrics.ascent() - metrics.descent()) / 2;
            painter.drawText(QPointF(0, baseline), q(line.section));
            if (line.total >= 1) {
                const double x = metrics.horizontalAdvance(q(line.section)) + 6;
                painter.setFont(ui::font(11));
                painter.setPen(ui::color(OrvanColor::textTertiary, this));
                painter.drawText(QPointF(x, baseline), QString::number(line.total));
            }
            y += kHeaderHeight + 8;
        }
        if (line.items.empty()) {
            painter.setFont(ui::font(12));
            painter.setPen(ui::color(OrvanColor::textTertiary, this));
            painter.drawText(QRectF(0, y + 8, width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                             "Your recently used characters will appear here.");
            return;
        }
        for (std::size_t i = 0; i < line.items.size(); ++i) {
            const bool selected = value_.cursor == static_cast<std::int64_t>(i);
            const QRectF box = tileRect(i);
            const CharacterGrid::Item& item = line.items[i];
            if (std::optional<std::string> section = item.moreShelf()) {
                paintMore(painter, box, selected);
            } else if (const Tile& tile = value_.tiles[i]; tile.entry) {
                paintTile(painter, box, *tile.entry, selected, tile.variants);
            }
        }
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (std::optional<QString> tip = tooltip(help->pos())) {
                QToolTip::showText(help->globalPos(), *tip, this);
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        pressed_ = tileAt(event->position());
        pressPoint_ = event->position();
        held_ = false;
        if (pressed_ && value_.tiles[*pressed_].variants) hold_.start();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_ || !hold_.isActive()) return;
        const QPointF moved = event->position() - pressPoint_;
        if (std::hypot(moved.x(), moved.y()) > CharacterPickerView::holdSlop) hold_.stop();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        hold_.stop();
        const std::optional<std::size_t> at = tileAt(event->position());
        const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
        if (held_ || !pressed || at != pressed || event->button() != Qt::LeftButton) return;
        activateTile(*pressed, true);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        const std::optional<std::size_t> at = tileAt(event->pos());
        if (!at || !reference(*at)) return;
        const std::size_t column = *at;
        QMenu menu(this);
        menu.addAction("Insert", [this, column] { activateTile(column, true); });
        menu.addAction("Copy", [this, column] { activateTile(column, false); });
        if (value_.tiles[column].variants) {
            menu.addAction("Choose skin tone…", [this, column] { openVariants(column, QCursor::pos()); });
        }
        menu.exec(event->globalPos());
    }

private:
    // One accessible button per tile, placed over it.
    void syncTiles() {
        const std::size_t count = value_.line.items.size();
        while (tiles_.size() < count) {
            auto* tile = new TileAccess(this);
            const std::size_t column = tiles_.size();
            QObject::connect(tile, &QAbstractButton::clicked, this, [this, column] {
                if (column < value_.line.items.size()) activateTile(column, true);
            });
            tiles_.push_back(tile);
        }
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            TileAccess* tile = tiles_[i];
            if (i >= count) {
                tile->hide();
                continue;
            }
            tile->setGeometry(tileRect(i).toRect());
            const CharacterGrid::Item& item = value_.line.items[i];
            if (std::optional<std::string> section = item.moreShelf()) {
                tile->setAccessibleName(q("More " + *section + ": " + std::to_string(value_.hidden) + " more"));
                tile->setAccessibleDescription({});
            } else if (const Tile& shown = value_.tiles[i]; shown.entry) {
                tile->setAccessibleName(q(shown.entry->name));
                tile->setAccessibleDescription(shown.variants ? "Insert, or hold for skin tones"
                                                              : "Insert " + q(shown.entry->glyph));
            }
            tile->show();
        }
    }

    double topMargin() const { return value_.line.index == 0 && value_.line.row != 0 ? 18 : 0; }
    double tilesTop() const { return topMargin() + (value_.line.index == 0 ? kHeaderHeight + 8 : 0); }
    static double heightFor(const Value& value) {
        double h = value.line.index == 0 && value.line.row != 0 ? 18 : 0;
        if (value.line.index == 0) h += kHeaderHeight + 8;
        h += value.line.items.empty() ? 34 : kTile;
        return h + 6;
    }
    std::optional<std::int64_t> reference(std::size_t column) const { return value_.line.items[column].reference(); }

    std::optional<QString> tooltip(QPoint point) const {
        const std::optional<std::size_t> at = tileAt(point);
        if (!at) return std::nullopt;
        const CharacterGrid::Item& item = value_.line.items[*at];
        if (std::optional<std::string> section = item.moreShelf()) return "Show all of " + q(*section);
        const Tile& tile = value_.tiles[*at];
        if (!tile.entry) return std::nullopt;
        return q(tile.entry->name) + (tile.variants ? " · Hold for skin tones" : "");
    }

    void activateTile(std::size_t column, bool intoTarget) {
        CharacterPickerModel& model = picker_.model_;
        const CharacterGrid::Item item = value_.line.items[column];
        if (std::optional<std::string> section = item.moreShelf()) {
            model.expand(*section);
            return;
        }
        std::optional<CharacterEntry> entry = model.entry(*item.reference());
        if (!entry) return;
        model.moveCursor(value_.line.row, static_cast<std::int64_t>(column));
        model.insert(*entry, intoTarget);
    }

    void holdFired() {
        if (!pressed_) return;
        held_ = true;
        openVariants(*pressed_, QCursor::pos());
    }

    void openVariants(std::size_t column, QPoint at) {
        const std::optional<std::int64_t> ref = reference(column);
        if (!ref) return;
        std::optional<CharacterEntry> shown = picker_.model_.entry(*ref);
        QMenu* menu = picker_.makeVariantMenu(*ref, shown ? shown->glyph : "", this);
        if (menu == nullptr) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }

    void paintTile(QPainter& painter, const QRectF& box, const CharacterEntry& entry, bool selected, bool variants) {
        QPainterPath shape;
        shape.addRoundedRect(box, 9, 9);
        QColor fill = ui::color(selected ? OrvanColor::indigo : OrvanColor::subtleFill, this);
        if (selected) fill.setAlphaF(0.25f);
        painter.fillPath(shape, fill);
        if (selected) {
            painter.setPen(QPen(ui::color(OrvanColor::indigo, this), 2));
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        }
        const QPixmap& glyph =
            glyphPixmap(q(entry.glyph), value_.kind, ui::color(OrvanColor::textPrimary, this), devicePixelRatioF());
        painter.drawPixmap(box.topLeft(), glyph);
        if (variants) {
            // A small triangle in the bottom trailing corner, pointing there.
            const QPointF corner = box.bottomRight() - QPointF(4, 4);
            QPainterPath badge;
            badge.moveTo(corner);
            badge.lineTo(corner - QPointF(5, 0));
            badge.lineTo(corner - QPointF(0, 5));
            badge.closeSubpath();
            painter.fillPath(badge, ui::color(OrvanColor::textSecondary, this));
        }
    }

    void paintMore(QPainter& painter, const QRectF& box, bool selected) {
        QColor fill = ui::color(OrvanColor::indigo, this);
        fill.setAlphaF(selected ? 0.25f : 0.0f);
        QPainterPath shape;
        shape.addRoundedRect(box, 9, 9);
        painter.fillPath(shape, fill);
        painter.setPen(selected ? QPen(ui::color(OrvanColor::indigo, this), 2)
                                : QPen(ui::color(OrvanColor::rule, this), 1));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        const QColor ink = ui::color(selected ? OrvanColor::textPrimary : OrvanColor::textSecondary, this);
        painter.setPen(ink);
        painter.setFont(ui::font(12, QFont::DemiBold));
        painter.drawText(box.adjusted(0, 8, 0, -box.height() / 2), Qt::AlignHCenter | Qt::AlignBottom, "More");
        painter.setFont(ui::font(10.5));
        painter.drawText(box.adjusted(0, box.height() / 2 + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         "+" + QString::number(value_.hidden));
    }

    CharacterPickerView& picker_;
    Value value_;
    std::vector<TileAccess*> tiles_;
    QTimer hold_;
    std::optional<std::size_t> pressed_;
    QPointF pressPoint_;
    bool held_ = false;
};

CharacterPickerView::CharacterPickerView(CharacterPickerModel& model, ToolHost& host, QWidget* parent)
    : QWidget(parent), model_(model), host_(host) {
    setObjectName("characterPicker");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 16);
    searchRow->setSpacing(10);
    auto* glass = new QWidget(this);
    glass->setFixedSize(18, 18);
    glass->installEventFilter(this);
    glass->setObjectName("searchGlass");
    searchRow->addWidget(glass);
    search_ = new ui::TextField(this);
    search_->setObjectName("characterSearch");
    search_->setFrame(false);
    search_->setFont(ui::font(16));
    search_->setStyleSheet("background: transparent;");
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setQuery(text.toStdString()); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { model_.activate(); });
    searchRow->addWidget(search_, 1);
    clear_ = new ui::OrvanIconButton(
        "xmark.circle.fill", "Clear search", 24, QString("Clear search"), [this] { model_.clearSearch(); }, this);
    clear_->setObjectName("clearSearch");
    searchRow->addWidget(clear_);
    outer->addLayout(searchRow);
    outer->addWidget(new Hairline(false, this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("characterList");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    spinner_ = new ui::Spinner(QString(), content);
    column->addWidget(spinner_, 0, Qt::AlignLeft);
    error_ = new ToolLabel("", ui::font(12), OrvanColor::textSecondary, Qt::AlignLeft, content);
    error_->setObjectName("loadError");
    column->addWidget(error_);
    noMatches_ =
        new ToolLabel("No matching characters", ui::font(12), OrvanColor::textSecondary, Qt::AlignLeft, content);
    noMatches_->setObjectName("noMatches");
    noMatches_->setContentsMargins(0, 20, 0, 20);
    noMatches_->setFixedHeight(noMatches_->sizeHint().height() + 40);
    column->addWidget(noMatches_);
    lines_ = new ui::RowStack(content);
    lines_->setAutoFillBackground(false);
    lines_->column()->setSpacing(0);
    column->addWidget(lines_);
    column->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on: the panel's card shows through
    outer->addWidget(scroll_, 1);
    outer->addWidget(new Hairline(false, this));

    footer_ = new QWidget(this);
    footer_->setObjectName("pickerFooter");
    footer_->setFixedHeight(48);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(12, 0, 12, 0);
    footerRow->setSpacing(12);
    outer->addWidget(footer_);
    navigationHint_ = new ToolLabel("← → Characters · ↑ ↓ Lines · ↑ above the first returns to tabs", ui::font(10),
                                    OrvanColor::textSecondary, Qt::AlignHCenter, this);
    navigationHint_->setObjectName("navigationHint");
    navigationHint_->setContentsMargins(0, 0, 0, 8);
    navigationHint_->setFixedHeight(navigationHint_->sizeHint().height() + 8);
    outer->addWidget(navigationHint_);

    modelChanged_ = model_.changes().observe([this] { refresh(); });
    sessionTick_ = host_.observeSessionTick([this] {
        search_->clearFocus();
        focusSearchSoon();
    });
    refresh();
}

CharacterPickerView::~CharacterPickerView() = default;

void CharacterPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::applyThinScrollBar(scroll_);
    focusSearchSoon();
    measureColumns();
}

void CharacterPickerView::focusSearchSoon() {
    QTimer::singleShot(0, this, [this] {
        if (host_.showsCharacters()) search_->setFocus(Qt::OtherFocusReason);
    });
}

void CharacterPickerView::measureColumns() {
    const double width = scroll_->viewport()->width();
    model_.setColumns(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor((width - 32 + 6) / kStep))));
}

bool CharacterPickerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) measureColumns();
    if (watched->objectName() == "searchGlass" && event->type() == QEvent::Paint) {
        auto* glass = static_cast<QWidget*>(watched);
        QPainter painter(glass);
        ui::drawSymbol(painter, "magnifyingglass", QRectF(glass->rect()), 15,
                       ui::color(OrvanColor::textSecondary, glass));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QMenu* CharacterPickerView::makeVariantMenu(std::int64_t reference, const std::string& shownGlyph, QWidget* parent) {
    const std::vector<CharacterEntry> family = model_.family(reference);
    if (family.size() < 2) return nullptr;
    const std::uint64_t generation = host_.generation();
    auto* menu = new QMenu("Choose skin tone", parent);
    menu->setObjectName("variantMenu");
    for (const CharacterEntry& member : family) {
        QAction* action = menu->addAction(q(member.glyph + "  " + member.name));
        action->setCheckable(true);
        action->setChecked(member.glyph == shownGlyph);
        QPointer<CharacterPickerView> self(this);
        connect(action, &QAction::triggered, this, [self, member, generation] {
            QTimer::singleShot(0, [self, member, generation] {
                if (!self || self->host_.generation() != generation || !self->host_.showsCharacters()) return;
                self->model_.insert(member, true);
            });
        });
    }
    return menu;
}

void CharacterPickerView::refresh() {
    const QString query = q(model_.query());
    if (search_->text() != query) search_->setText(query);
    search_->setPlaceholderText(model_.kind() == CharacterKind::emoji ? "Search emojis…"
                                                                      : "Search symbols, umlauts, maths…");
    clear_->setVisible(!model_.query().empty());

    const CharacterGrid& grid = model_.grid();
    bool anyItem = false;
    for (const auto& line : grid.lines) anyItem = anyItem || !line.items.empty();
    spinner_->setVisible(model_.loading() && grid.lines.empty());
    error_->setVisible(model_.loadError().has_value());
    error_->setText(q(model_.loadError().value_or("")));
    noMatches_->setVisible(!model_.loading() && !model_.query().empty() && !anyItem);

    std::vector<std::string> keys;
    std::vector<CharacterLineView::Value> values;
    for (const auto& line : grid.lines) {
        keys.push_back(line.id);
        CharacterLineView::Value value{.line = line, .kind = model_.kind(), .query = model_.query()};
        if (model_.navigation().row == line.row) value.cursor = model_.navigation().column;
        if (!line.items.empty() && !line.items.back().isCharacter()) value.hidden = grid.hidden(line.section);
        value.tiles.reserve(line.items.size());
        for (const CharacterGrid::Item& item : line.items) {
            CharacterLineView::Tile tile;
            if (std::optional<std::int64_t> reference = item.reference()) {
                tile.entry = model_.entry(*reference);
                tile.variants = model_.familySize(*reference) >= 2;
            }
            value.tiles.push_back(std::move(tile));
        }
        values.push_back(std::move(value));
    }
    lines_->apply(
        keys, [](std::size_t, std::size_t) { return false; },
        [this, &values](std::size_t i) -> QWidget* { return new CharacterLineView(*this, values[i], lines_); },
        [&values](QWidget* row, std::size_t i) { static_cast<CharacterLineView*>(row)->setValue(values[i]); });

    if (shownQuery_ != model_.query()) {
        shownQuery_ = model_.query();
        scroll_->verticalScrollBar()->setValue(0);
    }
    const std::optional<std::string> selectedLine = model_.selectedLineID();
    if (selectedLine && selectedLine != scrolledTo_) {
        if (QWidget* row = lines_->row(*selectedLine)) scroll_->ensureWidgetVisible(row, 0, 0);
    }
    scrolledTo_ = selectedLine;
    navigationHint_->setVisible(model_.navigation().row.has_value());
    refreshFooter();
}

void CharacterPickerView::refreshFooter() {
    const std::optional<CharacterGrid::Item> item = model_.currentItem();
    std::string key;
    if (model_.selected()) {
        key = "entry:" + model_.selected()->glyph;
    } else if (item && item->moreShelf()) {
        key = "more:" + *item->moreShelf() + ":" + std::to_string(model_.grid().hidden(*item->moreShelf()));
    } else {
        key = "hint";
    }
    if (key == footerKey_) return;
    footerKey_ = key;
    auto* row = static_cast<QHBoxLayout*>(footer_->layout());
    while (QLayoutItem* old = row->takeAt(0)) {
        if (QWidget* w = old->widget()) ui::retire(w);
        delete old;
    }
    auto keyHint = [this](const QString& label, const QString& keyText, std::function<void()> action) {
        auto* button = new ToolTextButton(label, ui::font(11), OrvanColor::textPrimary, std::move(action), footer_);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(
            new LauncherKeyLabelView(LauncherKeyLabel{keyText.toStdString(), label.toStdString()}, button));
        for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setText(QString());
        button->setAccessibleName(label);
        button->setMinimumSize(layout->sizeHint());
        return button;
    };
    if (model_.selected()) {
        const CharacterEntry entry = *model_.selected();
        auto* glyph = new ToolLabel(q(entry.glyph), glyphFont(model_.kind(), 20), OrvanColor::textPrimary,
                                    Qt::AlignLeft, footer_);
        glyph->setObjectName("footerGlyph");
        row->addWidget(glyph);
        auto* name = new ToolLabel(q(entry.name), ui::font(12), OrvanColor::textPrimary, Qt::AlignLeft, footer_);
        name->setObjectName("footerName");
        row->addWidget(name, 1);
        auto* insert = keyHint("Insert", "↩", [this] { model_.activate(); });
        insert->setObjectName("footerInsert");
        row->addWidget(insert);
        auto* copy = keyHint("Copy", "Ctrl+C", [this] { model_.copyCurrent(); });
        copy->setObjectName("footerCopy");
        row->addWidget(copy);
    } else if (item && item->moreShelf()) {
        const std::string section = *item->moreShelf();
        auto* more =
            new ToolLabel(q("More: the other " + std::to_string(model_.grid().hidden(section)) + " in " + section),
                          ui::font(11), OrvanColor::textPrimary, Qt::AlignLeft, footer_);
        more->setObjectName("footerMore");
        row->addWidget(more, 1);
        auto* show = keyHint("Show them", "↩", [this] { model_.activate(); });
        show->setObjectName("footerShow");
        row->addWidget(show);
    } else {
        auto* hint = new ToolLabel("← → Switch tabs    ↓ Browse characters", ui::font(11), OrvanColor::textSecondary,
                                   Qt::AlignLeft, footer_);
        hint->setObjectName("footerHint");
        row->addWidget(hint, 1);
    }
}

}  // namespace orvan
