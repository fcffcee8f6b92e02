// The 3D physics module's script classes ("ZolvaEngine.PhysicsModule.dll") that the UI widget
// library's physics ray caster reads: ZolvaEngine.RaycastHit, the 3D hit record filled by the
// native query, and ZolvaEngine.Collider, the component its collider id names.

#include "Scripts/Engine/PhysicsModule/PhysicsModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace
{
// Reads results out of a hit record that a native query has already filled. The point, normal and
// distance getters return copies of their fields, while the collider getter has to turn a stored
// id into an object through a native lookup and a type check. The registration blocks at the end
// publish both classes, with fields and getters, to the script runtime.
KAVRIN_EXTERN(RaycastHit_FindObjectFromInstanceID_Native, "ZolvaEngine.Object::FindObjectFromInstanceID(System.Int32)", Object*(int32_t));

Vector3 RaycastHit_get_point(RaycastHit* self) { return self->m_Point; }
Vector3 RaycastHit_get_normal(RaycastHit* self) { return self->m_Normal; }
float RaycastHit_get_distance(RaycastHit* self) { return self->m_Distance; }

Collider* RaycastHit_get_collider(RaycastHit* self)
{
    if (self->m_Collider == 0)
        return nullptr;
    Object* found = RaycastHit_FindObjectFromInstanceID_Native(self->m_Collider);
    // The null test comes first because the type check reads the object's header. An id that names
    // an object of another class gives null here, the same answer as a miss.
    if (found == nullptr || kavrin_object_isinst(&found->header, ZolvaEngine_Collider) == nullptr)
        return nullptr;
    return reinterpret_cast<Collider*>(found);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Collider, ZolvaEngine::Collider, kPhysicsModuleAssembly, "public class ZolvaEngine.Collider : ZolvaEngine.Component")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RaycastHit, ZolvaEngine::RaycastHit, kPhysicsModuleAssembly, "public struct ZolvaEngine.RaycastHit")
    KAVRIN_FIELD(m_Point, "private")
    KAVRIN_FIELD(m_Normal, "private")
    KAVRIN_FIELD(m_FaceID, "private")
    KAVRIN_FIELD(m_Distance, "private")
    KAVRIN_FIELD(m_UV, "private")
    KAVRIN_FIELD(m_Collider, "private")
    KAVRIN_METHOD(RaycastHit_get_point, "public get_point()")
    KAVRIN_METHOD(RaycastHit_get_normal, "public get_normal()")
    KAVRIN_METHOD(RaycastHit_get_distance, "public get_distance()")
    KAVRIN_METHOD(RaycastHit_get_collider, "public get_collider()")
KAVRIN_END_CLASS()
