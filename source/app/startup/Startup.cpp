#include "Startup.h"

#include "VersionText.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* HelpText =
    "Usage: tarnwick [/console] [FILE]\n"
    "  or:  tarnwick --help | --version\n"
    "\n"
    "The tarnwick window: fits a picture or photograph (PNG, JPEG, BMP) into the\n"
    "VRAM image, tilemap and palette of the Super Nintendo's Mode 7 background,\n"
    "shows the map and its tiles, edits them, previews the map as the console\n"
    "draws it, makes a ROM of it, and reads such data back to show and recombine.\n"
    "\n"
    "  FILE       open it as a file manager does: an indexed BMP or a palette PNG\n"
    "             is converted as it is, any other picture is fitted, a file of\n"
    "             65,536, 16,384 or 512 bytes is loaded as the VRAM image, tilemap\n"
    "             or palette (the first parameter that names a file counts)\n"
    "  /console   also open a diagnostic console on the terminal of the start\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Other parameters are left to the program's command line and have no effect.\n"
    "An installed program keeps its settings in\n"
    "$XDG_CONFIG_HOME/tarnwick/tarnwick.ini (~/.config/tarnwick/tarnwick.ini); one\n"
    "that is not installed keeps them beside itself.\n"
    "The same work without a window: tarnwick-cli --help.\n";

TEarlyAnswer UsageError(const std::string& problem) {
    return {"", "tarnwick: " + problem + "\nTry 'tarnwick --help' for more information.\n", 2};
}

} // namespace

TEarlyAnswer AnswerWithoutWindow(const std::vector<std::string>& parameters) {
    for (const std::string& parameter : parameters) {
        // Whatever follows "--" is a file name, even when it starts with dashes.
        if (parameter == "--") break;
        if (parameter == "--help") return {HelpText, "", 0};
        if (parameter == "--version") return {VersionText("tarnwick", TARNWICK_VERSION), "", 0};
        // Options are GNU-style: long ones start with "--", short ones are a dash and one letter.
        // A longer word after one dash (-console) stays a plain parameter of the command line.
        if (parameter.starts_with("--")) return UsageError("unrecognized option '" + parameter + "'");
        if (parameter.size() == 2 && parameter[0] == '-')
            return UsageError("invalid option -- '" + parameter.substr(1) + "'");
    }
    return {};
}

std::string NoDisplayProblem() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* platformValue = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = platformValue ? platformValue : "";
    // X11 needs DISPLAY; with no platform named, Qt takes Wayland when it is there. Other platforms
    // (offscreen, a list of several) find their own way.
    if (!platform.empty() && platform != "xcb") return {};
    if (set("DISPLAY") || (platform.empty() && set("WAYLAND_DISPLAY"))) return {};
    return "tarnwick: no display to open the window on (DISPLAY is not set); "
           "tarnwick-cli does the same work without one\n";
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
