/*
 * Lays out a recording's actions tab and keeps it in step with its screen model: the list of
 * actions on the left, the pane of the chosen one on the right. What to show flows one way, from
 * the three values the screen model publishes through applyHead, applyRows and applyPane into the
 * widgets. Clicks flow the other way, as calls to select, run or runShown, and the widgets follow
 * once the model publishes again. Copying, inserting and sharing a result leave through hooks in
 * deps_, which may be unset.
 */
#include "recordings/detail/RecordingActionsView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

#include "core/jobs/CopyTable.h"
#include "markdown/model/MarkdownRenderModel.h"
#include "markdown/views/MarkdownResultView.h"
#include "recordings/detail/ActionResultFooter.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/RecordingActionsScreenModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"

namespace orvan {

namespace {

using ui::kit::button;
using ui::kit::hrow;
using ui::kit::scrollArea;
using ui::kit::text;
using ui::kit::vcol;
using ui::q;

// A row of the actions list: the whole row is the button, its Run beside the names while the template has not
// run here; the row of the template the pane shows is filled. A new value of the row is set in place.
class ActionRow final : public ui::OrvanPlainButton {
public:
    // Both callbacks get id_, which is set here once. A row widget belongs to one template for its
    // whole life, and only its words and states change.
    ActionRow(const ActionListRow& row, std::function<void(const UUID&)> run, std::function<void(const UUID&)> select)
        : ui::OrvanPlainButton(10), id_(row.id) {
        setObjectName(q("actionRow:" + row.key()));
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        auto* r = hrow(10, this);
        r->setContentsMargins(12, 0, 12, 0);
        r->addWidget(new ui::SymbolView("doc.text", 13, OrvanColor::textSecondary, QSize(16, 16)));
        auto* names = vcol(0);
        name_ = ui::kit::text(row.name, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
        status_ = ui::kit::text(row.status, 12, OrvanColor::textTertiary, 1);
        names->addWidget(name_);
        names->addWidget(status_);
        r->addLayout(names, 1);
        // The Run button is a child of the row's button and takes its own click, so a press on it
        // calls run and not select.
        run_ = button(DetailTexts::run, OrvanButtonKind::secondary, 26, 12, [this, run = std::move(run)] { run(id_); });
        run_->setObjectName(q("actionRun:" + row.key()));
        r->addWidget(run_);
        connect(this, &QPushButton::clicked, this, [this, select = std::move(select)] { select(id_); });
        // The fill, and whether Run is visible and enabled, are set in setRow alone, so a new row
        // takes the same path as an updated one.
        setRow(row);
    }

    // The id and the object names are left as they are, so the value passed must have the key this
    // row was made with.
    void setRow(const ActionListRow& row) {
        name_->setText(q(row.name));
        status_->setText(q(row.status));
        run_->setVisible(row.offersRun);
        run_->setEnabled(row.runEnabled);
        // A repaint is asked for only when the fill changes. A shown row whose status goes from
        // "Running…" to "Ready · 10:42" stays current and asks for none here.
        if (current_ != row.current) {
            current_ = row.current;
            update();
        }
    }

protected:
    // A row that is neither current nor under the mouse paints nothing. One that is both gets the
    // selection colour, not the hover fill.
    void paintLook(QPainter& painter) override {
        if (!current_ && !underMouse()) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, ui::color(current_ ? OrvanColor::selection : OrvanColor::subtleFill, this));
    }

private:
    UUID id_;
    ui::TextView* name_;
    ui::TextView* status_;
    ui::OrvanButton* run_;
    bool current_ = false;
};

}  // namespace

// Builds every widget, then subscribes, then draws once. The apply methods write into the widgets
// without null checks, so the watches must come after the footer and the empty state are made.
RecordingActionsView::RecordingActionsView(std::shared_ptr<RecordingActionsModel> model,
                                           const RecordingDetailDeps& deps, std::optional<UUID> serverID,
                                           QWidget* parent)
    : QWidget(parent), deps_(deps) {
    setObjectName("actionsTab");
    ui::adoptHooks(this, deps_.hooks);
    // Made before the widgets, because their callbacks and the watches all go through screen_.
    screen_ = std::make_unique<RecordingActionsScreenModel>(std::move(model), deps_.locale,
                                                            deps_.frontAppName.function(), serverID);
    auto* columns = hrow(0, this);

    auto* list = new QWidget;
    list->setFixedWidth(300);
    auto* listColumn = vcol(2, list);
    listColumn->setContentsMargins(20, 16, 12, 16);
    auto* head = hrow(6);
    head->setContentsMargins(12, 0, 12, 8);
    count_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    count_->setObjectName("actionsCount");
    head->addWidget(count_);
    head->addWidget(new ui::InfoTip(DetailTexts::aboutActions, DetailTexts::aboutActionsText, 16));
    head->addStretch(1);
    listColumn->addLayout(head);
    notice_ = text(DetailTexts::actionsNeedTheAccount, 12, OrvanColor::textTertiary);
    notice_->setObjectName("actionsNotice");
    notice_->setContentsMargins(12, 0, 12, 0);
    listColumn->addWidget(notice_);
    rows_ = new ui::RowStack;
    rows_->column()->setSpacing(2);
    listColumn->addWidget(rows_);
    listColumn->addStretch(1);
    columns->addWidget(list);
    columns->addWidget(new ui::Rule(OrvanColor::hairline, nullptr, Qt::Vertical));

    // detail_ and empty_ have the same stretch in this column. applyPane shows exactly one of
    // them, so that one gets the whole height.
    auto* right = new QWidget;
    auto* rightColumn = vcol(0, right);
    rightColumn->setContentsMargins(24, 16, 24, 16);
    detail_ = new QWidget;
    auto* d = vcol(0, detail_);
    auto* header = hrow(8);
    header->setAlignment(Qt::AlignTop);
    auto* titles = vcol(2);
    title_ = text({}, 17, OrvanColor::textPrimary, 1, QFont::DemiBold);
    title_->setObjectName("actionTitle");
    subtitle_ = text({}, 12, OrvanColor::textTertiary, 1);
    subtitle_->setObjectName("actionSubtitle");
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    headerRun_ = button(DetailTexts::run, OrvanButtonKind::primary, 28, 13, [this] { screen_->runShown(); });
    headerRun_->setObjectName("actionHeaderRun");
    header->addWidget(headerRun_, 0, Qt::AlignTop);
    d->addLayout(header);
    d->addSpacing(12);
    d->addWidget(new ui::Rule(OrvanColor::hairline));
    auto* content = new QWidget;
    auto* c = vcol(10, content);
    c->setContentsMargins(0, 14, 0, 12);
    // The two lines, the result and the error are stacked in one column. A hidden one takes no
    // room, so whichever applyPane shows move up to the top.
    running_ = text(DetailTexts::runningOnTranscript, 15, OrvanColor::textSecondary);
    notRun_ = text(DetailTexts::notRunHere, 13, OrvanColor::textTertiary);
    MarkdownRenderModel::Options markdown;
    markdown.loop = deps_.markdownLoop;
    markdown.parser = deps_.markdownParser;
    body_ = new MarkdownResultView(std::nullopt, markdown);
    body_->setObjectName("actionBody");
    body_->setMaximumWidth(680);
    error_ = text({}, 12, OrvanColor::madderText);
    error_->setObjectName("actionError");
    c->addWidget(running_);
    c->addWidget(notRun_);
    c->addWidget(body_);
    c->addWidget(error_);
    c->addStretch(1);
    d->addWidget(scrollArea(content), 1);
    // The footer is placed below the scroll area and not inside it, so its buttons stay in view
    // while a long result is scrolled.
    footerBox_ = new QWidget;
    auto* f = vcol(8, footerBox_);
    f->addWidget(new ui::Rule(OrvanColor::hairline));
    ActionResultFooter::Actions footerActions;
    footerActions.copy = [this](const std::string& t) { copyResult(t); };
    if (deps_.shareText) {
        footerActions.share = [this](const std::string& t, QWidget* anchor) {
            // The road may outlive this tab (a popover stays open while the page changes).
            QPointer<RecordingActionsView> self(this);
            // Copy and insert test self when they are called and do nothing once the tab is gone.
            // The insert name is asked for at each share, so it is the application known at that
            // moment and not the one known when the tab was built.
            deps_.shareText(ResultShare{.text = t,
                                        .anchor = anchor,
                                        .copy =
                                            [self](const std::string& c) {
                                                if (self) self->copyResult(c);
                                            },
                                        .insert =
                                            [self](const std::string& c) {
                                                if (self) self->insertResult(c);
                                            },
                                        .insertName = deps_.frontAppName ? deps_.frontAppName() : std::nullopt});
        };
    }
    footerActions.plainText = deps_.plainText.function();
    footerActions.runAgain = [this] { screen_->runShown(); };
    // Reads the text at the click. The lambda holds this and not footer_, which is assigned only
    // on the next line.
    footerActions.insert = [this] { insertResult(footer_->text()); };
    footer_ = new ActionResultFooter(std::move(footerActions));
    footer_->setMaximumWidth(680);
    f->addWidget(footer_);
    d->addWidget(footerBox_);
    rightColumn->addWidget(detail_, 1);

    empty_ = new QWidget;
    empty_->setObjectName("actionsEmpty");
    auto* e = vcol(12, empty_);
    e->setAlignment(Qt::AlignCenter);
    emptyText_ = text({}, 13, OrvanColor::textTertiary, 2);
    e->addWidget(emptyText_, 0, Qt::AlignHCenter);
    auto* settings = button(DetailTexts::openActionsSettings, OrvanButtonKind::secondary, 26, 12, [this] {
        if (deps_.openActionsSettings) deps_.openActionsSettings();
    });
    settings->setObjectName("openActionsSettings");
    e->addWidget(settings, 0, Qt::AlignHCenter);
    rightColumn->addWidget(empty_, 1);
    columns->addWidget(right, 1);

    watch_.push_back(screen_->head().observe([this] { applyHead(); }));
    // The diff is the step from the rows before to the rows now, so it has to be applied as each
    // change is reported, while the widgets still match the rows before.
    watch_.push_back(screen_->rows().observe([this] { applyRows(screen_->rows().lastDiff()); }));
    watch_.push_back(screen_->pane().observe([this] { applyPane(); }));
    // A change of the account's meeting actions reloads the list while the tab is shown.
    if (deps_.onActionsChanged)
        watch_.push_back(deps_.onActionsChanged([this] {
            if (isVisible()) screen_->reload();
        }));
    // What the screen model published before the watches existed reached no one here, so each part
    // is drawn once by hand.
    applyHead();
    applyRows(ui::RowDiff::allInserted(screen_->rows().size()));  // the first showing: every row new
    applyPane();
}

// Ends the subscriptions first, because their callbacks hold this and read screen_, which is about
// to be destroyed.
RecordingActionsView::~RecordingActionsView() { watch_.clear(); }

// Draws nothing itself: whatever the new id changes comes back through the watches.
void RecordingActionsView::setServerID(std::optional<UUID> serverID) { screen_->setServerID(serverID); }

// The reference points into the screen model and is good only as long as this view.
const std::optional<UUID>& RecordingActionsView::selected() const { return screen_->selected(); }

void RecordingActionsView::select(const UUID& id) { screen_->select(id); }

void RecordingActionsView::applyHead() {
    const ActionsListHead& head = screen_->head().get();
    count_->setText(q(head.count));
    notice_->setVisible(head.notice);
}

// The first callback makes the widget of a new row, the second gives a kept widget its new value.
// Both index the screen model's current rows, so the diff must be the one that led to them.
void RecordingActionsView::applyRows(const ui::RowDiff& diff) {
    const ui::KeyedRows<ActionListRow>& rows = screen_->rows();
    rows_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // The row's callbacks outlive this call, so they hold this and take the id as an
            // argument. An index would go stale as soon as a row is added above.
            return new ActionRow(
                rows[i], [this](const UUID& id) { screen_->run(id); }, [this](const UUID& id) { select(id); });
        },
        [&](QWidget* row, std::size_t i) { static_cast<ActionRow*>(row)->setRow(rows[i]); });
}

