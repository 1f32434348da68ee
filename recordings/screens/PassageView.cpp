/*
 * Shows one transcript passage as a row and offers its actions through a context menu and a rename
 * alert. The constructor makes the fixed parts empty; set() fills them from a segment, keeps a
 * copy of it, and adds the translation block the first time one is wanted. heightForWidth() works
 * out the row's height and place() sets the parts' positions with the same arithmetic, so the two
 * must change together. The menu, copying and renaming read the kept segment_ when they run and
 * pass it to actions_.
 */
#include "recordings/screens/PassageView.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "core/jobs/ClockText.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RenamePrompt.h"
#include "recordings/screens/TranscriptModel.h"
#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/SelectableText.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;
namespace T = TranscriptModel;

namespace {

// The style hint makes Qt look for another fixed-width face when no family is called "monospace".
QFont monospaced(double points, QFont::Weight weight = QFont::Normal) {
    QFont font = ui::font(points, weight);
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The translation block: a 2-point rule over its leading edge.
class TranslationBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, for this widget. The rule takes the first 2 points of
    // the 10-point left margin that set() gives the block's layout, so 8 points stay free before
    // the texts.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, 2, height()), ui::color(C::neutral12, this));
    }
};

// The rename alert: message, informative text, the name field and "Rename" (default) and "Cancel".
QDialog* makeRenameAlert(const std::string& name, QWidget* parent) {
    auto* alert = new RenamePrompt({.title = TranscriptTexts::renameSpeaker,
                                    .informative = TranscriptTexts::renameSpeakerNote,
                                    .name = ui::q(name)},
                                   parent);
    alert->setObjectName("renameSpeaker");
    // askForSpeakerName() finds the field by this name once the alert is accepted. With another
    // name here it would find nothing, and the typed name would be dropped without a word.
    alert->field()->setObjectName("speakerName");
    return alert;
}
}  // namespace

PassageView::PassageView(RecordingsScreens& screens, const ServerSegment& segment,
                         const std::vector<std::string>& speakers, bool showTranslation,
                         std::optional<UUID> recordingID, QWidget* parent)
    : QWidget(parent), actions_(screens, recordingID), segment_(segment) {
    // The name is made here once and set() leaves it alone, so a view stays tied to the segment id
    // it was built with.
    setObjectName(ui::q("passage:" + segment.id.uppercase()));
    setAccessibleName(TranscriptTexts::passageActions);
    // A list holds thousands of these: the row places its few parts itself, without layouts or columns of
    // their own, and makes the translation block only for a passage that shows one.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // These three parts must exist before set() runs, since it writes to them without a check.
    // Only the translation parts may be null.
    speaker_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), C::indigoInk, 1, this);
    speaker_->setObjectName("speaker");
    time_ = new ui::TextView(QString(), monospaced(11), C::inkTertiary, 1, this);
    time_->setObjectName("time");
    text_ = new ui::SelectableText(QString(), ui::font(15), C::ink, 4, this);
    text_->setObjectName("passageText");
    set(segment, speakers, showTranslation);
}

void PassageView::set(const ServerSegment& segment, const std::vector<std::string>& speakers, bool showTranslation) {
    segment_ = segment;
    speaker_->setText(ui::q(T::speakerName(segment)));
    speaker_->setColor(T::speakerColor(segment, speakers));
    time_->setText(ui::q(formatClockShort(segment.startSeconds)));
    text_->setText(ui::q(T::passageText(segment)));
    // Null when no translation is to be shown. The block is built at the first one and then kept:
    // when a later state has none, it is hidden with its old texts, and the next translation fills
    // it again.
    const ServerTranslation* translation = T::shownTranslation(segment, showTranslation);
    if (translation && !translation_) {
        translation_ = new TranslationBlock(this);
        translation_->setObjectName("translation");
        auto* block = new QVBoxLayout(translation_);
        block->setContentsMargins(10, 6, 10, 6);
        block->setSpacing(2);
        QFont header = monospaced(10, QFont::Medium);
        header.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        translationHeader_ = new ui::TextView(QString(), header, C::inkTertiary, 1, translation_);
        translationHeader_->setObjectName("translationHeader");
        translationText_ = new ui::SelectableText(QString(), ui::font(13.5), C::inkSecondary, 3, translation_);
        translationText_->setObjectName("translationText");
        block->addWidget(translationHeader_);
        block->addWidget(translationText_);
    }
    if (translation_) {
        if (translation) {
            translationHeader_->setText(ui::q(T::translationHeader(translation->language)));
            translationText_->setText(ui::q(translation->text));
        }
        // The explicit call is needed for a new block too: Qt keeps a child hidden when it is made
        // after its parent was shown. It also settles isHidden(), which place() reads next.
        translation_->setVisible(translation != nullptr);
    }
    // New texts can change the heights while the width stays the same. No resize event comes then,
    // so the parts are placed by hand before the parent is told.
    place();
    updateGeometry();
}

