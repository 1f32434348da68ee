/*
 * Builds a settings page of three cards and a footnote once, in the constructor, and from then on
 * changes it only through render(). The switches and buttons write to the shared models; the
 * subscriptions taken at the end of the constructor bring each model's changes back to render(),
 * which reads every value afresh. Coming on screen asks for new usage and device data, which
 * arrives by the same path. Device rows are rebuilt only when the list differs from the one last
 * shown. Clearing every device goes through a confirmation box, and the pointer to that box also
 * tells whether a question is open.
 */
#include "launcher/clipboard/ClipboardPane.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardPaneModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/foundation/BuildStamp.h"
#include "ui/design/Confirm.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

namespace PaneTexts = ClipboardPaneTexts;

using ui::q;

// A device's tile: its symbol at 13 points on a 26-point rounded square in hover fill.
class DeviceTile final : public QWidget {
public:
    explicit DeviceTile(std::string symbol) : symbol_(std::move(symbol)) { setFixedSize(26, 26); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at each paint rather than stored, so a repaint picks up the
        // palette then in force.
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 7});
        const double box = ui::symbolBoxSize(13);
        // Half of what the box leaves over goes on each side: a box of 16 points would start at
        // (26 - 16) / 2 = 5.
        ui::drawSymbol(painter, symbol_, QRectF((width() - box) / 2, (height() - box) / 2, box, box), 13,
                       ui::color(OrvanColor::textSecondary, this));
    }

private:
    std::string symbol_;
};

// Gathers the arguments into the row model, copying the title out of its view. `first` is true for
// the top row of a card and false for the rows below it; `trailing` is the control at the row's
// end. The row comes back without a parent, so the caller has to add it to a card.
ui::OrvanCardRow* cardRow(std::string_view title, std::optional<std::string> subtitle, bool first, double minHeight,
                          std::optional<int> lines, bool strong, QWidget* trailing) {
    return new ui::OrvanCardRow(ui::OrvanCardRowModel{.title = std::string(title),
                                                      .subtitle = std::move(subtitle),
                                                      .first = first,
                                                      .minHeight = minHeight,
                                                      .subtitleLines = lines,
                                                      .strong = strong},
                                trailing);
}

}  // namespace

