#pragma once

#include <QByteArray>
#include <QString>

// Writes a finished book under a temporary name beside its target and then
// puts it in place in one step, so that the target is never half-written.
//
// The new file gets the mode any new file of the user gets (the umask
// applies); a replaced regular file keeps its own mode. The final step
// replaces the directory entry, never what it points to: a symbolic link at
// the target is replaced as a link, and without `replace` nothing that exists
// by then is replaced at all (another program may have written it meanwhile).
class TargetWriter {
public:
    explicit TargetWriter(QString target);
    ~TargetWriter(); // an uncommitted temporary file is removed
    TargetWriter(const TargetWriter&) = delete;
    TargetWriter& operator=(const TargetWriter&) = delete;

    bool Open();
    bool Write(const QByteArray& data);
    bool Commit(bool replace);

    // After a failed call: why, in the system's words.
    QString ErrorString() const;
    // Commit(false) found an entry at the target.
    bool TargetExists() const { return targetExists; }

private:
    bool Fail(int error);
    void Discard();

    QString target;
    QString temporary;
    int fd = -1;
    int lastError = 0;
    bool targetExists = false;
};
