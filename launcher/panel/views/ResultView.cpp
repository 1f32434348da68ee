#include "launcher/panel/views/ResultView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherPinButton.h"
#include "markdown/views/AnswerTextView.h"
#include "ui/design/Indicators.h"
#include "ui/design/Keycap.h"
#include "ui/design/KeycapView.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// The action's 24 x 24 icon tile.
class ActionTile final : public QWidget {
public:
    explicit ActionTile(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }
    void setAction(const Action& action) {
        symbol_ = ui::hasSymbol(action.iconName) ? action.iconName : "rectangle";
        tint_ = action.tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.fill = ui::color(Keycap::tint(tint_), this), .radius = 7});
        ui::drawSymbol(painter, symbol_, QRectF(rect()), 13, QColor(Qt::white));
    }

private:
    std::string symbol_ = "rectangle";
    std::string tint_ = "accent";
};

// The Back button: the chevron in inkSecondary.
class BackButton final : public ui::OrvanPlainButton {
public:
    explicit BackButton(QWidget* parent) : ui::OrvanPlainButton(8, parent) {
        setFixedSize(28, 28);
        setObjectName(QStringLiteral("back"));
        setToolTip(q(PanelTexts::backToQuick));
        setAccessibleName(q(PanelTexts::backToQuick));
    }

protected:
    void paintLook(QPainter& painter) override {
        ui::drawSymbol(painter, "chevron.left", QRectF(rect()), 14, ui::color(LauncherColors::inkSecondary, this));
    }
};

// The footer of the result view: 40 high with a hairline along its top edge.
class ResultFooter final : public QWidget {
public:
    explicit ResultFooter(QWidget* parent) : QWidget(parent) {
        setFixedHeight(40);
        new Hairline(Hairline::Edge::top, this);
    }
};

}  // namespace

// ---- footer buttons -----------------------------------------------------------------------------------------

CapsButton::CapsButton(std::vector<std::string> caps, std::string title, QWidget* parent)
    : ui::OrvanPlainButton(8, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    for (const std::string& cap : caps) {
        auto* kbd = new ui::Kbd(q(cap), false, this);
        kbd->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(kbd, 0, Qt::AlignVCenter);
    }
    row->addSpacing(3);
    title_ = new ui::TextView(q(title), ui::font(11.5), LauncherColors::inkSecondary, 1, this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    setAccessibleName(q(title));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsButton::setTitle(const std::string& title) {
    if (title_->text() == q(title)) return;
    title_->setText(q(title));
    setAccessibleName(q(title));
    updateGeometry();
}

QString CapsButton::title() const { return title_->text(); }

QSize CapsButton::sizeHint() const { return layout()->sizeHint(); }

void CapsButton::changeEvent(QEvent* event) {
    ui::OrvanPlainButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // The caps and the title are widgets of their own: they dim with the button.
    if (isEnabled()) {
        setGraphicsEffect(nullptr);
    } else {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(OrvanPlainButtonStyle::opacity(false, false));
        setGraphicsEffect(dim);
    }
}

RetryModelPicker::RetryModelPicker(AppState& state, QWidget* parent) : QComboBox(parent), state_(state) {
    applyColors();
    setObjectName(QStringLiteral("retryModel"));
    setAccessibleName(q(PanelTexts::retryModel));
    setToolTip(q(PanelTexts::retryModelHelp));
    setMinimumWidth(70);
    setMaximumWidth(160);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(ui::font(11.5));
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (rendering_ || index < 0 || static_cast<std::size_t>(index) >= shown_.entries.size()) return;
        const RetryPicker::Entry& entry = shown_.entries[static_cast<std::size_t>(index)];
        if (!entry.selectable) return;
        state_.chooseRetryModel(entry.value);
    });
}

void RetryModelPicker::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
}

void RetryModelPicker::showEvent(QShowEvent* event) {
    applyColors();
    QComboBox::showEvent(event);
}

void RetryModelPicker::applyColors() {
    if (applying_) return;
    applying_ = true;
    QPalette palette = this->palette();
    const QColor ink = ui::color(LauncherColors::ink, this);
    const QColor field = ui::color(OrvanColor::surface, this);
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window}) palette.setColor(role, field);
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::Highlight, ui::color(LauncherColors::indigo, this));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    applying_ = false;
}

