#pragma once
// A file written under a temporary name next to its target and renamed over it only when
// the writer finished, so a failed export leaves nothing under the chosen name.
#include <QString>

class TAsideFile
{
public:
    explicit TAsideFile(const QString& target);
    ~TAsideFile(); // removes the temporary file unless committed
    TAsideFile(const TAsideFile&) = delete;
    TAsideFile& operator=(const TAsideFile&) = delete;

    // Where the writer writes (same folder as the target, so the rename stays on one disk).
    const QString& Path() const { return temp_; }
    // Replaces the target with the written file; throws Exception when it cannot.
    void Commit();

private:
    QString target_;
    QString temp_;
    bool done_ = false;
};
