// Parses arbitrary parameters (the input split at NUL bytes) and checks what the parser promises:
// names and values lists stay parallel, names are strictly ascending under the name comparison and
// each is found again, values hold no separators, and every other parameter is kept in order.

#include "Text.h"
#include "UCmdLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> params(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            params.emplace_back();
        else
            params.back() += static_cast<char>(data[i]);
    }

    TCmdLine cmdLine;
    cmdLine.Parse(params);

    std::vector<std::string> plain;
    for (const std::string& param : params)
        if (param.empty() || param.front() != '/') plain.push_back(param);
    Require(cmdLine.PlainParams() == plain);

    const TStringList& names = cmdLine.SwitchNames();
    Require(names.Count() == cmdLine.SwitchValues().Count());
    for (std::int32_t i = 0; i < names.Count(); ++i) {
        Require(cmdLine.HasSwitch(names[i]));
        if (i > 0) Require(CompareText(names[i - 1], names[i]) < 0);
        const TStringList& values = cmdLine.SwitchValues().Items(i);
        for (std::int32_t j = 0; j < values.Count(); ++j)
            Require(values[j].find_first_of(",\r\n") == std::string::npos);
    }
    return 0;
}
