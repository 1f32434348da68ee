#include "chat/window/ChatThreadView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <tuple>

#include "chat/answers/ThreadReportCard.h"
#include "chat/window/ChatModel.h"
#include "chat/window/SharePopover.h"
#include "chat/window/ThreadRows.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/LazyList.h"
#include "ui/design/Popover.h"
#include "ui/design/Strings.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {

namespace {

using ui::q;

const ThreadRow::Answer* answerOf(const ThreadRow& row) { return std::get_if<ThreadRow::Answer>(&row.value); }

}  // namespace

ChatThreadView::ChatThreadView(ChatModel& chat, Parts parts, QWidget* parent)
    : QWidget(parent), chat_(chat), parts_(std::move(parts)) {
    setObjectName("thread");
    // Draws nothing of its own: as the thread grows at its end, only the room it gains is painted.
    setAttribute(Qt::WA_StaticContents);
    // Sees the app's focus changes (a cheap test of each event's type): a Tab into the thread starts at its first
    // row.
    qApp->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Rows are made only in and near the scroll area's shown part (all of them outside one), and stand on their
    // estimated heights until then: a long chat's answers would make thousands of widgets before the first frame.
    list_ = new ui::LazyList(
        {.make = [this](std::size_t i) -> QWidget* { return make(i); },
         .update = [this](QWidget* row, std::size_t i) { refresh(row, i); },
         .estimate = [this](std::size_t i, int width) { return estimates_.height(model_->rows()[i], width); }},
        {.spacing = 22, .followsEnd = true}, this);
    column->addWidget(list_);
    column->addStretch(1);

    // The rows' controls find their message by the row's key at the moment they are pressed.
    rowParts_.markdown = parts_.markdown;
    rowParts_.madeFiles = parts_.madeFiles;
    rowParts_.insertKeys = q(parts_.insertKeys);
    rowParts_.clock = parts_.clock;
    rowParts_.loop = parts_.loop;
    rowParts_.copy = [this](const std::string& key) {
        if (const auto* m = model_->message(key)) chat_.copyAnswerText(m->text());
    };
    rowParts_.share = [this](const std::string& key, QWidget* anchor) {
        if (const auto* m = model_->message(key)) share(m->text(), anchor);
    };
    rowParts_.regenerate = [this] { chat_.regenerate(); };
    rowParts_.insert = [this](const std::string& key) {
        if (const auto* m = model_->message(key); m && parts_.insert) parts_.insert(m->text());
    };
    rowParts_.openSettings = [this] { chat_.openAccessibilitySettings(); };
    rowParts_.copyInstead = [this] { chat_.copyLastAnswer(); };
    rowParts_.readReport = [this](const std::string& key) {
        if (const auto* m = model_->message(key)) readReport(*m);
    };
    rowParts_.stopResearch = [this] { chat_.stop(); };
    rowParts_.copyPrompt = [this](const std::string& key) {
        if (const auto* m = model_->message(key)) chat_.copyText(ThreadRows::userBubble(m->text()).words);
    };
    rowParts_.leaving = [this](const QWidget* from, bool next) { return moveFocus(from, next); };
    // Answers are set at the reading text size, and again at once when it changes.
    if (parts_.appearance != nullptr) {
        rowParts_.answerSize = parts_.appearance->answerTextSize();
        watchAppearance_ = parts_.appearance->observe([this] {
            if (!takeAnswerSize(rowParts_, *parts_.appearance)) return;
            for (const std::size_t i : list_->builtRows())
                if (auto* row = dynamic_cast<ThreadRowView*>(list_->rowAt(i))) row->answerSizeChanged();
        });
    }

    ThreadRowsModel::Options options;
    options.frontApp = parts_.frontApp;
    options.deleted = parts_.deleted;
    options.insert = static_cast<bool>(parts_.insert);
    options.madeFiles = parts_.madeFiles;
    options.copy = [copy = parts_.copy] { return copy; };
    options.locale = parts_.locale;
    model_ = std::make_unique<ThreadRowsModel>(chat_, std::move(options));
    watch_ = model_->rows().observe([this] { apply(); });
    // Insert goes to the last other app: coming back from one (a window of this app gains the focus) may name a
    // new one, or the first. Only the rows whose actions changed are touched.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr && isVisible()) reread();
    });
    for (std::size_t i = 0; i < model_->rows().size(); ++i) readAhead(i);
    list_->apply(model_->rows().keys(), ui::RowDiff::allInserted(model_->rows().size()));
}

ChatThreadView::~ChatThreadView() {
    // The rows use the parts and the model: they go first.
    watch_.reset();
    delete list_;
}

QWidget* ChatThreadView::row(const std::string& key) const { return list_->row(key); }

const std::vector<ThreadRow>& ChatThreadView::rows() const { return model_->rows().rows(); }

void ChatThreadView::apply() {
    const auto& rows = model_->rows();
    const ui::RowDiff& diff = rows.lastDiff();
    if (!diff.reshaped()) {
        // Values of kept rows alone (a streamed delta, the last answer's actions): those rows, nothing else.
        list_->apply(list_->keys(), diff);
        return;
    }
    prepared_.reset();
    for (const std::size_t i : diff.inserted) readAhead(i);
    const std::vector<std::string> keys = rows.keys();
    estimates_.keep(keys);
    list_->apply(keys, diff);
}

void ChatThreadView::readAhead(std::size_t index) {
    // A last answer new to the thread (a chat opened) has its Markdown read on the pool from here on, while the
    // rows before it are made; its row takes it when it is made.
    const ThreadRow& row = model_->rows()[index];
    const auto* answer = answerOf(row);
    if (answer == nullptr || !answer->last) return;
    auto renderer = std::make_unique<MarkdownRenderModel>(parts_.markdown);
    renderer->update(linkCitations(*answer->text, *answer->sources));
    prepared_.emplace(row.key, std::move(renderer));
}

