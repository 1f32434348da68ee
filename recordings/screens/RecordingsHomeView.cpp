#include "recordings/screens/RecordingsHomeView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "chat/answers/OrvanWoven.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/screens/HomeTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "ui/design/Indicators.h"
#include "ui/design/LazyList.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace C = RecordingsColors;
using ui::Eyebrow;
using ui::OrvanButton;
using ui::OrvanPlainButton;
using ui::OrvanTag;
using ui::OrvanTagModel;
using ui::PulsingDot;
using ui::SymbolView;

namespace {

QString idText(const UUID& id) { return ui::q(id.uppercase()); }

constexpr int kSearchMinWidth = 140;

// A filled, optionally outlined rounded shape behind a widget's content.
class Plate : public QWidget {
public:
    Plate(std::optional<ColorRef> fill, std::optional<ColorRef> line, double radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), line_(line), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = radius_ < 0 ? height() / 2.0 : radius_;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fill_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::color(*fill_, this));
            painter.drawRoundedRect(box, r, r);
        }
        if (line_) {
            painter.setPen(QPen(ui::color(*line_, this), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, r, r);
        }
    }

private:
    std::optional<ColorRef> fill_;
    std::optional<ColorRef> line_;
    double radius_;
};

// A filter chip: a capsule, filled when current, outlined otherwise.
class FilterChip : public OrvanPlainButton {
public:
    FilterChip(HomeFilter filter, QWidget* parent) : OrvanPlainButton(11, parent), filter_(filter) {
        setObjectName(ui::q("filter:" + std::string(rawValue(filter))));
        setText(ui::q(rawValue(filter)));
        setCheckable(true);
        setFont(ui::font(11.5, QFont::Medium));
        setFixedHeight(22);
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(text()) + 18);
    }
    HomeFilter filter() const { return filter_; }

protected:
    void paintLook(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::color(C::neutral12, this));
        } else {
            painter.setPen(QPen(ui::color(C::neutral12, this), 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(ui::color(isChecked() ? C::ink : C::inkSecondary, this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    HomeFilter filter_;
};

// The people chip: "People", the count or "All", and a chevron, in an outlined rounded rectangle.
class PeopleChip : public OrvanPlainButton {
public:
    explicit PeopleChip(QWidget* parent) : OrvanPlainButton(8, parent) {
        setObjectName("people");
        setFont(ui::font(12, QFont::Medium));
        setFixedHeight(30);
        setCount(HomeTexts::everyone);
    }
    void setCount(QString count) {
        count_ = std::move(count);
        const QFontMetrics metrics(font());
        setFixedWidth(20 + metrics.horizontalAdvance(HomeTexts::people) + 4 + metrics.horizontalAdvance(count_) + 4 +
                      9);
        update();
    }
    const QString& countText() const { return count_; }

protected:
    void paintLook(QPainter& painter) override {
        ui::paintOutlinedBox(painter, rect(), 8, std::nullopt, ui::color(C::neutral12, this));
        painter.setFont(font());
        const QFontMetrics metrics(font());
        int x = 10;
        painter.setPen(ui::color(C::inkSecondary, this));
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, HomeTexts::people);
        x += metrics.horizontalAdvance(HomeTexts::people) + 4;
        painter.setPen(ui::color(C::ink, this));
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, count_);
        x += metrics.horizontalAdvance(count_) + 4;
        const QPixmap chevron =
            ui::symbolPixmap("chevron.down", 9, ui::color(C::inkTertiary, this), devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - 9) / 2.0), chevron);
    }

private:
    QString count_;
};

// The recorder pill: a madder-washed rounded button.
class PillButton : public OrvanPlainButton {
public:
    explicit PillButton(QWidget* parent) : OrvanPlainButton(8, parent) {}

protected:
    void paintLook(QPainter& painter) override {
        const QColor tint = ui::color(OrvanColor::madderTint, this);
        ui::paintOutlinedBox(painter, rect(), 8, tint, tint);
    }
};

