// The process entry of the application shell (see ZolvaShellMain).

#include "Classes/ShellMain.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"

int main(int argc, char** argv)
{
    // The process ends with this run: the player's clean-up finalizes the script objects for good.
    SetEnginePlayerFinalizesScriptObjects(true);
    SetShellRunEndsProcess(true);
    return ZolvaShellMain(argc, argv);
}
