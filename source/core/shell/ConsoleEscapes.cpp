#include "ConsoleEscapes.h"

namespace {

// The console numbers colours blue, green, red from bit 0 up; ANSI numbers them red, green, blue.
unsigned AnsiColor(unsigned consoleColor) {
    return ((consoleColor & 1u) << 2) | (consoleColor & 2u) | ((consoleColor & 4u) >> 2);
}

bool IsBright(unsigned consoleColor) {
    return (consoleColor & 8u) != 0;
}

} // namespace

std::string TitleSequence(std::string_view title) {
    std::string text = "\x1b]0;";
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < title.size()) {
            const auto next = static_cast<unsigned char>(title[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        text += title[i];
    }
    text += '\a';
    return text;
}

std::string AttributeSequence(std::uint16_t attribute) {
    const unsigned foreground = attribute & 0x0Fu;
    const unsigned background = (attribute >> 4) & 0x0Fu;
    const unsigned fg = (IsBright(foreground) ? 90u : 30u) + AnsiColor(foreground);
    const unsigned bg = (IsBright(background) ? 100u : 40u) + AnsiColor(background);
    // 0 first, so that no bold or underline from before survives.
    return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

std::string CursorPositionSequence(int column, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string EraseCharactersSequence(std::uint32_t count) {
    return "\x1b[" + std::to_string(count) + "X";
}

std::string CursorVisibleSequence(bool visible) {
    return visible ? "\x1b[?25h" : "\x1b[?25l";
}
