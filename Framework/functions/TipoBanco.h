// The kinds of database a connection may stand on.
#pragma once

// Kind of database behind a connection.
enum TTipoBanco { tbInterbase, tbMySQL, tbOracle, tbSQLServer, tbODBC };
