/*
 * Runs the console functions against a test backend that logs what it is asked as text, and
 * compares that log with exact expected lists. Two reference lists describe a first open and a
 * reopen; the failure tests cut them short at the failing call. Assertion errors carry a line
 * number, which the helpers parse and look up in the source of the console unit, so that a test
 * can tell which check fired. The console state is global and outlives a test: installing a
 * backend with SetConsoleBackend starts again from a closed console, so it has to come before the
 * first OpenConsole.
 */
#include "ConsoleTestBackend.h"
#include "Error.h"
#include "UConsole.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using TCalls = std::vector<std::string>;

// What a first OpenConsole("T") asks of the test backend with its default settings.
const TCalls FirstOpenCalls = {
    "AllocConsole()",
    "TickCount()",
    "ProcessId()",
    "SetTitle(1000 4242)",
    "Sleep(40)",
    "FindWindow(1000 4242)",
    "SetTitle(T)",
    "SetOutputCodePage(437)",
    "GetStdHandle(Error)",
    "GetStdHandle(Input)",
    "GetStdHandle(Output)",
    "MakeTopmost(119)",
    "RemoveCloseFromWindowMenu(119)",
    "InstallControlHandler()",
    "LargestWindowSize(13)",
    "SetTextAttribute(13, 7)",
    "SetTextAttribute(13, 7)",
    "FillCharacter(13, 32, 6000, 0:0)",
    "SetCursorPosition(13, 0:0)",
};

// What OpenConsole("U") asks when a console is open already.
const TCalls ReopenCalls = {
    "SetTitle(U)",
    "GetCursorInfo(13)",
    "SetCursorInfo(13, 25, visible)",
    "SetTextAttribute(13, 7)",
    "SetTextAttribute(13, 7)",
    "FillCharacter(13, 32, 6000, 0:0)",
    "SetCursorPosition(13, 0:0)",
};

// The calls up to and including the nth one named name.
TCalls CallsUpTo(const TCalls& calls, const std::string& name, int nth) {
    // The "(" added to the name stops a match on a longer call name, and seen grows only on a
    // match because of the &&. For SetTitle and nth 2 on FirstOpenCalls this returns the first
    // seven calls, ending with SetTitle(T). The failing call itself belongs to the result, since
    // the backend logs a call even when it fails it.
    int seen = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].starts_with(name + "(") && ++seen == nth)
            return TCalls(calls.begin(), calls.begin() + i + 1);
    // ADD_FAILURE records the failure without leaving the function, so a value still has to be
    // returned.
    ADD_FAILURE() << name << " #" << nth << " is not among the calls";
    return calls;
}

// Lines count from one, as in the assertion message. Number 0, which AssertionLine returns after a
// failure, reads nothing and gives an empty string, so the searches made on it fail as well.
std::string SourceLine(int number) {
    const auto path = std::filesystem::path(TARNWICK_SOURCE_DIR) / "core/shell/UConsole.cpp";
    std::ifstream file(path);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(file) << "cannot read " << path;
    std::string line;
    for (int i = 0; i < number && std::getline(file, line); ++i) {
    }
    return line;
}

// Runs action, which must raise an assertion failure, and returns the line it names.
int AssertionLine(const std::function<void()>& action) {
    // Exceptions other than TError are not caught here; they reach the test framework, which
    // reports them as a failure of the test.
    try {
        action();
    } catch (const TError& error) {
        EXPECT_STREQ(error.Kind().c_str(), ErrorKind::Assertion);
        std::smatch match;
        // The message needs a named string: the match results keep iterators into it, and they are
        // read after regex_match returns.
        const std::string message = error.what();
        if (std::regex_match(message, match,
                             std::regex(R"(Assertion failure \(UConsole\.cpp, line (\d+)\))")))
            return std::stoi(match[1]);
        ADD_FAILURE() << "message: " << message;
        return 0;
    }
    // Reached only when action returned without raising anything.
    ADD_FAILURE() << "no assertion failure";
    return 0;
}