// The Record button: the record style's look with the dot, the label and, 6 points after it, a key cap.
// The round avatar with the title's initials.
class Avatar : public QWidget {
public:
    explicit Avatar(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }
    void set(QString initials, OrvanColor fill) {
        if (initials == initials_ && fill == fill_) return;
        initials_ = std::move(initials);
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(fill_, this));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(ui::font(11, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
    OrvanColor fill_ = C::indigo;
};

// A group's header, or an item that is only a text.
QWidget* eyebrowItem(const std::string& title, bool first, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(ui::q("group:" + title));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, first ? 0 : 12, 12, 0);
    auto* eyebrow = new Eyebrow(title, box);
    eyebrow->setFixedHeight(24);
    layout->addWidget(eyebrow);
    return box;
}

OrvanTagModel tagModel(const RecordingRowView::Content& c) {
    OrvanTagModel model;
    model.text = c.tagText;
    model.tone = c.tagTone;
    if (c.tagDot) model.dot = ColorRef(*c.tagDot);
    model.pulse = c.tagPulse;
    return model;
}

}  // namespace

// ---- Header ----

RecordingsHeader::RecordingsHeader(RecordingsScreens& screens, MainNavigation& navigation, bool showLivePill,
                                   QWidget* parent)
    : QWidget(parent),
      model_({.model = screens.model,
              .navigation = &navigation,
              .copy = [&screens] { return screensCopy(screens); },
              .showLivePill = showLivePill}) {
    setObjectName("recordingsHeader");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    bar->setMinimumWidth(1);  // narrower than its buttons' names: fitWidth shows their symbols only
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(6);
    row_ = row;
    title_ = new ui::TextView(HomeTexts::section, ui::font(13, QFont::DemiBold), C::ink, 1, bar);
    row->addWidget(title_);
    row->addStretch(1);

    pill_ = new PillButton(bar);
    pill_->setObjectName("recorderPill");
    pill_->setFixedHeight(28);
    pillRow_ = new QHBoxLayout(pill_);
    pillRow_->setContentsMargins(10, 0, 10, 0);
    pillRow_->setSpacing(6);
    pillWords_ = new ui::TextView(QString(), ui::font(13, QFont::Medium), OrvanColor::madderText, 1, pill_);
    QFont mono = ui::font(12);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily("monospace");
    pillClock_ = new ui::TextView(QString(), mono, OrvanColor::madderText, 1, pill_);
    pillRow_->addWidget(pillWords_);
    pillRow_->addWidget(pillClock_);
    connect(static_cast<QPushButton*>(pill_), &QPushButton::clicked, this, [this] { model_.openRecorder(); });
    row->addWidget(pill_);

    const OrvanButtonStyle quiet{.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13};
    importAudio_ = new OrvanButton(HomeTexts::importAudio, "icloud.and.arrow.up", quiet, bar);
    importAudio_->setObjectName("importAudio");
    recordOffline_ = new OrvanButton(HomeTexts::recordOffline, "wifi.slash", quiet, bar);
    recordOffline_->setObjectName("recordOffline");
    for (OrvanButton* b : {importAudio_, recordOffline_}) {
        b->setAccessibleName(b->text());
        b->setToolTip(b->text());
    }
    auto* record =
        new OrvanButton(HomeTexts::record, {.kind = OrvanButtonKind::record, .height = 28, .fontSize = 13}, bar);
    record->setKeyHint(HomeTexts::recordKeys);
    record_ = record;
    record_->setObjectName("record");
    connect(importAudio_, &QPushButton::clicked, this, [this] { model_.importAudio(); });
    connect(recordOffline_, &QPushButton::clicked, this, [this] { model_.recordOffline(); });
    connect(record_, &QPushButton::clicked, this, [this] { model_.record(); });
    row->addWidget(importAudio_);
    row->addWidget(recordOffline_);
    row->addWidget(record_);
    column->addWidget(bar);
    column->addWidget(new ui::Rule(C::neutral6, this));
    const auto applyButtons = [this] {
        const RecordingsHeaderButtons& buttons = model_.buttons().get();
        importAudio_->setEnabled(buttons.importAudio);
        recordOffline_->setEnabled(buttons.recordOffline);
        record_->setEnabled(buttons.record);
    };
    applyButtons();
    watches_.push_back(model_.buttons().observe(applyButtons));
    applyPill();
    watches_.push_back(model_.pill().observe([this] { applyPill(); }));
}

void RecordingsHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

void RecordingsHeader::fitWidth() {
    // The width the row takes with every name shown: Import audio and Record offline give up their names first.
    const QMargins margins = row_->contentsMargins();
    const QFontMetrics metrics(importAudio_->font());
    int full = margins.left() + margins.right() + title_->sizeHint().width() + record_->sizeHint().width();
    for (OrvanButton* b : {importAudio_, recordOffline_})
        full +=
            row_->spacing() + b->sizeHint().width() + (compact_ ? metrics.horizontalAdvance(b->accessibleName()) : 0);
    if (pill_->isVisibleTo(this)) full += row_->spacing() + pill_->width();
    const bool compact = width() < full + 2 * row_->spacing();
    if (compact == compact_) return;
    compact_ = compact;
    for (OrvanButton* b : {importAudio_, recordOffline_}) {
        b->setText(compact ? QString() : b->accessibleName());
        b->updateGeometry();
    }
}

