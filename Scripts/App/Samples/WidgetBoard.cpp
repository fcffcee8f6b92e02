// Sample.WidgetBoard: the sample scene's widget canvas. Its canvas group keeps the widgets hidden
// and out of the way of touches until update m_ShowAtUpdate (after the stage's own changes, so the
// frames of the scene before then show no widgets), then shows them; the widgets' stored events
// call its handlers, which log each change ("WidgetBoard: <what> <value>"; the name field's texts
// in quotes).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdio>

namespace Sample
{
inline constexpr const char kWidgetBoardAssembly[] = "App.dll";

struct WidgetBoard
{
    ZolvaEngine::MonoBehaviour base;
    int32_t m_ShowAtUpdate;
    int32_t m_Updates;
    // The widget canvas's group (a CanvasGroup component).
    ZolvaEngine::Component* m_Group;
};

namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(WidgetBoardSetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(Component*, float));
KAVRIN_EXTERN(WidgetBoardSetInteractable, "ZolvaEngine.CanvasGroup::set_interactable(System.Boolean)", void(Component*, bool));
KAVRIN_EXTERN(WidgetBoardSetBlocksRaycasts, "ZolvaEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)", void(Component*, bool));

constexpr int32_t kWidgetBoardDefaultShowAt = 40;

void WidgetBoardLog(WidgetBoard* self, const char* text)
{
    Debug_LogText(LogType::Log, text, &self->base.base.base.base);
}

void WidgetBoard_ctor(WidgetBoard* self)
{
    self->m_ShowAtUpdate = kWidgetBoardDefaultShowAt;
}

void WidgetBoard_Update(WidgetBoard* self)
{
    const int32_t update = ++self->m_Updates;
    if (update != self->m_ShowAtUpdate)
        return;
    if (self->m_Group == nullptr)
    {
        WidgetBoardLog(self, "WidgetBoard: no canvas group to show");
        return;
    }
    WidgetBoardSetAlpha(self->m_Group, 1.0f);
    WidgetBoardSetInteractable(self->m_Group, true);
    WidgetBoardSetBlocksRaycasts(self->m_Group, true);
    char text[80];
    std::snprintf(text, sizeof(text), "WidgetBoard: update %d showed the widgets", update);
    WidgetBoardLog(self, text);
}

void WidgetBoard_OnButton(WidgetBoard* self)
{
    WidgetBoardLog(self, "WidgetBoard: button clicked");
}

void WidgetBoard_OnToggle(WidgetBoard* self, bool on)
{
    WidgetBoardLog(self, on ? "WidgetBoard: toggle on" : "WidgetBoard: toggle off");
}

void WidgetBoard_OnSlider(WidgetBoard* self, float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "WidgetBoard: slider %.6f", value);
    WidgetBoardLog(self, text);
}

void WidgetBoard_OnScroll(WidgetBoard* self, Vector2 position)
{
    char text[80];
    std::snprintf(text, sizeof(text), "WidgetBoard: scroll %.6f %.6f", position.x, position.y);
    WidgetBoardLog(self, text);
}

void WidgetBoard_OnDropdown(WidgetBoard* self, int32_t index)
{
    char text[64];
    std::snprintf(text, sizeof(text), "WidgetBoard: dropdown %d", index);
    WidgetBoardLog(self, text);
}

// The name field's value as typed and as the edit ended with (UTF-8, cut at 200 bytes).
void WidgetBoardLogName(WidgetBoard* self, const char* what, kavrin::String* value)
{
    size_t length = 0;
    char* utf8 = value != nullptr ? kavrin_string_to_utf8(value, &length) : nullptr;
    char text[256];
    std::snprintf(text, sizeof(text), "WidgetBoard: name %s '%.*s'", what, static_cast<int>(length > 200 ? 200 : length), utf8 != nullptr ? utf8 : "");
    kavrin_free(utf8);
    WidgetBoardLog(self, text);
}

// The field's events carry their string as an object.
void WidgetBoard_OnNameChanged(WidgetBoard* self, kavrin::Object* value) { WidgetBoardLogName(self, "changed", reinterpret_cast<kavrin::String*>(value)); }
void WidgetBoard_OnNameEnded(WidgetBoard* self, kavrin::Object* value) { WidgetBoardLogName(self, "ended", reinterpret_cast<kavrin::String*>(value)); }
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_WidgetBoard, WidgetBoard, kWidgetBoardAssembly, "public class Sample.WidgetBoard : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_ShowAtUpdate, "public")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_Group, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(WidgetBoard_ctor, "public .ctor()")
    KAVRIN_METHOD(WidgetBoard_Update, "private Update()")
    KAVRIN_METHOD(WidgetBoard_OnButton, "public OnButton()")
    KAVRIN_METHOD(WidgetBoard_OnToggle, "public OnToggle(on)")
    KAVRIN_METHOD(WidgetBoard_OnSlider, "public OnSlider(value)")
    KAVRIN_METHOD(WidgetBoard_OnScroll, "public OnScroll(position)")
    KAVRIN_METHOD(WidgetBoard_OnDropdown, "public OnDropdown(index)")
    KAVRIN_METHOD(WidgetBoard_OnNameChanged, "public OnNameChanged(value)")
    KAVRIN_METHOD(WidgetBoard_OnNameEnded, "public OnNameEnded(value)")
KAVRIN_END_CLASS()
