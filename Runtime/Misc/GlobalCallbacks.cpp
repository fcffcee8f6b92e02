#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    constinit GlobalCallbacks gGlobalCallbacks;
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    return gGlobalCallbacks;
}
