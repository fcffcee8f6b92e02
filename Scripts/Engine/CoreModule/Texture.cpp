// ZolvaEngine.Texture: sizes and sampler settings through the engine's bindings, the format check
// of the validating constructors and the error of pixel access without a CPU copy. The texture
// classes built on it (Cubemap included) are in their own files.

#include "Scripts/Engine/CoreModule/Texture.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

#include <cstdint>
#include <string>

namespace ZolvaEngine
{

namespace
{
// Gives scripts a texture's size, sampler settings and texel size by passing calls on to engine
// bindings, with no texture state held here. The size setters are the exception and raise. The two
// error helpers differ in how they report: Texture_ValidateFormat logs and answers false, while
// Texture_CreateNonReadableException only builds the exception and leaves raising it to the
// caller. Both get the name through TextureNameForMessage, so they can also report on a texture
// that has no native object yet.
KAVRIN_EXTERN(Texture_GetDataWidth_Native, "ZolvaEngine.Texture::GetDataWidth()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_GetDataHeight_Native, "ZolvaEngine.Texture::GetDataHeight()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_get_wrapMode_Native, "ZolvaEngine.Texture::get_wrapMode()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_set_wrapMode_Native, "ZolvaEngine.Texture::set_wrapMode(ZolvaEngine.TextureWrapMode)", void(Texture*, int32_t));
KAVRIN_EXTERN(Texture_get_filterMode_Native, "ZolvaEngine.Texture::get_filterMode()", int32_t(Texture*));
KAVRIN_EXTERN(Texture_set_filterMode_Native, "ZolvaEngine.Texture::set_filterMode(ZolvaEngine.FilterMode)", void(Texture*, int32_t));
KAVRIN_EXTERN(Texture_get_texelSize_Injected_Native, "ZolvaEngine.Texture::get_texelSize_Injected(ZolvaEngine.Vector2&)", void(Texture*, Vector2&));
// The format check asks the device through SystemInfo's binding (format and usage as numbers).
KAVRIN_EXTERN(Texture_IsFormatSupported_Native,
              "ZolvaEngine.SystemInfo::IsFormatSupported(ZolvaEngine.Experimental.Rendering.GraphicsFormat,ZolvaEngine.Experimental."
              "Rendering.FormatUsage)",
              bool(int32_t, int32_t));


// The %s is replaced by FillTextureName, not by a printf call, so percent signs in a texture's
// name have no special meaning.
const char kTextureNotReadablePattern[] =
    "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture "
    "Import Settings.";

// The name for a message: a texture without its native object (a refused construction) has none
// to ask for, and asking would raise instead of reporting.
std::string TextureNameForMessage(Texture* texture)
{
    // The null test must come first, since the next operand takes the address of a member of the
    // texture.
    if (texture == nullptr || !Object_op_Implicit(&texture->base))
        return std::string();
    kavrin::String* name = Object_get_name(&texture->base);
    if (name == nullptr)
        return std::string();
    size_t length = 0;
    // The UTF-8 buffer belongs to this function and is freed below, after its bytes are copied.
    // The copy uses the reported length, so it does not depend on a terminator.
    char* text = kavrin_string_to_utf8(name, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

// Replaces the first %s only and returns the pattern unchanged if there is none. The inserted name
// is not scanned again, so a texture called "a%s" appears exactly like that.
std::string FillTextureName(const char* pattern, const std::string& name)
{
    const std::string text = pattern;
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    std::string filled = text.substr(0, at);
    // Skips the two characters of the placeholder and appends the rest of the pattern.
    filled.append(name).append(text, at + 2, std::string::npos);
    return filled;
}

// Does no work: a native texture is created by the constructors of the derived classes, as in
// Texture2D_ctor_Core.
void Texture_ctor(Texture*) {}

// The member is registered as virtual, so a derived script class can supply a working setter. This
// base version raises whatever value it is given.
void Texture_set_width(Texture*, int32_t)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotImplementedException, "A texture's width is set by creating it."));
}
void Texture_set_height(Texture*, int32_t)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotImplementedException, "A texture's height is set by creating it."));
}

// The binding writes its result through a reference, so the wrapper supplies a zeroed local and
// returns it by value.
Vector2 Texture_get_texelSize(Texture* self)
{
    Vector2 size = {};
    Texture_get_texelSize_Injected_Native(self, size);
    return size;
}

}

// Native callers of this function reach the binding directly. Only script calls made through the
// registered virtual member can land in an override.
int32_t Texture_get_width(Texture* self) { return Texture_GetDataWidth_Native(self); }
int32_t Texture_get_height(Texture* self) { return Texture_GetDataHeight_Native(self); }

// Failure does not raise here, so a constructor has to test the answer and stop by itself.
bool Texture_ValidateFormat(Texture* self, int32_t format, int32_t usage)
{
    if (Texture_IsFormatSupported_Native(format, usage))
        return true;
    // In a constructor the native object does not exist yet, so the name part is empty and the
    // text starts "Texture '' was not created". The format number then identifies the request.
    const std::string text = "Texture '" + TextureNameForMessage(self) + "' was not created: graphics format " + std::to_string(format) +
                             " is not supported for this use on this device.";
    // A null texture is accepted: the name becomes empty and the log entry gets no context object.
    Debug_LogText(LogType::Error, text.c_str(), self != nullptr ? &self->base : nullptr);
    return false;
}

// The message is about the second argument; the receiver is not used and is there to match the
// script member's shape.
ZolvaException* Texture_CreateNonReadableException(Texture*, Texture* texture)
{
    const std::string text = FillTextureName(kTextureNotReadablePattern, TextureNameForMessage(texture));
    return reinterpret_cast<ZolvaException*>(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, text.c_str()));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Texture, Texture, kCoreModuleAssembly, "public class ZolvaEngine.Texture : ZolvaEngine.Object")
    KAVRIN_METHOD(Texture_ctor, "protected .ctor()")
    KAVRIN_METHOD(Texture_GetDataWidth_Native, "private GetDataWidth()")
    KAVRIN_METHOD(Texture_GetDataHeight_Native, "private GetDataHeight()")
    KAVRIN_METHOD(Texture_get_width, "public virtual get_width()")
    KAVRIN_METHOD(Texture_set_width, "public virtual set_width(value)")
    KAVRIN_METHOD(Texture_get_height, "public virtual get_height()")
    KAVRIN_METHOD(Texture_set_height, "public virtual set_height(value)")
    KAVRIN_METHOD(Texture_get_wrapMode_Native, "public get_wrapMode()")
    KAVRIN_METHOD(Texture_set_wrapMode_Native, "public set_wrapMode(value)")
    KAVRIN_METHOD(Texture_get_filterMode_Native, "public get_filterMode()")
    KAVRIN_METHOD(Texture_set_filterMode_Native, "public set_filterMode(value)")
    KAVRIN_METHOD(Texture_get_texelSize_Injected_Native, "private get_texelSize_Injected(out ret)")
    KAVRIN_METHOD(Texture_get_texelSize, "public get_texelSize()")
    KAVRIN_METHOD(Texture_ValidateFormat, "internal ValidateFormat(format, usage)")
    KAVRIN_METHOD(Texture_CreateNonReadableException, "internal CreateNonReadableException(t)")
KAVRIN_END_CLASS()

