#pragma once
// A file written under a temporary name next to its target and renamed over it only when
// the writer finished, so a failed write leaves nothing under the final name and the old
// file as it was. The temporary file is created exclusively, written only through the
// descriptor opened then and held locked while its writer lives; the rename replaces
// whatever holds the final name, a symbolic link included, without following it. What an
// interrupted run left beside the target (a temporary file no live writer holds) is
// removed by the next writer of the same target.
#include <QIODevice>
#include <QString>

#include <memory>

class TAsideFile
{
public:
    // Throws Exception naming the target and the system's reason when it cannot be made.
    explicit TAsideFile(const QString& target);
    ~TAsideFile(); // removes the temporary file unless committed
    TAsideFile(const TAsideFile&) = delete;
    TAsideFile& operator=(const TAsideFile&) = delete;

    // Open for writing; same folder as the target, so the rename stays on one disk. After
    // the first failed write it refuses every other (errorString holds the reason).
    QIODevice& File();
    // The system's reason of the first failed write; empty while none failed.
    QString Error() const;
    // The temporary file's path (for writers that can only write by name).
    QString TemporaryName() const;
    // Writes what is pending, syncs and replaces the target with the written file, keeping a
    // regular file's mode (and owner, when this process may give files away); throws
    // Exception naming the target and the system's reason ("No space left on device") of
    // the first failure, or when the target is read-only (not writable for us, or without
    // any write bit), the target untouched.
    void Commit();

    class TDevice;

private:
    QString target_;
    QString shown_; // as the caller named it
    QString temp_;
    std::unique_ptr<TDevice> device_;
    bool done_ = false;
};

// Removes the temporary files TAsideFile left for target in an interrupted run: those no
// live writer holds. Called by every new TAsideFile of that target.
void RemoveStaleAsideFiles(const QString& target);
