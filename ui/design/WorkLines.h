#pragma once

// The parts of the dialogs that list unfinished work before a decision (quitting, signing out): the tinted
// tile behind the header's symbol, a paragraph with a bold lead-in, and the rounded box of work lines.

#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/design/OrvanPalette.h"
#include "ui/design/WorkLine.h"

namespace orvan::ui {

// The 36 × 36 rounded tile in `tile` at `opacity`, with the symbol drawn in `iconColor` on it. Hidden from
// accessibility: the dialog's title says what it means.
class SymbolTile final : public QWidget {
public:
    SymbolTile(std::string icon, OrvanColor iconColor, OrvanColor tile, double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    OrvanColor iconColor_;
    OrvanColor tile_;
    double opacity_;
};

// A wrapping 13-point paragraph in the secondary text colour: a bold run followed by a plain run, with the
// line spacing given in extra pixels. Its accessible name is the whole text.
class LeadInText final : public QWidget {
public:
    LeadInText(const std::string& bold, const std::string& text, double lineSpacing, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QTextDocument document_;
};

// The box of work lines on the subtle fill, with a hairline border and a rule above every row but the first.
// Each line's paragraph carries `lineName` as its object name.
class WorkLineBox final : public QWidget {
public:
    WorkLineBox(const std::vector<WorkLine>& lines, const QString& lineName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QWidget*> rows_;
};

}  // namespace orvan::ui
