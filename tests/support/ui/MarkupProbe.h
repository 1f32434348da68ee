#pragma once

// Finds the widgets that would read a text from outside as markup: Qt reads a label's or a tooltip's text that
// looks like markup as rich text (and loads the pictures an <img> in it names, on the main thread), and a text
// view's HTML as a document. Views fill themselves with a probe text that holds markup; every widget that shows
// the probe as markup is named.

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QWidget>

#include <string>
#include <vector>

namespace orvan::testing {

// Outside text holding markup: a picture that no reader may load (no slash in it: it names a folder too).
inline const QString kMarkupProbeSource = QStringLiteral("orvan-probe.png");
inline const QString kMarkupProbe = QStringLiteral("<img src=\"%1\">").arg(kMarkupProbeSource);

inline bool readsAsMarkup(const QString& text, Qt::TextFormat format) {
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// "<class> <objectName>: where" for each widget of the app that shows the probe as markup.
inline std::vector<std::string> markupShown() {
    std::vector<std::string> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        const std::string name =
            std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString() + "'";
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && label->text().contains(kMarkupProbe) && readsAsMarkup(label->text(), label->textFormat())) {
            found.push_back(name + ": its text");
        }
        if (widget->toolTip().contains(kMarkupProbe) && Qt::mightBeRichText(widget->toolTip())) {
            found.push_back(name + ": its tooltip");
        }
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (format.isImageFormat() && format.toImageFormat().name().contains(kMarkupProbeSource)) {
                        found.push_back(name + ": its document");
                    }
                }
            }
        }
    }
    return found;
}

}  // namespace orvan::testing
