// The natives of ZolvaEngine.CullingGroup (disposal, and the finaliser's report of a group that
// was never disposed) and ZolvaEngine.Playables.PlayableHandle (validity and the playable's type).

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
    void CullingGroup_DisposeInternal(ScriptingObjectPtr self)
    {
        // The script object is only the wrapper: ScriptingPointerSelf gives the native group as a
        // reference, and the dispose function takes its address.
        DisposeCullingGroup(&ScriptingPointerSelf<CullingGroup>(self));
    }

    // Runs on the runtime's finaliser thread.
    void CullingGroup_FinalizerFailure(ScriptingObjectPtr self)
    {
        CullingGroupFinalizerFailure(&ScriptingPointerSelf<CullingGroup>(self));
    }

    bool PlayableHandle_IsValid_Injected(HPlayable& handle)
    {
        return IsPlayableHandleValid(handle);
    }

    ScriptingObjectPtr PlayableHandle_GetPlayableType_Injected(HPlayable& handle)
    {
        ScriptingClassPtr type = GetPlayableTypeFromHandle(handle);
        // A playable without a type gives the script null; the conversion to a System.Type object
        // is made only for a class that exists.
        return type != nullptr ? ScriptingClassGetSystemTypeObject(type) : nullptr;
    }

    // Nothing here uses these four objects after their construction, which pairs each text with
    // its function during static initialisation. The text is namespace, class, two colons and
    // method name, so a rename on the script side has to be repeated here.
    ScriptingBindingNative s_CullingGroupDispose("ZolvaEngine.CullingGroup::DisposeInternal", &CullingGroup_DisposeInternal);
    ScriptingBindingNative s_CullingGroupFinalizerFailure("ZolvaEngine.CullingGroup::FinalizerFailure", &CullingGroup_FinalizerFailure);
    ScriptingBindingNative s_PlayableIsValid("ZolvaEngine.Playables.PlayableHandle::IsValid_Injected", &PlayableHandle_IsValid_Injected);
    ScriptingBindingNative s_PlayableType("ZolvaEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                                          &PlayableHandle_GetPlayableType_Injected);
}
