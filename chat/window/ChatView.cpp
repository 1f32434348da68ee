#include "chat/window/ChatView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "chat/window/AnnouncesAnswer.h"
#include "chat/window/ChatComposer.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ComposerTips.h"
#include "chat/window/PaletteLabel.h"
#include "ui/design/EndFollower.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

constexpr int kContentWidth = 720;
constexpr int kSideMargin = 48;

// The composer card: a rounded field with a hairline edge that takes dropped files.
class ComposerCard : public QWidget {
public:
    ComposerCard(std::function<void(std::vector<std::filesystem::path>)> drop, QWidget* parent)
        : QWidget(parent), drop_(std::move(drop)) {
        setObjectName("composerCard");
        setAcceptDrops(true);
        setMaximumWidth(kContentWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::surface, this),
                      .line = ui::color(OrvanColor::rule, this),
                      .radius = 16,
                      .inset = 0.5});
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        std::vector<std::filesystem::path> files;
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
        }
        if (!files.empty() && drop_) drop_(std::move(files));
        event->acceptProposedAction();
    }

private:
    std::function<void(std::vector<std::filesystem::path>)> drop_;
};

// A centred column at most the content width, with the side margins.
QWidget* centred(QWidget* content, QWidget* parent, int bottom = 12) {
    auto* holder = new QWidget(parent);
    // Draws nothing of its own: a taller content paints only the room it gains.
    holder->setAttribute(Qt::WA_StaticContents);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(kSideMargin, 0, kSideMargin, bottom);
    // The content takes all the width up to its maximum and the stretches share what is left. Stretches of their
    // own would take a share from the start, so a layout would measure the content at a width a little under the
    // one it is shown at: a long answer laid out once more just for that.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

class DismissButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::drawSymbol(painter, "xmark", QRectF(rect()), 11, ui::color(OrvanColor::textSecondary, this));
    }
};

}  // namespace

ChatView::ChatView(ChatModel& chat, UserDefaults& defaults, Parts parts, QWidget* parent)
    : QWidget(parent), chat_(chat), parts_(std::move(parts)), defaults_(defaults) {
    setObjectName("chatView");
    if (parts_.spoken) {
        announces_ = std::make_unique<AnnouncesAnswer>(
            chat_, *parts_.spoken, [this] { return isActiveWindow(); },
            parts_.thread.clock ? *parts_.thread.clock : systemClock());
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (parts_.header) {
        column->addWidget(parts_.header(this));
    } else {
        title_ = new PaletteLabel(QString(), OrvanColor::textPrimary, 13, QFont::DemiBold, this);
        title_->setObjectName("chatTitle");
        title_->setAlignment(Qt::AlignCenter);
        title_->setContentsMargins(16, 12, 16, 12);
        column->addWidget(title_);
    }

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    landing_ = new QWidget(pages_);
    landing_->setObjectName("landing");
    auto* landing = new QVBoxLayout(landing_);
    landing->setContentsMargins(0, 24, 0, 24);
    landing->setSpacing(22);
    landing->addStretch(1);
    loading_ =
        new PaletteLabel(QStringLiteral("Loading\u2026"), OrvanColor::textSecondary, 12, QFont::Normal, landing_);
    loading_->setObjectName("loading");
    static_cast<QLabel*>(loading_)->setAlignment(Qt::AlignCenter);
    landing->addWidget(loading_);
    hero_ = new NewChatHero(parts_.character, landing_);
    landing->addWidget(hero_);
    landing->addStretch(1);
    pages_->addWidget(landing_);

    threadPage_ = new QWidget(pages_);
    auto* threadColumn = new QVBoxLayout(threadPage_);
    threadColumn->setContentsMargins(0, 0, 0, 0);
    threadColumn->setSpacing(0);
    scroll_ = new QScrollArea(threadPage_);
    scroll_->setObjectName("threadScroll");
    // No Tab stop of its own (it would show no focus): Tab goes through the thread's controls, and a click on the
    // thread gives it the keys that scroll.
    scroll_->setFocusPolicy(Qt::ClickFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_StaticContents);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 16, 0, 12);
    thread_ = new ChatThreadView(chat_, parts_.thread, content);
    thread_->setMaximumWidth(kContentWidth);
    contentColumn->addWidget(centred(thread_, content, 0));
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the view's own background shows through
    threadColumn->addWidget(scroll_, 1);
    pages_->addWidget(threadPage_);
    // The thread keeps its end in view while the person stays there: answers laid out later make it taller, and
    // the end follows only when it was in view. Scrolling up lets go; scrolling back down takes hold again.
    end_ = new ui::EndFollower(scroll_->verticalScrollBar());

    card_ = new ComposerCard([this](std::vector<std::filesystem::path> files) { area_->dropFiles(files); }, this);
    area_ = new ChatComposerAreaView(chat_, defaults, parts_.composer, card_);
    card_->layout()->addWidget(area_);
    tips_ = new TipOverlay(this, card_);

    problem_ = new QWidget(this);
    problem_->setObjectName("problem");
    auto* problemRow = new QHBoxLayout(problem_);
    problemRow->setContentsMargins(0, 0, 0, 0);
    problemText_ = new PaletteLabel(QString(), OrvanColor::saffronText, 12, QFont::Normal, problem_);
    problemText_->setObjectName("problemText");
    problemText_->setWordWrap(true);
    problemText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemRow->addWidget(problemText_, 1, Qt::AlignTop);
    auto* dismiss = new DismissButton(problem_);
    dismiss->setObjectName("dismissProblem");
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    QObject::connect(dismiss, &QPushButton::clicked, this, [this] { chat_.dismissError(); });
    problemRow->addWidget(dismiss, 0, Qt::AlignTop);
    problem_->setMaximumWidth(kContentWidth);
    column->addWidget(centred(problem_, this));

    watch_ = chat_.changes().observe([this] { render(); });
    if (parts_.composer.offers) watchOffers_ = parts_.composer.offers->changed().observe([this] { offerTip(); });
    if (parts_.deletedChanges) {
        watchDeleted_ = parts_.deletedChanges->observe([this] {
            render();
            thread_->reread();
        });
    }
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr && isVisible()) contextRefresh();
    });
    render();
}

