#include "Startup.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

std::string SettingsFileNameFor(const std::string& programPath) {
    const std::size_t nameStart =
        programPath.rfind('/') == std::string::npos ? 0 : programPath.rfind('/') + 1;
    const std::size_t dot = programPath.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) return programPath.substr(0, dot) + ".ini";
    return programPath + ".ini";
}

bool HasDisplay() {
    if (!QGuiApplication::instance()) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowFatalReport(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (!HasDisplay()) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