void RecordingsHeader::applyPill() {
    const bool pillWasShown = pill_->isVisibleTo(this);
    const std::optional<RecordingsHeaderPill>& pill = model_.pill().get();
    pill_->setVisible(pill.has_value());
    if (!pill) {
        // Measured again only when the pill goes: the pill changes with every tick of a capture.
        if (!fitted_ || pillWasShown) fitWidth();
        fitted_ = true;
        return;
    }
    if (!dot_ || dotPulsing_ != pill->pulsing) {
        auto* dot = new PulsingDot(C::madder, 8, pill->pulsing, pill_);
        if (dot_) {
            delete pillRow_->replaceWidget(dot_, dot);
            dot_->deleteLater();
        } else {
            pillRow_->insertWidget(0, dot);
        }
        dot_ = dot;
        dotPulsing_ = pill->pulsing;
    }
    pillWords_->setText(ui::q(pill->words));
    pillClock_->setText(ui::q(pill->clock));
    pill_->setFixedWidth(pillRow_->sizeHint().width());
    fitWidth();
}

// ---- Row ----

RecordingRowView::RecordingRowView(Content content, std::function<void(bool)> clicked,
                                   std::function<void(QMenu&)> fillMenu, QWidget* parent)
    : QWidget(parent), clicked_(std::move(clicked)), fillMenu_(std::move(fillMenu)) {
    setFixedHeight(56);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 0, 12, 0);
    row_->setSpacing(12);
    row_->addWidget(new Avatar(this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), C::ink, 1, this);
    title_->setObjectName("rowTitle");
    subtitle_ = new ui::TextView(QString(), ui::font(12), C::inkTertiary, 1, this);
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    row_->addLayout(texts, 1);
    auto* dateBox = new QWidget(this);
    dateBox->setObjectName("rowDate");
    dateBox->setFixedWidth(70);
    auto* dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addStretch(1);
    date_ = new ui::TextView(QString(), ui::font(12), C::inkTertiary, 1, dateBox);
    dateRow->addWidget(date_);
    row_->addWidget(dateBox);
    setContent(std::move(content));
}

void RecordingRowView::setContent(Content content) {
    const bool tagChanged = !tag_ || content.tagText != content_.tagText || content.tagTone != content_.tagTone ||
                            content.tagDot != content_.tagDot || content.tagPulse != content_.tagPulse;
    const bool previewChanged = content.previewed != content_.previewed;
    content_ = std::move(content);
    setObjectName("row:" + idText(content_.entry.id()));
    findChild<Avatar*>()->set(ui::q(content_.initials), content_.avatar);
    title_->setText(ui::q(content_.entry.title));
    subtitle_->setText(ui::q(content_.subtitle));
    date_->setText(ui::q(content_.dateText));
    if (tagChanged) applyTag();
    if (previewChanged) update();
}

void RecordingRowView::applyTag() {
    auto* tag = new OrvanTag(tagModel(content_), this);
    tag->setObjectName("stateTag");
    if (tag_) {
        delete row_->replaceWidget(tag_, tag);
        tag_->deleteLater();
    } else {
        row_->insertWidget(2, tag);
    }
    tag_ = tag;
}

void RecordingRowView::paintEvent(QPaintEvent*) {
    if (!content_.previewed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color(C::neutral11, this));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void RecordingRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked_) clicked_(false);
    QWidget::mousePressEvent(event);
}

void RecordingRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked_) clicked_(true);
}