void ExpectRangeError(const std::function<void()>& action) {
    try {
        action();
        // Reached only when action did not throw. The failure is recorded and execution goes on to
        // the end of the function.
        ADD_FAILURE() << "no range error";
    } catch (const TError& error) {
        EXPECT_STREQ(error.Kind().c_str(), ErrorKind::Range);
        EXPECT_STREQ(error.what(), "Range check error");
    }
}

// The framework builds a new fixture for each test, so Backend starts with its default settings
// and an empty log every time. TearDown takes the pointer to Backend back out of the console
// before the member is destroyed.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { SetConsoleBackend(&Backend); }
    void TearDown() override { SetConsoleBackend(nullptr); }

    // Opens a console and forgets the calls that took.
    void Open() {
        // A fatal failure here leaves Open() but not the test that called it. Clearing the log
        // afterwards lets tests list just the calls they cause themselves.
        ASSERT_TRUE(OpenConsole("T"));
        Backend.Calls.clear();
    }

    TConsoleTestBackend Backend;
};

TEST_F(ConsoleTest, StartsClosedAndEveryOperationButOpenDoesNothing) {
    EXPECT_FALSE(ConsoleOpen());
    EXPECT_EQ(ConsoleAttr(), 0);
    EXPECT_EQ(ConsoleColumns(), 0);
    EXPECT_EQ(ConsoleRows(), 0);

    ClearConsole();
    // On an open console, column and row 0 would raise an assertion; closed, the call returns
    // before the position is looked at.
    ConsoleGotoXY(0, 0);
    ConsoleGotoXY(65535, 65535); // no range error either: nothing is computed
    SetConsoleForeground(12);
    SetConsoleBackground(1);
    SetConsoleCursorVisible(false);
    SetDefaultColors();
    EXPECT_FALSE(CloseConsole());

    // The log must be empty: the closed state is decided without asking the backend, even for
    // CloseConsole.
    EXPECT_EQ(Backend.Calls, TCalls{});
    EXPECT_EQ(ConsoleAttr(), 0);
}

TEST_F(ConsoleTest, FirstOpenMakesTitlesAndClearsTheConsoleInOrder) {
    EXPECT_TRUE(OpenConsole("T"));

    // The 6000 cells in the expected fill are the 120 columns times 50 rows of the default window
    // size. The attribute is written twice because text colour and background are set by separate
    // steps.
    EXPECT_EQ(Backend.Calls, FirstOpenCalls);
    EXPECT_TRUE(ConsoleOpen());
    EXPECT_EQ(ConsoleAttr(), 7);
    EXPECT_EQ(ConsoleColumns(), 120);
    EXPECT_EQ(ConsoleRows(), 50);
    EXPECT_EQ(Backend.Title, "T");
    EXPECT_EQ(Backend.Handler, &ConsoleBreakHandler);
}

// A handle of 0 is not a failure. The last call shows that the value 0 is passed on as the output
// handle, where the default backend gives 13.
TEST_F(ConsoleTest, EmptyStandardHandleIsAcceptedAndUsed) {
    std::fill(std::begin(Backend.Handles), std::end(Backend.Handles), 0);

    EXPECT_TRUE(OpenConsole("T"));

    EXPECT_EQ(Backend.Calls.back(), "SetCursorPosition(0, 0:0)");
}

TEST_F(ConsoleTest, WindowFoundUnderTheTemporaryTitleMadeFromTicksAndProcess) {
    // The largest 32-bit unsigned value; a conversion through a signed int would print -1 in the
    // title.
    Backend.Ticks = 4294967295u;
    Backend.Pid = 7;

    ASSERT_TRUE(OpenConsole("T"));

    // Indexes 3 and 5 follow the order in FirstOpenCalls. Both texts must agree, as the window is
    // looked up by the title just set.
    EXPECT_EQ(Backend.Calls[3], "SetTitle(4294967295 7)");
    EXPECT_EQ(Backend.Calls[5], "FindWindow(4294967295 7)");
}

