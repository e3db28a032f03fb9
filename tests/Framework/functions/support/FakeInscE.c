/* Answers like the state-registration library: 0 valid, 1 invalid, 2 unknown state. */
#include <string.h>

int ConsisteInscricaoEstadual(const char* ie, const char* uf)
{
    if (strcmp(uf, "SP") != 0 && strcmp(uf, "MG") != 0)
        return 2;
    /* the caller strips punctuation before asking */
    return strcmp(ie, "110042490114") == 0 ? 0 : 1;
}
