/*
 * Implements the descriptor owner: Release hands the descriptor over, Reset closes the old one and
 * adopts the new one, and MakePipe fills two owners from one pipe2 call.
 */
#include "base/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

int UniqueFd::Release()
{
    const int owned = fd;
    fd = -1;
    return owned;
}

void UniqueFd::Reset(int other)
{
    if (fd >= 0)
        ::close(fd);
    fd = other;
}

bool UniqueFd::Close()
{
    if (fd < 0)
        return true;
    // Release comes first, so the object owns nothing even when close fails.
    return ::close(Release()) == 0;
}

bool UniqueFd::MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd, int flags)
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, flags) != 0) {
        readEnd.Reset();
        writeEnd.Reset();
        return false;
    }
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}
