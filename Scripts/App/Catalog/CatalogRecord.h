#pragma once

// App.CatalogRecord: one catalogue item that names a game object (its kind, a flag and a number),
// written as text for logs. App.PositionVector: an int per catalogue list, where a chapter or
// section starts in each list.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
struct CatalogRecord
{
    kavrin::Object header;
    ZolvaEngine::GameObject* target;
    int32_t kind;
    int32_t flag;
    float value;
};

// ToString: "{value} {target name} [{kind}]{marker}"; kinds 0 to 5 have a text, others the empty
// one; the marker shows flag 1.
inline constexpr const char* kCatalogKindTexts[6] = {"item", "part", "group", "label", "layer", "view"};
inline constexpr const char kCatalogFlagMarker[] = " *";

CatalogRecord* CatalogRecord_New(ZolvaEngine::GameObject* target, int32_t kind, int32_t flag, float value);
kavrin::String* CatalogRecord_ToString(CatalogRecord* self);

struct PositionVector
{
    kavrin::Object header;
    kavrin::ArrayOf<int32_t>* values;
};

// One slot per value of the catalogue-list enumeration (App.CatalogList), counted when made; none
// while the build has no such enumeration.
PositionVector* PositionVector_New();
// `size` slots, all 0; a negative size is ArgumentOutOfRangeException.
PositionVector* PositionVector_NewSized(int32_t size);
// An index outside the array is IndexOutOfRangeException.
int32_t PositionVector_get_Item(PositionVector* self, int32_t index);
void PositionVector_set_Item(PositionVector* self, int32_t index, int32_t value);
}

KAVRIN_DECLARE_CLASS(App_CatalogRecord);
KAVRIN_DECLARE_CLASS(App_PositionVector);