void RetryModelPicker::render() {
    RetryPicker picker = retryPicker(state_);
    if (picker == shown_ && count() == static_cast<int>(picker.entries.size())) return;
    rendering_ = true;
    if (picker.entries != shown_.entries || count() != static_cast<int>(picker.entries.size())) {
        clear();
        for (const RetryPicker::Entry& entry : picker.entries) addItem(q(entry.title), q(entry.value));
        for (std::size_t i = 0; i < picker.entries.size(); ++i) {
            if (!picker.entries[i].selectable) {
                // An entry that shows the current value but cannot be chosen.
                setItemData(static_cast<int>(i), 0, Qt::UserRole - 1);
            }
        }
    }
    setCurrentIndex(static_cast<int>(picker.selected));
    setEnabled(picker.enabled);
    shown_ = std::move(picker);
    rendering_ = false;
}

// ---- the view -----------------------------------------------------------------------------------------------

ResultView::ResultView(AppState& state, OrvanKeyMap& keys, QWidget* parent)
    : QWidget(parent), state_(state), keys_(keys) {
    setObjectName(QStringLiteral("resultView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    back_ = new BackButton(this);
    connect(back_, &QPushButton::clicked, this, [this] { state_.backToActions(); });
    header->addWidget(back_);
    actionTile_ = new ActionTile(this);
    header->addWidget(actionTile_);
    actionTitle_ = new ui::TextView({}, ui::font(14, QFont::DemiBold), LauncherColors::ink, 1, this);
    actionTitle_->setObjectName(QStringLiteral("actionTitle"));
    header->addWidget(actionTitle_, 1);
    header->addStretch(0);
    pin_ = new LauncherPinButton(
        keys_, [this] { state_.togglePin(); }, this);
    header->addWidget(pin_);
    column->addLayout(header);
    column->addWidget(new ui::Rule(LauncherColors::ruleStrong, this));

    auto* status = new QHBoxLayout();
    status->setContentsMargins(20, 12, 20, 4);
    status->setSpacing(8);
    statusSymbol_ = new ui::SymbolView(QStringLiteral("circle"), 12, LauncherColors::inkSecondary, 16, this);
    status->addWidget(statusSymbol_);
    QFont mono = ui::monoFont(10.5, QFont::Medium);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    statusTitle_ = new ui::TextView({}, mono, LauncherColors::inkSecondary, 1, this);
    statusTitle_->setObjectName(QStringLiteral("statusTitle"));
    status->addWidget(statusTitle_, 1);
    model_ = new ui::TextView({}, ui::monoFont(10.5), LauncherColors::inkTertiary, 1, this);
    model_->setObjectName(QStringLiteral("modelLabel"));
    status->addWidget(model_, 0);
    column->addLayout(status);

    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("body"));
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(body_);
    content->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(20, 12, 20, 16);
    inner->setSpacing(10);
    thinking_ = new QWidget(content);
    thinking_->setObjectName(QStringLiteral("thinking"));
    auto* thinkingRow = new QHBoxLayout(thinking_);
    thinkingRow->setContentsMargins(0, 0, 0, 0);
    thinkingRow->setSpacing(8);
    thinkingRow->addWidget(new ui::Spinner(q(PanelTexts::thinking), thinking_));
    thinkingRow->addWidget(
        new ui::TextView(q(PanelTexts::thinking), ui::font(13), LauncherColors::inkSecondary, 1, thinking_), 1);
    inner->addWidget(thinking_);
    cutOff_ = new QWidget(content);
    auto* cutColumn = new QVBoxLayout(cutOff_);
    cutColumn->setContentsMargins(0, 0, 0, 0);
    cutColumn->setSpacing(6);
    notice_ = new ui::TextView({}, ui::font(13), PanelColors::saffronInk, 0, cutOff_);
    notice_->setObjectName(QStringLiteral("notice"));
    cutColumn->addWidget(notice_);
    continue_ = new ui::OrvanButton(q(PanelTexts::continueReply), OrvanButtonStyle{}, cutOff_);
    continue_->setObjectName(QStringLiteral("continueReply"));
    connect(continue_, &QPushButton::clicked, this, [this] { state_.continueReply(); });
    cutColumn->addWidget(continue_, 0, Qt::AlignLeft);
    inner->addWidget(cutOff_);
    answer_ = new AnswerTextView(&state_.loop(), content);
    answer_->setObjectName(QStringLiteral("answer"));
    inner->addWidget(answer_);
    inner->addStretch(1);
    body_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    column->addWidget(body_, 1);
    column->addWidget(new ui::Rule(LauncherColors::ruleStrong, this));

    auto* footer = new ResultFooter(this);
    auto* bar = new QHBoxLayout(footer);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setSpacing(16);
    insert_ = new CapsButton({"Ctrl", "\u21A9"}, std::string(PanelTexts::insert), footer);
    insert_->setObjectName(QStringLiteral("insert"));
    connect(insert_, &QPushButton::clicked, this, [this] { state_.deliverResult(ActionOutputMode::paste); });
    bar->addWidget(insert_);
    replace_ = new CapsButton({"Ctrl", "\u21E7", "\u21A9"}, std::string(PanelTexts::replace), footer);
    replace_->setObjectName(QStringLiteral("replace"));
    connect(replace_, &QPushButton::clicked, this,
            [this] { state_.deliverResult(ActionOutputMode::replaceSelection); });
    bar->addWidget(replace_);
    copy_ = new CapsButton({"Ctrl", "C"}, std::string(PanelTexts::copy), footer);
    copy_->setObjectName(QStringLiteral("copy"));
    connect(copy_, &QPushButton::clicked, this, [this] { state_.deliverResult(ActionOutputMode::copy); });
    bar->addWidget(copy_);
    bar->addStretch(1);
    picker_ = new RetryModelPicker(state_, footer);
    bar->addWidget(picker_);
    retry_ = new CapsButton({"Ctrl", "R"}, "Retry", footer);
    retry_->setObjectName(QStringLiteral("retry"));
    connect(retry_, &QPushButton::clicked, this, [this] { state_.retry(); });
    bar->addWidget(retry_);
    column->addWidget(footer);

    render();
}

ResultView::~ResultView() = default;

void ResultView::bindShortcuts() {
    const AppConfig::AppShortcuts& wanted = state_.config().appShortcuts;
    if (shortcutsBound_ && wanted == boundShortcuts_) return;
    for (QShortcut* shortcut : shortcuts_) delete shortcut;
    shortcuts_.clear();
    auto bind = [this](const AppConfig::ActionHotkey& hotkey, std::function<void()> act) {
        const QKeySequence sequence =
            ui::toKeySequence(Keycap::keyEquivalent(hotkey.key), Keycap::modifiers(hotkey.modifiers));
        if (sequence.isEmpty()) return;
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(act));
        shortcuts_.push_back(shortcut);
    };
    bind(wanted.back, [this] { state_.backToActions(); });
    bind(wanted.insert, [this] { state_.deliverResult(ActionOutputMode::paste); });
    bind(wanted.retry, [this] { state_.retry(); });
    bind(wanted.replaceSelection, [this] {
        if (look_.offersReplace) state_.deliverResult(ActionOutputMode::replaceSelection);
    });
    boundShortcuts_ = wanted;
    shortcutsBound_ = true;
}