TEST_F(ConsoleTest, NoConsoleWhenAllocFails) {
    // Failing to get a console is an ordinary false result, unlike the later steps of the open,
    // which raise assertions.
    Backend.Fail("AllocConsole");

    EXPECT_FALSE(OpenConsole("T"));

    EXPECT_EQ(Backend.Calls, TCalls{"AllocConsole()"});
    EXPECT_FALSE(ConsoleOpen());
    EXPECT_EQ(ConsoleAttr(), 0);
    EXPECT_FALSE(CloseConsole());
    // Still one call: closing after a failed open must not ask the backend to free anything.
    EXPECT_EQ(Backend.Calls.size(), 1u);
}

// One backend call to be failed. Nth counts from one among calls of the same name, so SetTitle 1
// is the temporary title of a first open and SetTitle 2 the real one.
struct TFailingCall {
    const char* Name;
    int Nth;
    const char* OnLine; // a word the reported source line holds, so that the line is the check's
};

// Every call a first open makes that can fail, in turn: the open stops right there with an
// assertion failure that names its line, and the console is left open for the stop step.
TEST_F(ConsoleTest, EachFailingCallOfTheFirstOpenIsAnAssertionAtItsOwnLine) {
    const TFailingCall cases[] = {
        {"SetTitle", 1, "SetTitle(temporaryTitle)"},
        {"FindWindow", 1, "window"},
        {"SetTitle", 2, "SetTitle(title)"},
        {"SetOutputCodePage", 1, "SetOutputCodePage"},
        {"GetStdHandle", 1, "StdError"},
        {"GetStdHandle", 2, "StdInput"},
        {"GetStdHandle", 3, "StdOutput"},
        {"MakeTopmost", 1, "MakeTopmost"},
        {"RemoveCloseFromWindowMenu", 1, "RemoveCloseFromWindowMenu"},
        {"InstallControlHandler", 1, "InstallControlHandler"},
        {"LargestWindowSize", 1, "largest"},
        {"SetTextAttribute", 1, "SetTextAttribute"},
        {"SetTextAttribute", 2, "SetTextAttribute"},
        {"FillCharacter", 1, "FillCharacter"},
        {"SetCursorPosition", 1, "SetCursorPosition"},
    };
    // Collects the reported lines. The two SetTextAttribute cases look for the same word, so only
    // the number of distinct lines shows that they come from different checks.
    std::set<int> lines;
    for (const TFailingCall& failing : cases) {
        SCOPED_TRACE(std::string(failing.Name) + " #" + std::to_string(failing.Nth));
        TConsoleTestBackend backend;
        // The new backend also resets the console to closed, so every case goes through a complete
        // first open.
        SetConsoleBackend(&backend);
        backend.Fail(failing.Name, failing.Nth);

        const int line = AssertionLine([] { OpenConsole("T"); });

        EXPECT_NE(SourceLine(line).find(failing.OnLine), std::string::npos) << "line " << line;
        // The searched word and CHECK( must stand on the same source line. Wrapping a check in
        // UConsole.cpp over two lines can therefore break this test.
        EXPECT_NE(SourceLine(line).find("CHECK("), std::string::npos) << "line " << line;
        lines.insert(line);
        EXPECT_EQ(backend.Calls, CallsUpTo(FirstOpenCalls, failing.Name, failing.Nth));
        EXPECT_TRUE(ConsoleOpen());
        // The console was allocated before the failing step, so it can and must still be freed.
        EXPECT_TRUE(CloseConsole());
        EXPECT_EQ(backend.Calls.back(), "FreeConsole()");
    }
    EXPECT_EQ(lines.size(), std::size(cases)) << "two checks report the same line";
}

