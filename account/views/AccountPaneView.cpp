/*
 * Builds the pane's widgets once and afterwards only writes the model's current values into them.
 * Clicks and typing go to the model; its change notice calls render(), which reads every shown
 * value back. Two things are kept from one render to the next: the tag, rebuilt when its text
 * differs, and the name field's text, filled when editing opens and then left to the user. Showing
 * and hiding the pane are passed on to the model, which refreshes or cancels accordingly.
 */
#include "account/views/AccountPaneView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

#include "account/views/AccountPaneModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// A text button whose label is followed by the share arrow (the page opens in the browser).
class PortalButton final : public ui::OrvanButton {
public:
    PortalButton(const QString& text, OrvanButtonKind kind) : OrvanButton(text, {.kind = kind}) {}

    // Widens the plain button by the gap and the arrow's box. The sum is rounded up, since a
    // fraction cut off would leave the contents wider than the button.
    QSize sizeHint() const override {
        const QSize label = OrvanButton::sizeHint();
        return {label.width() + static_cast<int>(std::ceil(kGap + ui::symbolBoxSize(kSymbolPoints))), label.height()};
    }
    // Keeps a layout from squeezing the button below the width of label and arrow, as paintEvent()
    // doesn't shorten the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws the whole button without calling the base class, because label and arrow have to be
    // centred as one group.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before any drawing, so the box, the label and the arrow fade together when the
        // button is disabled or pressed.
        painter.setOpacity(OrvanButtonStyle::opacity(isEnabled(), isDown()));
        const OrvanButtonStyle::Colors colors = buttonStyle().colors(isHovered());
        const QRectF box(rect());
        ui::paintBox(painter, box,
                     {.fill = ui::color(colors.background, this),
                      .line = ui::color(colors.border, this),
                      .radius = OrvanButtonStyle::cornerRadius,
                      .lineInside = true});
        const QFontMetricsF metrics(font());
        const double symbol = ui::symbolBoxSize(kSymbolPoints);
        // Must add up the same parts as sizeHint(). With a label 100 wide and a symbol box of 14
        // the group is 120 wide; in a button of 200 it starts at x = 40, and the arrow at 40 + 120
        // - 14 = 146, which is 6 after the label's end.
        const double width = metrics.horizontalAdvance(text()) + kGap + symbol;
        const double x = box.center().x() - width / 2;
        const QColor label = ui::color(colors.label, this);
        painter.setPen(label);
        painter.setFont(font());
        painter.drawText(QPointF(x, ui::centredBaseline(metrics, box.center().y())), text());
        const QRectF symbolBox(x + width - symbol, box.center().y() - symbol / 2, symbol, symbol);
        ui::drawSymbol(painter, "square.and.arrow.up", symbolBox, kSymbolPoints, label);
    }

private:
    static constexpr double kGap = 6;
    static constexpr double kSymbolPoints = 11;
};

// The avatar: the display name's first letter, white and bold, on an indigo circle.
class Avatar final : public QWidget {
public:
    Avatar() { setFixedSize(40, 40); }
    // The letter is painted by hand, so it is also set as the accessible name; otherwise assistive
    // tools would have nothing to read. An empty letter is allowed and occurs when the display
    // name is empty.
    void setLetter(const QString& letter) {
        letter_ = letter;
        setAccessibleName(letter);
        update();
    }
    const QString& letter() const { return letter_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::paintInitialCircle(painter, QRectF(rect()), letter_, 15, this);
    }

private:
    QString letter_;
};

// The name field: a rounded-border text field in the palette's colours.
class NameField final : public QLineEdit {
public:
    NameField() {
        setPlaceholderText(QStringLiteral("Name"));
        setFixedWidth(180);
        setFont(ui::font(13));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The colours are looked up on each paint, so the field follows a change of the palette
        // without being told.
        QPalette colours = palette();
        colours.setColor(QPalette::Text, ui::color(OrvanColor::textPrimary, this));
        colours.setColor(QPalette::Base, ui::color(OrvanColor::surface, this));
        colours.setColor(QPalette::PlaceholderText, ui::color(OrvanColor::textTertiary, this));
        colours.setColor(QPalette::Highlight, ui::color(OrvanColor::selection, this));
        // Setting a palette asks for another repaint. Without the comparison each paint would
        // cause the next; with it, the second pass finds equal colours and stops.
        if (colours != palette()) setPalette(colours);
        QLineEdit::paintEvent(event);
    }
};

