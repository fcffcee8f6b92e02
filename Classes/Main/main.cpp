// The process entry of the application shell (see ZolvaShellMain).

#include "Classes/ShellMain.h"

int main(int argc, char** argv)
{
    SetShellRunEndsProcess(true);
    return ZolvaShellMain(argc, argv);
}
