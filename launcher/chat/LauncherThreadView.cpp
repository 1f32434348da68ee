#include "launcher/chat/LauncherThreadView.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "chat/answers/AnswerTextPrimer.h"
#include "chat/answers/FileCardViews.h"
#include "chat/answers/FlowRow.h"
#include "chat/answers/MadeFileCards.h"
#include "chat/answers/MadeFiles.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadMark.h"
#include "chat/window/ChatModel.h"
#include "chat/window/PaletteLabel.h"
#include "core/platform/ChatDocuments.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int kAnswerWidth = 760;
constexpr double kBodySize = 15;

// The user's initial in a round badge; a click opens the account settings.
class Avatar : public RowButton {
public:
    Avatar(const QString& name, std::function<void()> action, QWidget* parent)
        : RowButton(std::move(action), parent), initial_(name.left(1).toUpper()) {
        setFixedSize(26, 26);
        setToolTip(name);
        setAccessibleName(name);
    }

protected:
    void paintLook(QPainter& painter) override {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(OrvanColor::indigo, this));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(ui::font(12, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
};

QWidget* userRow(const std::string& text, const std::string& name, const std::function<void()>& openAccount,
                 QWidget* parent) {
    const ChatDocuments::Decoded decoded = ChatDocuments::decode(text);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new Avatar(qs(name), openAccount, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 3, 0, 0);
    column->setSpacing(6);
    if (!decoded.words.empty()) {
        auto* words = new PaletteLabel(qs(decoded.words), OrvanColor::textPrimary, 15, QFont::Normal, row);
        words->setObjectName(QStringLiteral("userWords"));
        words->setWordWrap(true);
        words->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(words);
    }
    if (!decoded.documents.empty()) {
        auto* chips = new QWidget(row);
        auto* flow = new FlowRow(6, chips);
        for (const auto& document : decoded.documents) {
            const bool selection = document.name.starts_with("Selection from");
            flow->addWidget(new ThreadChip(selection ? QStringLiteral("character.cursor.ibeam") : QStringLiteral("doc"),
                                           qs(document.name), std::nullopt, true, {}, std::nullopt, chips));
        }
        column->addWidget(chips);
    }
    line->addLayout(column, 1);
    return row;
}

// An answer, saved or being written: the mark, then the Markdown, the file rows, the copy control (saved
// answers) or the status line (the running one).
class AnswerRow : public QWidget {
public:
    AnswerRow(bool live, const MarkdownRenderModel::Options& markdown, std::function<void()> copy, QWidget* parent)
        : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new ThreadMark(26, this), 0, Qt::AlignTop);
        column_ = new QVBoxLayout();
        column_->setContentsMargins(0, 3, 0, 0);
        column_->setSpacing(8);
        body_ = new MarkdownResultView(kBodySize, markdown, this);
        body_->setMaximumWidth(kAnswerWidth);
        column_->addWidget(body_);
        files_ = new QWidget(this);
        files_->setObjectName(QStringLiteral("fileRows"));
        new QVBoxLayout(files_);
        files_->layout()->setContentsMargins(0, 0, 0, 0);
        column_->addWidget(files_);
        if (!live) {
            copy_ = new ThreadIconButton(QStringLiteral("Copy answer"), std::move(copy), QStringLiteral("doc.on.doc"),
                                         this);
            copy_->setObjectName(QStringLiteral("copyAnswer"));
            auto* shift = new QHBoxLayout();
            shift->setContentsMargins(-6, 0, 0, 0);
            shift->addWidget(copy_);
            shift->addStretch(1);
            column_->addLayout(shift);
        } else {
            status_ = new QWidget(this);
            status_->setObjectName(QStringLiteral("statusLine"));
            auto* statusRow = new QHBoxLayout(status_);
            statusRow->setContentsMargins(0, 0, 0, 0);
            statusRow->setSpacing(6);
            statusRow->addWidget(new ui::PulsingDot(OrvanColor::indigo, 6, true, status_), 0, Qt::AlignVCenter);
            statusText_ = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1, status_);
            statusText_->setObjectName(QStringLiteral("statusText"));
            statusRow->addWidget(statusText_, 1);
            column_->addWidget(status_);
        }
        line->addLayout(column_, 1);
    }

    void setText(const std::string& text) {
        body_->setVisible(!text.empty());
        if (body_->source() != text) body_->setSource(text);
        if (copy_) copy_->setVisible(!text.empty());
    }
    void setStatus(const std::string& text) {
        if (statusText_) statusText_->setText(qs(text));
    }
    // Replaces the file rows when what they show changed.
    void setFiles(const std::string& facts, const std::function<QWidget*(QWidget*)>& make) {
        if (facts == filesFacts_) return;
        filesFacts_ = facts;
        while (QLayoutItem* item = files_->layout()->takeAt(0)) {
            if (QWidget* widget = item->widget()) ui::retire(widget);
            delete item;
        }
        QWidget* rows = make ? make(files_) : nullptr;
        if (rows) files_->layout()->addWidget(rows);
        files_->setVisible(rows != nullptr);
    }

