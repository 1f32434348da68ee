#pragma once

// The rows that list the files an answer made: the chat window's card (ThreadFileCard of ThreadFileRows and a
// FileMakingRow) and the launcher's compact rows (LauncherFileRow, compact FileMakingRow). Pure views: every
// action is given by the host; under each name a status line follows the item's download status.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "chat/answers/FileCardItem.h"

class QMimeData;

namespace orvan {

namespace ui {
class PulsingDot;
class TextView;
}  // namespace ui

// What a row hands to a drag: the file's data, made when the drag starts. None: the row cannot be dragged.
using FileDragProvider = std::function<QMimeData*()>;

// The line under a file's name (see fileStatusLine).
class FileStatusLineView : public QWidget {
public:
    explicit FileStatusLineView(const FileCardItem& item, QWidget* parent = nullptr);
    void setItem(const FileCardItem& item);
    const FileStatusLine& line() const { return line_; }

private:
    FileStatusLine line_;
    ui::PulsingDot* dot_;
    ui::TextView* text_;     // one line
    ui::TextView* failure_;  // a failure, up to two lines in the warning colour
};

// A row's base: the hairline along its top edge, and dragging from anywhere in the row when a provider is given.
class FileRowBase : public QWidget {
public:
    FileRowBase(bool hairline, FileDragProvider drag, QWidget* parent);
    bool isDraggable() const { return static_cast<bool>(drag_); }
    bool hasHairline() const { return hairline_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool hairline_;
    FileDragProvider drag_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

class ThreadFileRow : public FileRowBase {
public:
    ThreadFileRow(const FileCardItem& item, bool first, std::function<void()> preview, std::function<void()> save,
                  std::function<void()> openInCanvas, FileDragProvider drag, QWidget* parent = nullptr);
    FileStatusLineView* statusLine() const { return status_; }

private:
    FileStatusLineView* status_;
};

class LauncherFileRow : public FileRowBase {
public:
    LauncherFileRow(const FileCardItem& item, std::function<void()> save, std::function<void()> copy,
                    FileDragProvider drag, QWidget* parent = nullptr);
    FileStatusLineView* statusLine() const { return status_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileStatusLineView* status_;
};

class FileMakingRow : public FileRowBase {
public:
    FileMakingRow(const QString& label, bool first, bool compact, QWidget* parent = nullptr);
};

class ThreadFileCard : public QWidget {
public:
    using ItemAction = std::function<void(const FileCardItem&)>;
    ThreadFileCard(const std::vector<FileCardItem>& items, const std::optional<std::string>& making, ItemAction preview,
                   ItemAction save, ItemAction openInCanvas, std::function<QMimeData*(const FileCardItem&)> drag,
                   QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The launcher's rows under an answer, 6 points apart, the making row last.
class LauncherFileRows : public QWidget {
public:
    using ItemAction = std::function<void(const FileCardItem&)>;
    LauncherFileRows(const std::vector<FileCardItem>& items, const std::optional<std::string>& making, ItemAction save,
                     ItemAction copy, std::function<QMimeData*(const FileCardItem&)> drag, QWidget* parent = nullptr);
};

}  // namespace orvan
