/*
 * Builds the holder inside a function on first call, so it is constructed whatever order static
 * initialisers run in; a file-scope object makes that call at start-up.
 */
#include "Runtime/GI/GlobalIlluminationState.h"

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct GlobalIlluminationStateInit
    {
        GlobalIlluminationStateInit() { GetGlobalIlluminationStateHolder(); }
    } gGlobalIlluminationStateInit;
}

RuntimeStatic<GlobalIlluminationState>& GetGlobalIlluminationStateHolder()
{
    static RuntimeStatic<GlobalIlluminationState> holder(kMemGI, 16, "", "", true, 0);
    return holder;
}

GlobalIlluminationState* GetGlobalIlluminationStateIfExists()
{
    return GetGlobalIlluminationStateHolder().GetIfExists();
}
