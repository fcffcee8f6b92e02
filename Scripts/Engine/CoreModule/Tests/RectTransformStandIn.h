#pragma once

// Stand-in natives of rectangle transforms shared by every test of the process: binding sites
// keep the first native they resolve, so all tests that drive RectTransform properties, parents,
// world matrices and world placement go through this one state store.

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <map>
#include <string>
#include <vector>

namespace rectstandin
{
using Obj = kavrin::Object;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

struct RectState
{
    Rect rect{};
    Vector2 anchorMin{}, anchorMax{}, anchoredPosition{}, sizeDelta{}, pivot{};
    Vector3 position{};
};

inline std::map<Obj*, RectState>& States()
{
    static std::map<Obj*, RectState> states;
    return states;
}
inline std::map<Obj*, Obj*>& Parents()
{
    static std::map<Obj*, Obj*> parents;
    return parents;
}
// Every property read and write, in order ("get pivot", "set anchorMin").
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
inline ZolvaEngine::Matrix4x4& LocalToWorld()
{
    static ZolvaEngine::Matrix4x4 matrix{};
    return matrix;
}

inline void GetRect(Obj* self, Rect& out) { out = States()[self].rect; }
#define RECT_STAND_IN_VECTOR(Name)                                                  \
    inline void Get_##Name(Obj* self, Vector2& out)                                 \
    {                                                                               \
        Calls().push_back("get " #Name);                                            \
        out = States()[self].Name;                                                  \
    }                                                                               \
    inline void Set_##Name(Obj* self, Vector2& in)                                  \
    {                                                                               \
        Calls().push_back("set " #Name);                                            \
        States()[self].Name = in;                                                   \
    }
RECT_STAND_IN_VECTOR(anchorMin)
RECT_STAND_IN_VECTOR(anchorMax)
RECT_STAND_IN_VECTOR(anchoredPosition)
RECT_STAND_IN_VECTOR(sizeDelta)
RECT_STAND_IN_VECTOR(pivot)
#undef RECT_STAND_IN_VECTOR
inline Obj* GetParent(Obj* self) { return Parents().count(self) ? Parents()[self] : nullptr; }
// The parents above, as the engine counts them: -1 for a transform without a native object. The
// walk stops after as many steps as there are recorded parents, so a cycle cannot hang a test.
inline int32_t GetHierarchyDepth(Obj* self)
{
    if (self == nullptr || reinterpret_cast<ZolvaEngine::Object*>(self)->m_CachedPtr == 0)
        return -1;
    int32_t depth = 0;
    for (Obj* parent = GetParent(self); parent != nullptr && depth <= static_cast<int32_t>(Parents().size()); parent = GetParent(parent))
        ++depth;
    return depth;
}
inline void GetLocalToWorld(Obj*, ZolvaEngine::Matrix4x4& out) { out = LocalToWorld(); }
// World placement: a translation only, so the inverse is a subtraction.
inline void GetPosition(Obj* self, Vector3& out) { out = States()[self].position; }
inline void InverseTransformPoint(Obj* self, Vector3& in, Vector3& out)
{
    const Vector3 p = States()[self].position;
    out = {in.x - p.x, in.y - p.y, in.z - p.z};
}

inline void Install()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_rect_Injected", &GetRect);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_anchorMin_Injected", &Get_anchorMin);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::set_anchorMin_Injected", &Set_anchorMin);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_anchorMax_Injected", &Get_anchorMax);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::set_anchorMax_Injected", &Set_anchorMax);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_anchoredPosition_Injected", &Get_anchoredPosition);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::set_anchoredPosition_Injected", &Set_anchoredPosition);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_sizeDelta_Injected", &Get_sizeDelta);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::set_sizeDelta_Injected", &Set_sizeDelta);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::get_pivot_Injected", &Get_pivot);
        kavrin::AddInternalCall("ZolvaEngine.RectTransform::set_pivot_Injected", &Set_pivot);
        kavrin::AddInternalCall("ZolvaEngine.Transform::GetParent", &GetParent);
        kavrin::AddInternalCall("ZolvaEngine.Transform::GetHierarchyDepth", &GetHierarchyDepth);
        kavrin::AddInternalCall("ZolvaEngine.Transform::get_localToWorldMatrix_Injected", &GetLocalToWorld);
        kavrin::AddInternalCall("ZolvaEngine.Transform::get_position_Injected", &GetPosition);
        kavrin::AddInternalCall("ZolvaEngine.Transform::InverseTransformPoint_Injected", &InverseTransformPoint);
        return true;
    }();
    (void)installed;
}

// Clears the recorded state between tests.
inline void Reset()
{
    States().clear();
    Parents().clear();
    Calls().clear();
}
}
