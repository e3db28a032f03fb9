/*
 * Wraps a callback in start and commit, rolling back and rethrowing on failure, unless a
 * transaction is already open.
 */
#include "platform/sql/SqlTransaction.h"

void RunInOwnTransaction(TSqlConnection& sql, const std::function<void()>& Work)
{
    const bool own = !sql.InTransaction();
    if (own)
        sql.StartTransaction();
    try {
        Work();
        if (own)
            sql.Commit();
    } catch (...) {
        // A failing rollback is swallowed so that the first error reaches the caller.
        if (own && sql.Connected() && sql.InTransaction()) {
            try {
                sql.Rollback();
            } catch (...) {
            }
        }
        throw;
    }
}
