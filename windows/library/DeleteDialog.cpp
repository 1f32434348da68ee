/*
 * Builds the delete sheet once with empty texts and fills it from the model's state at each change
 * notice. Clicks on delete and archive go to the model, which closes the sheet through its dismiss
 * action, while Cancel rejects it without asking the model. Showing the sheet starts the model's
 * load, whose result arrives as another change and may add the summary box. Since texts wrap and
 * rows come and go, the height is refitted after each render and each layout request.
 */
#include "windows/library/DeleteDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/ModalPanel.h"
#include "ui/qt/Retire.h"
#include "windows/library/LibraryViewParts.h"

namespace orvan {
namespace {

OrvanButtonStyle buttonStyle(OrvanButtonKind kind) { return {.kind = kind, .height = 28, .fontSize = 13}; }

// The box belongs to its parent, and the caller still has to place it in a layout. It is a
// snapshot: changed rows need a new box.
QWidget* summaryBox(const std::vector<DeleteInventory::Row>& rows, QWidget* parent) {
    auto* box = new RoundedPanel(OrvanColor::subtleFill, ColorRef(OrvanColor::rule), 8, parent);
    box->setObjectName("goesWithIt");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QWidget(box);
    head->setFixedHeight(30);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(12, 0, 12, 0);
    headLayout->addWidget(new ui::Eyebrow("Goes with it", head));
    layout->addWidget(head);
    for (const DeleteInventory::Row& row : rows) {
        // A rule goes above each row, so the first one parts the rows from the heading and none
        // trails after the last.
        layout->addWidget(new ui::Rule(OrvanColor::hairline, box));
        auto* line = new QWidget(box);
        line->setMinimumHeight(34);
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(12, 0, 12, 0);
        l->setSpacing(10);
        l->addWidget(new ui::SymbolView(ui::q(row.icon), 12, OrvanColor::textTertiary, 16, line));
        auto* title = new ui::TextView(ui::q(row.title), ui::font(13), OrvanColor::textPrimary, 1, line);
        title->setMinimumWidth(title->sizeHint().width());  // the detail gives way, never the title
        l->addWidget(title);
        l->addSpacing(8);
        l->addStretch(1);
        auto* detail = new ui::TextView(ui::q(row.detail), ui::font(12), OrvanColor::textTertiary, 2, line);
        // At the dialog's width of 380, the margins of 18 and 12 on both sides leave 320 for a
        // line; this cap keeps at least 120 of it for the icon, title and gaps.
        detail->setMaximumWidth(200);
        l->addWidget(detail);
        layout->addWidget(line);
    }
    return box;
}

}  // namespace

DeleteDialog::DeleteDialog(DeleteRequest request, LibraryModel& library, std::function<void()> openRecorder,
                           std::string locale, QWidget* parent)
    : QDialog(parent) {
    DeleteDialogModel::Actions actions;
    // Archiving, going to the recorder and a finished delete all end in accept(); only a cancelled
    // dialog ends in reject().
    actions.dismiss = [this] { accept(); };
    actions.openRecorder = std::move(openRecorder);
    // The model comes before the widgets because the panel title below is already read from it.
    model_ = std::make_unique<DeleteDialogModel>(std::move(request), library, std::move(actions), std::move(locale));
    ui::adoptHooks(this, model_->actions().hooks);
    setFixedWidth(width);
    ui::makeModalPanel(*this, parent, ui::q(model_->title()));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(14);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    auto* tile = new RoundedPanel(OrvanColor::madderTint, std::nullopt, 10, header);
    tile->setFixedSize(36, 36);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = new ui::SymbolView({}, 14, OrvanColor::madderText, QSize(36, 36), tile);
    tileLayout->addWidget(icon_);
    headerLayout->addWidget(tile, 0, Qt::AlignTop);
    title_ = new ui::TextView({}, ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0, header);
    title_->setObjectName("deleteTitle");
    headerLayout->addWidget(title_, 1, Qt::AlignVCenter);
    column_->addWidget(header);

    explanation_ = new ui::TextView({}, ui::font(13), OrvanColor::textSecondary, 0, this);
    explanation_->setObjectName("deleteExplanation");
    column_->addWidget(explanation_);

    deadline_ = new ui::TextView({}, ui::font(12), OrvanColor::textTertiary, 1, this);
    deadline_->setObjectName("deadline");
    column_->addWidget(deadline_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    archive_ = new ui::OrvanButton("Archive instead", buttonStyle(OrvanButtonKind::quiet), this);
    archive_->setObjectName("archiveInstead");
    connect(archive_, &QPushButton::clicked, this, [this] { model_->archiveInstead(); });
    buttons->addWidget(archive_);
    cancel_ = new ui::OrvanButton("Cancel", buttonStyle(OrvanButtonKind::secondary), this);
    cancel_->setObjectName("cancel");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
    buttons->addWidget(cancel_);
    confirm_ = new ui::OrvanButton({}, buttonStyle(OrvanButtonKind::danger), this);
    confirm_->setObjectName("confirm");
    connect(confirm_, &QPushButton::clicked, this, [this] { model_->confirm(); });
    // QDialog makes push buttons auto-default, which lets Return press one that was never chosen;
    // with this off, none of the three takes that role by itself.
    for (ui::OrvanButton* b : {archive_, cancel_, confirm_}) b->setAutoDefault(false);
    buttons->addWidget(confirm_);
    column_->addLayout(buttons);

    // This comes last because render() uses each widget pointer set above. The direct call fills
    // the empty texts without waiting for a first change.
    watching_ = model_->changes().observe([this] { render(); });
    render();
}

// The subscription goes before the model it watches, so no change notice can reach render() while
// the model is being torn down.
DeleteDialog::~DeleteDialog() {
    watching_.reset();
    model_.reset();
}

void DeleteDialog::showEvent(QShowEvent* event) {
    // Fitted before the first paint, so the dialog does not open at one height and jump to
    // another.
    fitHeight();
    // No key deletes or archives: the dialog opens on Cancel, ringed, and Return presses what has the focus.
    if (!event->spontaneous()) ui::FocusRing::openWith(cancel_);
    // The load starts only once the dialog is showing. A later show calls start() again, which
    // does nothing when an inventory is already there.
    QDialog::showEvent(event);
    model_->start();
}

void DeleteDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::surface, this));
}

