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
    testing::Values(TDecodeCase{"Empty", {}, ""},
                    // Without a mark, text that is no valid UTF-8 was written by an earlier version: every
                    // byte is a Windows-1252 character, the five unassigned ones included.
                    TDecodeCase{"Ansi", {'A', 0xC4, 0x80, 0x81, 0xFF}, "A\u00C4\u20AC\u0081\u00FF"},
                    TDecodeCase{"Utf8WithoutMark", {0xC3, 0xA4}, "\u00E4"},
                    TDecodeCase{"CyrillicWithoutMark",
                                {0xD0, 0xA0, 0xD0, 0xB0, 0xD0, 0xB1, 0xD0, 0xBE, 0xD1, 0x87},
                                "\u0420\u0430\u0431\u043E\u0447"},
                    TDecodeCase{"CjkWithoutMark", {0xE5, 0x9B, 0xBE, 0xE7, 0x89, 0x87}, "\u56FE\u7247"},
                    TDecodeCase{"LargestCodePoint", {0xF4, 0x8F, 0xBF, 0xBF}, "\U0010FFFF"},
                    // One byte that does not fit makes the whole file an earlier version's.
                    TDecodeCase{"Utf8ThenAnsiByte", {0xD0, 0xAF, 0xE4}, "\u00D0\u00AF\u00E4"},
                    TDecodeCase{"Overlong", {0xC0, 0xAF}, "\u00C0\u00AF"},
                    TDecodeCase{"OverlongThreeBytes", {0xE0, 0x9F, 0xBF}, "\u00E0\u0178\u00BF"},
                    TDecodeCase{"Surrogate", {0xED, 0xA0, 0x80}, "\u00ED\u00A0\u20AC"},
                    TDecodeCase{"PastLargestCodePoint", {0xF4, 0x90, 0x80, 0x80}, "\u00F4\u0090\u20AC\u20AC"},
                    TDecodeCase{"CutShort", {'a', 0xE5, 0x9B}, "a\u00E5\u203A"},
                    TDecodeCase{"LoneContinuation", {0x80, 'a'}, "\u20ACa"},
                    // What follows the NUL that ends the text does not decide the encoding.
                    TDecodeCase{"Utf8BeforeNul", {0xC3, 0xA4, 0, 0xFF}, "\u00E4"},
                    TDecodeCase{"Utf8Mark", {0xEF, 0xBB, 0xBF, 'A', 0xC3, 0x84}, "A\u00C4"},
                    TDecodeCase{"Utf8MarkOnly", {0xEF, 0xBB, 0xBF}, ""},
                    TDecodeCase{"Utf8Malformed", {0xEF, 0xBB, 0xBF, 'A', 0xFF, 'B'}, "A\uFFFDB"},
                    TDecodeCase{
                        "Utf8EncodedSurrogate", {0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},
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

TEST(EncodeText, WritesUtf8WithoutAMarkAndReplacesMalformedSequences) {
    struct TCase {
        std::string Text;
        std::string Expected;
    };
    const TCase cases[] = {
        {"", ""},
        {"A\u00C4\u20AC\u0081", "A\u00C4\u20AC\u0081"},
        {"\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B",
         "\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B"},
        {"\u56FE\u7247/\u753B\u50CF", "\u56FE\u7247/\u753B\u50CF"},
        {"a\U0001F600b", "a\U0001F600b"},
        {"a\uFEFFb\u200B", "a\uFEFFb\u200B"}, // invisible characters are kept, not dropped
        {"x\xFFy", "x\uFFFDy"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"cut \xE5\x9B", "cut \uFFFD"},
    };
    for (const TCase& c : cases) {
        const Bytes bytes = EncodeText(c.Text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Expected) << c.Text;
        EXPECT_EQ(DecodeText(bytes), c.Expected) << c.Text;
    }
}

TEST(EncodeText, KeepsEveryCharacterOfAnEarlierVersionsFile) {
    Bytes all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<std::uint8_t>(b));
    const std::string text = DecodeText(all);
    const Bytes written = EncodeText(text);
    EXPECT_TRUE(IsValidUtf8(std::string_view(reinterpret_cast<const char*>(written.data()), written.size())));
    EXPECT_EQ(DecodeText(written), text);
    EXPECT_EQ(text.substr(text.size() - 4), "\u00FE\u00FF");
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