ChatView::~ChatView() = default;

bool ChatView::showsLanding() const { return pages_->currentWidget() == landing_; }

void ChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!connected_) {
        connected_ = true;
        chat_.connect();
    }
    contextRefresh();
}

void ChatView::contextRefresh() {
    if (parts_.composer.offers) parts_.composer.offers->refresh();
    offerTip();
}

void ChatView::offerTip() {
    ChatContextOffers* offers = parts_.composer.offers;
    if (parts_.tips == nullptr || offers == nullptr || tips_->tip() != nullptr) return;
    if (!chat_.thread().messages.empty() || offers->nonClipboardOffers().empty()) return;
    const std::optional<std::string> card = parts_.tips->firstUseTip("context");
    if (!card) return;
    showTip(*card);
    parts_.tips->markShown("context");
}

void ChatView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::background, this));
}

void ChatView::placeCard(QWidget* page) {
    QWidget* holder = card_->parentWidget();
    if (holder && holder->parentWidget() == page) return;
    QWidget* wrapper = centred(card_, page);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    if (page == landing_) {
        layout->insertWidget(layout->indexOf(hero_) + 1, wrapper);
    } else {
        layout->addWidget(wrapper);
    }
    wrapper->show();  // a holder made while its page is hidden would otherwise stay hidden
    if (holder && holder != this) holder->deleteLater();
    card_->show();
}

