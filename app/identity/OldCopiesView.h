#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

namespace orvan {

// The older copies panel's content: the copies' paths, why they matter, and Keep (Escape) or Remove
// (Return). `answer` receives true for Remove.
class OldCopiesView : public QWidget {
public:
    OldCopiesView(std::vector<std::filesystem::path> copies, std::function<void(bool remove)> answer,
                  QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> answer_;
};

// A path in at most two lines: wrapped where it is too long for one, shortened in the middle where it is
// too long for two.
class PathText : public QWidget {
public:
    PathText(QString path, QWidget* parent = nullptr);
    const QString& path() const { return path_; }
    // The lines as drawn at the given width.
    QStringList lines(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
};

}  // namespace orvan
