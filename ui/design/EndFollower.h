#pragma once

#include <QObject>

class QScrollBar;

namespace orvan::ui {

// Keeps a scroll bar at its end while it is there. Content laid out later (a growing answer, a message just
// added) moves the end only once the layouts above it have run; the bar follows it in that same pass, so the new
// content and the scroll are drawn in one paint. Moving the bar away from its end lets go; moving it back, or
// follow(), takes hold again.
// The bar owns it: the follower goes with its bar.
class EndFollower : public QObject {
public:
    // Follows from the start.
    explicit EndFollower(QScrollBar* bar);

    bool following() const { return following_; }
    // Takes hold and goes to the end: now, and again each time the end moves until the bar is moved away.
    void follow();

private:
    QScrollBar* bar_;
    bool following_ = true;
};

}  // namespace orvan::ui