// The button has no parent yet. The caller must put it into a layout or a row.
ui::OrvanButton* textButton(const char* name, const char* label, OrvanButtonStyle style) {
    auto* button = new ui::OrvanButton(QString::fromUtf8(label), style);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// The subtitle starts empty and is filled later, by render() or, for the sign-out row, by the
// constructor. The object name is what tests use to find the row.
ui::OrvanCardRow* row(const char* name, const char* title, bool first, QWidget* trailing) {
    auto* r = new ui::OrvanCardRow(
        {.title = title, .subtitle = std::string(), .first = first, .minHeight = 44, .subtitleLines = 2}, trailing);
    r->setObjectName(QString::fromUtf8(name));
    return r;
}

ui::OrvanCard* card(const char* name) {
    auto* c = new ui::OrvanCard;
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

}  // namespace

// The model is held by reference and used by the connections and by render(), so it must outlive
// the view.
AccountPaneView::AccountPaneView(AccountPaneModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The identity card: the header row, Plan and Role.
    auto* identity = card("identity");
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    header->setMinimumHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(12);
    auto* avatar = new Avatar;
    avatar->setObjectName(QStringLiteral("avatar"));
    // Kept as a plain QWidget because Avatar is local to this file. render() casts it back, so
    // nothing but an Avatar may be stored here.
    avatar_ = avatar;
    headerRow->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    displayName_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1);
    displayName_->setObjectName(QStringLiteral("displayName"));
    email_ = new ui::TextView(QString(), ui::font(11.5), OrvanColor::textTertiary, 2);
    email_->setObjectName(QStringLiteral("email"));
    texts->addStretch(1);
    texts->addWidget(displayName_);
    texts->addWidget(email_);
    texts->addStretch(1);
    headerRow->addLayout(texts, 1);
    auto* open = new PortalButton(QStringLiteral("Open your Orvan Account"), OrvanButtonKind::quiet);
    open->setObjectName(QStringLiteral("openAccount"));
    connect(open, &QPushButton::clicked, this, [this] { model_.openAccount(); });
    headerRow->addWidget(open, 0, Qt::AlignVCenter);
    identity->addRow(header);

    // An empty holder for the tag. It stays in the Plan row for good while render() swaps what is
    // inside.
    planTag_ = new QWidget;
    planTag_->setObjectName(QStringLiteral("planTag"));
    auto* tagLayout = new QHBoxLayout(planTag_);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    plan_ = row("plan", "Plan", false, planTag_);
    identity->addRow(plan_);
    role_ = row("role", "Role", false, nullptr);
    identity->addRow(role_);
    column->addWidget(identity);

    // The credit card: Credit and This month.
    auto* money = card("credit");
    auto* addCredit = new PortalButton(QStringLiteral("Add credit in your Orvan Account"), OrvanButtonKind::secondary);
    addCredit->setObjectName(QStringLiteral("addCredit"));
    connect(addCredit, &QPushButton::clicked, this, [this] { model_.addCredit(); });
    credit_ = row("creditRow", "Credit", true, addCredit);
    money->addRow(credit_);
    auto* usage = textButton("usage", "Usage", {.kind = OrvanButtonKind::quiet});
    connect(usage, &QPushButton::clicked, this, [this] { model_.showUsage(); });
    month_ = row("month", "This month", false, usage);
    money->addRow(month_);
    column->addWidget(money);

    // The device card: this computer with renaming, and sign-out.
    auto* device = card("device");
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    auto* rename = textButton("rename", "Rename", {.kind = OrvanButtonKind::quiet});
    connect(rename, &QPushButton::clicked, this, [this] { model_.beginRename(); });
    rename_ = rename;
    trailingRow->addWidget(rename);
    // Shares the row's trailing space with the Rename button. render() shows the one or the other.
    editing_ = new QWidget;
    auto* editingRow = new QHBoxLayout(editing_);
    editingRow->setContentsMargins(0, 0, 0, 0);
    editingRow->setSpacing(8);
    nameField_ = new NameField;
    nameField_->setObjectName(QStringLiteral("name"));
    // textEdited is sent for the user's own edits and not for setText(), so filling the field in
    // render() isn't reported back to the model as typing.
    connect(nameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setName(text.toStdString()); });
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { model_.commitRename(); });
    editingRow->addWidget(nameField_);
    auto* save = textButton("save", "Save", {.kind = OrvanButtonKind::primary, .height = 26, .fontSize = 12});
    // Return and Save take the same path. A commit after editing has ended does nothing in the
    // model.
    connect(save, &QPushButton::clicked, this, [this] { model_.commitRename(); });
    editingRow->addWidget(save);
    trailingRow->addWidget(editing_);
    thisComputer_ = row("thisComputer", "This computer", true, trailing);
    device->addRow(thisComputer_);
    auto* signOut =
        textButton("signOut", "Sign out\u2026", {.kind = OrvanButtonKind::quiet, .color = OrvanColor::madderText});
    connect(signOut, &QPushButton::clicked, this, [this] { model_.signOut(); });
    auto* signOutRow = row("signOutRow", "Sign out", false, signOut);
    // A fixed text, set once here, as render() doesn't touch this row.
    signOutRow->subtitleView()->setText(QString::fromUtf8(AccountPaneModel::kSignOutSubtitle));
    device->addRow(signOutRow);
    column->addWidget(device);

    // Has no text of its own: render() fills and shows it while the model reports a problem.
    problem_ = new ui::TextView(QString(), ui::font(12), OrvanColor::saffronText, 0);
    problem_->setObjectName(QStringLiteral("problem"));
    column->addWidget(problem_);
    auto* note =
        new ui::TextView(QString::fromUtf8(AccountPaneModel::kNote), ui::font(12), OrvanColor::textTertiary, 0);
    note->setObjectName(QStringLiteral("note"));
    column->addWidget(note);
    // Takes up the spare height, so the cards stay together at the top of a tall pane.
    column->addStretch(1);

    // Comes after all widgets are built, because render() uses them without null checks. The
    // direct call then fills in the first values, as no change has been announced yet.
    subscription_ = model_.changes().observe([this] { render(); });
    render();
}

