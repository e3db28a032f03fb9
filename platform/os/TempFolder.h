// The user's private temporary folder (mode 0700).
#pragma once
#include <QString>

// The user's private folder for temporary files: "$TMPDIR/zeq-<uid>/" ($TMPDIR unset,
// empty or relative = /tmp), created mode 0700 on first use and reused after. An existing
// entry is used only when it is a real folder (not a symbolic link) owned by the
// effective user; its mode is then tightened to 0700. Anything else throws EOSError.
// Returns the path with a trailing "/".
QString PrivateTempFolder();
