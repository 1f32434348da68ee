/*
 * Lays out the parts around the chat's text field once, then refreshes them from the chat model
 * whenever the model or the context offers report a change. Everything goes through render, which
 * hands the composer and the bar their values together with callbacks that act on the model.
 * Typing and clicks therefore change the model first, and the view follows from its notification.
 * The offers and chips rows remember what they last showed, so they are rebuilt only when that
 * differs.
 */
#include "chat/window/ChatComposerAreaView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "chat/window/ChatComposer.h"
#include "chat/window/ChatModel.h"
#include "chat/window/PaletteLabel.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

using ui::q;

using Words = PaletteLabel;

// A chip: a rounded outline with its words; an offer or an attachment.
class Chip : public QWidget {
public:
    Chip(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        row->addWidget(new ui::SymbolView(symbol, 11, OrvanColor::textSecondary, 14, this));
        row->addWidget(new Words(text, OrvanColor::textSecondary, 12, QFont::Medium, this));
        setFixedHeight(26);
    }
    // The cast holds because the constructor installs a QHBoxLayout; callers use it to append to
    // the chip after its words.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::paintBox(painter, rect(), {.line = ui::color(OrvanColor::hairline, this), .radius = 7, .inset = 0.5});
    }
};

// A chip's remove button: the "xmark" symbol in the chip's colour.
class RemoveButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const OrvanColor color = underMouse() ? OrvanColor::textPrimary : OrvanColor::textSecondary;
        ui::drawSymbol(painter, "xmark", QRectF(rect()), 9, ui::color(color, this));
    }
};

}  // namespace

