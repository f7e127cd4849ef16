#include "Startup.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

constexpr const char* HelpText =
    "Usage: tarnwick [/console]\n"
    "  or:  tarnwick --help | --version\n"
    "\n"
    "The tarnwick window: turns an indexed-colour BMP picture into the VRAM image,\n"
    "tilemap and palette of the Super Nintendo's Mode 7 background, and shows and\n"
    "recombines such data.\n"
    "\n"
    "  /console   also open a diagnostic console on the terminal of the start\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "An installed program keeps its settings in\n"
    "$XDG_CONFIG_HOME/tarnwick/tarnwick.ini (~/.config/tarnwick/tarnwick.ini); one\n"
    "that is not installed keeps them beside itself.\n"
    "The same work without a window: tarnwick-cli --help.\n";

} // namespace

std::string InformationRequested(const std::vector<std::string>& parameters) {
    for (const std::string& parameter : parameters) {
        if (parameter == "--help") return HelpText;
        if (parameter == "--version") return std::string("tarnwick ") + TARNWICK_VERSION + "\n";
    }
    return {};
}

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
