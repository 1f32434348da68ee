/*
 * Builds the recordings home page out of widgets and keeps it in step with the
 * RecordingsHomeScreenModel it owns. The constructor makes the parts first and then follows the
 * model's published values, each applied once at the start and again at every change. Input goes
 * the other way: clicks, typing and menu choices call the model, and what it then publishes comes
 * back to the widgets. The list asks for its items by index through makeItem and updateItem.
 * Offline cards, previews and account menus come from functions in the screens object that may be
 * empty, so each is tested before it is called.
 */
#include "recordings/screens/RecordingsHomeView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "chat/answers/OrvanWoven.h"
#include "recordings/screens/HomeTexts.h"
#include "recordings/screens/RecordingRowView.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsHeader.h"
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
using ui::SymbolView;

namespace {

// Used twice: as the least width of the search box, and in fitWidth to decide whether the chips
// still fit beside it. The two must agree, or the chips would move too early or too late.
constexpr int kSearchMinWidth = 140;

// A filled, optionally outlined rounded shape behind a widget's content.
class Plate : public QWidget {
public:
    // A missing fill or line is simply not painted. A negative radius stands for a capsule,
    // rounded by half the height.
    Plate(std::optional<ColorRef> fill, std::optional<ColorRef> line, double radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), line_(line), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = radius_ < 0 ? height() / 2.0 : radius_;
        // The colours are looked up at each paint and not kept, so that a change between light and
        // dark shows with the next repaint.
        const auto shade = [this](const std::optional<ColorRef>& c) {
            return c ? std::optional<QColor>(ui::color(*c, this)) : std::nullopt;
        };
        ui::paintBox(painter, rect(), {.fill = shade(fill_), .line = shade(line_), .radius = r, .inset = 0.5});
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
        // The name carries the filter's raw value, which gives every chip a distinct name to be
        // found by.
        setObjectName(ui::q("filter:" + std::string(rawValue(filter))));
        setText(ui::q(rawValue(filter)));
        setCheckable(true);
        setFont(ui::font(11.5, QFont::Medium));
        setFixedHeight(22);
        // The text is centred, so the 18 extra pixels leave 9 on either side. The font has to be
        // set before this line, as the width is measured with it.
        setFixedWidth(QFontMetrics(font()).horizontalAdvance(text()) + 18);
    }
    HomeFilter filter() const { return filter_; }

protected:
    void paintLook(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel comes off each side: a chip 22 high has a box of 21 and so ends rounded by
        // 10.5. The radius follows the box that is painted, not the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor shade = ui::color(C::neutral12, this);
        ui::paintBox(painter, rect(),
                     isChecked() ? ui::BoxLook{.fill = shade, .radius = box.height() / 2, .inset = 0.5}
                                 : ui::BoxLook{.line = shade, .radius = box.height() / 2, .inset = 0.5});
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
        // Gives the chip a valid text and width before the model has published a count.
        setCount(HomeTexts::everyone);
    }
    // The width is the sum of what paintLook walks through: 10 at each end, the word, 4, the
    // count, 4 and the chevron's 9. With a word 40 wide and a count 15 wide that is 92. Change the
    // gaps in both places together, or the chevron is cut off or stands apart from the edge.
    void setCount(QString count) {
        count_ = std::move(count);
        const QFontMetrics metrics(font());
        setFixedWidth(20 + metrics.horizontalAdvance(HomeTexts::people) + 4 + metrics.horizontalAdvance(count_) + 4 +
                      9);
        // Two counts can be equally wide; the size then stays the same and would bring no repaint
        // by itself.
        update();
    }
    const QString& countText() const { return count_; }

protected:
    void paintLook(QPainter& painter) override {
        ui::paintBox(painter, rect(), {.line = ui::color(C::neutral12, this), .radius = 8, .inset = 0.5});
        painter.setFont(font());
        const QFontMetrics metrics(font());
        int x = 10;
        painter.setPen(ui::color(C::inkSecondary, this));
        // The rectangle runs past the right edge on purpose: with left alignment just its start
        // matters, and the text is never clipped by a box measured too tightly.
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, HomeTexts::people);
        x += metrics.horizontalAdvance(HomeTexts::people) + 4;
        painter.setPen(ui::color(C::ink, this));
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, count_);
        x += metrics.horizontalAdvance(count_) + 4;
        // Drawn for the screen's pixel ratio, so that the symbol is sharp on a dense display while
        // it still takes 9 logical pixels.
        const QPixmap chevron =
            ui::symbolPixmap("chevron.down", 9, ui::color(C::inkTertiary, this), devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - 9) / 2.0), chevron);
    }