// Either dimension being zero is enough. With 120 x 0 the column count still reads 0 afterwards,
// so the size is stored only once both values have passed the check.
TEST_F(ConsoleTest, LargestSizeWithZeroColumnsOrRowsIsAnAssertion) {
    for (const TConsoleSize size : {TConsoleSize{0, 50}, TConsoleSize{120, 0}, TConsoleSize{0, 0}}) {
        SCOPED_TRACE(std::to_string(size.Columns) + " x " + std::to_string(size.Rows));
        TConsoleTestBackend backend;
        backend.Largest = size;
        SetConsoleBackend(&backend);

        const int line = AssertionLine([] { OpenConsole("T"); });

        EXPECT_NE(SourceLine(line).find("largest"), std::string::npos);
        EXPECT_EQ(backend.Calls, CallsUpTo(FirstOpenCalls, "LargestWindowSize", 1));
        EXPECT_EQ(ConsoleColumns(), 0);
        EXPECT_EQ(ConsoleRows(), 0);
        EXPECT_TRUE(ConsoleOpen());
    }
}

TEST_F(ConsoleTest, SecondOpenOnlyRetitlesShowsCursorResetsColoursAndClears) {
    Open();
    // Colours 12 on 1 make the attribute 0x1C. The reopen first puts text colour 7 on the blue,
    // 0x17 or 23, then background 0, which leaves 7.
    SetConsoleForeground(12);
    SetConsoleBackground(1);
    Backend.Cursor = {60, false};
    Backend.Largest = {80, 25}; // must not be asked again
    Backend.Calls.clear();

    EXPECT_TRUE(OpenConsole("U"));

    TCalls expected = ReopenCalls;
    expected[2] = "SetCursorInfo(13, 60, visible)"; // the cursor's size is kept
    expected[3] = "SetTextAttribute(13, 23)";       // the text colour first, on the blue still set
    EXPECT_EQ(Backend.Calls, expected);
    EXPECT_EQ(ConsoleAttr(), 7);
    // Still 120 and not 80: the size taken by the first open is kept for as long as the console
    // stays open.
    EXPECT_EQ(ConsoleColumns(), 120);
    EXPECT_EQ(Backend.Title, "U");
}

TEST_F(ConsoleTest, EachFailingCallOfTheSecondOpenIsAnAssertion) {
    const TFailingCall cases[] = {
        {"SetTitle", 1, "SetTitle(title)"},    {"GetCursorInfo", 1, "GetCursorInfo"},
        {"SetCursorInfo", 1, "SetCursorInfo"}, {"SetTextAttribute", 2, "SetTextAttribute"},
        {"FillCharacter", 1, "FillCharacter"}, {"SetCursorPosition", 1, "SetCursorPosition"},
    };
    for (const TFailingCall& failing : cases) {
        SCOPED_TRACE(std::string(failing.Name) + " #" + std::to_string(failing.Nth));
        TConsoleTestBackend backend;
        SetConsoleBackend(&backend);
        ASSERT_TRUE(OpenConsole("T"));
        backend.Calls.clear();
        // Set after the first open has succeeded, so Nth counts within the reopen: SetTitle 1 is
        // here the call for "U".
        backend.Fail(failing.Name, failing.Nth);

        const int line = AssertionLine([] { OpenConsole("U"); });

        EXPECT_NE(SourceLine(line).find(failing.OnLine), std::string::npos) << "line " << line;
        EXPECT_EQ(backend.Calls, CallsUpTo(ReopenCalls, failing.Name, failing.Nth));
        EXPECT_TRUE(ConsoleOpen());
    }
}

// One colour call to replay. Color is ignored for 'd'.
struct TColourStep {
    char Which; // 'f' foreground, 'b' background, 'd' defaults
    std::uint8_t Color;
};

struct TAttributeCase {
    const char* Name;
    std::vector<TColourStep> Steps;
    std::uint16_t Attr;
};

