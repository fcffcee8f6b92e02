// ZolvaEngine.UI.Mask: turns the graphic on its object into a stencil writer for everything below
// it, and gives the graphic's canvas renderer the pop material that undoes the stencil after the
// children are drawn. Masks nest up to eight deep (stencil depths 0 to 7).

#include "Scripts/UI/Masking.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

// Builds two stencil materials from the graphic's base material: one that writes this mask's bit
// while the graphic draws, and one that takes the bit away again. Mask_GetModifiedMaterial makes
// both, picking the bit from the number of masks above, and the object keeps them until they are
// replaced or Mask_OnDisable releases them. Enabling, disabling and toggling the visible graphic
// mark its material dirty; the first two also notify the maskable elements below, whose stencil
// depth may have changed.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(Mask_CanvasRenderer_set_hasPopInstruction, "ZolvaEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)",
              void(CanvasRenderer*, bool));
KAVRIN_EXTERN(Mask_CanvasRenderer_set_popMaterialCount, "ZolvaEngine.CanvasRenderer::set_popMaterialCount(System.Int32)", void(CanvasRenderer*, int32_t));
KAVRIN_EXTERN(Mask_CanvasRenderer_SetPopMaterial, "ZolvaEngine.CanvasRenderer::SetPopMaterial(ZolvaEngine.Material,System.Int32)",
              void(CanvasRenderer*, Material*, int32_t));
KAVRIN_EXTERN(Mask_PointInRectangle,
              "ZolvaEngine.RectTransformUtility::PointInRectangle_Injected(ZolvaEngine.Vector2&,ZolvaEngine.RectTransform,ZolvaEngine.Camera)",
              bool(Vector2&, RectTransform*, Camera*));

// Eight stencil bits: depth d uses bit d.
constexpr int32_t kMaskMaxDepth = 8;
constexpr const char kMaskTooDeepError[] =
    "A mask nested 8 or more masks deep cannot write the stencil (at most 8 masks nest): it is drawn unmasked.";

// Goes through the engine's equality and not a pointer test, so a destroyed object counts as null
// too.
bool MaskAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }
Component* MaskComponent(Mask* self) { return &self->base.base.base.base; }

void Mask_ctor(Mask* self) { self->m_ShowMaskGraphic = true; }

// Found on first use and cached; a cached transform that is no longer alive is looked up again.
RectTransform* Mask_get_rectTransform(Mask* self)
{
    if (!MaskAlive(self->m_RectTransform))
        self->m_RectTransform = reinterpret_cast<RectTransform*>(Component_GetComponentOf(MaskComponent(self), ZolvaEngine_RectTransform));
    return self->m_RectTransform;
}

bool Mask_get_showMaskGraphic(Mask* self) { return self->m_ShowMaskGraphic; }

void Mask_set_showMaskGraphic(Mask* self, bool value)
{
    // An unchanged value leaves the material alone. A changed one takes effect when the material
    // is rebuilt, as the flag selects the colour mask there.
    if (self->m_ShowMaskGraphic == value)
        return;
    self->m_ShowMaskGraphic = value;
    if (Graphic* graphic = Mask_get_graphic(self); MaskAlive(graphic))
        Graphic_Virtual_SetMaterialDirty(graphic);
}

// Both conditions count: an active mask without a live graphic has nothing to draw into the
// stencil.
bool Mask_MaskEnabled(Mask* self) { return UIBehaviour_IsActive(&self->base) && MaskAlive(Mask_get_graphic(self)); }

bool Mask_IsRaycastLocationValid(Mask* self, Vector2 sp, Camera* eventCamera)
{
    // A disabled mask filters nothing, so every point passes. An enabled one tests only its
    // rectangle, not the shape its graphic draws.
    if (!Behaviour_get_isActiveAndEnabled(&self->base.base.base))
        return true;
    return Mask_PointInRectangle(sp, Mask_get_rectTransform(self), eventCamera);
}