void RecordingRowView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && clicked_) {
        clicked_(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordingRowView::contextMenuEvent(QContextMenuEvent* event) {
    if (!fillMenu_) return;
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu_(*menu);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

// ---- Home ----

RecordingsHomeView::RecordingsHomeView(RecordingsScreens& screens, MainNavigation& navigation, QWidget* parent)
    : QWidget(parent),
      screens_(screens),
      navigation_(navigation),
      model_(std::make_unique<RecordingsHomeScreenModel>(
          RecordingsHomeScreenModel::Options{.model = screens.model,
                                             .navigation = &navigation,
                                             .main = screens.main,
                                             .copy = [&screens] { return screensCopy(screens); },
                                             .storage = screens.storage,
                                             .locale = screens.locale})) {
    setObjectName("recordingsHome");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new RecordingsHeader(screens_, navigation_, true, this);
    column->addWidget(header_);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* listColumn = new QWidget(this);
    listColumn_ = listColumn;
    auto* left = new QVBoxLayout(listColumn);
    left->setContentsMargins(24, 20, 16, 16);
    left->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    QFont titleFont = ui::font(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    heading->addWidget(new ui::TextView(HomeTexts::title, titleFont, C::ink, 1, listColumn));
    subtitle_ = new ui::TextView(QString(), ui::font(14), C::inkSecondary, 2, listColumn);
    subtitle_->setObjectName("homeSubtitle");
    heading->addWidget(subtitle_);
    accessNotice_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), C::madderInk, 3, listColumn);
    accessNotice_->setObjectName("homeAccessNotice");
    accessNotice_->hide();
    heading->addWidget(accessNotice_);
    left->addLayout(heading);

    // The filter bar: search, people, chips (on a line of their own when the column is narrow).
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    filterBar_ = bar;
    auto* searchBox = new Plate(C::neutral6, C::neutral12, 8, listColumn);
    searchBox->setFixedHeight(30);
    searchBox->setMinimumWidth(kSearchMinWidth);
    searchBox->setMaximumWidth(260);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(6);
    auto* glass = new SymbolView("magnifyingglass", 12, C::inkTertiary, QSize(12, 12), searchBox);
    searchRow->addWidget(glass);
    searchField_ = new QLineEdit(searchBox);
    searchField_->setObjectName("search");
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(HomeTexts::searchPlaceholder);
    searchField_->setAccessibleName(HomeTexts::searchName);
    searchField_->setFont(ui::font(13));
    searchField_->setStyleSheet("QLineEdit { background: transparent; }");
    searchRow->addWidget(searchField_, 1);
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearch(text.toStdString()); });
    bar->addWidget(searchBox, 1);
    auto* peopleChip = new PeopleChip(listColumn);
    people_ = peopleChip;
    connect(peopleChip, &QPushButton::clicked, this, [this] { showPeopleMenu(); });
    bar->addWidget(peopleChip);
    auto* chips = new QWidget(listColumn);
    chips->setAccessibleName(HomeTexts::filters);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    for (const HomeFilter filter : kHomeFilters) {
        auto* chip = new FilterChip(filter, chips);
        connect(chip, &QPushButton::clicked, this, [this, filter] { model_->setFilter(filter); });
        chipRow->addWidget(chip);
        chips_.push_back(chip);
    }
    chipRow->addStretch(1);  // the chips keep together when the bar has room to spare
    bar->addWidget(chips);
    chipsBox_ = chips;
    // The chips ask for no width of their own beside the search: where they do not fit, fitWidth moves them to a
    // line of their own, so that the page is never made wider than the window gives it.
    chips->setMinimumWidth(1);
    left->addLayout(bar);
    chipsLine_ = new QHBoxLayout;
    chipsLine_->setContentsMargins(0, 0, 0, 0);
    left->addLayout(chipsLine_);

    // The storage banner.
    banner_ = new Plate(C::saffronWash, C::saffronWash, 12, listColumn);
    banner_->setObjectName("storageBanner");
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    bannerRow->setSpacing(10);
    bannerRow->addWidget(new SymbolView("internaldrive", 13, C::saffronInk, QSize(16, 16), banner_));
    bannerText_ = new ui::TextView({}, ui::font(13), C::ink, 1, banner_);
    bannerText_->setObjectName("storageBannerText");
    bannerRow->addWidget(bannerText_, 1);
    auto* openStorage = new OrvanButton(HomeTexts::openStorage,
                                        {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12}, banner_);
    openStorage->setObjectName("openStorage");
    connect(openStorage, &QPushButton::clicked, this, [this] {
        if (screens_.openURL && !screens_.dataFolderURL.empty()) screens_.openURL(screens_.dataFolderURL);
    });
    bannerRow->addWidget(openStorage);
    banner_->hide();
    left->addWidget(banner_);

    // The list.
    scroll_ = new QScrollArea(listColumn);
    scroll_->setObjectName("homeList");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    ui::LazyList::Rows rows{.make = [this](std::size_t i) { return makeItem(i); },
                            .update = [this](QWidget* w, std::size_t i) { updateItem(w, i); },
                            .estimate =
                                [this](std::size_t i, int) {
                                    const HomeItem& item = model_->items()[i];
                                    switch (item.kind) {
                                        case HomeItem::Kind::row: return 56;
                                        case HomeItem::Kind::group: return item.first ? 24 : 36;
                                        case HomeItem::Kind::more: return 1;
                                        default: return 120;
                                    }
                                },
                            .built = {}};
    list_ = new ui::LazyList(std::move(rows), {.spacing = 2});
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false);  // the window's background shows through
    ui::applyThinScrollBar(scroll_);
    left->addWidget(scroll_, 1);
    body->addWidget(listColumn, 1);

    auto* rule = new ui::Rule(C::neutral8, this, Qt::Vertical);
    body->addWidget(rule);
    previewRule_ = rule;
    auto* previewPane = new QWidget(this);
    previewPane->setObjectName("preview");
    previewPane->setFixedWidth(kPreviewWidth);
    previewPane_ = previewPane;
    previewColumn_ = new QVBoxLayout(previewPane);
    previewColumn_->setContentsMargins(0, 0, 0, 0);
    previewColumn_->addStretch(1);
    body->addWidget(previewPane);

    // Each part follows what the model publishes for it.
    RecordingsHomeScreenModel& model = *model_;
    const auto follow = [this](const auto& value, auto apply) {
        apply();
        watches_.push_back(value.observe(apply));
    };
    follow(model.subtitle(), [this] { subtitle_->setText(ui::q(model_->subtitle().get())); });
    follow(model.accessNotice(), [this] {
        const std::optional<std::string>& notice = model_->accessNotice().get();
        accessNotice_->setText(ui::q(notice.value_or("")));
        accessNotice_->setVisible(notice.has_value());
    });
    follow(model.filter(), [this] {
        for (QPushButton* chip : chips_) {
            auto* filterChip = static_cast<FilterChip*>(chip);
            filterChip->setChecked(filterChip->filter() == model_->filter().get());
        }
    });
    follow(model.people(), [this] { applyPeople(); });
    follow(model.banner(), [this] {
        const std::optional<std::string>& banner = model_->banner().get();
        if (banner) bannerText_->setText(ui::q(*banner));
        banner_->setVisible(banner.has_value());
    });
    list_->apply(model.items().keys(), ui::RowDiff::allInserted(model.items().size()));
    watches_.push_back(
        model.observeItems([this] { list_->apply(model_->items().keys(), model_->items().lastDiff()); }));
    follow(model.previewed(), [this] { applyPreview(); });
}

void RecordingsHomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

void RecordingsHomeView::fitWidth() {
    const bool preview = width() >= kListMinWidth + 1 + kPreviewWidth;
    if (preview != previewShown_) {
        previewShown_ = preview;
        previewPane_->setVisible(preview);
        previewRule_->setVisible(preview);
        model_->setPreviewShown(preview);
    }
    // The chips stay beside the search while the search keeps its least width there.
    const QMargins margins = listColumn_->layout()->contentsMargins();
    const int column = (preview ? width() - 1 - kPreviewWidth : width()) - margins.left() - margins.right();
    const int spacing = filterBar_->spacing();
    int beside = kSearchMinWidth + spacing + chipsBox_->sizeHint().width();
    if (people_->isVisibleTo(this)) beside += spacing + people_->sizeHint().width();
    const bool ownLine = column < beside;
    if (ownLine == (chipsLine_->indexOf(chipsBox_) >= 0)) return;
    if (ownLine) {
        filterBar_->removeWidget(chipsBox_);
        chipsLine_->addWidget(chipsBox_);
        chipsLine_->addStretch(1);
    } else {
        while (QLayoutItem* item = chipsLine_->takeAt(0)) delete item;  // the chips and the stretch after them
        filterBar_->addWidget(chipsBox_);
    }
}

RecordingsHomeView::~RecordingsHomeView() { watches_.clear(); }

void RecordingsHomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->setShown(true);
}

void RecordingsHomeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->setShown(false);
}

void RecordingsHomeView::setSearch(std::string search) {
    if (searchField_->text().toStdString() != search) searchField_->setText(ui::q(search));
    model_->setSearch(std::move(search));
}

void RecordingsHomeView::applyPeople() {
    const HomePeopleChip& people = model_->people().get();
    people_->setVisible(people.shown);
    fitWidth();
    if (!people.shown) return;
    auto* chip = static_cast<PeopleChip*>(people_);
    chip->setCount(ui::q(people.count));
    chip->setAccessibleName(ui::q(people.label));
}

