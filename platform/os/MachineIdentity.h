// Who and where this process runs: address, host, user and MAC for the presence answer.
#pragma once
#include <QString>

class TMacAddressCache;

// Who and where this process runs, for the presence answer.

// The first IPv4 address of an interface that is up and not loopback; "127.0.0.1" when none.
QString IPLocal();

// The host name cut to 15 characters; empty when it cannot be read.
QString NomeComputador();

// Login name of the effective user; empty when the user has no account entry.
QString NomeUsuario();

// The MAC address ("XX-XX-XX-XX-XX-XX") of the first non-loopback interface with a
// non-zero address, or empty; remembered once found (an empty result is looked up again).
QString EnderecoMAC();

// The process-wide cache behind EnderecoMAC.
TMacAddressCache& EnderecoMACCache();
