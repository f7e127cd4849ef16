#pragma once

// The README's sections of code for a game ("Use it in a game", "Compressed Mode 7 data") and their
// code blocks, so that tests run what it shows.

#include "TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

// The README's section under "## title", up to the next section.
inline std::string ReadmeSection(const std::string& title) {
    TTempDir unused;
    const std::vector<std::uint8_t> bytes = unused.Read(TARNWICK_SAMPLES_DIR "/../README.md");
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t start = text.find("## " + title + "\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find("\n## ", start + 1) - start);
}

inline std::string ReadmeGameSection() {
    return ReadmeSection("Use it in a game");
}

// The code blocks of a section, in order, each without its fences.
inline std::vector<std::string> CodeBlocks(const std::string& section) {
    std::vector<std::string> blocks;
    for (std::size_t at = section.find("```"); at != std::string::npos;) {
        const std::size_t body = section.find('\n', at) + 1;
        const std::size_t end = section.find("\n```", body);
        if (end == std::string::npos) break;
        blocks.push_back(section.substr(body, end - body + 1));
        at = section.find("```", end + 4);
    }
    return blocks;
}

// Which block of the section is which.
namespace ReadmeGameBlock {
inline constexpr std::size_t Convert = 0, Include = 1, Setup = 2, Layout = 3, Commands = 4, Count = 5;
}

namespace ReadmeCompressedBlock {
inline constexpr std::size_t Convert = 0, Include = 1, Load = 2, Layout = 3, Commands = 4, Count = 5;
}
