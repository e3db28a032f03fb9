// Running work in a transaction of its own when the caller has none.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <functional>

// Runs Work in a transaction of its own when the connection has none (committed after it,
// rolled back when it throws); inside the caller's transaction it is left to the caller.
void RunInOwnTransaction(TSqlConnection& sql, const std::function<void()>& Work);
