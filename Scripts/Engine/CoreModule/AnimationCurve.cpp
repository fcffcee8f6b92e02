// ZolvaEngine.AnimationCurve: owns a native curve from construction to finalisation; key frames
// cross to native code as their seven-field records.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
using KeyframeArray = kavrin::ArrayOf<Keyframe>;

KAVRIN_EXTERN(AnimationCurve_Internal_Create, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(KeyframeArray*));
KAVRIN_EXTERN(AnimationCurve_Internal_Destroy, "ZolvaEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(AnimationCurve_AddKey_Internal_Injected, "ZolvaEngine.AnimationCurve::AddKey_Internal_Injected(ZolvaEngine.Keyframe&)",
              int32_t(AnimationCurve*, Keyframe&));

void AnimationCurve_ctor_Keys(AnimationCurve* self, KeyframeArray* keys) { self->m_Ptr = AnimationCurve_Internal_Create(keys); }
void AnimationCurve_ctor(AnimationCurve* self) { self->m_Ptr = AnimationCurve_Internal_Create(nullptr); }

// Runs on the finaliser thread; the runtime's base finaliser does nothing, so nothing is left to
// run when the release raises.
void AnimationCurve_Finalize(AnimationCurve* self) { AnimationCurve_Internal_Destroy(self->m_Ptr); }

// The index the native curve gave the new key.
int32_t AnimationCurve_AddKey(AnimationCurve* self, Keyframe key)
{
    Keyframe copy = key;
    return AnimationCurve_AddKey_Internal_Injected(self, copy);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimationCurve, AnimationCurve, kCoreModuleAssembly, "[System.Serializable] public class ZolvaEngine.AnimationCurve")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(AnimationCurve_ctor_Keys, "public .ctor(keys)")
    KAVRIN_METHOD(AnimationCurve_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimationCurve_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(AnimationCurve_AddKey, "public AddKey(key)")
    KAVRIN_METHOD(AnimationCurve_Internal_Create, "private static Internal_Create(keys)")
    KAVRIN_METHOD(AnimationCurve_Internal_Destroy, "private static Internal_Destroy(ptr)")
    KAVRIN_METHOD(AnimationCurve_AddKey_Internal_Injected, "private AddKey_Internal_Injected(ref key)")
KAVRIN_END_CLASS()