void ResultView::renderHeader() {
    const std::optional<Action>& action = state_.activeAction();
    actionTile_->setVisible(action.has_value());
    actionTitle_->setVisible(action.has_value());
    if (action) {
        static_cast<ActionTile*>(actionTile_)->setAction(*action);
        actionTitle_->setText(q(action->title));
    }
    pin_->setPinned(state_.pinned());
}

void ResultView::render() {
    bindShortcuts();
    renderHeader();
    ResultLook look = resultLook(state_);
    statusSymbol_->setSymbol(q(look.statusSymbol));
    statusSymbol_->setColor(look.statusColor);
    statusTitle_->setText(q(look.statusTitle));
    model_->setVisible(look.modelLabel.has_value());
    if (look.modelLabel) model_->setText(q(*look.modelLabel));
    thinking_->setVisible(look.thinking);
    cutOff_->setVisible(look.cutOff);
    if (look.cutOff) notice_->setText(q(state_.errorText().value_or("")));
    continue_->setEnabled(look.continueEnabled);
    answer_->setVisible(!look.thinking);
    if (!look.thinking) answer_->update(state_.result(), 15, MarkdownPalette::current());
    replace_->setVisible(look.offersReplace);
    retry_->setTitle(look.retryTitle);
    retry_->setEnabled(look.retryEnabled);
    picker_->render();
    look_ = std::move(look);
    rendered_ = true;
}

}  // namespace orvan
