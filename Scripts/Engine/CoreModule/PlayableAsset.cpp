// ZolvaEngine.Playables.PlayableAsset and PlayableBehaviour: the script classes through which the
// native playable graph asks script code for content. The graph calls the two static entries by
// name with a result address; the asset's own virtual members answer.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayableAsset.h"
#include "Scripts/Engine/CoreModule/PlayableBinding.h"

#include <cstring>

namespace ZolvaEngine
{
namespace Playables
{
struct PlayableBehaviour
{
    kavrin::Object header;
};

namespace
{
kavrin::Method* PlayableAssetMember(const char* name, int params)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Playables_PlayableAsset, name, params);
}

void PlayableAsset_ctor(PlayableAsset* self) { ScriptableObject_ctor(&self->base); }
double PlayableAsset_get_duration(PlayableAsset*) { return PlayableBinding_get_DefaultDuration(); }
kavrin::ArrayOf<PlayableBinding>* PlayableAsset_get_outputs(PlayableAsset*) { return PlayableBinding_get_None(); }

// The graph hands a result address; zero is refused before anything runs, and nothing is written.
void* PlayableResultAddress(intptr_t address)
{
    if (address == 0)
        kavrin_raise_argument("The result address cannot be 0.", "ptr");
    return reinterpret_cast<void*>(address);
}

void PlayableAsset_Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, intptr_t ptr)
{
    void* target = PlayableResultAddress(ptr);
    Playable result{kNullPlayableHandle};
    // A destroyed asset compares equal to null: it makes the null playable.
    if (asset != nullptr && !Object_op_Equality(&asset->base.base, nullptr))
        result = kavrin::CallVirtual<Playable>(PlayableAssetMember("CreatePlayable", 2), asset, graph, owner);
    std::memcpy(target, &result, sizeof(result));
}

void PlayableAsset_Internal_GetPlayableAssetDuration(PlayableAsset* asset, intptr_t ptrToDouble)
{
    void* target = PlayableResultAddress(ptrToDouble);
    if (asset == nullptr)
        kavrin_raise_null_reference();
    const double duration = kavrin::CallVirtual<double>(PlayableAssetMember("get_duration", 0), asset);
    std::memcpy(target, &duration, sizeof(duration));
}

void PlayableBehaviour_ctor(PlayableBehaviour*) {}
// A shallow copy of the same type: every field copied, referenced objects shared.
kavrin::Object* PlayableBehaviour_Clone(PlayableBehaviour* self) { return kavrin_object_clone(&self->header); }
}
}
}

using namespace ZolvaEngine::Playables;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableAsset, PlayableAsset, ZolvaEngine::kCoreModuleAssembly,
                   "public abstract class ZolvaEngine.Playables.PlayableAsset : ZolvaEngine.ScriptableObject")
    KAVRIN_METHOD(PlayableAsset_ctor, "protected .ctor()")
    KAVRIN_METHOD(PlayableAsset_Internal_CreatePlayable, "internal static Internal_CreatePlayable(asset, graph, go, ptr)")
    KAVRIN_METHOD(PlayableAsset_Internal_GetPlayableAssetDuration, "internal static Internal_GetPlayableAssetDuration(asset, ptrToDouble)")
    KAVRIN_METHOD(PlayableAsset_get_duration, "public virtual get_duration()")
    KAVRIN_METHOD(PlayableAsset_get_outputs, "public virtual get_outputs()")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Playables.Playable CreatePlayable(ZolvaEngine.Playables.PlayableGraph graph, "
                    "ZolvaEngine.GameObject owner)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableBehaviour, PlayableBehaviour, ZolvaEngine::kCoreModuleAssembly,
                   "public abstract class ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_METHOD(PlayableBehaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(PlayableBehaviour_Clone, "public virtual Clone()")
KAVRIN_END_CLASS()
