#pragma once

// Kind of database behind a connection.
enum TTipoBanco { tbInterbase, tbMySQL, tbOracle, tbSQLServer, tbODBC };
