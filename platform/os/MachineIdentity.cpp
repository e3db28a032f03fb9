// Machine identity from the network interfaces, the host name and the user database.
#include "platform/os/MachineIdentity.h"

#include "platform/os/MacAddress.h"
#include "platform/os/NetworkInterfaces.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// Each function asks the system anew, except that a MAC address, once found, is kept in a
// process-wide cache that later calls read without listing the interfaces.
QString IPLocal()
{
    return PickLocalIPv4(ListNetworkInterfaces());
}

QString NomeComputador()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name).left(15);
}

QString NomeUsuario()
{
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        passwd pw;
        passwd* found = nullptr;
        const int rc = getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles, 4096 to 8192 and so on. At 1
        // MiB the growth ends and the error gives an empty name.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name)
            return {};
        return QString::fromLocal8Bit(found->pw_name);
    }
}

TMacAddressCache& EnderecoMACCache()
{
    static TMacAddressCache cache;
    return cache;
}

QString EnderecoMAC()
{
    return EnderecoMACCache().Get();
}
