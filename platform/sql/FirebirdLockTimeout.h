// Lock waits of Firebird transactions, bounded per attachment.
#pragma once

// Qt's Firebird driver starts every transaction, its own and the per-statement ones, with
// the engine's default parameters: wait for a lock without limit. The SQL layer stands in
// for the client library's isc_start_transaction and gives the transactions of a registered
// attachment a lock timeout instead (seconds; 0 no wait, -1 the engine's default).
// Safe from several threads.
void SetFirebirdLockTimeout(unsigned attachment, int seconds);
void ForgetFirebirdAttachment(unsigned attachment);