// Each widget that render() touches must be created before the first render() at the end, since
// the pointers to them have no initial value. The models are held by reference and have to outlive
// the pane.
ClipboardPane::ClipboardPane(CloudClipboard& cloud, ClipboardHistoryModel& history, ClipboardPaneSources sources,
                             QWidget* parent)
    : QWidget(parent), cloud_(cloud), history_(history), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("clipboardPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // The cloud clipboard.
    auto* cloudCard = new ui::OrvanCard();
    // The callback writes the setting and leaves the rest of the pane alone; the cloud clipboard's
    // notification then leads to render(), which updates what depends on it.
    cloudSwitch_ = ui::kit::named(ui::kit::toggle(q(PaneTexts::cloudTitle), [this](bool on) { cloud_.setEnabled(on); }),
                                  "cloudClipboardSwitch");
    cloudCard->addRow(cardRow(PaneTexts::cloudTitle, std::string(PaneTexts::cloudSubtitle), true, 56, std::nullopt,
                              true, cloudSwitch_));
    auto* rename = new ui::OrvanButton(q(PaneTexts::rename), OrvanButtonStyle{});
    rename->setObjectName(QStringLiteral("rename"));
    // The one-space subtitle is a placeholder: the text view fetched from the row just below gets
    // its real words from render().
    auto* nameRow = cardRow(PaneTexts::thisComputerTitle, std::string(" "), false, 44, 2, false, rename);
    thisName_ = nameRow->subtitleView();
    thisName_->setObjectName(QStringLiteral("thisComputerName"));
    cloudCard->addRow(nameRow);
    // The row is kept as a member because render() hides it as a whole when there is no usage to
    // show.
    storage_ = new QWidget();
    storage_->setObjectName(QStringLiteral("storageRow"));
    auto* storageRow = new QHBoxLayout(storage_);
    storageRow->setContentsMargins(16, 8, 16, 8);
    storageRow->setSpacing(12);
    auto* storageColumn = new QVBoxLayout();
    storageColumn->setSpacing(6);
    auto* storageTitle = new ui::TextView(q(PaneTexts::storage), ui::font(13), OrvanColor::textPrimary, 1);
    usageText_ = new ui::TextView(QString(), ui::font(11.5), OrvanColor::textTertiary, 2);
    usageText_->setObjectName(QStringLiteral("usageText"));
    // The storage bar: a 5-point capsule track in hover fill, the share in use in Indigo from the leading edge.
    auto* bar = new ui::ShareBar(5, OrvanColor::subtleFill, OrvanColor::indigo);
    // The member is a plain QWidget pointer, and render() casts it back to ShareBar without a
    // check, so nothing but a ShareBar may be stored here.
    usageBar_ = bar;
    storageColumn->addWidget(storageTitle);
    storageColumn->addWidget(usageText_);
    storageColumn->addWidget(bar);
    usageCount_ = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1);
    usageCount_->setObjectName(QStringLiteral("usageCount"));
    storageRow->addLayout(storageColumn, 1);
    storageRow->addWidget(usageCount_);
    cloudCard->addRow(storage_);
    column->addWidget(cloudCard);

    // The devices.
    devicesCard_ = new ui::OrvanCard();
    devicesCard_->setObjectName(QStringLiteral("devicesCard"));
    auto* header = new QWidget();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->addWidget(new ui::Eyebrow(std::string(PaneTexts::devices)), 1);
    auto* manage = new ui::OrvanButton(
        q(PaneTexts::manage),
        OrvanButtonStyle{
            .kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12, .color = ColorRef(OrvanColor::link)});
    manage->setObjectName(QStringLiteral("manageDevices"));
    headerRow->addWidget(manage);
    static_cast<ui::OrvanCard*>(devicesCard_)->addRow(header);
    // The device rows get a container of their own, so renderDevices() can empty its layout
    // without touching the header above.
    auto* rows = new QWidget();
    deviceRows_ = new QVBoxLayout(rows);
    deviceRows_->setContentsMargins(0, 0, 0, 0);
    deviceRows_->setSpacing(0);
    static_cast<ui::OrvanCard*>(devicesCard_)->addRow(rows);
    column->addWidget(devicesCard_);

    // The local history.
    auto* historyCard = new ui::OrvanCard();
    historySwitch_ =
        ui::kit::named(ui::kit::toggle(q(PaneTexts::historyTitle), [this](bool on) { history_.setEnabled(on); }),
                       "localHistorySwitch");
    std::string historySubtitle(PaneTexts::historySubtitle);
    // The history subtitle has no full stop of its own, so one is put between the two sentences
    // and one at the end.
    if (sources_.wayland) historySubtitle += ". " + std::string(PaneTexts::waylandSubtitle) + ".";
    historyCard->addRow(cardRow(PaneTexts::historyTitle, historySubtitle, true, 44, 2, false, historySwitch_));
    auto* buttons = new QWidget();
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    clearHere_ = new ui::OrvanButton(q(PaneTexts::clearHere), OrvanButtonStyle{});
    clearHere_->setObjectName(QStringLiteral("clearThisComputer"));
    clearAll_ = new ui::OrvanButton(
        q(PaneTexts::clearAll),
        OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .color = ColorRef(OrvanColor::madderText)});
    clearAll_->setObjectName(QStringLiteral("clearAllDevices"));
    buttonRow->addWidget(clearHere_);
    buttonRow->addWidget(clearAll_);
    historyCard->addRow(
        cardRow(PaneTexts::clearTitle, std::string(PaneTexts::clearSubtitle), false, 44, 2, false, buttons));
    column->addWidget(historyCard);
    auto* note = new ui::TextView(q(PaneTexts::footnote), ui::font(11.5), OrvanColor::textTertiary, 0);
    note->setObjectName(QStringLiteral("clipboardFootnote"));
    column->addWidget(note);
    column->addStretch(1);

    // The actions in the sources are optional, and calling an empty std::function throws, hence
    // the check before each call.
    QObject::connect(rename, &QAbstractButton::clicked, this, [this] {
        if (sources_.rename) sources_.rename();
    });
    QObject::connect(manage, &QAbstractButton::clicked, this, [this] {
        if (sources_.manageDevices) sources_.manageDevices();
    });
    // Clearing this computer acts at once, while clearing all devices first asks.
    QObject::connect(clearHere_, &QAbstractButton::clicked, this,
                     [this] { clipboard_pane::clearThisComputer(history_, cloud_); });
    QObject::connect(clearAll_, &QAbstractButton::clicked, this, [this] { askClearAll(); });

    // Subscribing comes after all widgets exist, because a notification runs render(), which uses
    // them without null checks.
    subscriptions_.push_back(cloud_.observe([this] { render(); }));
    subscriptions_.push_back(history_.observe([this] { render(); }));
    // Without this source, a changed device list is noticed at the next render() that the cloud
    // clipboard or the history causes.
    if (sources_.observeDevices) subscriptions_.push_back(sources_.observeDevices([this] { render(); }));
    // Fills the pane with the present state, without waiting for a first notification.
    render();
}