private:
    QVBoxLayout* column_;
    MarkdownResultView* body_;
    QWidget* files_;
    ThreadIconButton* copy_ = nullptr;
    QWidget* status_ = nullptr;
    ui::TextView* statusText_ = nullptr;
    std::string filesFacts_ = "\x01";
};

}  // namespace

struct LauncherThreadView::Row {
    enum class Kind { user, answer, pending, running, bottom };
    Kind kind;
    std::string key;
    std::size_t index = 0;
};

LauncherThreadView::LauncherThreadView(LauncherChatTabModel& tab, Parts parts, QWidget* parent)
    : QWidget(parent), tab_(tab), parts_(std::move(parts)) {
    setObjectName(QStringLiteral("launcherThread"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new ui::RowStack(this);
    stack_->column()->setSpacing(16);
    column->addWidget(stack_);
    column->addStretch(1);
    watching_.push_back(tab_.chat().changes().observe([this] { render(); }));
    if (parts_.madeFiles) watching_.push_back(parts_.madeFiles->changes().observe([this] { render(); }));
    render();
}

LauncherThreadView::~LauncherThreadView() = default;

QWidget* LauncherThreadView::row(const std::string& key) const { return stack_->row(key); }

namespace {

// The rows of the thread in order.
std::vector<std::pair<int, std::pair<std::string, std::size_t>>> threadRows(const ChatModel& chat) {
    std::vector<std::pair<int, std::pair<std::string, std::size_t>>> rows;
    const auto& messages = chat.thread().messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        rows.push_back({messages[i].role == "user" ? 0 : 1, {messages[i].id, i}});
    }
    if (chat.pending() && !chat.pending()->empty() && chat.turn()) rows.push_back({2, {"pending", 0}});
    if (chat.turn()) rows.push_back({3, {"running", 0}});
    rows.push_back({4, {"bottom", 0}});
    return rows;
}

}  // namespace

void LauncherThreadView::render() {
    const ChatModel& chat = tab_.chat();
    const auto rows = threadRows(chat);
    std::vector<std::string> keys;
    std::vector<std::string> facts;
    for (const auto& [kind, where] : rows) {
        keys.push_back(where.first);
        std::string fact = std::to_string(kind);
        if (kind == 0 || kind == 1) fact += chat.thread().messages[where.second].text();
        if (kind == 1) {
            fact += '\x1e' + fileFacts(parts_.madeFiles, chat.thread().messages[where.second].files(),
                                       chat.thread().sessionID.value_or(""));
        }
        if (kind == 2) fact += *chat.pending();
        facts.push_back(std::move(fact));
    }
    const auto before = facts_;
    keys_ = keys;
    facts_ = facts;
    stack_->apply(
        keys, [&](std::size_t was, std::size_t now) { return before[was] == facts[now] && facts[now][0] != '3'; },
        [&](std::size_t i) { return make(i); }, [&](QWidget* widget, std::size_t i) { refresh(widget, i); });
}

QWidget* LauncherThreadView::make(std::size_t index) {
    const ChatModel& chat = tab_.chat();
    const auto rows = threadRows(chat);
    const auto& [kind, where] = rows[index];
    QWidget* widget = nullptr;
    const std::string key = where.first;
    switch (kind) {
        case 0:
            widget = userRow(chat.thread().messages[where.second].text(), tab_.userName(), parts_.openAccount, stack_);
            break;
        case 2: widget = userRow(*chat.pending(), tab_.userName(), parts_.openAccount, stack_); break;
        case 1:
        case 3: {
            // The copy control finds its message by the row's key when pressed.
            auto copy = [this, key] {
                for (const auto& message : tab_.chat().thread().messages) {
                    if (message.id == key) tab_.copyAnswer(message.text());
                }
            };
            widget = new AnswerRow(kind == 3, parts_.markdown, copy, stack_);
            // A live answer's first words come a while after the turn starts: its text widgets, fonts and
            // glyphs are made ready in between, not in the frame that shows them.
            if (kind == 3) AnswerTextPrimer::primeSoon(kBodySize);
            break;
        }
        default:
            widget = new QWidget(stack_);
            widget->setFixedHeight(1);
            break;
    }
    widget->setObjectName(qs("row:" + key));
    if (kind == 1 || kind == 3) refresh(widget, index);
    return widget;
}

void LauncherThreadView::refresh(QWidget* widget, std::size_t index) {
    const ChatModel& chat = tab_.chat();
    const auto rows = threadRows(chat);
    const auto& [kind, where] = rows[index];
    if (kind != 1 && kind != 3) return;
    auto* answer = static_cast<AnswerRow*>(widget);
    MadeFiles* store = parts_.madeFiles;
    std::vector<ChatFile> files;
    std::vector<std::string> hosts;
    std::optional<std::string> session = chat.thread().sessionID;
    std::optional<std::string> making;
    if (kind == 1) {
        const auto& message = chat.thread().messages[where.second];
        answer->setText(message.text());
        files = message.files();
        hosts = message.readHosts();
    } else {
        const TurnProgress& turn = *chat.turn();
        answer->setText(turn.text);
        answer->setStatus(tab_.statusText());
        files = turn.files;
        hosts = turn.readHosts();
        if (turn.sessionID) session = turn.sessionID;
        if (turn.making) making = turn.making->label;
    }
    const bool show = store && session && (!files.empty() || making);
    const std::string facts = show ? fileFacts(store, files, *session) + '\x1e' + making.value_or("") : std::string();
    answer->setFiles(facts, [&, show](QWidget* parent) -> QWidget* {
        if (!show) return nullptr;
        std::vector<FileCardItem> items;
        for (const auto& file : files) items.push_back(fileCardItem(store->cards(file, *session, hosts)));
        // The actions find their file by its id when pressed.
        auto find = [files](const FileCardItem& item) -> std::optional<ChatFile> {
            for (const auto& file : files) {
                if (file.fileID == item.id) return file;
            }
            return std::nullopt;
        };
        const std::string id = *session;
        auto save = [store, find, id](const FileCardItem& item) {
            if (auto file = find(item)) store->save(*file, id);
        };
        auto copy = [store, find, id](const FileCardItem& item) {
            if (auto file = find(item)) store->copy(*file, id);
        };
        auto drag = [store, find, id](const FileCardItem& item) -> QMimeData* {
            const auto file = find(item);
            return file ? madeFileDragData(*store, *file, id) : nullptr;
        };
        return new LauncherFileRows(items, making, save, copy, drag, parent);
    });
}

}  // namespace orvan
