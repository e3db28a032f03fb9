// The watchdog's executable.
#include "service/UZEQWardexSvc.h"

int main(int argc, char** argv)
{
    return ZEQWardexMain(argc, argv);
}