// Without a template to show, only the empty text is set and the method returns. The hidden detail
// keeps its old contents, which is harmless because the next shown pane sets each part again.
void RecordingActionsView::applyPane() {
    const ActionPane& pane = screen_->pane().get();
    detail_->setVisible(pane.shown);
    empty_->setVisible(!pane.shown);
    if (!pane.shown) {
        emptyText_->setText(q(pane.emptyText));
        return;
    }
    title_->setText(q(pane.title));
    subtitle_->setText(q(pane.subtitle));
    headerRun_->setVisible(pane.headerRun);
    headerRun_->setEnabled(pane.headerRunEnabled);
    running_->setVisible(pane.runningLine);
    notRun_->setVisible(pane.notRunLine);
    body_->setVisible(pane.markdown.has_value());
    // The source is set only when it differs, so a change of the error or the footer alone does
    // not hand the same Markdown over again. While a run's words grow, from "Three" to "Three
    // points" say, each step does set it.
    if (pane.markdown && body_->source() != *pane.markdown) body_->setSource(*pane.markdown);
    error_->setVisible(pane.error.has_value());
    if (pane.error) error_->setText(q(*pane.error));
    footerBox_->setVisible(pane.footer.has_value());
    if (pane.footer) footer_->set(pane.footer->text, pane.footer->insertLabel, pane.footer->runAgainEnabled);
}

// Serves the footer's Copy and the share road's copy alike, so both are confirmed and counted for
// time saved.
void RecordingActionsView::copyResult(const std::string& text) {
    if (deps_.copyText) deps_.copyText(text);
    // Without a copy table the key itself is shown as the words.
    const std::string words = deps_.copy ? deps_.copy->words("copy.done", {}) : std::string("copy.done");
    if (deps_.confirmCopy) deps_.confirmCopy(words, false);
    if (deps_.recordTimeSaved) deps_.recordTimeSaved();
}

// Time saved is counted only when the hook reports that the text went in; an unset hook or a false
// answer ends here.
void RecordingActionsView::insertResult(const std::string& text) {
    if (!deps_.insertIntoFrontApp || !deps_.insertIntoFrontApp(text)) return;
    if (deps_.recordTimeSaved) deps_.recordTimeSaved();
}

}  // namespace orvan
