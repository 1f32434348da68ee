#include "recordings/screens/RecordingsSection.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "recordings/controller/RecordingsShown.h"
#include "recordings/screens/NewRecordingSheet.h"
#include "recordings/screens/RecorderView.h"
#include "recordings/screens/RecordingsHomeView.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/TabChain.h"
#include "windows/views/MenuEntries.h"

namespace orvan {

namespace {

// The dimmed layer under a dialog: a click on it closes the dialog.
class Scrim : public QWidget {
public:
    Scrim(std::function<void()> dismiss, QWidget* parent) : QWidget(parent), dismiss_(std::move(dismiss)) {
        setObjectName("scrim");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (dismiss_) dismiss_();
    }

private:
    std::function<void()> dismiss_;
};

}  // namespace

RecordingsSection::RecordingsSection(RecordingsScreens& screens, MainNavigation& navigation, QWidget* parent)
    : QWidget(parent), screens_(screens), navigation_(navigation) {
    setObjectName("recordingsSection");
    ui::adoptHooks(this, screens_.hooks);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The keys, outside the page so that they work while a dialog is shown. They work wherever the focus is in
    // the window (the sidebar's search field keeps it after a click on Recordings); a focused text field that
    // uses one of them takes it first. "Record" is the window's own, in every section.
    OrvanKeyMap& keys = OrvanKeyMap::shared();
    auto* importAudio = new QShortcut(keySequence(keys.shortcut(OrvanKeyMap::Command::importAudio)), this);
    importAudio->setContext(Qt::WindowShortcut);
    connect(importAudio, &QShortcut::activated, this,
            [this] { navigation_.setOverlay(MainNavigation::Overlay::importAudio()); });
    escape_ = new QShortcut(this);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, [this] { navigation_.setOverlay(std::nullopt); });

    lastActive_ = screens_.shown->activeID().get();
    watches_.push_back(navigation_.changes().observe([this] { follow(); }));
    watches_.push_back(screens_.shown->activeID().observe([this] {
        const std::optional<UUID> now = screens_.shown->activeID().get();
        const bool ended = lastActive_.has_value() && !now.has_value();
        lastActive_ = now;
        if (ended && navigation_.page().kind == MainNavigation::Page::Kind::recorder) {
            navigation_.setPage(MainNavigation::Page::home());
            return;
        }
        follow();
    }));
    watches_.push_back(screens_.shown->recordings().observe([this] { follow(); }));
    follow();
}

RecordingsSection::~RecordingsSection() = default;

void RecordingsSection::follow() {
    showPage();
    showOverlay();
}

void RecordingsSection::showPage() {
    // Read in place: every stored part of a capture comes here, and its manifest grows all through it.
    const RecordingManifest* active = screens_.shown->activeManifest();
    Shown shown{navigation_.page(), active ? std::optional(active->id) : std::nullopt};
    // The home list stands for the recorder while nothing records: the same page, kept.
    const auto kindShown = [](const Shown& s) {
        using Kind = MainNavigation::Page::Kind;
        if (s.page.kind == Kind::recorder && !s.active) return Shown{MainNavigation::Page::home(), std::nullopt};
        if (s.page.kind != Kind::recorder) return Shown{s.page, std::nullopt};
        return s;
    };
    if (shown_ && kindShown(*shown_) == kindShown(shown)) {
        shown_ = shown;
        return;
    }
    shown_ = shown;
    QWidget* page = nullptr;
    const MainNavigation::Page& p = kindShown(shown).page;
    switch (p.kind) {
        case MainNavigation::Page::Kind::home: page = new RecordingsHomeView(screens_, navigation_, this); break;
        case MainNavigation::Page::Kind::recorder: {
            // A copy: making the page may change the list the pointer reads.
            const RecordingManifest recording = *active;
            page = new RecorderView(screens_, navigation_, recording, this);
            break;
        }
        case MainNavigation::Page::Kind::recording:
            if (screens_.recordingPage) page = screens_.recordingPage(p.recording, p.tab, navigation_, this);
            break;
    }
    if (!page) page = new QWidget(this);
    if (page_) {
        delete layout()->replaceWidget(page_, page);
        page_->hide();
        page_->deleteLater();
    } else {
        layout()->addWidget(page);
    }
    page_ = page;
    page_->setEnabled(!navigation_.overlay().has_value());
    if (scrim_) scrim_->raise();
    if (dialog_) dialog_->raise();
}

