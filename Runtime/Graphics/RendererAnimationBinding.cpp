/*
 * Lets animation curves read and write the material slots and material properties of a renderer.
 * GenerateBinding parses a curve's path into a 32-bit attribute, BindValue turns that into the
 * bound index for a target, and the get and set methods then work from the bound index alone,
 * without the path. Two shared binding objects, one for slots and one for properties, are created
 * by the registration function and handed to the animation module. They stay null until then and
 * become null again on clean-up.
 */
#include "Runtime/Graphics/RendererAnimationBinding.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <climits>
#include <cstring>

namespace
{
    // Also serves as the "already registered" mark that RegisterRendererMaterialBindings tests.
    RendererAnimationBinding* g_RendererSlotBinding = nullptr;
    RendererMaterialAnimationBinding* g_RendererPropertyBinding = nullptr;

    const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
    const char kMaterialPropertyPrefix[] = "material.";
    // Fills the 28 name bits and nothing above them, so the component and kind bits can still be
    // joined to it.
    const uint32_t kUnresolvedPropertyName = 0x0FFFFFFFu;

    // Leading white space and one sign, then digits up to the first other character; no digits
    // read as 0. Values beyond the int range saturate.
    int RendererBindingParseIndex(const char* text)
    {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
            ++text;
        bool negative = false;
        if (*text == '+' || *text == '-')
            negative = *text++ == '-';
        // Wider than int, and capped at INT_MAX + 1 after each digit, so a long run of digits
        // cannot overflow it. The one extra step lets "-2147483648" come out exactly as INT_MIN,
        // while "2147483648" is brought down to INT_MAX at the end.
        long long value = 0;
        for (; *text >= '0' && *text <= '9'; ++text)
        {
            value = value * 10 + (*text - '0');
            if (value > (long long)INT_MAX + 1)
                value = (long long)INT_MAX + 1;
        }
        value = negative ? -value : value;
        return value > INT_MAX ? INT_MAX : (int)value;
    }

    // The cast does not test the type. It holds because both bindings are registered for the
    // Renderer class; a null target stays null, and the callers check for it.
    Renderer* RendererBindingTarget(const BoundCurve& bound)
    {
        return static_cast<Renderer*>(bound.targetObject);
    }

    // The value of property id (kind 0/1 a vector component, kind 2 a float) in sheet.
    bool RendererBindingReadSheet(const ShaderPropertySheet& sheet, int id, uint32_t kind, uint32_t component, float& out)
    {
        // Floats and vectors are looked up separately, so a property stored as the other type
        // counts as not found. On false, out is left as it was.
        if (kind == kRendererMaterialFloat)
        {
            const int index = sheet.FindPropertyIndex(id, ShaderPropertySheet::kFloat);
            if (index < 0)
                return false;
            out = sheet.GetFloat(index);
            return true;
        }
        if (kind != kRendererMaterialVector && kind != kRendererMaterialColor)
            return false;
        const int index = sheet.FindPropertyIndex(id, ShaderPropertySheet::kVector);
        if (index < 0)
            return false;
        float v[4];
        sheet.GetVector(index, v);
        // component comes from a two-bit field, so it stays within 0 to 3.
        out = v[component];
        return true;
    }

    int EmissionColorPropertyID()
    {
        // Looked up on the first call and kept for the later ones.
        static const int id = PropertyNameToID("_EmissionColor");
        return id;
    }
}

// ---- material slots ----

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    // The slot is checked on each write, not at bind time, since the material count may change in
    // between. The lower bound matters too: GenerateBinding turns down only -1, so an index such
    // as -2 gets this far.
    Renderer* renderer = RendererBindingTarget(bound);
    if (renderer != nullptr && bound.customBoundIndex >= 0 && bound.customBoundIndex < renderer->GetMaterialCount())
        renderer->SetMaterialSlot(bound.customBoundIndex, value);
}