ClipboardPane::~ClipboardPane() = default;

// Runs each time the pane comes on screen, which in Qt includes restoring a minimised window.
// Nothing is drawn from here: new data reaches the pane through the observers.
void ClipboardPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    cloud_.refresh();
    if (sources_.refreshDevices) sources_.refreshDevices();
}

// Can run at any time and any number of times, as it derives the whole display from the current
// state of the models and sources.
void ClipboardPane::render() {
    // The switches are set quietly so that showing a value does not run their callbacks, which
    // would write the setting again from inside its own notification.
    ui::kit::setOnQuietly(cloudSwitch_, cloud_.enabled());
    ui::kit::setOnQuietly(historySwitch_, history_.enabled());
    clearAll_->setEnabled(cloud_.enabled());

    // A missing source counts as an empty list, which hides the devices card below.
    const auto devices = sources_.devices ? sources_.devices() : std::vector<PlatformAccount::Device>{};
    const auto mine =
        clipboard_pane::thisDevice(devices, sources_.thisDeviceID ? sources_.thisDeviceID() : std::nullopt);
    const std::string name =
        clipboard_pane::thisComputerName(mine, sources_.hostName ? sources_.hostName() : std::nullopt);
    thisName_->setText(q(name + std::string(PaneTexts::namedSuffix)));

    const auto& usage = cloud_.usage();
    // Two conditions must hold: the cloud clipboard is on and a usage figure is known. Usage left
    // over from before it was switched off stays hidden.
    storage_->setVisible(cloud_.enabled() && usage.has_value());
    // With no usage the old texts and share are left as they were, since the row that holds them
    // is hidden.
    if (usage) {
        usageText_->setText(q(clipboard_pane::usageText(*usage)));
        usageCount_->setText(q(std::to_string(usage->items) + " items"));
        shownShare_ = clipboard_pane::usageShare(*usage);
        static_cast<ui::ShareBar*>(usageBar_)->setShare(shownShare_);
    }
    devicesCard_->setVisible(!devices.empty());
    // Most notifications leave the devices alone, and this comparison spares rebuilding their
    // rows. A changed order counts as a difference too. The new list is stored first because
    // renderDevices() reads it from the member.
    if (devices != shownDevices_) {
        shownDevices_ = devices;
        renderDevices();
    }
}

