// The main sequence of the desktop program and the order in which its modules start and stop.

#include "Application.h"
#include "ModuleSequence.h"
#include "SettingsLocation.h"
#include "Startup.h"
#include "TerminationSignal.h"
#include "UCmdLine.h"
#include "UConsole.h"
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Parameters;
// A settings file that could not be read is not replaced by an empty one at shutdown.
bool SettingsLoaded = false;

void StopConsole() {
    CloseConsole();
}

void StartCmdLine() {
    CmdLine = new TCmdLine;
    CmdLine->Parse(Parameters);
}

void StopCmdLine() {
    delete CmdLine;
    CmdLine = nullptr;
}

void StartShared() {
    ConsoleRequested = CmdLine->HasSwitch("console");
    RegisterCursors();
}

void StopShared() {
    std::string().swap(LastFileName);
}

void StartINI() {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    INIFileName = ChooseSettingsFile(SettingsFileNameFor(program), UserSettingsFile(),
                                     RunsFromInstalledFolder(program, TARNWICK_INSTALL_BINDIR));
    INI = new TINI;
    INI->LoadFromFile(INIFileName);
    SettingsLoaded = true;
}

void StopINI() {
    const std::unique_ptr<TINI> settings(INI);
    INI = nullptr;
    if (settings && SettingsLoaded) settings->SaveToFile(INIFileName);
}

void MainSequence() {
    if (ConsoleRequested) OpenConsole(ConsoleTitleForProcess()); // without a console the program runs on
    SetApplicationTitle(QString::fromLatin1(ProgramTitle));
    // The resources were loaded with the cursors (UShared's start-up step).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tarnwick.xpm")));
    TForm_Main form;
    form.show();
    // The files a file manager opens with the program, once the window is on the screen, so that
    // a box about them comes in front of it. The raw parameters, since an absolute path starts with
    // "/" like a switch does.
    // Work a window left unsaved when it ended without a question comes first.
    QTimer::singleShot(0, &form, [&form] {
        Guarded([&] { form.OfferRecovery(); });
        Guarded([&] { form.OpenParameters(Parameters); });
    });
    CloseOnTerminationSignal(&form, [&form] { form.CloseWithoutQuestion(); });
    QApplication::exec();
}

constexpr std::array<TModule, 4> Modules{{
    {nullptr, StopConsole},      // UConsole: starts with no console open
    {StartCmdLine, StopCmdLine}, // UCmdLine
    {StartShared, StopShared},   // UShared
    {StartINI, StopINI},         // UINI
}};

} // namespace

int main(int argc, char** argv) {
    // Asked for help or the version, or given an option it does not know, the program answers
    // without a window (and without a display).
    if (const TEarlyAnswer answer = AnswerWithoutWindow({argv + 1, argv + argc}); answer.ExitCode >= 0) {
        std::fputs(answer.Err.c_str(), stderr);
        const bool written = std::fputs(answer.Out.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? answer.ExitCode : 1;
    }
    // Without a display the toolkit would abort the program; a line that says why is kinder.
    if (const std::string problem = NoDisplayProblem(); !problem.empty()) {
        std::fputs(problem.c_str(), stderr);
        return 1;
    }
    // The platform's own start-up comes first: cursors and the program's path need it. Qt sees only
    // the program's name, so that none of its own options (-style, -reverse, -qwindowtitle...) takes
    // a parameter meant for the command line; the platform is chosen through the environment.
    int qtArgc = 1;
    std::array<char*, 2> qtArgv{argv[0], nullptr};
    TApplication application(qtArgc, qtArgv.data());
    for (int i = 1; i < argc; ++i)
        Parameters.emplace_back(argv[i]);
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    return RunModules(Modules, MainSequence,
                      [&](const TFatalError& error) { ShowFatalReport(FatalReportText(error, program)); });
}