// Text colour sits in bits 0 to 3 and background in bits 4 to 7, and a larger argument is cut to
// its low four bits. From 0x07, background 1 gives 0x17, which is 23; text colour 28 is 0x1C, cut
// to 0xC, giving 0x1C with the background kept.
TEST_F(ConsoleTest, ColoursReplaceOnlyTheirFourBitsOfTheAttribute) {
    const TAttributeCase cases[] = {
        {"foreground uses the low four bits", {{'f', 28}}, 12},
        {"foreground keeps the background", {{'b', 1}, {'f', 28}}, 0x1C},
        {"background after the defaults", {{'b', 1}}, 23},
        {"background uses the low four bits", {{'b', 0xF3}}, 0x37},
        {"white on white", {{'f', 0xFF}, {'b', 0xFF}}, 0xFF},
        {"black clears every text bit", {{'f', 15}, {'b', 9}, {'f', 0}}, 0x90},
        {"defaults restore light grey on black", {{'f', 15}, {'b', 15}, {'d', 0}}, 7},
    };
    for (const TAttributeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Installing the same backend again drops the console of the previous case, so each case
        // begins with a first open and attribute 7.
        SetConsoleBackend(&Backend);
        Open();
        for (const TColourStep& step : c.Steps) {
            if (step.Which == 'f') SetConsoleForeground(step.Color);
            if (step.Which == 'b') SetConsoleBackground(step.Color);
            if (step.Which == 'd') SetDefaultColors();
        }
        EXPECT_EQ(ConsoleAttr(), c.Attr);
        EXPECT_EQ(Backend.Calls.back(), "SetTextAttribute(13, " + std::to_string(c.Attr) + ")");
    }
}

// A position as the caller gives it, counted from one, and the zero-based call expected from it.
struct TGotoCase {
    std::uint16_t Column, Row;
    const char* Call; // what the backend is asked
};

TEST_F(ConsoleTest, GotoCountsFromOne) {
    // Made large enough for the backend to accept 32767, the highest zero-based position a signed
    // 16-bit coordinate can hold.
    Backend.Buffer = {40000, 40000};
    const TGotoCase cases[] = {
        {1, 1, "SetCursorPosition(13, 0:0)"},
        {80, 25, "SetCursorPosition(13, 79:24)"},
        {32768, 32768, "SetCursorPosition(13, 32767:32767)"},
    };
    Open();
    for (const auto& c : cases) {
        ConsoleGotoXY(c.Column, c.Row);
        EXPECT_EQ(Backend.Calls.back(), c.Call);
    }
}

// 32769 becomes 32768 when made zero-based, one more than a signed 16-bit value holds. The
// conversion fails before the backend is asked, hence the empty log at the end.
TEST_F(ConsoleTest, GotoAbove32768IsARangeErrorBeforeAnyCall) {
    Open();
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{32769, 1}, {1, 32769}, {65535, 65535}};
    for (const auto& [column, row] : cases) {
        SCOPED_TRACE(std::to_string(column) + ", " + std::to_string(row));
        // Copied by name: clang 14 cannot capture structured bindings.
        ExpectRangeError([column = column, row = row] { ConsoleGotoXY(column, row); });
    }
    EXPECT_EQ(Backend.Calls, TCalls{});
}

