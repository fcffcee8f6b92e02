// ZolvaEngine.UI.BaseMeshEffect: keeps the graphic on its object in step with the effect (its
// vertices are marked dirty whenever the effect is enabled, disabled or animated) and adapts the
// mesh form of the modifier to the vertex-helper form. BaseVertexEffect is the obsolete base of
// vertex-list effects, kept empty.

#include "Scripts/UI/MeshEffects.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
bool MeshEffectAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }

void BaseMeshEffect_ctor(BaseMeshEffect*) {}

void BaseMeshEffectDirtyGraphic(BaseMeshEffect* self)
{
    if (Graphic* graphic = BaseMeshEffect_get_graphic(self); MeshEffectAlive(graphic))
        Graphic_Virtual_SetVerticesDirty(graphic);
}

kavrin::Method* BaseMeshEffectModifyMeshSlot()
{
    static kavrin::Method* method = [] {
        void* iterator = nullptr;
        while (kavrin::Method* m = kavrin_class_get_methods(ZolvaEngine_UI_BaseMeshEffect, &iterator))
            if (std::string(kavrin_method_get_name(m)) == "ModifyMesh" && kavrin_method_get_param_count(m) == 1 &&
                std::string(kavrin_method_get_param_name(m, 0)) == "vh")
                return m;
        return static_cast<kavrin::Method*>(nullptr);
    }();
    return method;
}

void BaseVertexEffect_ctor(kavrin::Object*) {}
}

// Looked up again while it compares equal to null, so a graphic added later is found.
Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self)
{
    if (!MeshEffectAlive(self->m_Graphic))
        self->m_Graphic = reinterpret_cast<Graphic*>(Component_GetComponentOf(&self->base.base.base.base, ZolvaEngine_UI_Graphic));
    return self->m_Graphic;
}

void BaseMeshEffect_OnEnable(BaseMeshEffect* self) { BaseMeshEffectDirtyGraphic(self); }
void BaseMeshEffect_OnDisable(BaseMeshEffect* self) { BaseMeshEffectDirtyGraphic(self); }
void BaseMeshEffect_OnDidApplyAnimationProperties(BaseMeshEffect* self) { BaseMeshEffectDirtyGraphic(self); }

void BaseMeshEffect_Virtual_ModifyMesh(BaseMeshEffect* self, VertexHelper* vh) { kavrin::CallVirtual<void>(BaseMeshEffectModifyMeshSlot(), self, vh); }

// The helper goes back to its pools whether or not the effect raised.
void BaseMeshEffect_ModifyMeshLegacy(BaseMeshEffect* self, Mesh* mesh)
{
    VertexHelper* vh = VertexHelper_NewFromMesh(mesh);
    try
    {
        BaseMeshEffect_Virtual_ModifyMesh(self, vh);
        VertexHelper_FillMesh(vh, mesh);
    }
    catch (...)
    {
        VertexHelper_Dispose(vh);
        throw;
    }
    VertexHelper_Dispose(vh);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_BaseMeshEffect, BaseMeshEffect, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.UI.BaseMeshEffect : ZolvaEngine.EventSystems.UIBehaviour, "
                   "ZolvaEngine.UI.IMeshModifier")
    KAVRIN_FIELD(m_Graphic, "[System.NonSerialized] private")
    KAVRIN_METHOD(BaseMeshEffect_ctor, "protected .ctor()")
    KAVRIN_METHOD(BaseMeshEffect_get_graphic, "protected get_graphic()")
    KAVRIN_METHOD(BaseMeshEffect_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(BaseMeshEffect_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(BaseMeshEffect_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(BaseMeshEffect_ModifyMeshLegacy, "public virtual ModifyMesh(mesh)")
    KAVRIN_ABSTRACT("public abstract void ModifyMesh(ZolvaEngine.UI.VertexHelper vh)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_BaseVertexEffect, kavrin::Object, ZolvaEngine::kUIAssembly,
                   "[System.Obsolete(\"Use BaseMeshEffect instead\", true)] public abstract class ZolvaEngine.UI.BaseVertexEffect")
    KAVRIN_METHOD(BaseVertexEffect_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("[System.Obsolete(\"Use BaseMeshEffect.ModifyMeshes instead\", true)] public abstract void "
                    "ModifyVertices(System.Collections.Generic.List<ZolvaEngine.UIVertex> vertices)")
KAVRIN_END_CLASS()
