#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>

// A fatal error of start-up or shutdown, as the "Application Error" report shows it.
struct TFatalError {
    std::string Kind;           // the family of the error, e.g. "FileCreateError"
    std::string Message;        // the error's own text
    std::uintptr_t Address = 0; // where it happened: the failing step's offset in the program
};

// The report: "Exception <kind> in module <program> at <address>." then the message with a full
// stop (unless it is empty or has one) and a line break after each line.
std::string FatalReportText(const TFatalError& error, const std::string& programFileName);

// The error being handled, described for the report; step is the function that raised it.
TFatalError DescribeFatalError(std::exception_ptr error, void (*step)());

// One module of the program: what it does at start-up and at shutdown (either may be null).
struct TModule {
    void (*Start)();
    void (*Stop)();
};

// Runs the program's modules around its main sequence. The modules start in order and stop in
// reverse order, and a module whose start step ran always gets its stop step, whatever failed:
// - a failing start step: the modules started so far stop (the failing one included), then the
//   error is reported;
// - a failing main sequence: the error is reported first, then every module stops;
// - a failing stop step: the remaining stop steps run, then the error is reported.
// Returns the exit code: 0, or 1 after any fatal error.
int RunModules(std::span<const TModule> modules, void (*mainSequence)(),
               const std::function<void(const TFatalError&)>& report);