// Zero becomes -1, which does fit the 16-bit coordinate, so there is no range error: the position
// reaches the backend, which refuses it. Column 121 becomes 120, one past the last column, 119.
TEST_F(ConsoleTest, GotoZeroOrOutsideTheBufferIsRefusedAsAnAssertion) {
    Open();
    const TGotoCase cases[] = {
        {0, 1, "SetCursorPosition(13, -1:0)"},
        {1, 0, "SetCursorPosition(13, 0:-1)"},
        {121, 1, "SetCursorPosition(13, 120:0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        const int line = AssertionLine([&] { ConsoleGotoXY(c.Column, c.Row); });
        EXPECT_NE(SourceLine(line).find("SetCursorPosition"), std::string::npos);
        EXPECT_EQ(Backend.Calls.back(), c.Call);
    }
}

TEST_F(ConsoleTest, ClearBlanksLargestWindowCellsThenHomesTheCursor) {
    // 65535 times 65535 is 4294836225, above the largest int, 2147483647, but within 32 unsigned
    // bits.
    Backend.Largest = {65535, 65535}; // the product does not fit an int
    Open();

    ClearConsole();

    EXPECT_EQ(Backend.Calls,
              (TCalls{"FillCharacter(13, 32, 4294836225, 0:0)", "SetCursorPosition(13, 0:0)"}));
}

// Size and visibility travel in one record, so the size has to be read first and written back
// unchanged; 42 must survive both calls.
TEST_F(ConsoleTest, CursorVisibilityIsReadChangedAndWrittenBack) {
    Backend.Cursor = {42, true};
    Open();

    SetConsoleCursorVisible(false);
    SetConsoleCursorVisible(true);

    EXPECT_EQ(Backend.Calls, (TCalls{"GetCursorInfo(13)", "SetCursorInfo(13, 42, hidden)",
                                     "GetCursorInfo(13)", "SetCursorInfo(13, 42, visible)"}));
}

// The backend fails one FreeConsole, so the second close succeeds. Until then the console counts
// as open and keeps its output handle.
TEST_F(ConsoleTest, FailedFreeKeepsTheConsoleOpen) {
    Open();
    Backend.Fail("FreeConsole");

    EXPECT_FALSE(CloseConsole());

    EXPECT_TRUE(ConsoleOpen());
    ClearConsole(); // still works on the console
    EXPECT_EQ(Backend.Calls,
              (TCalls{"FreeConsole()", "FillCharacter(13, 32, 6000, 0:0)", "SetCursorPosition(13, 0:0)"}));
    EXPECT_TRUE(CloseConsole());
}

TEST_F(ConsoleTest, AfterCloseEverythingButOpenDoesNothingAndOpenMakesANewConsole) {
    Open();
    // Leaves a colour behind, so that the final attribute of 7 shows that nothing carries over
    // into the new console.
    SetConsoleBackground(4);
    EXPECT_TRUE(CloseConsole());
    Backend.Calls.clear();

    ClearConsole();
    ConsoleGotoXY(0, 0);
    SetConsoleForeground(1);
    SetConsoleCursorVisible(false);
    EXPECT_FALSE(CloseConsole());
    EXPECT_EQ(Backend.Calls, TCalls{});
    EXPECT_FALSE(ConsoleOpen());

    // Different answers for the second console: size and window must be asked for again and not
    // remembered from the first.
    Backend.Largest = {80, 25};
    Backend.Window = 500;
    ASSERT_TRUE(OpenConsole("T"));
    EXPECT_EQ(Backend.Calls.front(), "AllocConsole()");
    EXPECT_NE(std::find(Backend.Calls.begin(), Backend.Calls.end(), "MakeTopmost(500)"), Backend.Calls.end());
    EXPECT_EQ(ConsoleColumns(), 80);
    EXPECT_EQ(ConsoleRows(), 25);
    EXPECT_EQ(ConsoleAttr(), 7);
}

// Needs no backend or open console, since the result depends on the event number alone. Returning
// true tells the system that the event has been dealt with.
TEST(ConsoleBreakHandlerTest, HandlesCtrlCCtrlBreakAndCloseOnly) {
    const std::pair<std::uint32_t, bool> cases[] = {{0, true},  {1, true},  {2, true},           {3, false},
                                                    {5, false}, {6, false}, {0xFFFFFFFFu, false}};
    for (const auto& [event, handled] : cases)
        EXPECT_EQ(ConsoleBreakHandler(event), handled) << "event " << event;
}

TEST(ConsoleTitleTest, NamesTheProcessInUnsignedDecimal) {
    TConsoleTestBackend backend;
    SetConsoleBackend(&backend);
    const std::pair<std::uint32_t, const char*> cases[] = {
        {4242, "tarnwick PID#4242 - console"},
        {0, "tarnwick PID#0 - console"},
        {4294967295u, "tarnwick PID#4294967295 - console"}};
    for (const auto& [pid, title] : cases) {
        // The same backend changes its answer between calls, so the title has to ask for the
        // process each time and not keep an earlier one.
        backend.Pid = pid;
        EXPECT_EQ(ConsoleTitleForProcess(), title);
    }
    // The backend is a local of this test, which has no fixture to detach it before it is
    // destroyed.
    SetConsoleBackend(nullptr);
}

} // namespace
