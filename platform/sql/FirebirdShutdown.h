// The Firebird client's own threads stopped before the process ends.
#pragma once

// Once the client library is in use: at exit, before the libraries unload, the client
// is shut down (its attachments detached, its threads joined). Otherwise a thread of the
// embedded engine can still be unloading a plug-in while the process's exit runs.
void ShutDownFirebirdAtExit();

// For a program that ends itself on SIGTERM and SIGINT, closing its connections first: the
// client library watches those signals too and would shut its engine down at once, under
// the program's own end. Its handler still passes the signals on to the program's.
void LeaveSignalsToTheProgram();