// The row is as high as its taller column. With a speaker of 16, a time of 14 and a text of 20,
// the left column needs 16 + 2 + 14 = 32 and the row is 32 high. A translation of 30 makes the
// right column 20 + 6 + 30 = 56, which then decides. Below 89 points of width the text column is
// held at 1.
int PassageView::heightForWidth(int width) const {
    const int column = std::max(1, width - kTextColumn);
    const int left = speaker_->sizeHint().height() + 2 + time_->sizeHint().height();
    int right = text_->heightForWidth(column);
    // isHidden() rather than isVisible(): the latter is also false while a parent is not shown
    // yet, and the row would be measured without its translation.
    if (translation_ && !translation_->isHidden()) right += 6 + translation_->heightForWidth(column);
    return std::max(left, right);
}

QSize PassageView::sizeHint() const {
    // A row no wider than the speaker column and its gap has no room to measure text in, so 400
    // stands in, which leaves a text column of 312.
    const int width = this->width() > kTextColumn ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void PassageView::place() {
    const int speakerHeight = speaker_->sizeHint().height();
    speaker_->setGeometry(0, 0, 76, speakerHeight);
    time_->setGeometry(0, speakerHeight + 2, 76, time_->sizeHint().height());
    const int column = std::max(1, width() - kTextColumn);
    const int textHeight = text_->heightForWidth(column);
    text_->setGeometry(kTextColumn, 0, column, textHeight);
    if (translation_ && !translation_->isHidden())
        translation_->setGeometry(kTextColumn, textHeight + 6, column, translation_->heightForWidth(column));
}

void PassageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool PassageView::event(QEvent* event) {
    // A part asked for another size (the row has no layout, so the request comes here): placed again, and the
    // list measures the row.
    if (event->type() == QEvent::LayoutRequest) {
        // Placing uses the width the row already has; updateGeometry() then hands the request on
        // to the parent.
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

QMenu* PassageView::makeMenu() {
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    const T::PassageMenu items = actions_.menu(segment_);
    if (items.play) {
        QAction* play = menu->addAction(ui::q(*items.play));
        // The handler reads segment_ when the entry is chosen, so a set() made while the menu is
        // open counts.
        connect(play, &QAction::triggered, this, [this] { actions_.play(segment_); });
    }
    connect(menu->addAction(TranscriptTexts::copy), &QAction::triggered, this, [this] { copyText(); });
    if (items.rename) {
        connect(menu->addAction(TranscriptTexts::renameSpeakerItem), &QAction::triggered, this,
                [this] { askForSpeakerName(); });
    }
    return menu;
}

void PassageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu();
    // popup() returns at once, so the menu has to delete itself on closing. Otherwise each opening
    // would leave one more child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PassageView::copyText() { actions_.copy(segment_); }

void PassageView::askForSpeakerName() {
    // One alert at a time. alert_ is a QPointer and turns null by itself when the dialog is
    // deleted, which lets the next call open a new one.
    if (alert_) return;
    alert_ = makeRenameAlert(segment_.speaker.value_or(""), this);
    connect(alert_, &QDialog::accepted, this, [this] {
        if (auto* field = alert_ ? alert_->findChild<QLineEdit*>("speakerName") : nullptr)
            renameTo(field->text().toStdString());
    });
    alert_->open();
}

void PassageView::renameTo(const std::string& field) { actions_.renameSpeaker(segment_, field); }

}  // namespace orvan
