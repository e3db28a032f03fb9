// The Firebird client's own threads stopped before the process ends.
#pragma once

// Once the client library is in use: at exit, before the libraries unload, the client
// is shut down (its attachments detached, its threads joined). Otherwise a thread of the
// embedded engine can still be unloading a plug-in while the process's exit runs.
void ShutDownFirebirdAtExit();
