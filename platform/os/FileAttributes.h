// File attributes as far as they exist here: the owner's write bit.
#pragma once
#include <QString>

// Makes path writable by its owner (u+w), the nearest meaning of resetting a file's
// attributes to normal here. True when the file exists and is, or now is, owner-writable.
bool ClearFileAttributes(const QString& path);