Material* Mask_GetModifiedMaterial(Mask* self, Material* baseMaterial)
{
    // The virtual call lets a derived class decide; when the mask is off, the base material passes
    // through unchanged.
    if (!Mask_Virtual_MaskEnabled(self))
        return baseMaterial;
    Transform* transform = Component_get_transform(MaskComponent(self));
    // Counts the enabled masks above this object, up to and including the canvas that ends the
    // stencil. This mask itself is not counted, so the outermost one gets 0.
    const int32_t stencilDepth = MaskUtilities_GetStencilDepth(transform, MaskUtilities_FindRootSortOverrideCanvas(transform));
    if (stencilDepth >= kMaskMaxDepth)
    {
        Debug_LogText(LogType::Error, kMaskTooDeepError, reinterpret_cast<Object*>(Component_get_gameObject(MaskComponent(self))));
        return baseMaterial;
    }

    // Each new material is taken before the one it replaces is given back, so a material both
    // use stays alive.
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(Mask_get_graphic(self));
    // A colour mask of 0 hides the graphic but still lets it write the stencil, so the children
    // stay masked.
    const int32_t colorMask = self->m_ShowMaskGraphic ? kColorWriteAll : 0;
    Material* unmaskMaterial = nullptr;
    if (stencilDepth == 0)
    {
        // The outermost mask has nothing to test against: it writes 1 wherever its graphic draws,
        // and its pop material sets the same area back to 0.
        Material* maskMaterial = StencilMaterial_Add(baseMaterial, 1, kStencilOpReplace, kCompareAlways, colorMask);
        StencilMaterial_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = maskMaterial;
        unmaskMaterial = StencilMaterial_Add(baseMaterial, 1, kStencilOpZero, kCompareAlways, 0);
    }
    else
    {
        // At depth 2, bit is 4: pixels whose two low bits equal 3, set by the two outer masks, are
        // written with 7. The pop material tests the same two bits and writes 3 through write mask
        // 7, so only the bit of value 4 is cleared and the outer masks stay in force.
        const int32_t bit = 1 << stencilDepth;
        Material* maskMaterial =
            StencilMaterial_Add(baseMaterial, bit | (bit - 1), kStencilOpReplace, kCompareEqual, colorMask, bit - 1, bit | (bit - 1));
        StencilMaterial_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = maskMaterial;
        Mask_CanvasRenderer_set_hasPopInstruction(renderer, true);
        unmaskMaterial = StencilMaterial_Add(baseMaterial, bit - 1, kStencilOpReplace, kCompareEqual, 0, bit - 1, bit | (bit - 1));
    }
    StencilMaterial_Remove(self->m_UnmaskMaterial);
    self->m_UnmaskMaterial = unmaskMaterial;
    Mask_CanvasRenderer_set_popMaterialCount(renderer, 1);
    Mask_CanvasRenderer_SetPopMaterial(renderer, self->m_UnmaskMaterial, 0);
    return self->m_MaskMaterial;
}

void Mask_OnEnable(Mask* self)
{
    if (Graphic* graphic = Mask_get_graphic(self); MaskAlive(graphic))
    {
        Mask_CanvasRenderer_set_hasPopInstruction(Graphic_get_canvasRenderer(graphic), true);
        Graphic_Virtual_SetMaterialDirty(graphic);
    }
    MaskUtilities_NotifyStencilStateChanged(MaskComponent(self));
}

void Mask_OnDisable(Mask* self)
{
    if (Graphic* graphic = Mask_get_graphic(self); MaskAlive(graphic))
    {
        Graphic_Virtual_SetMaterialDirty(graphic);
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(graphic);
        Mask_CanvasRenderer_set_hasPopInstruction(renderer, false);
        Mask_CanvasRenderer_set_popMaterialCount(renderer, 0);
    }
    // Gives back the materials taken in Mask_GetModifiedMaterial. Clearing the fields keeps a
    // later rebuild from giving the same material back a second time.
    StencilMaterial_Remove(self->m_MaskMaterial);
    self->m_MaskMaterial = nullptr;
    StencilMaterial_Remove(self->m_UnmaskMaterial);
    self->m_UnmaskMaterial = nullptr;
    MaskUtilities_NotifyStencilStateChanged(MaskComponent(self));
}

// The slot is looked up once and kept; the virtual call then finds the override for the actual
// object.
kavrin::Method* MaskEnabledSlot()
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Mask, "MaskEnabled", 0);
    return method;
}
}

Graphic* Mask_get_graphic(Mask* self)
{
    // A graphic destroyed since it was cached reads as none: a graphic added later is found.
    if (!MaskAlive(self->m_Graphic))
        self->m_Graphic = reinterpret_cast<Graphic*>(Component_GetComponentOf(MaskComponent(self), ZolvaEngine_UI_Graphic));
    return self->m_Graphic;
}

bool Mask_Virtual_MaskEnabled(Mask* self) { return kavrin::CallVirtual<bool>(MaskEnabledSlot(), self); }
}
}

using namespace ZolvaEngine::UI;

// MaskEnabled must stay registered under this name with no parameters, as MaskEnabledSlot looks it
// up that way.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Mask, Mask, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Mask\", 13)] public class ZolvaEngine.UI.Mask : ZolvaEngine.EventSystems.UIBehaviour, "
                   "ZolvaEngine.UI.ICanvasRaycastFilter, ZolvaEngine.UI.IMaterialModifier")
    KAVRIN_FIELD(m_RectTransform, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ShowMaskGraphic, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_ShowGraphic\")] private")
    KAVRIN_FIELD(m_Graphic, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_MaskMaterial, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_UnmaskMaterial, "[System.NonSerialized] private")
    KAVRIN_METHOD(Mask_ctor, "protected .ctor()")
    KAVRIN_METHOD(Mask_get_rectTransform, "public get_rectTransform()")
    KAVRIN_METHOD(Mask_get_showMaskGraphic, "public get_showMaskGraphic()")
    KAVRIN_METHOD(Mask_set_showMaskGraphic, "public set_showMaskGraphic(value)")
    KAVRIN_METHOD(Mask_get_graphic, "public get_graphic()")
    KAVRIN_METHOD(Mask_MaskEnabled, "public virtual MaskEnabled()")
    KAVRIN_METHOD(Mask_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Mask_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Mask_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(sp, eventCamera)")
    KAVRIN_METHOD(Mask_GetModifiedMaterial, "public virtual GetModifiedMaterial(baseMaterial)")
KAVRIN_END_CLASS()
