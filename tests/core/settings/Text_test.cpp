#include "Text.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

struct TDecodeCase {
    const char* Name;
    Bytes Input;
    std::string Expected; // UTF-8
};

void PrintTo(const TDecodeCase& c, std::ostream* out) {
    *out << c.Name;
}

class DecodeText_Cases : public testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeText_Cases, GivesTheText) {
    EXPECT_EQ(DecodeText(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, DecodeText_Cases,
    testing::Values(
        TDecodeCase{"Empty", {}, ""},
        // Without a mark every byte is a Windows-1252 character, the five unassigned ones included.
        TDecodeCase{"Ansi", {'A', 0xC4, 0x80, 0x81, 0xFF}, "A\u00C4\u20AC\u0081\u00FF"},
        TDecodeCase{"AnsiLooksLikeUtf8", {0xC3, 0xA4}, "\u00C3\u00A4"},
        TDecodeCase{"Utf8Mark", {0xEF, 0xBB, 0xBF, 'A', 0xC3, 0x84}, "A\u00C4"},
        TDecodeCase{"Utf8MarkOnly", {0xEF, 0xBB, 0xBF}, ""},
        TDecodeCase{"Utf8Malformed", {0xEF, 0xBB, 0xBF, 'A', 0xFF, 'B'}, "A\uFFFDB"},
        TDecodeCase{"Utf8EncodedSurrogate", {0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},
        TDecodeCase{"HalfAMarkIsAnsi", {0xEF, 0xBB}, "\u00EF\u00BB"},
        TDecodeCase{"Utf16LE", {0xFF, 0xFE, 'A', 0, 0xC4, 0}, "A\u00C4"},
        TDecodeCase{"Utf16BE", {0xFE, 0xFF, 0, 'A', 0, 0xC4}, "A\u00C4"},
        TDecodeCase{"Utf16SurrogatePair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
        TDecodeCase{"Utf16LoneSurrogate", {0xFF, 0xFE, 0x3D, 0xD8, 'A', 0}, "\uFFFDA"},
        TDecodeCase{"Utf16OddByte", {0xFF, 0xFE, 'A', 0, 'B'}, "A\uFFFD"},
        // A NUL character ends the text; a zero byte inside a UTF-16 character does not.
        TDecodeCase{"AnsiNul", {'a', 'b', 0, 'c'}, "ab"},
        TDecodeCase{"Utf8Nul", {0xEF, 0xBB, 0xBF, 'a', 0, 'b'}, "a"},
        TDecodeCase{"Utf16Nul", {0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}, "a"},
        TDecodeCase{"Utf16ZeroByte", {0xFF, 0xFE, 0x00, 0x01, 'b', 0}, "\u0100b"},
        TDecodeCase{"Utf16BEZeroByte", {0xFE, 0xFF, 0x01, 0x00, 0, 'b'}, "\u0100b"},
        TDecodeCase{"NulFirst", {0, 'a'}, ""}),
    [](const testing::TestParamInfo<TDecodeCase>& info) { return std::string(info.param.Name); });

TEST(DecodeText, ReadsALargeTextWhole) {
    // More than the converter's buffers hold at once, with a character that needs two UTF-8 bytes.
    std::string ansi(100000, 'x');
    ansi[50000] = static_cast<char>(0xE4);
    std::string text = DecodeText(BytesOf(ansi));
    ASSERT_EQ(text.size(), 100001u);
    EXPECT_EQ(text.substr(49999, 4), "x\u00E4x");
}

TEST(SplitLines, EndsLinesAtCrLfCrAndLf) {
    struct TCase {
        std::string Text;
        std::vector<std::string_view> Lines;
    };
    const TCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r", {"a"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitLines(c.Text), c.Lines) << testing::PrintToString(c.Text);
}

TEST(EncodeWindows1252, WritesWhatTheCodePageHoldsAndQuestionMarksForTheRest) {
    struct TCase {
        std::string Text;
        Bytes Expected;
        bool Fits;
    };
    const TCase cases[] = {
        {"", {}, true},
        {"A\u00C4\u20AC\u0081", {'A', 0xC4, 0x80, 0x81}, true},
        {"\u0100", {'?'}, false},
        {"a\U0001F600b", {'a', '?', 'b'}, false}, // one mark per character, not per UTF-16 unit
        {"x\xFFy", {'x', '?', 'y'}, false},       // malformed UTF-8
        {"\u00A0\u2026", {0xA0, 0x85}, true},
        {"a\uFEFFb\u200B", {'a', '?', 'b', '?'}, false}, // invisible characters are replaced, not dropped
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EncodeWindows1252(c.Text), c.Expected) << c.Text;
        EXPECT_EQ(FitsWindows1252(c.Text), c.Fits) << c.Text;
    }
}

TEST(EncodeWindows1252, GivesBackEveryByteThatWasDecoded) {
    Bytes all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<std::uint8_t>(b));
    std::string text = DecodeText(all);
    EXPECT_TRUE(FitsWindows1252(text));
    EXPECT_EQ(EncodeWindows1252(text), all);
}

TEST(CompareText, IgnoresLetterCaseButNotAccents) {
    struct TCase {
        const char* A;
        const char* B;
        int Order;
    };
    const TCase cases[] = {
        {"A", "a", 0},
        {"\u00C4", "\u00E4", 0},
        {"Form_Main", "FORM_MAIN", 0},
        {"\u00C4pfel", "\u00E4PFEL", 0},
        {"a", "B", -1}, // bytewise "B" would come first
        {"Form_Main", "zeta", -1},
        {"a", "\u00E4", -1},
        {"\u00E4", "b", -1},
        {"ab", "abc", -1},
        {"", "a", -1},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CompareText(c.A, c.B), c.Order) << c.A << " / " << c.B;
        EXPECT_EQ(CompareText(c.B, c.A), -c.Order) << c.B << " / " << c.A;
        std::string keyA = CollationKey(c.A);
        std::string keyB = CollationKey(c.B);
        EXPECT_EQ((keyA > keyB) - (keyA < keyB), c.Order) << "keys of " << c.A << " / " << c.B;
    }
}

// Run once in this process and, by the test below, again under other locale settings.
TEST(NameCollation, IgnoresCaseInTheProcessLocale) {
    EXPECT_EQ(CompareText("CONSOLE", "console"), 0);
    EXPECT_EQ(CompareText("\u00C4", "\u00E4"), 0);
    EXPECT_LT(CompareText("a", "b"), 0);
    EXPECT_GT(CompareText("Z", "a"), 0); // a language's order, not the code points'
}

// The program must treat "A" and "a" as one name whatever the environment says, including none at all.
TEST(NameCollation, IgnoresCaseWhateverTheLocaleSettings) {
    const std::vector<std::vector<std::string>> environments = {
        {},
        {"LANG=C"},
        {"LC_ALL=POSIX"},
        {"LANG=C.UTF-8"},
        {"LANG=de_DE.UTF-8"},
        {"LC_ALL=sv_SE.UTF-8", "LANG=C"},
        {"LANG=tr_TR.UTF-8"},
    };
    for (const auto& environment : environments) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(ends[1], 1);
            ::close(ends[0]);
            std::vector<char*> env;
            for (const std::string& setting : environment)
                env.push_back(const_cast<char*>(setting.c_str()));
            env.push_back(nullptr);
            char filter[] = "--gtest_filter=NameCollation.IgnoresCaseInTheProcessLocale";
            char* argv[] = {const_cast<char*>("tarnwick_core_tests"), filter, nullptr};
            ::execve("/proc/self/exe", argv, env.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        std::string output;
        char buffer[1024];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        ::close(ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string label = testing::PrintToString(environment);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << "\n" << output;
        // A filter that matched nothing would pass too.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << label << "\n" << output;
    }
}

} // namespace
