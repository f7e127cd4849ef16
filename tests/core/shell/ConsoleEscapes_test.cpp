#include "ConsoleEscapes.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleEscapesTest, AttributeMapsConsoleColourBitsToAnsiColours) {
    const struct {
        std::uint16_t Attribute;
        const char* Sequence;
    } cases[] = {
        {0x07, "\x1b[0;37;40m"},   // light grey on black
        {0x01, "\x1b[0;34;40m"},   // blue
        {0x02, "\x1b[0;32;40m"},   // green
        {0x03, "\x1b[0;36;40m"},   // cyan
        {0x04, "\x1b[0;31;40m"},   // red
        {0x05, "\x1b[0;35;40m"},   // magenta
        {0x06, "\x1b[0;33;40m"},   // brown/yellow
        {0x08, "\x1b[0;90;40m"},   // dark grey
        {0x0C, "\x1b[0;91;40m"},   // bright red
        {0x0F, "\x1b[0;97;40m"},   // white
        {0x17, "\x1b[0;37;44m"},   // on blue
        {0x47, "\x1b[0;37;41m"},   // on red
        {0x9E, "\x1b[0;93;104m"},  // yellow on bright blue
        {0xF0, "\x1b[0;30;107m"},  // black on white
        {0xFF07, "\x1b[0;37;40m"}, // bits above the background are ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeSequence(c.Attribute), c.Sequence) << "attribute " << c.Attribute;
}

TEST(ConsoleEscapesTest, TitleDropsControlCharactersThatWouldEndOrInjectASequence) {
    const struct {
        const char* Title;
        const char* Sequence;
    } cases[] = {
        {"tarnwick PID#12 - console", "\x1b]0;tarnwick PID#12 - console\a"},
        {"", "\x1b]0;\a"},
        {"a\ab\x1b]0;c\x1b\\d\x7f", "\x1b]0;ab]0;c\\d\a"}, // BEL, ESC, DEL
        {"x\xc2\x9c"
         "y\xc2\x9bz",
         "\x1b]0;xyz\a"}, // C1 ST and CSI in UTF-8
        {"\xc3\x84pfel \xc2\xa0\xe2\x82\xac", "\x1b]0;\xc3\x84pfel \xc2\xa0\xe2\x82\xac\a"}, // text kept
        {"end\xc2", "\x1b]0;end\xc2\a"}, // a cut-off lead byte is not a control
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleSequence(c.Title), c.Sequence);
}

TEST(ConsoleEscapesTest, CursorSequencesCountFromOne) {
    EXPECT_EQ(CursorPositionSequence(0, 0), "\x1b[1;1H");
    EXPECT_EQ(CursorPositionSequence(2, 1), "\x1b[2;3H");
    EXPECT_EQ(EraseCharactersSequence(100), "\x1b[100X");
    EXPECT_EQ(CursorVisibleSequence(false), "\x1b[?25l");
    EXPECT_EQ(CursorVisibleSequence(true), "\x1b[?25h");
}

} // namespace