private:
    QString count_;
};

// A group's header, or an item that is only a text.
QWidget* eyebrowItem(const std::string& title, bool first, QWidget* parent) {
    auto* box = new QWidget(parent);
    // The name is set once and updateItem leaves it and the text alone.
    box->setObjectName(ui::q("group:" + title));
    auto* layout = new QVBoxLayout(box);
    // The first group stands 24 high, a later one 36 with the gap above it. The list's estimates
    // use these two figures, and updateItem sets the same margins again when a group becomes the
    // first or stops being so.
    layout->setContentsMargins(12, first ? 0 : 12, 12, 0);
    auto* eyebrow = new Eyebrow(title, box);
    eyebrow->setFixedHeight(24);
    layout->addWidget(eyebrow);
    return box;
}

}  // namespace

// ---- Home ----

RecordingsHomeView::RecordingsHomeView(RecordingsScreens& screens, MainNavigation& navigation, QWidget* parent)
    : QWidget(parent),
      screens_(screens),
      navigation_(navigation),
      model_(std::make_unique<RecordingsHomeScreenModel>(
          RecordingsHomeScreenModel::Options{.shown = screens.shown,
                                             .navigation = &navigation,
                                             .main = screens.main,
                                             .copy = [&screens] { return screensCopy(screens); },
                                             .storage = screens.storage,
                                             .locale = screens.locale})) {
    // The model's copy function above holds `screens` by reference, so the screens object has to
    // outlive this view.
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
    // Kept because fitWidth reads the margins of this column's layout when it works out the room
    // for the filter bar.
    listColumn_ = listColumn;
    auto* left = new QVBoxLayout(listColumn);
    left->setContentsMargins(24, 20, 16, 16);
    left->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    QFont titleFont = ui::font(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    heading->addWidget(new ui::TextView(HomeTexts::title, titleFont, C::ink, 1, listColumn));
    // Starts empty; the text comes when the subtitle is followed at the end of the constructor.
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
    // Lets the plate's fill show through; the field would otherwise paint its own background over
    // it.
    searchField_->setStyleSheet("QLineEdit { background: transparent; }");
    searchRow->addWidget(searchField_, 1);
    // Typing goes through setSearch, the same way as a search set from code, so that field and
    // model stay alike.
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
        // The filter is captured by value, as the loop variable is gone by the time of the click.
        // The click does not mark the chips itself: that follows from the filter the model
        // publishes.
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
    // The empty line for the chips comes right after the bar, so that chips moved there appear
    // between the search and the banner.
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
    // Does nothing where there is no way to open an address or no address for the folder.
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
    // The list takes the width of the viewport, and as it never scrolls sideways its rows have to
    // fit that width.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // The callbacks take an index into the model's items as they are at that moment; none of them
    // keeps the index for later.
    ui::LazyList::Rows rows{.make = [this](std::size_t i) { return makeItem(i); },
                            .update = [this](QWidget* w, std::size_t i) { updateItem(w, i); },
                            .estimate =
                                [this](std::size_t i, int) {
                                    const HomeItem& item = model_->items()[i];
                                    // The figures for groups and for "more" match what makeItem
                                    // builds: 24, 24 + 12 and 1. The offline card and the empty
                                    // state depend on their contents, so 120 is merely a rough
                                    // height for them.
                                    switch (item.kind) {
                                        case HomeItem::Kind::row: return 56;
                                        case HomeItem::Kind::group: return item.first ? 24 : 36;
                                        case HomeItem::Kind::more: return 1;
                                        default: return 120;
                                    }
                                },
                            // Each row built near the visible part is told to the model, which decides when the
                            // next page is asked for (the "more" row coming there).
                            .built = [this](QWidget*, std::size_t i) { model_->reached(i); }};
    list_ = new ui::LazyList(std::move(rows), {.spacing = 2});
    scroll_->setWidget(list_);
    // QScrollArea::setWidget turns this on for the widget it is given, so it has to be turned off
    // after that call and not before.
    list_->setAutoFillBackground(false);  // the window's background shows through
    ui::applyThinScrollBar(scroll_);
    left->addWidget(scroll_, 1);
    body->addWidget(listColumn, 1);

    // The line is one pixel wide, which fitWidth counts as the 1 between the list and the preview.
    auto* rule = new ui::Rule(C::neutral8, this, Qt::Vertical);
    body->addWidget(rule);
    previewRule_ = rule;
    auto* previewPane = new QWidget(this);
    previewPane->setObjectName("preview");
    previewPane->setFixedWidth(kPreviewWidth);
    previewPane_ = previewPane;
    // The preview takes the pane's whole height (it scrolls within itself).
    previewColumn_ = new QVBoxLayout(previewPane);
    previewColumn_->setContentsMargins(0, 0, 0, 0);
    body->addWidget(previewPane);

    // Each part follows what the model publishes for it.
    RecordingsHomeScreenModel& model = *model_;
    // Applies the present value first and then observes, so no part waits for a change to get its
    // first contents. The widgets used by `apply` must therefore exist already, which is why all
    // of this stands at the end. The handles in watches_ keep the observers going.
    const auto follow = [this](const auto& value, auto apply) {
        apply();
        watches_.push_back(value.observe(apply));
    };
    follow(model.subtitle(), [this] { subtitle_->setText(ui::q(model_->subtitle().get())); });
    follow(model.notice(), [this] {
        const std::optional<std::string>& notice = model_->notice().get();
        // The text is set in both cases, so a notice that has gone leaves no old words in the
        // hidden label.
        accessNotice_->setText(ui::q(notice.value_or("")));
        accessNotice_->setVisible(notice.has_value());
    });
    follow(model.filter(), [this] {
        // The cast holds because chips_ is filled only with FilterChip objects, in the loop above.
        for (QPushButton* chip : chips_) {
            auto* filterChip = static_cast<FilterChip*>(chip);
            filterChip->setChecked(filterChip->filter() == model_->filter().get());
        }
    });
    follow(model.people(), [this] { applyPeople(); });
    follow(model.banner(), [this] {
        const std::optional<std::string>& banner = model_->banner().get();
        // A banner that goes away keeps its last text while hidden; the text is set anew before it
        // is next shown.
        if (banner) bannerText_->setText(ui::q(*banner));
        banner_->setVisible(banner.has_value());
    });
    // The first contents are told as all inserted, since no diff leads from an empty list to them.
    // From then on each change passes its own diff. Every one has to be applied: a diff counts
    // from the keys just before it, and a missed one would leave the widgets at the wrong places.
    list_->apply(model.items().keys(), ui::RowDiff::allInserted(model.items().size()));
    watches_.push_back(
        model.items().observe([this] { list_->apply(model_->items().keys(), model_->items().lastDiff()); }));
    // Needs previewColumn_, and makes the first preview at once if an entry is already chosen.
    follow(model.previewed(), [this] { applyPreview(); });
}

void RecordingsHomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

void RecordingsHomeView::fitWidth() {
    // The preview is shown when the list's least width, the one-pixel rule and the pane all fit.
    // At exactly that sum it still shows.
    const bool preview = width() >= kListMinWidth + 1 + kPreviewWidth;
    if (preview != previewShown_) {
        previewShown_ = preview;
        previewPane_->setVisible(preview);
        previewRule_->setVisible(preview);
        // The model has to know, because without a preview beside the list a click opens the
        // recording's page instead.
        model_->setPreviewShown(preview);
    }
    // The chips stay beside the search while the search keeps its least width there.
    const QMargins margins = listColumn_->layout()->contentsMargins();
    // The room for the bar, inside the column's margins: with 24 on the left and 16 on the right,
    // 40 less than the column is wide.
    const int column = (preview ? width() - 1 - kPreviewWidth : width()) - margins.left() - margins.right();
    const int spacing = filterBar_->spacing();
    // The width needed to keep everything on one line. With chips 200 wide and a people chip of 90
    // it is 140 + 8 + 200 + 8 + 90 = 446, so a column of 446 still keeps the chips beside the
    // search and one of 445 does not.
    int beside = kSearchMinWidth + spacing + chipsBox_->sizeHint().width();
    // Asks whether the chip would show if this view did. isVisible() would be false before the
    // window is up, and the chip would be left out of the sum.
    if (people_->isVisibleTo(this)) beside += spacing + people_->sizeHint().width();
    const bool ownLine = column < beside;
    // indexOf gives -1 while the chips are in the bar. Where they already stand in the right place
    // nothing is touched, so a resize does not rebuild the layouts at each step.
    if (ownLine == (chipsLine_->indexOf(chipsBox_) >= 0)) return;
    if (ownLine) {
        // Taken out of one layout before being put in the other. Both belong to the same column
        // widget, so the chips keep their parent.
        filterBar_->removeWidget(chipsBox_);
        chipsLine_->addWidget(chipsBox_);
        chipsLine_->addStretch(1);
    } else {
        while (QLayoutItem* item = chipsLine_->takeAt(0)) delete item;  // the chips and the stretch after them
        // Deleting a layout item does not delete its widget: the chips live on and go back to the
        // end of the bar, where the constructor put them.
        filterBar_->addWidget(chipsBox_);
    }
}

// The observers end first, while the model and the widgets they write to are still there. The
// child widgets are deleted later, by QWidget's own destructor, when this class's members are
// already gone.
RecordingsHomeView::~RecordingsHomeView() { watches_.clear(); }

void RecordingsHomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model is told when the page comes into view and, in hideEvent, when it leaves.
    model_->setShown(true);
}

void RecordingsHomeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->setShown(false);
}

void RecordingsHomeView::setSearch(std::string search) {
    // Called from the field and from code. Given "week" with an empty field, setText raises
    // textChanged, which calls this again; the texts are then equal, so that inner call goes
    // straight to the model and the recursion ends. Without the comparison, each letter typed
    // would set the field's text again and move the cursor to the end.
    if (searchField_->text().toStdString() != search) searchField_->setText(ui::q(search));
    model_->setSearch(std::move(search));
}

void RecordingsHomeView::applyPeople() {
    const HomePeopleChip& people = model_->people().get();
    // Showing or hiding the chip changes how much of the bar is taken, so the place of the chips
    // is worked out again right after it, even when the window keeps its size.
    people_->setVisible(people.shown);
    fitWidth();
    if (!people.shown) return;
    // people_ was set to a PeopleChip in the constructor, so the cast holds.
    auto* chip = static_cast<PeopleChip*>(people_);
    chip->setCount(ui::q(people.count));
    chip->setAccessibleName(ui::q(people.label));
}

void RecordingsHomeView::showPeopleMenu() {
    const std::optional<HomePeopleMenu> people = model_->openPeopleMenu();
    // Nothing to choose from without a library, so no menu opens.
    if (!people) return;
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const HomePeopleMenu::Person& person : people->people) {
        QAction* toggle = menu->addAction(ui::q(person.name));
        toggle->setCheckable(true);
        // Ticked before the signal is connected; the other way round, opening the menu would
        // report every ticked person as a new choice.
        toggle->setChecked(person.chosen);
        // The key is copied into the handler, as the list of people is gone when this method
        // returns and the menu stays open longer.
        connect(toggle, &QAction::toggled, this, [this, key = person.key](bool on) { model_->choosePerson(key, on); });
    }
    // With no people listed the clear entry stands alone, without a line above it.
    if (!people->people.empty()) menu->addSeparator();
    QAction* clear = menu->addAction(HomeTexts::clearPeople);
    clear->setEnabled(people->canClear);
    connect(clear, &QAction::triggered, this, [this] { model_->clearPeople(); });
    menu->popup(people_->mapToGlobal(QPoint(0, people_->height())));
}