void DeleteDialog::render() {
    icon_->setSymbol(ui::q(model_->icon()));
    title_->setText(ui::q(model_->title()));
    explanation_->setText(ui::q(model_->explanation()));
    const auto summary = model_->summary();
    // The box is rebuilt only when its rows differ. A change that merely flips the working state,
    // as a click on delete does, leaves the present box in place.
    if (summary != shownSummary_) {
        // The member is cleared as the old box is handed over, so summary_ never points at a
        // retired widget, even when no new box follows.
        if (summary_ != nullptr) ui::retire(std::exchange(summary_, nullptr));
        if (summary) {
            summary_ = summaryBox(*summary, this);
            // Index 2 is the place after the header (0) and the explanation (1), which pushes the
            // deadline down.
            column_->insertWidget(2, summary_);
            summary_->show();  // counted by the height below at once, not when the layout shows it later
        }
        shownSummary_ = summary;
    }
    const auto deadline = model_->deadline();
    deadline_->setText(ui::q(deadline.value_or("")));
    deadline_->setVisible(deadline.has_value());
    archive_->setVisible(model_->showsArchiveInstead());
    confirm_->setText(ui::q(model_->confirmLabel()));
    // Only the confirm button is blocked during a delete; Cancel still closes the dialog, and the
    // delete runs on.
    confirm_->setEnabled(!model_->working());
    fitHeight();
}

bool DeleteDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A child whose size hint changed posts a layout request, so this also catches height changes
    // that did not come through render().
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void DeleteDialog::fitHeight() {
    // The texts wrap at the dialog's fixed width: its height is what the column needs at that width.
    column_->activate();
    const int height =
        column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
    // Setting the height can cause another layout request, which leads back here; skipping an
    // unchanged height ends that circle. The minimum is compared too, because a dialog that merely
    // happens to have the right height is not yet fixed at it.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace orvan