InstanceID RendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    Renderer* renderer = RendererBindingTarget(bound);
    if (renderer == nullptr || bound.customBoundIndex < 0 || bound.customBoundIndex >= renderer->GetMaterialCount())
        return kInstanceIDNone;
    return renderer->GetMaterialID(bound.customBoundIndex);
}

bool RendererAnimationBinding::GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const
{
    if (attribute == nullptr)
        return false;
    const char* open = std::strchr(attribute, '[');
    const char* close = std::strchr(attribute, ']');
    if (open == nullptr || close == nullptr)
        return false;
    if (std::strncmp(attribute, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1) != 0)
        return false;
    // The prefix ends in '[' and has no earlier one, so open is that bracket and the number starts
    // right after it. "m_Materials.Array.data[2]" gives 2, and empty brackets give 0.
    const int index = RendererBindingParseIndex(open + 1);
    if (index == -1 || !isPPtr)
        return false;
    outBinding.attribute = (uint32_t)index;
    return true;
}

const RTTI* RendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const
{
    // Undoes the unsigned cast made in GenerateBinding. The target is not consulted, so a slot it
    // lacks still binds.
    outBound.customBoundIndex = (int32_t)binding.attribute;
    return TypeOf<Material>();
}

// ---- material properties ----

bool RendererMaterialAnimationBinding::GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const
{
    if (isPPtr || attribute == nullptr || std::strncmp(attribute, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    // sizeof counts the terminating zero, hence the - 1: the prefix is 9 characters long and the
    // name starts at offset 9.
    const char* name = attribute + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
    {
        // The returned id is not kept. The attribute carries the name's hash, which BindValue
        // resolves to an id later.
        PropertyNameToID(name);
        outBinding.attribute = MakeRendererMaterialAttribute(ComputePropertyNameHash(name), 0, kRendererMaterialFloat);
        return true;
    }
    const core::string propertyName(name, (size_t)(dot - name));
    PropertyNameToID(propertyName.c_str());
    const char* suffix = dot + 1;
    // Exactly one character may follow the dot, so "material._Color." and "material._Color.rg" are
    // both refused.
    if (suffix[0] == '\0' || suffix[1] != '\0')
        return false;
    uint32_t component;
    switch (suffix[0])
    {
        case 'r': case 'x': component = 0; break;
        case 'g': case 'y': component = 1; break;
        case 'b': case 'z': component = 2; break;
        case 'a': case 'w': component = 3; break;
        default: return false;
    }
    // The letter set decides the kind: 'a' and 'w' both mean component 3, but only 'a' marks a
    // colour. For "material._Color.a" the top four bits become 0x70000000 (kind 1, component 3);
    // for a plain float they are 0x80000000.
    const bool colour = suffix[0] == 'r' || suffix[0] == 'g' || suffix[0] == 'b' || suffix[0] == 'a';
    outBinding.attribute = MakeRendererMaterialAttribute(ComputePropertyNameHash(propertyName.c_str()), component,
                                                         colour ? kRendererMaterialColor : kRendererMaterialVector);
    return true;
}

const RTTI* RendererMaterialAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const
{
    FastPropertyName name;
    name.InitFromNameHash(RendererMaterialAttributeName(binding.attribute));
    // The id is cut to 28 bits so that it cannot run into the component and kind bits, which the
    // next line carries over unchanged.
    const uint32_t id = name.IsValid() ? ((uint32_t)name.index & 0x0FFFFFFFu) : kUnresolvedPropertyName;
    outBound.customBoundIndex = (int32_t)(id | (binding.attribute & 0xF0000000u));
    return &ValueTypeRecord::Float;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = RendererBindingTarget(bound);
    if (renderer == nullptr)
        return 0.0f;
    // Back to unsigned before the fields are taken out: a float curve has the top bit set, so its
    // bound index is negative as a signed number.
    const uint32_t attribute = (uint32_t)bound.customBoundIndex;
    const int id = (int)RendererMaterialAttributeName(attribute);
    const uint32_t kind = RendererMaterialAttributeKindOf(attribute);
    const uint32_t component = RendererMaterialAttributeComponent(attribute);
    float value = 0.0f;
    // The sheet comes first because SetFloatValue writes there, so an animated value hides the one
    // in the materials.
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties())
        if (RendererBindingReadSheet(*sheet, id, kind, component, value))
            return value;
    if (kind > kRendererMaterialFloat)
        return 0.0f;
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        Material* material = renderer->GetMaterialPPtr(i);
        // HasProperty is asked by id alone. If the material holds the property as the other type,
        // the read below fails and the search moves on to the next material.
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (SharedMaterialData* data = material->GetSharedMaterialData())
            if (RendererBindingReadSheet(data->m_Properties, id, kind, component, value))
                return value;
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* renderer = RendererBindingTarget(bound);
    const uint32_t attribute = (uint32_t)bound.customBoundIndex;
    const uint32_t kind = RendererMaterialAttributeKindOf(attribute);
    const int id = (int)RendererMaterialAttributeName(attribute);
    // A curve whose name matched no property has nothing to write to.
    if (renderer == nullptr || kind > kRendererMaterialFloat || (uint32_t)id == kUnresolvedPropertyName)
        return;
    const uint32_t component = RendererMaterialAttributeComponent(attribute);
    // Fetched only after the checks above, so a curve that cannot be written does not give the
    // renderer a private sheet.
    ShaderPropertySheet* sheet = renderer->GetWritableCustomProperties();
    if (sheet == nullptr)
        return;
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (kind == kRendererMaterialFloat)
        sheet->SetFloat(id, 0, value);
    else
        sheet->SetVectorComponent(id, (int)component, kZero, kind == kRendererMaterialColor ? uint32_t(ShaderPropertySheet::kFlagColor) : 0u, value);
    sheet->UpdateHash();
    // Only the blue channel's write hands the emission on: one update per animated colour.
    if (component == 2 && id == (EmissionColorPropertyID() & 0x0FFFFFFF) && renderer->GetRendererData().m_LightmapIndexDynamic <= 0xFFFD)
    {
        // This curve carries a single channel, so the whole colour is read back from the sheet.
        // With no update function set, the new value simply stays in the sheet.
        const int index = sheet->FindPropertyIndex(id, ShaderPropertySheet::kVector);
        if (index >= 0)
        {
            float colour[4];
            sheet->GetVector(index, colour);
            if (RendererEmissionUpdateFunction update = GetRendererEmissionUpdateFunction())
                update(*renderer, colour);
        }
    }
}

// ---- registration ----

RendererAnimationBinding* GetRendererMaterialSlotBinding()
{
    return g_RendererSlotBinding;
}

RendererMaterialAnimationBinding* GetRendererMaterialPropertyBinding()
{
    return g_RendererPropertyBinding;
}

void RegisterRendererMaterialBindings()
{
    IAnimation* animation = GetAnimationInterface();
    // Without an animation module nothing is created and the getters keep returning null. A
    // repeated call changes nothing.
    if (animation == nullptr || g_RendererSlotBinding != nullptr)
        return;
    g_RendererSlotBinding = ZOLVA_NEW(RendererAnimationBinding, kMemAnimation)();
    animation->RegisterCustomBinding(*TypeOf<Renderer>(), Renderer::kMaterialSlotBindingType, g_RendererSlotBinding);
    g_RendererPropertyBinding = ZOLVA_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    // Both bindings belong to the Renderer class; the binding type is what tells them apart.
    animation->RegisterCustomBinding(*TypeOf<Renderer>(), Renderer::kMaterialPropertyBindingType, g_RendererPropertyBinding);
}

void CleanupRendererMaterialBindings()
{
    if (g_RendererSlotBinding != nullptr)
        ZOLVA_DELETE(g_RendererSlotBinding, kMemAnimation);
    if (g_RendererPropertyBinding != nullptr)
        ZOLVA_DELETE(g_RendererPropertyBinding, kMemAnimation);
    // Clearing the pointers keeps the getters from returning deleted objects and lets a later
    // registration create new ones.
    g_RendererSlotBinding = nullptr;
    g_RendererPropertyBinding = nullptr;
}
