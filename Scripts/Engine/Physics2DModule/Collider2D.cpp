// ZolvaEngine.Collider2D, EdgeCollider2D and PolygonCollider2D: the collider settings scripts make,
// each a call of its engine binding; a negative polygon path index is refused here, the upper
// bound and the point lists are the native side's to check. ZolvaEngine.PhysicsMaterial2D is the
// material a collider shares.

#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace ZolvaEngine
{
namespace
{
// Connects collider setters in script to engine calls bound by signature text. The setters for
// trigger, material, edge points and path count are registered as the bare bindings, so their
// arguments reach the engine unexamined. Only the polygon path setter has a body: it tests the
// index, then hands over to the private binding.
KAVRIN_EXTERN(Collider2D_set_isTrigger_Native, "ZolvaEngine.Collider2D::set_isTrigger(System.Boolean)", void(Collider2D*, bool));
KAVRIN_EXTERN(Collider2D_set_sharedMaterial_Native, "ZolvaEngine.Collider2D::set_sharedMaterial(ZolvaEngine.PhysicsMaterial2D)",
              void(Collider2D*, PhysicsMaterial2D*));
KAVRIN_EXTERN(EdgeCollider2D_set_points_Native, "ZolvaEngine.EdgeCollider2D::set_points(ZolvaEngine.Vector2[])", void(EdgeCollider2D*, kavrin::ArrayOf<Vector2>*));
// The count goes to the engine as given; the sign test in this file covers the path index only.
KAVRIN_EXTERN(PolygonCollider2D_set_pathCount_Native, "ZolvaEngine.PolygonCollider2D::set_pathCount(System.Int32)", void(PolygonCollider2D*, int32_t));
KAVRIN_EXTERN(PolygonCollider2D_SetPath_Internal_Native, "ZolvaEngine.PolygonCollider2D::SetPath_Internal(System.Int32,ZolvaEngine.Vector2[])",
              void(PolygonCollider2D*, int32_t, kavrin::ArrayOf<Vector2>*));

// Public entry for replacing one path. It looks at the index alone; the points array, null or
// empty included, is passed on untouched.
void PolygonCollider2D_SetPath(PolygonCollider2D* self, int32_t index, kavrin::ArrayOf<Vector2>* points)
{
    // Index -1 stops here, while 0 is the lowest value that goes on to the engine.
    if (index < 0)
    {
        // For index -3 the text reads "Negative path index -3 is invalid." The string is a named
        // local so that its buffer lives through the raise call below.
        const std::string parameter = "Negative path index " + std::to_string(index) + " is invalid.";
        // The whole sentence travels as the exception's parameter name, which is where a reader of
        // the exception finds it. The raise does not return, so the engine call below is not
        // reached.
        kavrin_raise_argument_out_of_range(parameter.c_str());
    }
    PolygonCollider2D_SetPath_Internal_Native(self, index, points);
}
}
}

using namespace ZolvaEngine;

// Each collider struct holds its parent as first member, so a pointer to a polygon or edge
// collider is also a valid Collider2D pointer.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Collider2D, ZolvaEngine::Collider2D, kPhysics2DModuleAssembly, "public class ZolvaEngine.Collider2D : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(Collider2D_set_isTrigger_Native, "public set_isTrigger(value)")
    KAVRIN_METHOD(Collider2D_set_sharedMaterial_Native, "public set_sharedMaterial(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EdgeCollider2D, ZolvaEngine::EdgeCollider2D, kPhysics2DModuleAssembly,
                   "public sealed class ZolvaEngine.EdgeCollider2D : ZolvaEngine.Collider2D")
    KAVRIN_METHOD(EdgeCollider2D_set_points_Native, "public set_points(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PolygonCollider2D, ZolvaEngine::PolygonCollider2D, kPhysics2DModuleAssembly,
                   "public sealed class ZolvaEngine.PolygonCollider2D : ZolvaEngine.Collider2D")
    KAVRIN_METHOD(PolygonCollider2D_set_pathCount_Native, "public set_pathCount(value)")
    KAVRIN_METHOD(PolygonCollider2D_SetPath_Internal_Native, "private SetPath_Internal(index, points)")
    KAVRIN_METHOD(PolygonCollider2D_SetPath, "public SetPath(index, points)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PhysicsMaterial2D, ZolvaEngine::PhysicsMaterial2D, kPhysics2DModuleAssembly,
                   "public sealed class ZolvaEngine.PhysicsMaterial2D : ZolvaEngine.Object")
KAVRIN_END_CLASS()