void RecordingsHomeView::showPeopleMenu() {
    const std::optional<HomePeopleMenu> people = model_->openPeopleMenu();
    if (!people) return;
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const HomePeopleMenu::Person& person : people->people) {
        QAction* toggle = menu->addAction(ui::q(person.name));
        toggle->setCheckable(true);
        toggle->setChecked(person.chosen);
        connect(toggle, &QAction::toggled, this, [this, key = person.key](bool on) { model_->choosePerson(key, on); });
    }
    if (!people->people.empty()) menu->addSeparator();
    QAction* clear = menu->addAction(HomeTexts::clearPeople);
    clear->setEnabled(people->canClear);
    connect(clear, &QAction::triggered, this, [this] { model_->clearPeople(); });
    menu->popup(people_->mapToGlobal(QPoint(0, people_->height())));
}

void RecordingsHomeView::applyPreview() {
    if (preview_) {
        preview_->hide();
        preview_->deleteLater();
        preview_ = nullptr;
    }
    const std::optional<MeetingLibraryEntry>& entry = model_->previewEntry();
    if (entry && screens_.preview) {
        preview_ = screens_.preview(*entry, navigation_, previewColumn_->parentWidget());
        if (preview_) previewColumn_->insertWidget(0, preview_, 1);
    }
}

QWidget* RecordingsHomeView::makeItem(std::size_t index) {
    const HomeItem& item = model_->items()[index];
    switch (item.kind) {
        case HomeItem::Kind::row: {
            const UUID id = item.row.entry.id();
            return new RecordingRowView(
                item.row, [this, id](bool twice) { model_->click(id, twice); },
                [this, id](QMenu& menu) { fillRowMenu(id, menu); });
        }
        case HomeItem::Kind::group: return eyebrowItem(item.title, item.first, nullptr);
        case HomeItem::Kind::offline: {
            QWidget* card = screens_.offlineCard ? screens_.offlineCard(item.offline, navigation_, nullptr) : nullptr;
            if (!card) card = new QWidget;
            card->setContentsMargins(0, 0, 0, 8);
            return card;
        }
        case HomeItem::Kind::more: {
            auto* sentinel = new QWidget;
            sentinel->setFixedHeight(1);
            // Built only when it comes near the visible part: then the next page is asked for.
            model_->loadMore();
            return sentinel;
        }
        case HomeItem::Kind::empty: {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(12, 16, 12, 0);
            layout->setSpacing(16);
            if (item.scene) {
                auto* scene = new OrvanWoven(OrvanWoven::Scene::pond, 3, {}, box);
                scene->setObjectName("emptyScene");
                layout->addWidget(scene, 0, Qt::AlignLeft);
            }
            auto* text = new ui::TextView(ui::q(item.title), ui::font(13), C::inkTertiary, 0, box);
            text->setObjectName("emptyText");
            layout->addWidget(text);
            return box;
        }
    }
    return new QWidget;
}

void RecordingsHomeView::updateItem(QWidget* widget, std::size_t index) {
    const HomeItem& item = model_->items()[index];
    if (item.kind == HomeItem::Kind::row) {
        static_cast<RecordingRowView*>(widget)->setContent(item.row);
    } else if (item.kind == HomeItem::Kind::empty) {
        if (auto* text = widget->findChild<ui::TextView*>("emptyText")) text->setText(ui::q(item.title));
    } else if (item.kind == HomeItem::Kind::group) {
        widget->layout()->setContentsMargins(12, item.first ? 0 : 12, 12, 0);
    } else if (item.kind == HomeItem::Kind::offline && screens_.offlineCard) {
        // The card is made over the recordings it lists: a change makes it again.
        if (QWidget* card = screens_.offlineCard(item.offline, navigation_, widget)) {
            for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child != card) child->deleteLater();
            }
            card->show();
        }
    }
}

void RecordingsHomeView::fillRowMenu(const UUID& id, QMenu& menu) {
    const HomeRowMenu shown = model_->rowMenu(id);
    if (shown.account) {
        if (screens_.serverRowMenu) screens_.serverRowMenu(*shown.account, navigation_, menu);
    } else if (shown.deleteHere) {
        QAction* remove = menu.addAction(HomeTexts::deleteHere);
        remove->setObjectName("deleteFromThisMac");
        connect(remove, &QAction::triggered, this, [this, local = *shown.deleteHere] { model_->deleteHere(local); });
    }
}

}  // namespace orvan
