#pragma once

// Owns one file descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : fd(fd)
    {
    }
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept
        : fd(other.Release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the owned descriptor (if any) and owns `other` instead.
    void Reset(int other = -1);
    // Closes now; false when close() reported an error (a write may be lost).
    bool Close();

    // A pipe with pipe2 `flags` (O_CLOEXEC, O_NONBLOCK); false, both ends
    // closed, when none could be made.
    static bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd, int flags);

private:
    int fd = -1;
};
