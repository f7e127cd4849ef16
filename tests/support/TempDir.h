#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh folder for one test, removed with everything in it when the test ends.
class TTempDir {
  public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        Root_ = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Root_, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Root() const { return Root_; }
    std::string Path(const std::string& name) const { return Root_ + "/" + name; }

    // Writes a file below the folder and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
        return path;
    }

    // The bytes of a file below the folder (or at an absolute path).
    std::vector<std::uint8_t> Read(const std::string& nameOrPath) const {
        std::string path = nameOrPath.front() == '/' ? nameOrPath : Path(nameOrPath);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The names in the folder, to catch stray temporary files.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string Root_;
};

// Replaces a file below the folder the way paint programs save: a new file renamed over the old one.
inline void SaveByRename(const TTempDir& folder, const std::string& name,
                         const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = folder.Write("." + name + ".part", bytes);
    std::filesystem::rename(temporary, folder.Path(name));
}
