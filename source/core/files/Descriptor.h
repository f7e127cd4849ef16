#pragma once

#include <unistd.h>

// Closes a descriptor on every way out of a scope.
class TDescriptor {
  public:
    TDescriptor() = default;
    explicit TDescriptor(int fd) : Fd_(fd) {}
    ~TDescriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    TDescriptor(TDescriptor&& other) noexcept : Fd_(other.Fd_) { other.Fd_ = -1; }
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        if (this != &other) {
            if (Fd_ >= 0) ::close(Fd_);
            Fd_ = other.Fd_;
            other.Fd_ = -1;
        }
        return *this;
    }
    int Get() const { return Fd_; }
    // Closes now and reports whether the close succeeded (a failed close can lose written data).
    bool Close() {
        const int fd = Fd_;
        Fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int Fd_ = -1;
};
