// ZolvaEngine.EventSystems.RaycastResult: one raycaster hit, copied by value. A result is valid
// while both its object and its raycaster are alive; Clear gives the "nothing hit" value that the
// pointer records hold between hits.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <cstdio>
#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Reads, resets and prints a hit record through free functions that take its address, then
// describes the struct and its list type to the runtime. RaycastResult_get_isValid is the gate:
// RaycastResult_ToString asks it first and follows the record's two references only when it
// agrees. RaycastResult_Clear nulls both references, so a cleared record fails that test and
// prints as empty text. The two helpers here turn an object or a group of floats into one-line
// text for the printout.
std::string RaycastResultObjectText(kavrin::Object* object)
{
    if (object == nullptr || Object_op_Equality(reinterpret_cast<Object*>(object), nullptr))
        return "null";
    return ScriptText(ObjectText(object));
}

// Formats with one decimal and a comma between values: {0, 1, 0} becomes "(0.0, 1.0, 0.0)".
// Vectors of two and of three components both go through here.
std::string RaycastResultNumbers(std::initializer_list<float> values)
{
    std::string text = "(";
    bool first = true;
    for (float v : values)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.1f", static_cast<double>(v));
        text += (first ? "" : ", ") + std::string(number);
        first = false;
    }
    return text + ")";
}
}

GameObject* RaycastResult_get_gameObject(RaycastResult* self) { return self->m_GameObject; }
void RaycastResult_set_gameObject(RaycastResult* self, GameObject* value) { self->m_GameObject = value; }

bool RaycastResult_get_isValid(RaycastResult* self)
{
    // Both tests use the engine's inequality instead of comparing pointers, so a pointer that is
    // still set but whose object has been destroyed counts as no hit.
    return Object_op_Inequality(reinterpret_cast<Object*>(self->module), nullptr) &&
           Object_op_Inequality(reinterpret_cast<Object*>(self->m_GameObject), nullptr);
}

void RaycastResult_Clear(RaycastResult* self)
{
    // Resets all ten fields. A field added to the struct needs a line here too, or a cleared
    // record keeps the previous hit's value in it.
    self->m_GameObject = nullptr;
    self->module = nullptr;
    self->distance = 0.0f;
    self->index = 0.0f;
    self->depth = 0;
    self->sortingLayer = 0;
    self->sortingOrder = 0;
    // The cleared normal is the unit up vector, so a cleared record is not the same as a
    // zero-filled one.
    self->worldNormal = Vector3{0.0f, 1.0f, 0.0f};
    self->worldPosition = Vector3{0.0f, 0.0f, 0.0f};
    self->screenPosition = Vector2{0.0f, 0.0f};
}

kavrin::String* RaycastResult_ToString(RaycastResult* self)
{
    // Must come first: the lines below go through m_GameObject and module without testing them
    // again.
    if (!RaycastResult_get_isValid(self))
        return kavrin_string_new("");
    // One buffer serves both %g values, because each is copied into text before the next is
    // written.
    char number[48];
    auto line = [](const char* label, const std::string& value) { return std::string(label) + ": " + value + "\n"; };
    std::string text;
    text += line("Name", RaycastResultObjectText(&self->m_GameObject->base.header));
    // The raycaster's own text has several lines: here its name and class, on one.
    auto* module = reinterpret_cast<Object*>(self->module);
    text += line("module", ScriptText(Object_get_name(module)) + " (" + kavrin_class_get_full_name(kavrin_object_get_class(&module->header)) + ")");
    std::snprintf(number, sizeof(number), "%g", static_cast<double>(self->distance));
    text += line("distance", number);
    // index is a float holding a count, and %g prints 3 as "3" where std::to_string would give
    // "3.000000".
    std::snprintf(number, sizeof(number), "%g", static_cast<double>(self->index));
    text += line("index", number);
    text += line("depth", std::to_string(self->depth));
    text += line("worldNormal", RaycastResultNumbers({self->worldNormal.x, self->worldNormal.y, self->worldNormal.z}));
    text += line("worldPosition", RaycastResultNumbers({self->worldPosition.x, self->worldPosition.y, self->worldPosition.z}));
    text += line("screenPosition", RaycastResultNumbers({self->screenPosition.x, self->screenPosition.y}));
    // The two priorities are asked of the raycaster at the time of printing. The record does not
    // store them, so they may differ from what held when the hit was made.
    text += line("module.sortOrderPriority", std::to_string(BaseRaycaster_get_sortOrderPriority_Virtual(self->module)));
    text += line("module.renderOrderPriority", std::to_string(BaseRaycaster_get_renderOrderPriority_Virtual(self->module)));
    text += line("sortingLayer", std::to_string(self->sortingLayer));
    text += line("sortingOrder", std::to_string(self->sortingOrder));
    return kavrin_string_new(text.c_str());
}
}
}

using namespace ZolvaEngine::EventSystems;

// To scripts m_GameObject is private and reached through its accessor pair, while the other nine
// fields are public.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_RaycastResult, RaycastResult, ZolvaEngine::kUIAssembly,
                   "public struct ZolvaEngine.EventSystems.RaycastResult")
    KAVRIN_FIELD(m_GameObject, "private")
    KAVRIN_FIELD(module, "public")
    KAVRIN_FIELD(distance, "public")
    KAVRIN_FIELD(index, "public")
    KAVRIN_FIELD(depth, "public")
    KAVRIN_FIELD(sortingLayer, "public")
    KAVRIN_FIELD(sortingOrder, "public")
    KAVRIN_FIELD(worldPosition, "public")
    KAVRIN_FIELD(worldNormal, "public")
    KAVRIN_FIELD(screenPosition, "public")
    KAVRIN_METHOD(RaycastResult_get_gameObject, "public get_gameObject()")
    KAVRIN_METHOD(RaycastResult_set_gameObject, "public set_gameObject(value)")
    KAVRIN_METHOD(RaycastResult_get_isValid, "public get_isValid()")
    KAVRIN_METHOD(RaycastResult_Clear, "public Clear()")
    KAVRIN_METHOD(RaycastResult_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_RaycastResult, ZolvaEngine::EventSystems::RaycastResult, "ZolvaEngine.EventSystems.RaycastResult", ZolvaEngine::kUIAssembly)
