#pragma once
// A file written under a temporary name next to its target and renamed over it only when
// the writer finished, so a failed write leaves nothing under the final name. The
// temporary file is created exclusively and written only through the descriptor opened
// then; the rename replaces whatever holds the final name, a symbolic link included,
// without following it.
#include <QFile>
#include <QString>

#include <memory>

class QTemporaryFile;

class TAsideFile
{
public:
    explicit TAsideFile(const QString& target);
    ~TAsideFile(); // removes the temporary file unless committed
    TAsideFile(const TAsideFile&) = delete;
    TAsideFile& operator=(const TAsideFile&) = delete;

    // Open for writing; same folder as the target, so the rename stays on one disk.
    QFile& File();
    // Replaces the target with the written file, keeping a regular file's mode (and owner,
    // when this process may give files away); throws Exception when it cannot, or when the
    // target is read-only (not writable for us, or without any write bit).
    void Commit();

private:
    QString target_;
    std::unique_ptr<QTemporaryFile> temp_;
    bool done_ = false;
};
