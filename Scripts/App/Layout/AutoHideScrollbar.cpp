// App.AutoHideScrollbar: shown while the content scrolls, faded out after a pause.

#include "Scripts/App/Layout/AutoHideScrollbar.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <limits>

// Shows a scrollbar's graphic at once on Show and fades it out after a pause, by changing the
// graphic's alpha and leaving the object active. lastShownTime is the only state: Show stamps it,
// Update compares it with the clock, and infinity means that no fade is due.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Scrollbar);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Graphic);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(AutoHideScrollbarNow, "ZolvaEngine.Time::get_time()", float());

// The graphic that shows the bar: the target graphic, else the handle's graphic.
UI::Graphic* AutoHideScrollbarGraphic(AutoHideScrollbar* self)
{
    UI::Graphic* target = self->base.base.m_TargetGraphic;
    if (!UI::UISelectableIsNone(target))
        return target;
    RectTransform* handle = self->base.m_HandleRect;
    if (UI::UISelectableIsNone(handle))
        return nullptr;
    // With no target graphic, the handle's object is searched; if that finds nothing, the fade is
    // silently skipped.
    Component* found = Component_GetComponentOf(reinterpret_cast<Component*>(handle), ZolvaEngine_UI_Graphic);
    return UI::UISelectableIsNone(found) ? nullptr : reinterpret_cast<UI::Graphic*>(found);
}

void AutoHideScrollbarFade(AutoHideScrollbar* self, float alpha, float duration, bool ignoreTimeScale)
{
    if (UI::Graphic* graphic = AutoHideScrollbarGraphic(self))
        UI::Graphic_Virtual_CrossFadeAlpha(graphic, alpha, duration, ignoreTimeScale);
}
}

void AutoHideScrollbar_ctor(AutoHideScrollbar* self)
{
    // now <= infinity + 2 holds for any time, so Update stays idle until the first Show.
    self->lastShownTime = std::numeric_limits<float>::infinity();
    // The base constructor is looked up once and kept in the static for later instances.
    static kavrin::Method* base = kavrin_class_get_method_from_name(ZolvaEngine_UI_Scrollbar, ".ctor", 0);
    if (base == nullptr)
        kavrin_raise_missing_method("ZolvaEngine.UI.Scrollbar..ctor");
    void* slots[1] = {nullptr};
    const kavrin::ScriptFrame frame(base, false);
    kavrin_method_get_call(base)(&self->base, slots, nullptr);
}

void AutoHideScrollbar_Start(AutoHideScrollbar* self) { AutoHideScrollbarFade(self, 0.0f, 0.0f, true); }

void AutoHideScrollbar_Update(AutoHideScrollbar* self)
{
    // After a Show at 10 s this returns up to and including 12 s; the first later frame starts the
    // fade. Another Show at 11 s moves that limit to 13 s.
    if (AutoHideScrollbarNow() <= self->lastShownTime + kScrollbarShownSeconds)
        return;
    AutoHideScrollbarFade(self, 0.0f, kScrollbarFadeSeconds, false);
    // Without this reset the fade would be restarted on every following frame.
    self->lastShownTime = std::numeric_limits<float>::infinity();
}

void AutoHideScrollbar_Show(AutoHideScrollbar* self)
{
    // A zero duration makes the bar visible at once, also cutting short a fade that is under way.
    AutoHideScrollbarFade(self, 1.0f, 0.0f, true);
    self->lastShownTime = AutoHideScrollbarNow();
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_AutoHideScrollbar, AutoHideScrollbar, kAppScriptAssembly, "public class App.AutoHideScrollbar : ZolvaEngine.UI.Scrollbar")
    KAVRIN_FIELD(lastShownTime, "private")
    KAVRIN_METHOD(AutoHideScrollbar_ctor, "public .ctor()")
    KAVRIN_METHOD(AutoHideScrollbar_Start, "protected Start()")
    KAVRIN_METHOD(AutoHideScrollbar_Update, "private Update()")
    KAVRIN_METHOD(AutoHideScrollbar_Show, "public Show()")
KAVRIN_END_CLASS()
