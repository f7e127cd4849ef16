#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the program. The message is what the user reads; the kind names the
// family of the failure for the fatal start-up and shutdown report.
class TError : public std::runtime_error {
public:
    TError(std::string kind, const std::string& message) : std::runtime_error(message), Kind_(std::move(kind)) {}
    explicit TError(const std::string& message) : TError("Error", message) {}

    const std::string& Kind() const noexcept { return Kind_; }

private:
    std::string Kind_;
};

// Kinds used across the program, so that reports name a failure the same way everywhere.
namespace ErrorKind {
inline constexpr const char* FileOpen = "FileOpenError";
inline constexpr const char* FileCreate = "FileCreateError";
inline constexpr const char* Read = "ReadError";
inline constexpr const char* Write = "WriteError";
inline constexpr const char* InvalidGraphic = "InvalidGraphic";
inline constexpr const char* Convert = "ConvertError";
inline constexpr const char* List = "ListError";
inline constexpr const char* Assertion = "AssertionFailed";
inline constexpr const char* Range = "RangeError";
inline constexpr const char* Overflow = "IntOverflow";
} // namespace ErrorKind
