#pragma once

#include <string>
#include <string_view>

// What --version prints, for the window and the converter alike: the program and its version, then
// the copyright and the licence, as GNU programs give them.
inline std::string VersionText(std::string_view program, std::string_view version) {
    std::string text(program);
    text += ' ';
    text += version;
    text += "\n"
            "Copyright (C) 2026 the tarnwick authors\n"
            "License MIT: <https://opensource.org/licenses/MIT>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}
