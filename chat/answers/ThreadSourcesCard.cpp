/*
 * Lists an answer's cited pages in a card whose header folds and unfolds the list. A new list goes
 * into the keyed `sources_`, whose observer passes the resulting diff to the row stack, and there
 * rows are made or refreshed from the current records. The header's title and accessible name take
 * their count from that keyed list, not from the vector handed in. A press on a row goes through
 * the card's opener, to which the rows hold a pointer, so one opener serves the whole list.
 */
#include "chat/answers/ThreadSourcesCard.h"

#include <QPainter>
#include <QVBoxLayout>


#include "base/URL.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Browser.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using Source = ThreadSourcesCard::Source;

// The source's number on a small accent square.
class NumberBadge final : public QWidget {
public:
    NumberBadge(long long number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(18, 18); }
    void setNumber(long long number) {
        // An unchanged number asks for no repaint, so refreshing a row with the same source leaves
        // its badge alone.
        if (number == number_) return;
        number_ = number;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.fill = ui::color(ThreadColor::accentWash, this), .radius = 5});
        painter.setFont(ui::font(10.5, QFont::DemiBold));
        painter.setPen(ui::color(ThreadColor::accentTextStrong, this));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    long long number_;
};

class SourceRow final : public RowButton {
public:
    // The base gets an empty action first and the real one once the fields exist. `opener` points
    // at the card's own member and is not copied, so it has to stay in place for as long as the
    // row can be pressed.
    SourceRow(const Source& source, ThreadSourcesCard::Opener* opener, QWidget* parent)
        : RowButton({}, parent), opener_(opener) {
        setFixedHeight(30);
        row()->setContentsMargins(12, 0, 12, 0);
        row()->setSpacing(10);
        badge_ = add(new NumberBadge(source.number, this));
        title_ = add(new ui::TextView({}, ui::font(12.5), ThreadColor::text, 1, this), 1);
        // A spacer item gets no layout spacing of its own, so title and site stand 12 apart: the
        // row's usual 10 plus these 2.
        row()->addSpacing(12 - 10);
        site_ = add(new ui::TextView({}, ui::font(12), ThreadColor::textSecondary, 1, this));
        // `url_` is read when the row is pressed, not when the action is set, so a row updated in
        // place opens its current page.
        setAction([this] {
            if (url_ && *opener_) (*opener_)(*url_);
        });
        set(source);
    }
    // Used both by the constructor and for in-place updates, so whatever is derived from the
    // source belongs here. The title and site are repeated as accessible name and description to
    // keep those in step with the visible text.
    void set(const Source& source) {
        badge_->setNumber(source.number);
        title_->setText(ui::q(source.title));
        site_->setText(ui::q(source.site));
        url_ = source.url;
        setAccessibleName(ui::q(source.title));
        setAccessibleDescription(ui::q(source.site));
    }

private:
    ThreadSourcesCard::Opener* opener_;
    std::optional<std::string> url_;
    NumberBadge* badge_;
    ui::TextView* title_;
    ui::TextView* site_;
};

}  // namespace

QString ThreadSourcesCard::headerText(std::size_t count) {
    return QStringLiteral("Sources \u00b7 %1").arg(static_cast<qulonglong>(count));
}

// Text that does not parse as a URL is dropped silently, and the caller is not told.
void ThreadSourcesCard::openInBrowser(const std::string& url) {
    const auto parsed = URL::parse(url);
    if (!parsed) return;
    ui::openInBrowser(*parsed);  // refuses anything but http and https
}

// An empty `opener` is replaced by the browser one, so `opener_` is callable from here on.
ThreadSourcesCard::ThreadSourcesCard(std::vector<Source> sources, Opener opener, QWidget* parent)
    : ThreadCardGround(parent), opener_(opener ? std::move(opener) : Opener(&ThreadSourcesCard::openInBrowser)) {
    setObjectName(QStringLiteral("sourcesCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new RowButton([this] { setOpen(!open_); }, this);
    header_->setObjectName(QStringLiteral("sourcesHeader"));
    header_->setFixedHeight(32);
    header_->row()->setContentsMargins(12, 0, 12, 0);
    header_->row()->setSpacing(6);
    chevron_ = header_->add(
        new ui::SymbolView(QStringLiteral("chevron.down"), 9, ThreadColor::icon, ui::symbolBoxSize(9), header_));
    title_ = header_->add(new ui::TextView({}, ui::font(12, QFont::Medium), ThreadColor::icon, 1, header_));
    header_->row()->addStretch(1);
    header_->add(new ui::TextView(QStringLiteral("each [n] in the answer is a link"), ui::font(11.5),
                                  ThreadColor::textSecondary, 1, header_));
    column->addWidget(header_);
    body_ = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 4);
    bodyColumn->setSpacing(0);
    rows_ = new ui::RowStack(body_);
    bodyColumn->addWidget(rows_);
    column->addWidget(body_);
    // Subscribed after `rows_` exists and before the first `setSources`, so the initial list
    // builds its rows by the same path as later changes.
    watch_ = sources_.rows().observe([this] { applySources(sources_.rows().lastDiff()); });
    setSources(std::move(sources));
}

// Does not return early when the state is unchanged: `setSources` calls it with the current state
// to refresh the accessible name, which carries the count.
void ThreadSourcesCard::setOpen(bool open) {
    open_ = open;
    chevron_->setSymbol(open_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    body_->setVisible(open_);
    header_->setAccessibleName(headerText(sources_.rows().size()));
    header_->setAccessibleDescription(open_ ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

// The count is read back after the set, since repeated records collapse: three records of which
// two are identical give "Sources · 2". The card stays open or folded as it was.
void ThreadSourcesCard::setSources(std::vector<Source> sources) {
    sources_.set(std::move(sources));
    title_->setText(headerText(sources_.rows().size()));
    setOpen(open_);
}

// `diff` has to be the one that led to the current `sources_` rows, because both callbacks index
// into those. The cast in the second relies on the first making nothing but `SourceRow` widgets.
void ThreadSourcesCard::applySources(const ui::RowDiff& diff) {
    const ui::KeyedRows<Source>& sources = sources_.rows();
    rows_->apply(
        sources.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            auto* row = new SourceRow(sources[i], &opener_, rows_);
            row->setObjectName(QStringLiteral("source:%1").arg(sources[i].number));
            return row;
        },
        [&](QWidget* row, std::size_t i) { static_cast<SourceRow*>(row)->set(sources[i]); });
}

}  // namespace orvan