QWidget* ChatThreadView::make(std::size_t index) {
    const ThreadRow& row = model_->rows()[index];
    std::unique_ptr<MarkdownRenderModel> prepared;
    if (prepared_ && prepared_->first == row.key) {
        prepared = std::move(prepared_->second);
        prepared_.reset();
    }
    return makeThreadRow(row, rowParts_, list_, std::move(prepared));
}

void ChatThreadView::refresh(QWidget* widget, std::size_t index) {
    static_cast<ThreadRowView*>(widget)->set(model_->rows()[index]);
}

namespace {

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && widget->isVisible() &&
           widget->focusProxy() == nullptr;
}

ChatThreadView::TabPlace tabPlace(std::size_t index, const QWidget* row, const QWidget* widget) {
    const QPoint at = widget->mapTo(row, QPoint(0, 0));
    return {index, at.y(), at.x()};
}

}  // namespace

bool ChatThreadView::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && list_->isAncestorOf(focused) && moveFocus(focused, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

ORVAN_ANY_OBJECT bool ChatThreadView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (QWidget* widget = ui::anyWidget(watched)) lastFocusOut_ = widget;
        return false;
    }
    if (event->type() != QEvent::FocusIn || redirectingFocus_) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
    QWidget* widget = ui::anyWidget(watched);
    if (widget == nullptr || !list_->isAncestorOf(widget)) return false;
    if (lastFocusOut_ && isAncestorOf(lastFocusOut_)) return false;  // a move inside the thread
    const auto order = tabOrder();
    if (order.empty()) return false;
    QWidget* entry = reason == Qt::TabFocusReason ? order.front().second : order.back().second;
    if (entry == widget) return false;
    // After this event: the focus change that sent it is still under way.
    QPointer<QWidget> target(entry);
    QMetaObject::invokeMethod(
        this,
        [this, target, reason] {
            if (!target) return;
            redirectingFocus_ = true;
            target->setFocus(reason);
            redirectingFocus_ = false;
        },
        Qt::QueuedConnection);
    return false;
}

std::vector<std::pair<ChatThreadView::TabPlace, QWidget*>> ChatThreadView::tabOrder() const {
    std::vector<std::pair<TabPlace, QWidget*>> order;
    for (std::size_t i = 0; i < list_->count(); ++i) {
        QWidget* row = list_->rowAt(i);
        if (row == nullptr) continue;
        for (QWidget* widget : row->findChildren<QWidget*>()) {
            if (takesTab(widget)) order.emplace_back(tabPlace(i, row, widget), widget);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return order;
}

bool ChatThreadView::moveFocus(const QWidget* from, bool next) {
    std::optional<TabPlace> fromPlace;
    for (std::size_t i = 0; i < list_->count() && !fromPlace; ++i) {
        QWidget* row = list_->rowAt(i);
        if (row == nullptr) continue;
        if (row == from || row->isAncestorOf(from)) fromPlace = tabPlace(i, row, from);
    }
    if (!fromPlace) return false;
    const std::vector<std::pair<TabPlace, QWidget*>> order = tabOrder();
    // Past `from` and all it holds (an answer's text, a code card), or past its place when it does not take Tab
    // itself (a prompt's words, clicked).
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i].second != from && !from->isAncestorOf(order[i].second)) continue;
        if (!first) first = i;
        last = i;
    }
    const auto byPlace = [](const auto& item, const TabPlace& place) { return item.first < place; };
    const auto placeFirst = [](const TabPlace& place, const auto& item) { return place < item.first; };
    const std::size_t after =
        first ? last + 1
              : static_cast<std::size_t>(std::upper_bound(order.begin(), order.end(), *fromPlace, placeFirst) -
                                         order.begin());
    const std::size_t before =
        first ? *first
              : static_cast<std::size_t>(std::lower_bound(order.begin(), order.end(), *fromPlace, byPlace) -
                                         order.begin());
    if (next ? after < order.size() : before > 0) {
        order[next ? after : before - 1].second->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Past the thread's ends: what takes Tab after (before) the thread's own place in the window's focus chain.
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != nullptr && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!isAncestorOf(w) && takesTab(w) && w->window() == window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void ChatThreadView::reread() { model_->refresh(); }

void ChatThreadView::share(std::optional<std::string> answer, QWidget* anchor) {
    // One share popover at a time: opening another closes the one that is open.
    if (share_) share_->close();
    ShareContext context =
        SharePopover::contextOf(chat_, parts_.frontApp ? parts_.frontApp() : std::nullopt, parts_.insert);
    share_ = SharePopover::present(anchor, std::move(answer), std::move(context),
                                   SharePopover::servicesOf(chat_, parts_.share, parts_.shareKeys));
}

void ChatThreadView::readReport(const ChatMessageInfo& message) {
    if (parts_.readReport) {
        parts_.readReport(message);
        return;
    }
    if (reader_) reader_->close();
    auto* reader = new QWidget(this, Qt::Window);
    reader->setAttribute(Qt::WA_DeleteOnClose);
    reader->setObjectName("reportReader");
    reader->setWindowTitle(q(cleanCitations(message.text()).first));
    reader->resize(720, 640);
    auto* layout = new QVBoxLayout(reader);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(reader);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 24, 32, 24);
    auto* body = new MarkdownResultView(std::nullopt, parts_.markdown, page);
    body->setSource(linkCitations(message.text(), message.sources));
    pageLayout->addWidget(body);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    layout->addWidget(scroll);
    reader_ = reader;
    reader->show();
}

}  // namespace orvan