void ChatView::render() {
    const auto& thread = chat_.thread();
    if (title_) title_->setText(QString::fromStdString(thread.title));
    const bool landing = thread.messages.empty() && !chat_.turn() && !chat_.pending();
    const bool deleted = parts_.thread.deleted && parts_.thread.deleted();
    // A new chat is written at once: the message field takes the focus when the chat changes to an empty one.
    const bool freshChat = shownGeneration_ && *shownGeneration_ != chat_.generation();
    shownGeneration_ = chat_.generation();
    // Hiding a page or the card takes the focus from a field of the card, and the window would hand it to the
    // next control in its chain (the sidebar's search field): the view holds it until the field shows again, so
    // a follow-up is typed where the person was writing.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && card_->isAncestorOf(focused)) {
        heldFocus_ = focused;
        setFocus(Qt::OtherFocusReason);
    } else if (focused != this) {
        heldFocus_ = nullptr;
    }
    if (landing && !deleted) {
        pages_->setCurrentWidget(landing_);
        loading_->setVisible(chat_.loading());
        hero_->setVisible(!chat_.loading());
        hero_->setChat(chat_.generation());
        placeCard(landing_);
        card_->setVisible(!chat_.loading());
        // An earlier chat being opened (it has its session) keeps the focus where it was.
        if (freshChat && !thread.sessionID && isVisible() && !chat_.loading())
            area_->composer()->setFocus(Qt::OtherFocusReason);
    } else {
        pages_->setCurrentWidget(threadPage_);
        placeCard(threadPage_);
        card_->setVisible(!deleted);
    }
    if (heldFocus_ && hasFocus() && heldFocus_->isVisible()) {
        heldFocus_->setFocus(Qt::OtherFocusReason);
        heldFocus_ = nullptr;
    }
    placeBanner(deleted);

    problem_->parentWidget()->setVisible(chat_.error().has_value());
    problemText_->setText(QString::fromStdString(chat_.error().value_or("")));
    showSignInAction();

    // A new message or a question just sent brings the thread to its end; more answer text keeps the end in view
    // only while it is.
    const std::string_view turnText = chat_.turn() ? std::string_view(chat_.turn()->text) : std::string_view();
    const bool newMessages = thread.messages.size() != shownMessages_;
    const bool asking = chat_.turn().has_value() || chat_.pending().has_value();
    const bool sent = asking && !shownAsking_;
    shownAsking_ = asking;
    if (newMessages || sent || (turnText != shownTurnText_ && end_->following())) {
        ++scrolls_;
        end_->follow();
    }
    shownMessages_ = thread.messages.size();
    // No copy of the text outlives its turn: an ended answer's text is held by the thread alone.
    if (turnText.empty()) std::string().swap(shownTurnText_);
    else shownTurnText_.assign(turnText);
}

// A deleted chat shows its strip over the thread; another chat, or the same one restored, lets it go.
void ChatView::placeBanner(bool deleted) {
    const std::optional<std::string>& session = chat_.thread().sessionID;
    if (banner_ != nullptr && (!deleted || bannerFor_ != session)) {
        delete banner_;
        banner_ = nullptr;
    }
    if (banner_ != nullptr || !deleted || !parts_.deletedBanner) return;
    banner_ = parts_.deletedBanner(threadPage_);
    if (banner_ == nullptr) return;
    bannerFor_ = session;
    static_cast<QVBoxLayout*>(threadPage_->layout())->insertWidget(0, banner_);
    banner_->show();
}

void ChatView::showSignInAction() {
    const std::optional<PlatformError> refusal = parts_.signIn != nullptr ? chat_.problem() : std::nullopt;
    const std::optional<std::string> code = refusal ? std::optional<std::string>(refusal->code()) : std::nullopt;
    if (code == signInFor_) return;
    signInFor_ = code;
    if (signInAction_ != nullptr) {
        ui::retire(signInAction_);
        signInAction_ = nullptr;
    }
    if (!refusal) return;
    signInAction_ = new TeamSignInAction(*parts_.signIn, *refusal, problem_);
    signInAction_->setObjectName("signInAction");
    auto* row = static_cast<QHBoxLayout*>(problem_->layout());
    row->insertWidget(row->count() - 1, signInAction_, 0, Qt::AlignTop);
    signInAction_->show();
}

void ChatView::shareChat(QWidget* anchor) { thread_->share(std::nullopt, anchor); }

void ChatView::showTip(const std::string& cardID) {
    if (!parts_.tips) return;
    tips_->show(cardID, parts_.tips->cardsAbout("Chat"), [this](FirstUseTip::Choice choice, const std::string& id) {
        FirstUseTip::apply(choice, id, chat_, parts_.composer.offers, defaults_, *parts_.tips);
    });
}

}  // namespace orvan
