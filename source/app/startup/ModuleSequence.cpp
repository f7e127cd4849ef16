#include "ModuleSequence.h"

#include "Error.h"

#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Relative to where the program is loaded, so that the figure is the same in every run and can
// be looked up in the program file (addr2line -e tarnwick 0x...).
std::uintptr_t OffsetInProgram(void (*step)()) {
    const auto address = reinterpret_cast<std::uintptr_t>(step);
    Dl_info info{};
    if (step && dladdr(reinterpret_cast<void*>(step), &info) != 0 && info.dli_fbase)
        return address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return address;
}

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

void StopModules(std::span<const TModule> modules, std::size_t started, std::vector<TFatalError>& failures) {
    for (std::size_t i = started; i-- > 0;) {
        if (!modules[i].Stop) continue;
        try {
            modules[i].Stop();
        } catch (...) {
            failures.push_back(DescribeFatalError(std::current_exception(), modules[i].Stop));
        }
    }
}

} // namespace

std::string FatalReportText(const TFatalError& error, const std::string& programFileName) {
    char address[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(error.Address));
    std::string message = error.Message;
    if (!message.empty() && message.back() != '.') message += '.';
    return "Exception " + error.Kind + " in module " + programFileName + " at " + address + ".\n" + message +
           "\n";
}

TFatalError DescribeFatalError(std::exception_ptr error, void (*step)()) {
    TFatalError fatal;
    fatal.Address = OffsetInProgram(step);
    try {
        std::rethrow_exception(error);
    } catch (const TError& e) {
        fatal.Kind = e.Kind();
        fatal.Message = e.what();
    } catch (const std::exception& e) {
        fatal.Kind = Demangled(typeid(e).name());
        fatal.Message = e.what();
    } catch (...) {
        fatal.Kind = "Exception";
    }
    return fatal;
}

int RunModules(std::span<const TModule> modules, void (*mainSequence)(),
               const std::function<void(const TFatalError&)>& report) {
    std::vector<TFatalError> failures;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (!modules[i].Start) continue;
        try {
            modules[i].Start();
        } catch (...) {
            failures.push_back(DescribeFatalError(std::current_exception(), modules[i].Start));
            StopModules(modules, i + 1, failures);
            for (const TFatalError& failure : failures)
                report(failure);
            return 1;
        }
    }
    try {
        mainSequence();
    } catch (...) {
        report(DescribeFatalError(std::current_exception(), mainSequence));
        StopModules(modules, modules.size(), failures);
        for (const TFatalError& failure : failures)
            report(failure);
        return 1;
    }
    StopModules(modules, modules.size(), failures);
    for (const TFatalError& failure : failures)
        report(failure);
    return failures.empty() ? 0 : 1;
}
