// The script natives of ZolvaEngine.Font: material, dynamic flag, size, line height and the
// character test. Each raises NullReferenceException for a null or destroyed font.

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"

namespace
{
using TextRendering::Font;

Font& FontSelf(ScriptingObjectPtr self) { return *static_cast<Font*>(ScriptingEngineSelf(self, *TypeOf<Font>())); }

ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
{
    Material* material = FontSelf(self).GetDefaultMaterial();
    return material != nullptr ? ScriptingWrapperFor(material) : nullptr;
}
bool Font_get_dynamic(ScriptingObjectPtr self) { return FontSelf(self).IsDynamic(); }
int32_t Font_get_fontSize(ScriptingObjectPtr self) { return FontSelf(self).GetFontSize(); }
// Truncated toward zero; a line spacing beyond the int range (or NaN) is clamped, not undefined.
int32_t Font_get_lineHeight(ScriptingObjectPtr self)
{
    const float spacing = FontSelf(self).GetLineSpacing();
    if (!(spacing == spacing))
        return 0;
    if (spacing >= 2147483520.0f)
        return INT32_MAX;
    if (spacing <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(spacing);
}
// The whole UTF-16 code unit reaches the font: a character above U+007F is answered for itself,
// not for its low byte.
bool Font_HasCharacter(ScriptingObjectPtr self, uint16_t c) { return FontSelf(self).HasCharacter(c); }

ScriptingBindingNative s_FontGetMaterial("ZolvaEngine.Font::get_material", &Font_get_material);
ScriptingBindingNative s_FontGetDynamic("ZolvaEngine.Font::get_dynamic", &Font_get_dynamic);
ScriptingBindingNative s_FontGetFontSize("ZolvaEngine.Font::get_fontSize", &Font_get_fontSize);
ScriptingBindingNative s_FontGetLineHeight("ZolvaEngine.Font::get_lineHeight", &Font_get_lineHeight);
ScriptingBindingNative s_FontHasCharacter("ZolvaEngine.Font::HasCharacter", &Font_HasCharacter);
}