// Makes the preview again from scratch for the entry now chosen. No entry, or no function to make
// one, leaves the pane empty.
void RecordingsHomeView::applyPreview() {
    if (preview_) {
        preview_->hide();
        // Deleted from the event loop and not at once, since the change may have been set off by
        // something inside the old preview. It is hidden first so that it does not show beside the
        // new one in the meantime.
        preview_->deleteLater();
        preview_ = nullptr;
    }
    const std::optional<MeetingLibraryEntry>& entry = model_->previewEntry();
    if (entry && screens_.preview) {
        preview_ = screens_.preview(*entry, navigation_, previewColumn_->parentWidget());
        // The function may return null; preview_ is then null too, and the next change has nothing
        // to remove.
        if (preview_) previewColumn_->addWidget(preview_, 1);
    }
}

QWidget* RecordingsHomeView::makeItem(std::size_t index) {
    const HomeItem& item = model_->items()[index];
    switch (item.kind) {
        case HomeItem::Kind::row: {
            // The handlers keep the recording's id and not its index, because rows inserted above
            // would shift the index while the widget stays. The id remains right through updates,
            // as a row is keyed by it.
            const UUID id = item.row.entry.id();
            return new RecordingRowView(
                item.row, [this, id](bool twice) { model_->click(id, twice); },
                [this, id](QMenu& menu) { fillRowMenu(id, menu); });
        }
        case HomeItem::Kind::group: return eyebrowItem(item.title, item.first, nullptr);
        case HomeItem::Kind::offline: {
            // A holder the card sits in, so that a change can put a new card in the old one's place.
            auto* holder = new QWidget;
            holder->setObjectName("offlineHolder");
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 8);
            // Without a card the holder stays empty but is still returned, so the list has a
            // widget for the item and a later update has a place for a card.
            if (QWidget* card = screens_.offlineCard ? screens_.offlineCard(*item.offline, navigation_, holder)
                                                     : nullptr)
                column->addWidget(card);
            return holder;
        }
        case HomeItem::Kind::more: {
            // Nothing to see, one pixel to take up room: that the list builds this widget is
            // itself the signal, passed on to reached().
            auto* sentinel = new QWidget;
            sentinel->setFixedHeight(1);
            return sentinel;
        }
        case HomeItem::Kind::empty: {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(12, 16, 12, 0);
            layout->setSpacing(16);
            // The empty list has the drawing; a search without a match has the text alone.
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
    // Reached only by a kind outside the cases above; the list gets a widget all the same.
    return new QWidget;
}

// Changes a widget made by makeItem for the same key. The casts rely on the kind staying the same
// for a key: a row stays a row. The "more" item has no contents and is left as it is.
void RecordingsHomeView::updateItem(QWidget* widget, std::size_t index) {
    const HomeItem& item = model_->items()[index];
    if (item.kind == HomeItem::Kind::row) {
        static_cast<RecordingRowView*>(widget)->setContent(item.row);
    } else if (item.kind == HomeItem::Kind::empty) {
        // Just the words change here, such as the search text quoted in them. Whether there is a
        // scene was settled when the widget was made, and the two empty states have different
        // keys.
        if (auto* text = widget->findChild<ui::TextView*>("emptyText")) text->setText(ui::q(item.title));
    } else if (item.kind == HomeItem::Kind::group) {
        widget->layout()->setContentsMargins(12, item.first ? 0 : 12, 12, 0);
    } else if (item.kind == HomeItem::Kind::offline && screens_.offlineCard) {
        // The card is made over the recordings it lists: a change makes it again, in the old one's place.
        auto* column = static_cast<QVBoxLayout*>(widget->layout());
        // Empties the column item by item. The layout item and the card are separate objects: the
        // item is deleted here, the card from the event loop, in case the change came from a click
        // inside it.
        while (QLayoutItem* old = column->takeAt(0)) {
            if (QWidget* card = old->widget()) {
                card->hide();
                card->deleteLater();
            }
            delete old;
        }
        if (QWidget* card = screens_.offlineCard(*item.offline, navigation_, widget)) {
            column->addWidget(card);
            // A child added to a parent that is already visible stays hidden until it is shown.
            card->show();
        }
    }
}

// The model is asked when the menu is filled, so the entries fit the recording as it is then. A
// recording with an account part gets that menu and never the local deletion beside it; an unknown
// one leaves the menu empty.
void RecordingsHomeView::fillRowMenu(const UUID& id, QMenu& menu) {
    const HomeRowMenu shown = model_->rowMenu(id);
    if (shown.account) {
        if (screens_.serverRowMenu) screens_.serverRowMenu(*shown.account, navigation_, menu);
    } else if (shown.deleteHere) {
        QAction* remove = menu.addAction(HomeTexts::deleteHere);
        remove->setObjectName("deleteFromThisMac");
        // The id is copied, because `shown` ends with this method and the action is chosen later.
        connect(remove, &QAction::triggered, this, [this, local = *shown.deleteHere] { model_->deleteHere(local); });
    }
}

}  // namespace orvan