// Can run at any time and any number of times, also while the user is typing. Whatever is added
// here must leave the name field and the focus alone unless editing starts or ends.
void AccountPaneView::render() {
    static_cast<Avatar*>(avatar_)->setLetter(q(model_.avatarLetter()));
    displayName_->setText(q(model_.displayName()));
    email_->setText(q(model_.headerSubtitle()));

    plan_->subtitleView()->setText(q(model_.planText()));
    // The tag is made anew only when its text changes.
    if (const auto tag = model_.planTag(); tag != planTagShown_) {
        // Null when no tag was shown before. In the same way the new view stays null when the tag
        // goes away, so one call covers adding, swapping and removing. From no tag to "Personal" a
        // widget is created; a later change with "Personal" again doesn't get here.
        auto* old = planTag_->findChild<ui::OrvanTag*>(QStringLiteral("tag"));
        ui::OrvanTag* view = nullptr;
        if (tag) {
            view = new ui::OrvanTag({.text = *tag});
            view->setObjectName(QStringLiteral("tag"));
        }
        ui::replace(planTag_->layout(), old, view);
        planTagShown_ = tag;
    }
    // An empty holder would otherwise still count as a visible widget in the row.
    planTag_->setVisible(planTagShown_.has_value());

    role_->subtitleView()->setText(q(model_.roleText()));
    credit_->subtitleView()->setText(q(model_.creditText()));
    month_->subtitleView()->setText(q(model_.monthText()));
    thisComputer_->subtitleView()->setText(q(model_.thisComputerText()));

    const bool renaming = model_.renaming();
    // True just on the step into editing. Later renders find the editor shown and skip this, which
    // keeps half-typed text. isVisibleTo() asks about the editor's own state and so also works
    // while the whole pane is hidden, where isVisible() would be false.
    if (renaming && !editing_->isVisibleTo(this)) {
        nameField_->setText(q(model_.name()));
        editing_->setVisible(true);
        rename_->setVisible(false);
        // Follows the two visibility changes, since a hidden field can't take the keys at once.
        nameField_->setFocus(Qt::OtherFocusReason);
    } else if (!renaming) {
        // Editing ended with the keys in the field: they go back to Rename, not on to the next button.
        const bool keys = editing_->isAncestorOf(focusWidget());
        // Whether the keys were in the editor has to be read before it is hidden, because Qt moves
        // the focus on from a widget that disappears. For the same reason Rename is shown and
        // given the focus first, and the editor is hidden last. If the focus was elsewhere it
        // stays there.
        rename_->setVisible(true);
        if (keys) rename_->setFocus(Qt::OtherFocusReason);
        editing_->setVisible(false);
    }

    const auto problem = model_.problem();
    // The text is cleared along with hiding, so an old problem doesn't linger in the widget.
    problem_->setText(problem ? q(*problem) : QString());
    problem_->setVisible(problem.has_value());
}

void AccountPaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They are passed over, so the model refreshes when the program shows the pane and
    // not on each restore.
    if (!event->spontaneous()) model_.appeared();
}

void AccountPaneView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The same test keeps minimizing from counting as leaving. Otherwise it would cancel the
    // refresh and throw away a name being typed, because disappeared() ends editing without
    // sending it.
    if (!event->spontaneous()) model_.disappeared();
}

}  // namespace orvan
