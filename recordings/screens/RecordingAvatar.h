#pragma once

// The round avatar of a recordings row: the title's initials in white on a filled circle.

#include <QString>
#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan {

class RecordingAvatar : public QWidget {
public:
    explicit RecordingAvatar(QWidget* parent);
    void set(QString initials, OrvanColor fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initials_;
    OrvanColor fill_ = OrvanColor::indigo;
};

}  // namespace orvan
