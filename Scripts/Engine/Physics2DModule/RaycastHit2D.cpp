// ZolvaEngine.RaycastHit2D: the hit record of the 2D queries, read field by field; its collider is
// looked up by instance id and answered only while it is a live 2D collider.

#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace
{
// Answers script reads of a hit record, which stores its collider as an integer id and not as a
// pointer. Point, normal and distance are plain copies of fields; the collider getter turns the id
// into an object through the engine's lookup and then tests its class. Nothing is cached, so each
// read repeats the lookup.
KAVRIN_EXTERN(RaycastHit2D_FindObjectFromInstanceID_Native, "ZolvaEngine.Object::FindObjectFromInstanceID(System.Int32)", Object*(int32_t));

Vector2 RaycastHit2D_get_point(RaycastHit2D* self) { return self->m_Point; }
Vector2 RaycastHit2D_get_normal(RaycastHit2D* self) { return self->m_Normal; }
float RaycastHit2D_get_distance(RaycastHit2D* self) { return self->m_Distance; }

Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self)
{
    // Id 0 marks a miss and is answered without calling the engine.
    if (self->m_Collider == 0)
        return nullptr;
    Object* found = RaycastHit2D_FindObjectFromInstanceID_Native(self->m_Collider);
    // The null test must come first, as the class test reads the object's header. Derived classes
    // pass: a PolygonCollider2D is accepted, a GameObject is not.
    if (found == nullptr || kavrin_object_isinst(&found->header, ZolvaEngine_Collider2D) == nullptr)
        return nullptr;
    // The class test above is what makes this cast valid.
    return reinterpret_cast<Collider2D*>(found);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_RaycastHit2D, ZolvaEngine::RaycastHit2D, kPhysics2DModuleAssembly, "public struct ZolvaEngine.RaycastHit2D")
    KAVRIN_FIELD(m_Centroid, "private")
    KAVRIN_FIELD(m_Point, "private")
    KAVRIN_FIELD(m_Normal, "private")
    KAVRIN_FIELD(m_Distance, "private")
    KAVRIN_FIELD(m_Fraction, "private")
    KAVRIN_FIELD(m_Collider, "private")
    KAVRIN_METHOD(RaycastHit2D_get_point, "public get_point()")
    KAVRIN_METHOD(RaycastHit2D_get_normal, "public get_normal()")
    KAVRIN_METHOD(RaycastHit2D_get_distance, "public get_distance()")
    KAVRIN_METHOD(RaycastHit2D_get_collider, "public get_collider()")
KAVRIN_END_CLASS()
