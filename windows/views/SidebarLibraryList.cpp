#include "windows/views/SidebarLibraryList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/async/RunLoop.h"
#include "core/jobs/ItemActivity.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarFilterButton.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/ViewParts.h"

namespace orvan {

namespace {

// The running capture: a pulsing dot, the title and the elapsed time on a tinted rounded rectangle; a click
// opens the live recorder page.
class LiveRow : public ClickableView {
public:
    LiveRow(const SidebarRecordings::Capture& capture, MainNavigation& navigation, QWidget* parent)
        : ClickableView([&navigation] { navigation.open(MainNavigation::Page::recorder()); }, parent) {
        setObjectName("liveRow");
        setAccessibleName(QString::fromStdString("Recording: " + capture.title));
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(8);
        layout->addWidget(new ui::PulsingDot(OrvanColor::madder, 8, capture.recording, this));
        auto* title =
            new ui::TextView(QString::fromStdString(capture.title), ui::font(13), OrvanColor::textPrimary, 1, this);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title, 1);
        auto* clock = new ui::TextView(QString::fromStdString(ItemActivity::elapsed(capture.elapsedSeconds)),
                                       ui::monoFont(11), OrvanColor::madderText, 1, this);
        clock->setObjectName("elapsed");
        clock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(clock);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        const QColor tint = ui::color(OrvanColor::madderTint, this);
        painter.fillPath(shape, tint);
        painter.setPen(QPen(tint, 1));
        painter.drawPath(shape);
    }
};

QWidget* eyebrow(const std::string& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 4);
    auto* label = new ui::Eyebrow(text, box);
    label->setObjectName(QString::fromStdString("section:" + text));
    layout->addWidget(label);
    return box;
}

}  // namespace

std::string LibraryListContent::title(LibraryFilter::Kinds kinds) {
    switch (kinds) {
        case LibraryFilter::Kinds::all: return "Chats and canvases";
        case LibraryFilter::Kinds::chats: return "Chats";
        case LibraryFilter::Kinds::canvases: return "Canvases";
        case LibraryFilter::Kinds::recordings: return "Recordings";
    }
    return {};
}

LibraryListContent LibraryListContent::make(const SidebarLibrary& library, const std::string& search,
                                            const LibraryFilter& filter, bool capturing) {
    LibraryListContent content;
    content.liveRow =
        capturing && (filter.kinds == LibraryFilter::Kinds::all || filter.kinds == LibraryFilter::Kinds::recordings);
    content.sections = library.sections(search, filter);
    if (content.sections.pinned.empty() && content.sections.sections.empty()) {
        content.emptyUnrefined = filter.isUnrefined();
        content.empty = content.emptyUnrefined ? "Nothing here yet" : "Nothing matches the filter";
    }
    return content;
}

SidebarLibraryList::SidebarLibraryList(WindowScene& scene, SidebarServices services, QWidget* parent)
    : QWidget(parent), scene_(scene), services_(std::move(services)) {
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
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    body_ = new QWidget(scroll);
    body_->setAutoFillBackground(false);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(1);
    scroll->setWidget(body_);
    body_->setAutoFillBackground(false);  // setWidget turns it on: the sidebar's surface shows through
    layout->addWidget(scroll, 1);

    subscriptions_.push_back(services_.library->changes().observe([this] { rebuild(); }));
    subscriptions_.push_back(scene_.sidebar().changes().observe([this] { rebuild(); }));
    if (services_.recordings != nullptr)
        subscriptions_.push_back(services_.recordings->changes().observe([this] { rebuild(); }));
    // What the window shows decides which row is highlighted.
    subscriptions_.push_back(scene_.navigation().changes().observe([this] { body_->update(); }));
    subscriptions_.push_back(scene_.chat().changes().observe([this] { body_->update(); }));
    subscriptions_.push_back(scene_.canvas().changes().observe([this] { body_->update(); }));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) spawn(*services_.loop, services_.library->reload());
    });
    rebuild();
}

SidebarLibraryList::~SidebarLibraryList() {
    if (loading_) loading_->cancel();
}

void SidebarLibraryList::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    rebuild();
}

void SidebarLibraryList::setJobs(JobGroups jobs) {
    jobs_ = std::move(jobs);
    rebuild();
}

void SidebarLibraryList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A thin scroll bar in the palette's rule colour for the appearance the list is shown in.
    const QColor handle = ui::color(OrvanColor::rule, this);
    findChild<QScrollArea*>("libraryScroll")
        ->verticalScrollBar()
        ->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4);"
                                       " border-radius: 3px; min-height: 24px; }"
                                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                            .arg(handle.red())
                            .arg(handle.green())
                            .arg(handle.blue())
                            .arg(handle.alpha()));
    if (loading_ && !loading_->isDone()) return;
    loading_ = spawn(*services_.loop, services_.library->reload());
}

void SidebarLibraryList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loading_) loading_->cancel();
    loading_.reset();
}

void SidebarLibraryList::rebuild() {
    const LibraryFilter filter = scene_.sidebar().filter();
    const std::optional<SidebarRecordings::Capture> capture =
        services_.recordings != nullptr ? services_.recordings->activeCapture() : std::nullopt;
    content_ = LibraryListContent::make(*services_.library, search_, filter, capture.has_value());
    title_->setText(QString::fromStdString(LibraryListContent::title(filter.kinds)));
    filter_->update();

    while (QLayoutItem* old = bodyLayout_->takeAt(0)) {
        // A row may be running the very action that changed the library: it goes once that has returned.
        if (QWidget* w = old->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete old;
    }
    const bool mixed = filter.kinds == LibraryFilter::Kinds::all;
    auto addRow = [&](const LibraryItem& item) {
        bodyLayout_->addWidget(new SidebarItemRow(item, jobs_, mixed, scene_, services_, body_));
    };
    if (content_.liveRow) {
        bodyLayout_->addWidget(new LiveRow(*capture, scene_.navigation(), body_));
        bodyLayout_->addSpacing(4);
    }
    if (!content_.sections.pinned.empty()) {
        bodyLayout_->addWidget(eyebrow("Pinned", body_));
        for (const LibraryItem& item : content_.sections.pinned) addRow(item);
    }
    for (const LibrarySection& section : content_.sections.sections) {
        if (!section.title.empty()) bodyLayout_->addWidget(eyebrow(section.title, body_));
        for (const LibraryItem& item : section.items) addRow(item);
    }
    if (content_.empty) {
        auto* box = new QWidget(body_);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 8, 12, 0);
        auto* text =
            new ui::TextView(QString::fromStdString(*content_.empty), ui::font(12), OrvanColor::textTertiary, 0, box);
        text->setObjectName("emptyText");
        boxLayout->addWidget(text);
        bodyLayout_->addWidget(box);
    }
    bodyLayout_->addStretch(1);
}

}  // namespace orvan
