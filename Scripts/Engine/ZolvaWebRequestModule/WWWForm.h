#pragma once

// ZolvaEngine.WWWForm's layout and the members the request and download classes call.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

namespace ZolvaEngine
{
struct WWWForm
{
    kavrin::Object header;
    kavrin::List<kavrin::ArrayOf<uint8_t>*>* formData;
    kavrin::List<kavrin::String*>* fieldNames;
    kavrin::ArrayOf<uint8_t>* boundary;
};

// One draw of Random.Range(48, 110) as a boundary character: digits, then capitals, then small
// letters, one to one.
uint8_t FormBoundaryCharacter(int32_t r);
void WWWForm_ctor(WWWForm* self);
WWWForm* WWWForm_New();
void WWWForm_AddField(WWWForm* self, kavrin::String* fieldName, kavrin::String* value);
kavrin::Dictionary<kavrin::String*, kavrin::String*>* WWWForm_get_headers(WWWForm* self);
kavrin::ArrayOf<uint8_t>* WWWForm_get_data(WWWForm* self);
}
