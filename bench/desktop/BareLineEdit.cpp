// bench_bare_line_edit: the least a program does to show typed letters -- one frameless window holding one line
// field, shown and focused at start -- built with the same compiler and flags as orvan. It is the baseline of
// bench/desktop/launcher-keys' letters (BARE=1): the same keys typed into it, timed from outside with
// key-to-paint, beside the launcher's query field. The field's font is the query's: Inter, 14 pixels, medium.
// SIGTERM ends it.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

namespace {
int quitPipe[2] = {-1, -1};
void onQuitSignal(int) { (void)!write(quitPipe[1], "q", 1); }
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (pipe(quitPipe) != 0) return 1;
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    signal(SIGTERM, onQuitSignal);
    signal(SIGINT, onQuitSignal);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Bare line edit"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setFrame(false);
    QFont font(QStringLiteral("Inter"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    field->setFont(font);
    field->setPlaceholderText(QStringLiteral("Search"));
    layout->addWidget(field);
    window.resize(680, 50);
    window.show();
    window.activateWindow();
    field->setFocus();
    return QApplication::exec();
}
