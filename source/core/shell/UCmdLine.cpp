#include "UCmdLine.h"

#include <memory>

TCmdLine* CmdLine = nullptr;

namespace {

// Only a-z: switch names are compared by the locale-aware list anyway, and upper-casing beyond ASCII
// would depend on the locale.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::unique_ptr<TStringList> SplitValues(std::string_view text) {
    auto values = std::make_unique<TStringList>();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(",\r\n", start);
        if (end == std::string_view::npos) {
            values->Add(std::string(text.substr(start)));
            break;
        }
        values->Add(std::string(text.substr(start, end - start)));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return values;
}

} // namespace

TCmdLine::TCmdLine() = default;
TCmdLine::~TCmdLine() = default;

void TCmdLine::Parse(const std::vector<std::string>& params) {
    for (const std::string& param : params) {
        if (param.empty() || param.front() != '/') {
            PlainParams_.push_back(param);
            continue;
        }
        std::string_view rest = std::string_view(param).substr(1);
        std::size_t equals = rest.find('=');
        std::string name = UpperAscii(std::string(rest.substr(0, equals)));
        std::string_view valuesText =
            equals == std::string_view::npos ? std::string_view() : rest.substr(equals + 1);
        std::unique_ptr<TStringList> values = SplitValues(valuesText);

        std::int32_t before = SwitchNames_.Count();
        std::int32_t index = SwitchNames_.Add(std::move(name));
        if (SwitchNames_.Count() == before)
            SwitchValues_.Replace(index, std::move(values));
        else
            SwitchValues_.Insert(index, std::move(values));
    }
}

bool TCmdLine::HasSwitch(const std::string& name) const {
    std::int32_t index = 0;
    return SwitchNames_.Find(UpperAscii(name), index);
}
