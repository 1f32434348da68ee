#include "launcher/panel/items/ShapedTexts.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include <deque>
#include <utility>

namespace orvan::ShapedTexts {
namespace {

// About a millisecond of shaping a turn: a long list of applications does not hold a key the person presses.
constexpr int kPerTurn = 24;

struct Shaped {
    QList<QGlyphRun> runs;
    double ascent = 0;  // the line's ascent: the runs' positions are from the line's top
};

// A font's texts, shaped at the resolution a font's points became pixels at (a device-less layout's: the primary
// screen's); a device of another resolution draws its own size, so it draws from scratch.
struct ForFont {
    QFont font;
    int dpi = 0;
    QHash<QString, Shaped> texts;
};

int layoutDpi() {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

struct Store {
    std::vector<ForFont> fonts;  // a few: the rows' title and subtitle fonts, and earlier ones after a change
    std::deque<std::pair<QFont, QString>> waiting;
    bool turnPosted = false;

    ForFont* of(const QFont& font, int dpi) {
        for (ForFont& kept : fonts)
            if (kept.dpi == dpi && kept.font == font) return &kept;
        return nullptr;
    }
    ForFont& make(const QFont& font, int dpi) {
        if (ForFont* kept = of(font, dpi)) return *kept;
        return fonts.emplace_back(ForFont{font, dpi, {}});
    }
};

Store& store() {
    static Store kept;
    return kept;
}

Shaped shape(const QFont& font, const QString& text) {
    // One line, unbounded, as drawText lays out a text without a rectangle.
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Shaped shaped;
    if (!line.isValid()) return shaped;
    shaped.runs = layout.glyphRuns();
    shaped.ascent = line.ascent();
    return shaped;
}

void postTurn();

void turn() {
    Store& kept = store();
    kept.turnPosted = false;
    for (int i = 0; i < kPerTurn && !kept.waiting.empty(); ++i) {
        auto [font, text] = std::move(kept.waiting.front());
        kept.waiting.pop_front();
        ForFont& forFont = kept.make(font, layoutDpi());
        if (!forFont.texts.contains(text)) forFont.texts.insert(text, shape(font, text));
    }
    if (!kept.waiting.empty()) postTurn();
}

void postTurn() {
    Store& kept = store();
    if (kept.turnPosted || QCoreApplication::instance() == nullptr) return;
    kept.turnPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (store().turnPosted) turn();
    });
}

}  // namespace

void prepare(const QFont& font, std::vector<QString> texts) {
    Store& kept = store();
    const ForFont* forFont = kept.of(font, layoutDpi());
    for (QString& text : texts) {
        if (text.isEmpty() || (forFont != nullptr && forFont->texts.contains(text))) continue;
        kept.waiting.emplace_back(font, std::move(text));
    }
    if (!kept.waiting.empty()) postTurn();
}

void draw(QPainter& painter, const QFont& font, QPointF baseline, const QString& text) {
    const int dpi = painter.device() != nullptr ? painter.device()->logicalDpiY() : layoutDpi();
    if (const ForFont* forFont = store().of(font, dpi)) {
        if (const auto found = forFont->texts.constFind(text); found != forFont->texts.constEnd()) {
            const QPointF top(baseline.x(), baseline.y() - found->ascent);
            for (const QGlyphRun& run : found->runs) painter.drawGlyphRun(top, run);
            return;
        }
    }
    painter.setFont(font);
    painter.drawText(baseline, text);
}

bool prepared(const QFont& font, const QString& text) {
    const ForFont* forFont = store().of(font, layoutDpi());
    return forFont != nullptr && forFont->texts.contains(text);
}

bool preparing() { return !store().waiting.empty(); }

void forget() {
    Store& kept = store();
    kept.fonts.clear();
    kept.waiting.clear();
    kept.turnPosted = false;
}

}  // namespace orvan::ShapedTexts