QWidget* RecordingsSection::makeDialog(const MainNavigation::Overlay& overlay) {
    // The new-recording sheet is the section's own; the other dialogs come from their maker.
    if (overlay.kind == MainNavigation::Overlay::Kind::newRecording && screens_.defaults && screens_.main)
        return new NewRecordingSheet(screens_, navigation_, overlay.offline, this);
    if (screens_.dialog) return screens_.dialog(overlay, navigation_, this);
    return nullptr;
}

void RecordingsSection::showOverlay() {
    const std::optional<MainNavigation::Overlay> overlay = navigation_.overlay();
    // What had the focus when a dialog opens gets it back when the last one closes (disabling the page under
    // the dialog would hand it to the window's sidebar).
    if (overlay && !overlay_) opener_ = window()->focusWidget();
    if (page_) page_->setEnabled(!overlay.has_value());
    // Escape is the dialog's only while one is shown; a disabled key of the same keys would still make the
    // page's own Escape (the recorder's) ambiguous, so it has no keys at all then.
    escape_->setKey(overlay.has_value() ? QKeySequence(Qt::Key_Escape) : QKeySequence());
    if (overlay == overlay_) return;
    overlay_ = overlay;
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    if (!overlay) {
        if (scrim_) {
            scrim_->hide();
            scrim_->deleteLater();
            scrim_ = nullptr;
        }
        if (QWidget* opener = opener_.data(); opener && opener->isVisibleTo(window()) && opener->isEnabled())
            opener->setFocus(Qt::OtherFocusReason);
        opener_.clear();
        return;
    }
    dialog_ = makeDialog(*overlay);
    if (!dialog_) {
        // A dialog this build does not have: nothing to show, so the page is not left disabled under a scrim.
        if (scrim_) {
            scrim_->hide();
            scrim_->deleteLater();
            scrim_ = nullptr;
        }
        navigation_.setOverlay(std::nullopt);
        return;
    }
    if (!scrim_) {
        scrim_ = new Scrim([this] { navigation_.setOverlay(std::nullopt); }, this);
        scrim_->setGeometry(rect());
        scrim_->show();
    }
    scrim_->raise();
    dialog_->setParent(this);
    if (dialog_->objectName().isEmpty()) dialog_->setObjectName("dialog");
    dialog_->adjustSize();
    dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
    dialog_->show();
    dialog_->raise();
    // The dialog's first field takes the focus, unless the dialog gave it to one of its own as it showed.
    const QWidget* focused = window()->focusWidget();
    if (focused == nullptr || !dialog_->isAncestorOf(focused)) {
        const std::vector<QWidget*> stops = ui::reachableTabStopsIn(dialog_);
        if (stops.empty()) dialog_->setFocus(Qt::OtherFocusReason);
        else stops.front()->setFocus(Qt::OtherFocusReason);
    }
}

bool RecordingsSection::focusNextPrevChild(bool next) {
    // While a dialog is shown, Tab goes round its controls: the page under it and the window beside it wait.
    if (dialog_ != nullptr && dialog_->isVisible() && ui::cycleTabStops(dialog_, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void RecordingsSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (scrim_) scrim_->setGeometry(rect());
    if (dialog_) {
        dialog_->adjustSize();  // a dialog may size itself to the room it has
        dialog_->move((width() - dialog_->width()) / 2, (height() - dialog_->height()) / 2);
    }
}

bool RecordingsSection::takeDrop(const std::vector<std::string>& urls) {
    if (urls.empty()) return false;
    const QUrl first(QString::fromStdString(urls.front()));
    if (!first.isLocalFile()) return false;
    if (screens_.dropFile) screens_.dropFile(first.toLocalFile().toStdString());
    navigation_.present(MainNavigation::Overlay::importAudio());
    return true;
}

void RecordingsSection::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile()) event->acceptProposedAction();
}

void RecordingsSection::dropEvent(QDropEvent* event) {
    std::vector<std::string> urls;
    for (const QUrl& url : event->mimeData()->urls()) urls.push_back(url.toString().toStdString());
    if (takeDrop(urls)) event->acceptProposedAction();
}

}  // namespace orvan
