#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A settings file of the given number of entries spread over the given number of sections, with
// names and values like the program's own. accent puts a Windows-1252 letter in every value, so
// that the text is not plain ASCII.
inline std::vector<std::uint8_t> SettingsFile(int lines, int sections, bool accent = false) {
    std::string text;
    const int perSection = lines / sections;
    for (int s = 0; s < sections; ++s) {
        text += "[Section_" + std::to_string(s) + "]\r\n";
        for (int i = 0; i < perSection; ++i)
            text += "Dlg_Entry" + std::to_string(i) + ".InitialDir=/home/user/pictures/" +
                    (accent ? "\xE9" : "") + "level" + std::to_string(i) + "\r\n";
    }
    return {text.begin(), text.end()};
}
