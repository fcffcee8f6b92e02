// ZolvaEngine.UI.SpriteState: the sprites a sprite-swap transition shows for the highlighted,
// pressed and disabled states (a value record). The normal state shows the image's own sprite.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
Sprite* SpriteState_get_highlightedSprite(SpriteState* self) { return self->m_HighlightedSprite; }
void SpriteState_set_highlightedSprite(SpriteState* self, Sprite* value) { self->m_HighlightedSprite = value; }
Sprite* SpriteState_get_pressedSprite(SpriteState* self) { return self->m_PressedSprite; }
void SpriteState_set_pressedSprite(SpriteState* self, Sprite* value) { self->m_PressedSprite = value; }
Sprite* SpriteState_get_disabledSprite(SpriteState* self) { return self->m_DisabledSprite; }
void SpriteState_set_disabledSprite(SpriteState* self, Sprite* value) { self->m_DisabledSprite = value; }

bool SpriteStateSameSprite(Sprite* x, Sprite* y) { return Object_op_Equality(reinterpret_cast<Object*>(x), reinterpret_cast<Object*>(y)); }

bool SpriteState_EqualsObject(SpriteState* self, kavrin::Object* obj)
{
    const SpriteState* other = UnboxAs<SpriteState>(obj, ZolvaEngine_UI_SpriteState);
    return other != nullptr && SpriteState_Equals(self, *other);
}
}

bool SpriteState_Equals(SpriteState* self, SpriteState other)
{
    return SpriteStateSameSprite(self->m_HighlightedSprite, other.m_HighlightedSprite) && SpriteStateSameSprite(self->m_PressedSprite, other.m_PressedSprite) &&
           SpriteStateSameSprite(self->m_DisabledSprite, other.m_DisabledSprite);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_SpriteState, SpriteState, ZolvaEngine::kUIAssembly, "[System.Serializable] public struct ZolvaEngine.UI.SpriteState")
    KAVRIN_FIELD(m_HighlightedSprite, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"highlightedSprite\")] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_SelectedSprite\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PressedSprite, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"pressedSprite\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DisabledSprite, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"disabledSprite\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(SpriteState_get_highlightedSprite, "public get_highlightedSprite()")
    KAVRIN_METHOD(SpriteState_set_highlightedSprite, "public set_highlightedSprite(value)")
    KAVRIN_METHOD(SpriteState_get_pressedSprite, "public get_pressedSprite()")
    KAVRIN_METHOD(SpriteState_set_pressedSprite, "public set_pressedSprite(value)")
    KAVRIN_METHOD(SpriteState_get_disabledSprite, "public get_disabledSprite()")
    KAVRIN_METHOD(SpriteState_set_disabledSprite, "public set_disabledSprite(value)")
    KAVRIN_METHOD(SpriteState_Equals, "public Equals(other)")
    KAVRIN_METHOD(SpriteState_EqualsObject, "public override Equals(obj)")
KAVRIN_END_CLASS()
