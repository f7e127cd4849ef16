#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the program. The message is what the user reads; the kind names the
// family of the failure for the fatal start-up and shutdown report.
class TError : public std::runtime_error {
  public:
    TError(std::string kind, const std::string& message)
        : std::runtime_error(message), Kind_(std::move(kind)) {}
    explicit TError(const std::string& message) : TError("Error", message) {}
    // A failure on a named file (as the caller named it) with the system's error code (0: none, or
    // already in the message), for callers that add them to the text.
    TError(std::string kind, const std::string& message, std::string path, int systemError)
        : std::runtime_error(message), Kind_(std::move(kind)), Path_(std::move(path)),
          SystemError_(systemError) {}

    const std::string& Kind() const noexcept { return Kind_; }
    const std::string& Path() const noexcept { return Path_; }
    int SystemError() const noexcept { return SystemError_; } // 0 when none was recorded

  private:
    std::string Kind_;
    std::string Path_;
    int SystemError_ = 0;
};

// Kinds used across the program, so that reports name a failure the same way everywhere.
namespace ErrorKind {
inline constexpr const char* FileOpen = "FileOpenError";
inline constexpr const char* FileCreate = "FileCreateError";
inline constexpr const char* Read = "ReadError";
inline constexpr const char* Write = "WriteError";
inline constexpr const char* InvalidGraphic = "InvalidGraphic";
inline constexpr const char* NotIndexed = "NotIndexedPicture"; // a true-colour PNG where indices are needed
inline constexpr const char* Convert = "ConvertError";
inline constexpr const char* TiledMap = "TiledMapError"; // a Tiled map that cannot be read as Mode 7 data
inline constexpr const char* List = "ListError";
inline constexpr const char* Assertion = "AssertionFailed";
inline constexpr const char* Range = "RangeError";
inline constexpr const char* Overflow = "IntOverflow";
} // namespace ErrorKind
