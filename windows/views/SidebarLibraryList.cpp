#include "windows/views/SidebarLibraryList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "art/views/WovenViews.h"
#include "base/async/RunLoop.h"
#include "core/jobs/ItemActivity.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/OnScreen.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarFilterButton.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/SidebarTexts.h"
#include "windows/views/ViewParts.h"

namespace orvan {

namespace {

// The running capture: a pulsing dot, the title and the elapsed time on a tinted rounded rectangle; a click
// opens the live recorder page.
class LiveRow : public ClickableView {
public:
    LiveRow(const SidebarRecordings::Capture& capture, MainNavigation& navigation, QWidget* parent)
        : ClickableView([&navigation] { navigation.open(MainNavigation::Page::recorder()); }, parent),
          recording_(capture.recording) {
        setObjectName("liveRow");
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(8);
        dot_ = new ui::PulsingDot(OrvanColor::madder, 8, capture.recording, this);
        layout->addWidget(dot_);
        title_ = new ui::TextView({}, ui::font(13), OrvanColor::textPrimary, 1, this);
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title_, 1);
        clock_ = new ui::TextView({}, ui::monoFont(11), OrvanColor::madderText, 1, this);
        clock_->setObjectName("elapsed");
        clock_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(clock_);
        showCapture(capture);
    }

    void showCapture(const SidebarRecordings::Capture& capture) {
        // A tick of the clock changes the clock alone: the row's name is told again only with a new title.
        if (const QString name = ui::q(SidebarTexts::recordingPrefix + capture.title); name != accessibleName())
            setAccessibleName(name);
        title_->setText(ui::q(capture.title));
        clock_->setText(ui::q(ItemActivity::elapsed(capture.elapsedSeconds)));
        if (capture.recording != recording_) {
            recording_ = capture.recording;
            auto* dot = new ui::PulsingDot(OrvanColor::madder, 8, capture.recording, this);
            // The layout hands back the old dot's item, which is the caller's to delete.
            delete static_cast<QHBoxLayout*>(layout())->replaceWidget(dot_, dot);
            delete dot_;
            dot_ = dot;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = ui::color(OrvanColor::madderTint, this);
        ui::paintBox(painter, rect(), {.fill = tint, .line = tint, .radius = 7, .inset = 0.5});
    }

private:
    ui::PulsingDot* dot_ = nullptr;
    ui::TextView* title_ = nullptr;
    ui::TextView* clock_ = nullptr;
    bool recording_;
};

// The live row with the space below it.
QWidget* liveRowBox(const SidebarRecordings::Capture& capture, MainNavigation& navigation, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(new LiveRow(capture, navigation, box));
    return box;
}

QWidget* emptyText(const std::string& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 8, 12, 0);
    auto* view = new ui::TextView(ui::q(text), ui::font(12), OrvanColor::textTertiary, 0, box);
    view->setObjectName("emptyText");
    boxLayout->addWidget(view);
    return box;
}

// The picture over the text of an empty library: the woven camp, at a knot of 2 points.
QWidget* emptyPicture(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 0);
    auto* picture = new WovenScene(WovenSceneKind::camp, 2, {}, box);
    picture->setObjectName("emptyPicture");
    layout->addWidget(picture, 0, Qt::AlignLeft);
    return box;
}

QWidget* eyebrow(const std::string& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 4);
    auto* label = new ui::Eyebrow(text, box);
    label->setObjectName(ui::q("section:" + text));
    layout->addWidget(label);
    return box;
}

}  // namespace

SidebarLibraryList::SidebarLibraryList(WindowScene& scene, SidebarServices services, QWidget* parent)
    : QWidget(parent), scene_(scene), services_(services), model_(scene, std::move(services)) {
    setObjectName("libraryList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 6, 2);
    headerLayout->setSpacing(4);
    title_ = new ui::TextView({}, ui::font(13), OrvanColor::textSecondary, 1, header);
    title_->setObjectName("listTitle");
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerLayout->addWidget(title_, 1);
    filter_ = new SidebarFilterButton(scene_, services_, header);
    headerLayout->addWidget(filter_);
    layout->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("libraryScroll");
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes through the rows, and the area scrolls to the focused one
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    body_ = new ui::RowStack(scroll);
    body_->setAutoFillBackground(false);
    body_->column()->setSpacing(1);
    body_->column()->addStretch(1);  // the rows go in above it
    scroll->setWidget(body_);
    body_->setAutoFillBackground(false);  // setWidget turns it on: the sidebar's surface shows through
    layout->addWidget(scroll, 1);

    subscriptions_.push_back(model_.rows().observe([this] { applyRows(model_.rows().lastDiff()); }));
    subscriptions_.push_back(model_.changes().observe([this] { showHeader(); }));
    // What the window shows decides which row is highlighted.
    subscriptions_.push_back(scene_.navigation().changes().observe([this] { body_->update(); }));
    subscriptions_.push_back(scene_.chat().changes().observe([this] { body_->update(); }));
    subscriptions_.push_back(scene_.canvas().changes().observe([this] { body_->update(); }));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) reloadLibrary();
    });
    applyRows(ui::RowDiff::allInserted(model_.rows().size()));
    showHeader();
    // A clock nobody can see (the list hidden, its window minimised or covered) is not followed; the watcher
    // tells the model inside the event that shows the list again, before it is drawn.
    onScreen_ = new ui::OnScreen(*this, [this] { model_.setSeen(onScreen_->seen()); });
    model_.setSeen(onScreen_->seen());
}

// The watcher goes first: the list's own destruction hides it, and the watcher would tell a model that is gone.
SidebarLibraryList::~SidebarLibraryList() {
    delete onScreen_;
    if (loading_) loading_->cancel();
}

void SidebarLibraryList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::applyThinScrollBar(findChild<QScrollArea*>("libraryScroll"));
    reloadLibrary();
}

void SidebarLibraryList::reloadLibrary() {
    if (loading_ && !loading_->isDone()) return;
    loading_ = spawn(*services_.loop, services_.library->reload());
}

void SidebarLibraryList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loading_) loading_->cancel();
    loading_.reset();
}

void SidebarLibraryList::showHeader() {
    title_->setText(ui::q(model_.title()));
    filter_->refresh();
}

void SidebarLibraryList::applyRows(const ui::RowDiff& diff) {
    using Kind = LibraryListRow::Kind;
    const ui::KeyedRows<LibraryListRow>& rows = model_.rows();
    body_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            const LibraryListRow& row = rows[i];
            switch (row.kind) {
                case Kind::live: return liveRowBox(*row.capture, scene_.navigation(), body_);
                case Kind::caption: return eyebrow(row.text, body_);
                case Kind::picture: return emptyPicture(body_);
                case Kind::empty: return emptyText(row.text, body_);
                case Kind::item: break;
            }
            return new SidebarItemRow(row.item, row.badge, row.mixed, scene_, services_, body_);
        },
        [&](QWidget* widget, std::size_t i) {
            const LibraryListRow& row = rows[i];
            switch (row.kind) {
                case Kind::live:
                    static_cast<LiveRow*>(widget->findChild<QWidget*>("liveRow"))->showCapture(*row.capture);
                    break;
                case Kind::caption:  // its key is its text
                case Kind::picture: break;
                case Kind::empty: widget->findChild<ui::TextView*>("emptyText")->setText(ui::q(row.text)); break;
                case Kind::item:
                    static_cast<SidebarItemRow*>(widget)->setContent(row.item, row.badge, row.mixed);
                    break;
            }
        });
}

}  // namespace orvan
