/*
 * Splits an argument list into program and parameters for Qt's detached start; an empty list fails
 * before front() is reached.
 */
#include "ui/qt/DetachedProcess.h"

#include <QProcess>
#include <QStringList>

namespace orvan::ui {

bool startDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) rest << QString::fromStdString(arguments[i]);
    return QProcess::startDetached(QString::fromStdString(arguments.front()), rest);
}

}  // namespace orvan::ui
