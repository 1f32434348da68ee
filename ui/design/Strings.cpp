#include "ui/design/Strings.h"

#include <QTextDocument>

namespace orvan::ui {

QString plainTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace orvan::ui