// Widgets join the column in the order they appear from top to bottom. Rows that may be empty are
// still created here, and render only shows or hides them.
ChatComposerAreaView::ChatComposerAreaView(ChatModel& chat, UserDefaults& defaults, Parts parts, QWidget* parent)
    : QWidget(parent), chat_(chat), defaults_(defaults), parts_(std::move(parts)) {
    setObjectName("composerArea");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    offersRow_ = new QWidget(this);
    offersRow_->setObjectName("offers");
    auto* offers = new QHBoxLayout(offersRow_);
    offers->setContentsMargins(0, 0, 0, 0);
    offers->setSpacing(6);
    column->addWidget(offersRow_);

    chipsRow_ = new QWidget(this);
    chipsRow_->setObjectName("chips");
    auto* chips = new QHBoxLayout(chipsRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    column->addWidget(chipsRow_);

    auto* field = new QWidget(this);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    composer_ = new ChatComposer(15, field);
    fieldLayout->addWidget(composer_, 0, Qt::AlignTop);
    placeholder_ = new Words(QString(), OrvanColor::textSecondary, 15, QFont::Normal, field);
    placeholder_->setObjectName("placeholder");
    // The label lies over the editor, so clicks must pass through it to place the insertion point.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The offsets equal the left and top viewport margins ChatComposer sets, with its document
    // margin at zero; change them together.
    placeholder_->move(3, 5);  // where the editor's first line starts
    column->addWidget(field);

    // The bar can be absent in two ways: no factory was given, or the factory returned null. Later
    // code therefore tests bar_ itself.
    if (parts_.bar) {
        bar_ = parts_.bar(this);
        if (bar_) column->addWidget(bar_->widget());
    }

    note_ = new QWidget(this);
    note_->setObjectName("researchNote");
    auto* noteLayout = new QVBoxLayout(note_);
    noteLayout->setContentsMargins(4, 0, 4, 0);
    noteLayout->setSpacing(4);
    // Builds one symbol-and-text row of the note. The label comes back through the reference so
    // its words can be set later, and the row is returned so that it can be hidden on its own.
    auto line = [this, noteLayout](const QString& symbol, OrvanColor color, QLabel*& text) -> QWidget* {
        auto* row = new QWidget(note_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new ui::SymbolView(symbol, 12, color, 14, row), 0, Qt::AlignTop);
        text = new Words(QString(), color, 12, QFont::Normal, row);
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        noteLayout->addWidget(row);
        return row;
    };
    line(QStringLiteral("info.circle"), OrvanColor::textSecondary, noteText_);
    cutRow_ = line(QStringLiteral("exclamationmark.circle"), OrvanColor::saffronText, cutText_);
    cutRow_->setObjectName("researchCut");
    column->addWidget(note_);

    // Subscribing comes after all widgets exist, because render uses the composer, the placeholder
    // and the note without null checks.
    watch_ = chat_.changes().observe([this] { render(); });
    if (parts_.offers) watchOffers_ = parts_.offers->changed().observe([this] { render(); });
    render();
}

ChatComposerAreaView::~ChatComposerAreaView() = default;

// Accepts the drop whatever addFiles makes of the individual files; the result says nothing about
// whether they could be read.
bool ChatComposerAreaView::dropFiles(const std::vector<std::filesystem::path>& files) {
    chat_.addFiles(files);
    return true;
}

// Safe to run on every keystroke's change: the composer already holds the text that its own edit
// put in the draft, so the update leaves the insertion point alone.
void ChatComposerAreaView::render() {
    const bool running = chat_.isRunning();
    renderOffers();
    renderChips();

    composer_->update(
        chat_.draft(), !running, [this] { chat_.send(); },
        [this](std::string text) { chat_.setDraft(std::move(text)); });
    // The height follows the draft rather than the widget's own size hint, so it has to be set
    // again on each render.
    composer_->setFixedHeight(ComposerArea::composerHeight(chat_.draft()));
    placeholder_->setText(q(ComposerArea::placeholder(chat_)));
    placeholder_->adjustSize();
    placeholder_->setVisible(chat_.draft().empty());
    // The placeholder and the editor are siblings in one field, and the label must stay on top to
    // be seen.
    placeholder_->raise();

    if (bar_) {
        // The bar gets a complete set of inputs each time, so a value that no longer applies
        // cannot linger from an earlier update.
        ComposerBarInputs inputs;
        inputs.enabled = ComposerArea::barEnabled(chat_);
        inputs.search = chat_.thread().search;
        inputs.research = chat_.research().has_value();
        inputs.canSend = chat_.canSend();
        inputs.running = running;
        inputs.sendTitle = ComposerArea::sendTitle(chat_);
        inputs.addFiles = [this] { chat_.chooseFiles(); };
        inputs.showContext = parts_.showContext;
        inputs.setSearch = [this](bool on) { chat_.setSearch(on); };
        inputs.setResearch = [this](bool on) {
            // Research is held as an optional processor name. Switching it on reads the processor
            // from the defaults at that moment; switching it off clears the value.
            chat_.setResearch(on ? std::optional<std::string>(ComposerArea::researchProcessor(defaults_))
                                 : std::nullopt);
        };
        inputs.send = [this] { chat_.send(); };
        inputs.stop = [this] { chat_.stop(); };
        bar_->update(inputs);
    }

    note_->setVisible(chat_.research().has_value());
    if (chat_.research()) {
        noteText_->setText(q(ComposerArea::researchNote(chat_)));
        // The second line has its own condition: research can be on with nothing to warn about,
        // and then only this row is hidden.
        const auto cut = ComposerArea::researchCutNote(chat_, parts_.copy);
        cutRow_->setVisible(cut.has_value());
        if (cut) {
            cutText_->setText(q(*cut));
        }
    }
}

void ChatComposerAreaView::renderOffers() {
    const std::vector<ContextOffer> offers =
        parts_.offers ? parts_.offers->nonClipboardOffers() : std::vector<ContextOffer>{};
    const bool running = chat_.isRunning();
    offersRow_->setVisible(!offers.empty());
    // The running state is part of the comparison because each button's enabled state is fixed
    // when it is built. A filled row always holds items, so a count of zero means there is nothing
    // built to keep.
    if (offers == shownOffers_ && running == shownRunning_ && offersRow_->layout()->count() > 0) return;
    shownOffers_ = offers;
    shownRunning_ = running;
    auto* row = static_cast<QHBoxLayout*>(offersRow_->layout());
    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately. The trailing stretch is an item without a widget, hence the check.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget()) ui::retire(item->widget());
        delete item;
    }
    if (offers.empty()) return;
    auto* eyebrow =
        new Words(QStringLiteral("ON THIS COMPUTER NOW"), OrvanColor::textTertiary, 10, QFont::DemiBold, offersRow_);
    row->addWidget(eyebrow);
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const ContextOffer& offer = offers[i];
        auto* button = new QPushButton(offersRow_);
        // Names go by position, so the first offer is "offer:0", and the same offer can get
        // another name after a rebuild.
        button->setObjectName(QStringLiteral("offer:%1").arg(i));
        button->setFlat(true);
        button->setEnabled(!running);
        button->setToolTip(QStringLiteral("Add to the message; it leaves this computer only then"));
        auto* content = new QHBoxLayout(button);
        content->setContentsMargins(7, 0, 8, 0);
        content->setSpacing(6);
        content->addWidget(new ui::SymbolView(QStringLiteral("plus"), 10, OrvanColor::textSecondary, 12, button));
        if (offer.kind == ContextOffer::Kind::page) {
            content->addWidget(new ui::SymbolView(QStringLiteral("globe"), 11, OrvanColor::textSecondary, 13, button));
        }
        auto* title = new Words(q(offer.title), OrvanColor::textSecondary, 12, QFont::Medium, button);
        content->addWidget(title);
        QString spoken = q(offer.title);
        if (offer.detail) {
            // Only a selection's detail gets the dot: title "Selection" with detail "Notes" shows
            // and speaks "Selection · Notes", while a page's detail follows its title after a
            // plain space.
            const QString detail =
                (offer.kind == ContextOffer::Kind::selection ? QStringLiteral("\u00b7 ") : QString()) +
                q(*offer.detail);
            auto* more = new Words(detail, OrvanColor::textTertiary, 12, QFont::Normal, button);
            content->addWidget(more);
            spoken += QStringLiteral(" ") + detail;
        }
        button->setAccessibleName(spoken);
        button->setFixedHeight(26);
        // QPushButton sizes itself from its own text and icon, which are empty here, so the width
        // its inner layout needs must be set by hand.
        button->setMinimumWidth(content->sizeHint().width());
        // The offer is captured by value: the vector it comes from is local to this call and is
        // gone by the time of a click.
        QObject::connect(button, &QPushButton::clicked, this, [this, offer] {
            if (parts_.offers) parts_.offers->attach(offer, chat_);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
}

void ChatComposerAreaView::renderChips() {
    const auto chips = ComposerArea::chips(chat_);
    chipsRow_->setVisible(!chips.empty());
    // Both lists start empty, so a chat without files builds nothing. When the last file goes, the
    // lists differ once more and the old chips are cleared.
    if (chips == shownChips_) return;
    shownChips_ = chips;
    auto* row = static_cast<QHBoxLayout*>(chipsRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget()) ui::retire(item->widget());
        delete item;
    }
    for (const auto& chip : chips) {
        auto* widget = new Chip(q(chip.symbol), q(chip.title), chipsRow_);
        widget->setObjectName(q("chip:" + chip.id.uppercase()));
        if (chip.removable) {
            auto* remove = new RemoveButton(widget);
            remove->setObjectName(q("remove:" + chip.id.uppercase()));
            remove->setAccessibleName(QStringLiteral("Remove ") + q(chip.title));
            // Removal goes by the file's id, not its position, so it still names the right file if
            // the list has changed since the chip was built.
            const UUID id = chip.id;
            QObject::connect(remove, &QToolButton::clicked, this, [this, id] { chat_.removeFile(id); });
            widget->row()->addWidget(remove);
        }
        row->addWidget(widget);
    }
    // The stretch takes the spare width and keeps the chips packed at the leading edge.
    row->addStretch(1);
}

}  // namespace orvan
