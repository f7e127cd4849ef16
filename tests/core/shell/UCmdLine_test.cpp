/*
 * Checks how a list of command-line parameters is split into plain parameters and switches, and
 * how a switch is then looked up. Each row of the parse table goes to a fresh TCmdLine, whose
 * plain list must keep the input order, while Switches joins the parallel name and value lists
 * into pairs that compare in one step. A second table asks HasSwitch alone, with names in varying
 * letter case.
 */
#include "UCmdLine.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

struct TSwitch {
    std::string Name;
    Texts Values;
    // The defaulted comparison goes member by member, so the spelling of the stored name and the
    // order of its values both count.
    bool operator==(const TSwitch&) const = default;
};

// GoogleTest finds this overload through the argument's namespace; without it a failed comparison
// would show raw bytes instead of names and values.
void PrintTo(const TSwitch& s, std::ostream* out) {
    *out << '"' << s.Name << "\" " << testing::PrintToString(s.Values);
}

// The switches in the parser's order, names and values read through the two parallel lists.
std::vector<TSwitch> Switches(const TCmdLine& cmdLine) {
    // A non-fatal EXPECT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(cmdLine.SwitchNames().Count(), cmdLine.SwitchValues().Count());
    std::vector<TSwitch> switches;
    for (std::int32_t i = 0; i < cmdLine.SwitchNames().Count(); ++i)
        switches.push_back({cmdLine.SwitchNames()[i], cmdLine.SwitchValues().Items(i).Texts()});
    return switches;
}

struct TParseCase {
    const char* Name;
    Texts Params;
    Texts Plain;
    std::vector<TSwitch> Switches;
};

void PrintTo(const TParseCase& c, std::ostream* out) {
    *out << c.Name;
}

class TCmdLine_Parse : public testing::TestWithParam<TParseCase> {};

TEST_P(TCmdLine_Parse, SplitsPlainParametersAndSwitches) {
    TCmdLine cmdLine;
    cmdLine.Parse(GetParam().Params);
    EXPECT_EQ(cmdLine.PlainParams(), GetParam().Plain);
    EXPECT_EQ(Switches(cmdLine), GetParam().Switches);
}

// A comma ends a piece and does not open another, so a trailing one adds nothing: "8,,16," gives
// "8", "" and "16", and "," gives one empty piece. The first field becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CmdLine, TCmdLine_Parse,
    testing::Values(
        TParseCase{"Nothing", {}, {}, {}},
        TParseCase{"Plain",
                   {"map.bmp", "-console", "console", "map.bmp"},
                   {"map.bmp", "-console", "console", "map.bmp"},
                   {}},
        TParseCase{"EmptyParametersArePlain", {"", "a", ""}, {"", "a", ""}, {}},
        TParseCase{"Switch", {"/console"}, {}, {{"CONSOLE", {}}}},
        TParseCase{"OnlyAsciiLettersUpperCased", {"/stra\u00DFe-\u00E41"}, {}, {{"STRA\u00DFE-\u00E41", {}}}},
        TParseCase{"DoubleSlash", {"//console"}, {}, {{"/CONSOLE", {}}}},
        TParseCase{"SlashAlone", {"/", "console"}, {"console"}, {{"", {}}}},
        TParseCase{"EmptyName", {"/=7"}, {}, {{"", {"7"}}}},
        TParseCase{"NoValues", {"/size="}, {}, {{"SIZE", {}}}},
        TParseCase{"EmptyPieces", {"/size=8,,16,"}, {}, {{"SIZE", {"8", "", "16"}}}},
        TParseCase{"LeadingComma", {"/v=,a"}, {}, {{"V", {"", "a"}}}},
        TParseCase{"CommaAlone", {"/v=,"}, {}, {{"V", {""}}}},
        TParseCase{"TwoCommas", {"/v=,,"}, {}, {{"V", {"", ""}}}},
        TParseCase{"LineBreaksSeparate", {"/v=a\r\nb\rc\nd"}, {}, {{"V", {"a", "b", "c", "d"}}}},
        TParseCase{"LfThenCrIsTwoBreaks", {"/v=a\n\rb"}, {}, {{"V", {"a", "", "b"}}}},
        TParseCase{"FinalLineBreak", {"/v=a\r\n"}, {}, {{"V", {"a"}}}},
        TParseCase{"FurtherEqualsAreText", {"/a=b=c"}, {}, {{"A", {"b=c"}}}},
        TParseCase{"LastRepeatCounts", {"/a=1,2", "/A=3", "/b"}, {}, {{"A", {"3"}}, {"B", {}}}},
        TParseCase{"RepeatWithoutValuesClears", {"/a=1", "/a"}, {}, {{"A", {}}}},
        TParseCase{"SortedByName",
                   {"/zeta", "x", "/Beta=1", "/alpha", "y"},
                   {"x", "y"},
                   {{"ALPHA", {}}, {"BETA", {"1"}}, {"ZETA", {}}}},
        // Names outside a-z keep their case but still compare without regard to it.
        TParseCase{"UmlautsAreOneSwitch", {"/\u00E4=1", "/\u00C4=2"}, {}, {{"\u00E4", {"2"}}}}),
    [](const testing::TestParamInfo<TParseCase>& info) { return std::string(info.param.Name); });

TEST(TCmdLine, HasSwitchWhateverTheLetterCase) {
    struct TCase {
        Texts Params;
        const char* Asked;
        bool Has;
    };
    // The last row shows that a lone slash is a switch with an empty name, which an empty question
    // finds.
    const TCase cases[] = {
        {{"/console"}, "console", true},
        {{"/CONSOLE"}, "console", true},
        {{"/Console"}, "CoNsOlE", true},
        {{"/console=yes"}, "console", true},
        {{"-console"}, "console", false},
        {{"console"}, "console", false},
        {{"//console"}, "console", false},
        {{"/", "console"}, "console", false},
        {{"/consoles"}, "console", false},
        {{"/cons"}, "console", false},
        {{}, "console", false},
        {{"/\u00C4rger"}, "\u00E4rger", true},
        {{"/"}, "", true},
    };
    for (const TCase& c : cases) {
        // A new parser for each row, so that no switch of an earlier row can answer.
        TCmdLine cmdLine;
        cmdLine.Parse(c.Params);
        EXPECT_EQ(cmdLine.HasSwitch(c.Asked), c.Has) << testing::PrintToString(c.Params) << " " << c.Asked;
    }
}

} // namespace
