/*
 * Declares free functions that stand in for script methods: the object comes as an explicit self
 * pointer, and arguments follow in script order. Material properties can be reached through an int
 * key (the Impl set) or a managed string. Layer bits travel either as a LayerMask or as a plain
 * int32, with two conversions between the forms. A light's culling mask takes the plain int.
 */
#pragma once

// ZolvaEngine.Material's members that other script code calls directly (by property id or by
// name), and ZolvaEngine.LayerMask, the one-int value type of layer bits.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace ZolvaEngine
{
void Material_SetFloatImpl(Material* self, int32_t name, float value);
float Material_GetFloatImpl(Material* self, int32_t name);
void Material_SetColorImpl(Material* self, int32_t name, Color value);
Color Material_GetColorImpl(Material* self, int32_t name);
void Material_SetTextureImpl(Material* self, int32_t name, Texture* value);
Texture* Material_GetTextureImpl(Material* self, int32_t name);
void Material_SetFloat(Material* self, kavrin::String* name, float value);
float Material_GetFloat(Material* self, kavrin::String* name);
void Material_SetInt(Material* self, kavrin::String* name, int32_t value);
int32_t Material_GetInt(Material* self, kavrin::String* name);
void Material_SetColor(Material* self, kavrin::String* name, Color value);
Color Material_GetColor(Material* self, kavrin::String* name);
void Material_SetTexture(Material* self, kavrin::String* name, Texture* value);
Texture* Material_GetTexture(Material* self, kavrin::String* name);
Color Material_get_color(Material* self);
void Material_set_color(Material* self, Color value);
Texture* Material_get_mainTexture(Material* self);
void Material_set_mainTexture(Material* self, Texture* value);
void Material_set_renderQueue(Material* self, int32_t renderQueue);

// Bit n stands for layer n.
struct LayerMask
{
    // Layer 5 is the value 1 << 5 = 32; layers 0 and 5 together give 33.
    int32_t m_Mask;
};
// Stops the build if a field is added, because the conversions below treat the struct and an int32
// as the same four bytes.
static_assert(sizeof(LayerMask) == 4, "a layer mask is one int32");

int32_t LayerMask_op_Implicit_ToInt(LayerMask mask);
LayerMask LayerMask_op_Implicit_FromInt(int32_t intVal);
int32_t LayerMask_NameToLayer(kavrin::String* layerName);

// The base part comes first, so a Light pointer also points at its Behaviour.
struct Light { Behaviour base; };
void Light_set_cullingMask(Light* self, int32_t value);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Material);
KAVRIN_DECLARE_CLASS(ZolvaEngine_LayerMask);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Light);