// Replaces all rows with new ones for shownDevices_ and refills deviceLines_ in step, one entry
// for each row in the same order.
void ClipboardPane::renderDevices() {
    // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
    // separately, and the widget is fetched before its item is deleted. An empty layout returns
    // null, which ends the loop.
    while (QLayoutItem* item = deviceRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) ui::retire(widget);
        delete item;
    }
    deviceLines_.clear();
    const auto mine =
        clipboard_pane::thisDevice(shownDevices_, sources_.thisDeviceID ? sources_.thisDeviceID() : std::nullopt);
    // The clock is read once so that all rows are measured from the same moment. Unlike the
    // optional sources it has no fallback and must be set.
    const TimePoint now = sources_.now();
    const std::string locale = sources_.locale.empty() ? currentLocaleIdentifier() : sources_.locale;
    for (const auto& device : shownDevices_) {
        // `mine` is a copy of an entry in this very list, so an exact comparison is enough here;
        // the difference in case was already settled in thisDevice().
        const bool isMine = mine && mine->id == device.id;
        auto* row = new QWidget();
        row->setObjectName(q("device:" + device.id));
        row->setMinimumHeight(40);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 16, 6);
        line->setSpacing(12);
        line->addWidget(new DeviceTile(std::string(clipboard_pane::deviceSymbol(device.platform))));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* first = new QHBoxLayout();
        first->setSpacing(6);
        const std::string title = clipboard_pane::deviceTitle(device);
        first->addWidget(new ui::TextView(q(title), ui::font(13), OrvanColor::textPrimary, 1));
        if (isMine) {
            first->addWidget(
                new ui::OrvanTag(ui::OrvanTagModel{.text = std::string(PaneTexts::thisComputerTag), .small = true}));
        }
        // The stretch takes the spare width, which keeps the tag right beside the title.
        first->addStretch(1);
        const std::string activity =
            clipboard_pane::deviceActivity(device, isMine, now, sources_.webHost, locale, sources_.timeZone);
        texts->addLayout(first);
        texts->addWidget(new ui::TextView(q(activity), ui::font(11.5), OrvanColor::textTertiary, 1));
        line->addLayout(texts, 1);
        deviceRows_->addWidget(row);
        // On screen the tag is a widget of its own; in this record it becomes part of the title,
        // as in "Desk [this computer]".
        deviceLines_.emplace_back(isMine ? title + " [this computer]" : title, activity);
    }
}

void ClipboardPane::askClearAll() {
    // A question is already open, so a second click does not stack another box.
    if (confirm_) return;
    confirm_ = ui::confirm(
        {.title = q(PaneTexts::confirmTitle),
         .text = q(PaneTexts::confirmTitle),
         .informative = q(PaneTexts::confirmMessage)},
        q(PaneTexts::confirmButton),
        [this](bool confirmed) {
            // confirm_ is null once the question has been settled by a direct call to
            // confirmClearAll() or cancelClearAll(). An answer that comes after that falls through
            // to cancelClearAll(), which then returns at once, so the items are not cleared twice.
            if (confirmed && confirm_) {
                confirmClearAll();
            } else {
                cancelClearAll();
            }
        },
        this);
}

// Closes the question if one is open, then clears. The clearing does not depend on the box, so
// calling this without a question still clears.
void ClipboardPane::confirmClearAll() {
    if (confirm_) {
        // The member is emptied before the box is hidden, so anything that hiding sets off already
        // finds the question settled. deleteLater() is used because this can run inside the box's
        // own callback, where deleting it directly would destroy an object still in use.
        QMessageBox* box = std::exchange(confirm_, nullptr);
        box->hide();
        box->deleteLater();
    }
    // True asks for the items of all devices; clearThisComputer() passes false for this one's. The
    // local history is left as it is.
    cloud_.clear(true);
}

// Closes the question without clearing; with none open it does nothing, so repeated calls are
// harmless.
void ClipboardPane::cancelClearAll() {
    if (!confirm_) return;
    QMessageBox* box = std::exchange(confirm_, nullptr);
    box->hide();
    box->deleteLater();
}

}  // namespace orvan
