// App.TextLayoutProxy: the sizes of the Text it holds, reported as its own.

#include "Scripts/App/Layout/TextLayoutProxy.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Shared entry to the held text for all the members below: an unset text raises a null reference
// here instead of being dereferenced. The result is the object header at the bottom of the text's
// chain of bases, because the ILayoutElement calls take a plain object.
kavrin::Object* ProxyText(TextLayoutProxy* self)
{
    if (self->text == nullptr)
        kavrin_raise_null_reference();
    return &self->text->base.base.base.base.base.base.base.header;
}

// The six sizes pass through unchanged, with no margin added: a text whose preferred height is 40
// makes the proxy report 40.
float TextLayoutProxy_get_minWidth(TextLayoutProxy* self) { return ILayoutElement_get_minWidth(ProxyText(self)); }
float TextLayoutProxy_get_preferredWidth(TextLayoutProxy* self) { return ILayoutElement_get_preferredWidth(ProxyText(self)); }
float TextLayoutProxy_get_flexibleWidth(TextLayoutProxy* self) { return ILayoutElement_get_flexibleWidth(ProxyText(self)); }
float TextLayoutProxy_get_minHeight(TextLayoutProxy* self) { return ILayoutElement_get_minHeight(ProxyText(self)); }
float TextLayoutProxy_get_preferredHeight(TextLayoutProxy* self) { return ILayoutElement_get_preferredHeight(ProxyText(self)); }
float TextLayoutProxy_get_flexibleHeight(TextLayoutProxy* self) { return ILayoutElement_get_flexibleHeight(ProxyText(self)); }
// The priority is the text's too, not a constant of the proxy's own.
int32_t TextLayoutProxy_get_layoutPriority(TextLayoutProxy* self) { return ILayoutElement_get_layoutPriority(ProxyText(self)); }
// Empty because nothing is cached here: each getter asks the text again when called.
void TextLayoutProxy_CalculateLayoutInput(TextLayoutProxy*) {}
}

kavrin::String* TextLayoutProxy_get_text(TextLayoutProxy* self)
{
    // Called only for its null check; the returned header is dropped.
    ProxyText(self);
    return Text_Virtual_get_text(self->text);
}

void TextLayoutProxy_set_text(TextLayoutProxy* self, kavrin::String* value)
{
    // The check must come before the write. Only the held text is checked; a null value is handed
    // on as it is.
    ProxyText(self);
    Text_Virtual_set_text(self->text, value);
}
}

using namespace App;

// The one empty CalculateLayoutInput body is registered under both the horizontal and the vertical
// name, so code added to it would run for both passes.
KAVRIN_BEGIN_CLASS(App_TextLayoutProxy, TextLayoutProxy, kAppScriptAssembly,
                   "public class App.TextLayoutProxy : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutElement")
    KAVRIN_FIELD(text, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(TextLayoutProxy_get_text, "public get_text()")
    KAVRIN_METHOD(TextLayoutProxy_set_text, "public set_text(value)")
    KAVRIN_METHOD(TextLayoutProxy_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(TextLayoutProxy_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(TextLayoutProxy_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(TextLayoutProxy_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(TextLayoutProxy_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(TextLayoutProxy_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(TextLayoutProxy_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(TextLayoutProxy_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(TextLayoutProxy_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
KAVRIN_END_CLASS()
