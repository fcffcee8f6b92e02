// ZolvaEngine.UI.AnimationTriggers: the animator trigger names a selectable control sets for its
// four visual states. The defaults match the trigger parameters of the controllers made for the
// controls.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
void AnimationTriggers_ctor(AnimationTriggers* self)
{
    // Each instance gets its own four string objects. The text has to stay in step with the
    // controllers' trigger parameters, so a changed spelling here also needs a change there.
    self->m_NormalTrigger = kavrin_string_new("Normal");
    self->m_HighlightedTrigger = kavrin_string_new("Highlighted");
    self->m_PressedTrigger = kavrin_string_new("Pressed");
    self->m_DisabledTrigger = kavrin_string_new("Disabled");
}

kavrin::String* AnimationTriggers_get_normalTrigger(AnimationTriggers* self) { return self->m_NormalTrigger; }
// Stores the reference as given, null or empty included, and does nothing further: no trigger is
// set and no control is told of the new name. The other three setters behave the same way.
void AnimationTriggers_set_normalTrigger(AnimationTriggers* self, kavrin::String* value) { self->m_NormalTrigger = value; }
kavrin::String* AnimationTriggers_get_highlightedTrigger(AnimationTriggers* self) { return self->m_HighlightedTrigger; }
void AnimationTriggers_set_highlightedTrigger(AnimationTriggers* self, kavrin::String* value) { self->m_HighlightedTrigger = value; }
kavrin::String* AnimationTriggers_get_pressedTrigger(AnimationTriggers* self) { return self->m_PressedTrigger; }
void AnimationTriggers_set_pressedTrigger(AnimationTriggers* self, kavrin::String* value) { self->m_PressedTrigger = value; }
kavrin::String* AnimationTriggers_get_disabledTrigger(AnimationTriggers* self) { return self->m_DisabledTrigger; }
void AnimationTriggers_set_disabledTrigger(AnimationTriggers* self, kavrin::String* value) { self->m_DisabledTrigger = value; }
}

// Sits outside the unnamed namespace so that other source files can create the object with its
// default names, while the constructor and accessors stay local.
AnimationTriggers* AnimationTriggers_New()
{
    auto* triggers = reinterpret_cast<AnimationTriggers*>(kavrin_object_new(ZolvaEngine_UI_AnimationTriggers));
    // Allocation and construction are separate steps here. Without this call the function would
    // hand back an object whose names were never assigned.
    AnimationTriggers_ctor(triggers);
    return triggers;
}
}
}

using namespace ZolvaEngine::UI;

// The FormerlySerializedAs names let data saved under older field names still load. The
// highlighted trigger has two of them, highlightedTrigger and m_SelectedTrigger, so a value stored
// under either one ends up in m_HighlightedTrigger. Dropping an attribute would lose the value
// from data that still uses that name.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_AnimationTriggers, AnimationTriggers, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.AnimationTriggers")
    KAVRIN_FIELD(m_NormalTrigger, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"normalTrigger\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HighlightedTrigger, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"highlightedTrigger\")] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_SelectedTrigger\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PressedTrigger, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"pressedTrigger\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DisabledTrigger, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"disabledTrigger\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(AnimationTriggers_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimationTriggers_get_normalTrigger, "public get_normalTrigger()")
    KAVRIN_METHOD(AnimationTriggers_set_normalTrigger, "public set_normalTrigger(value)")
    KAVRIN_METHOD(AnimationTriggers_get_highlightedTrigger, "public get_highlightedTrigger()")
    KAVRIN_METHOD(AnimationTriggers_set_highlightedTrigger, "public set_highlightedTrigger(value)")
    KAVRIN_METHOD(AnimationTriggers_get_pressedTrigger, "public get_pressedTrigger()")
    KAVRIN_METHOD(AnimationTriggers_set_pressedTrigger, "public set_pressedTrigger(value)")
    KAVRIN_METHOD(AnimationTriggers_get_disabledTrigger, "public get_disabledTrigger()")
    KAVRIN_METHOD(AnimationTriggers_set_disabledTrigger, "public set_disabledTrigger(value)")
KAVRIN_END_CLASS()
