// ZolvaEngine.TouchScreenKeyboard: the on-screen keyboard. The script side packs the creation
// arguments into one record, owns the native keyboard until Destroy, and answers whether the
// platform has such a keyboard at all.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_TouchScreenKeyboard);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TouchScreenKeyboard_InternalConstructorHelperArguments);

namespace ZolvaEngine
{
struct TouchScreenKeyboard
{
    kavrin::Object header;
    intptr_t keyboardPtr;
    bool canGetSelection;
    bool canSetSelection;
};
struct TouchScreenKeyboardStatics { bool inputHidden; };
// Passed by address to the constructor binding: six 32-bit fields in this order.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    int32_t characterLimit;
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 24);

namespace
{
using kavrin::String;
using Arguments = TouchScreenKeyboard_InternalConstructorHelperArguments;

KAVRIN_EXTERN(TouchScreenKeyboard_InternalConstructorHelper,
              "ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(ZolvaEngine.TouchScreenKeyboard_"
              "InternalConstructorHelperArguments&,System.String,System.String)",
              intptr_t(Arguments&, String*, String*));
KAVRIN_EXTERN(TouchScreenKeyboard_Internal_Destroy, "ZolvaEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(TouchScreenKeyboard_get_text, "ZolvaEngine.TouchScreenKeyboard::get_text()", String*(TouchScreenKeyboard*));
KAVRIN_EXTERN(TouchScreenKeyboard_set_text, "ZolvaEngine.TouchScreenKeyboard::set_text(System.String)", void(TouchScreenKeyboard*, String*));
KAVRIN_EXTERN(TouchScreenKeyboard_get_active, "ZolvaEngine.TouchScreenKeyboard::get_active()", bool(TouchScreenKeyboard*));
KAVRIN_EXTERN(TouchScreenKeyboard_set_active, "ZolvaEngine.TouchScreenKeyboard::set_active(System.Boolean)", void(TouchScreenKeyboard*, bool));
KAVRIN_EXTERN(TouchScreenKeyboard_get_status, "ZolvaEngine.TouchScreenKeyboard::get_status()", int32_t(TouchScreenKeyboard*));
KAVRIN_EXTERN(TouchScreenKeyboard_set_characterLimit, "ZolvaEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)",
              void(TouchScreenKeyboard*, int32_t));
KAVRIN_EXTERN(TouchScreenKeyboard_GetSelection, "ZolvaEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)",
              void(int32_t&, int32_t&));
KAVRIN_EXTERN(TouchScreenKeyboard_SetSelection, "ZolvaEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)",
              void(int32_t, int32_t));
KAVRIN_EXTERN(TouchScreenKeyboard_get_visible, "ZolvaEngine.TouchScreenKeyboard::get_visible()", bool());
KAVRIN_EXTERN(Application_get_platform, "ZolvaEngine.Application::get_platform()", int32_t());

void TouchScreenKeyboard_ctor(TouchScreenKeyboard* self, String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                              bool secure, bool alert, String* textPlaceholder, int32_t characterLimit)
{
    Arguments arguments{static_cast<uint32_t>(keyboardType),
                        autocorrection ? 1u : 0u,
                        multiline ? 1u : 0u,
                        secure ? 1u : 0u,
                        alert ? 1u : 0u,
                        characterLimit};
    self->keyboardPtr = TouchScreenKeyboard_InternalConstructorHelper(arguments, text, textPlaceholder);
}

TouchScreenKeyboard* TouchScreenKeyboard_Open(String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                              bool alert, String* textPlaceholder, int32_t characterLimit)
{
    auto* keyboard = reinterpret_cast<TouchScreenKeyboard*>(kavrin_object_new(ZolvaEngine_TouchScreenKeyboard));
    TouchScreenKeyboard_ctor(keyboard, text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit);
    return keyboard;
}

void TouchScreenKeyboard_Destroy(TouchScreenKeyboard* self)
{
    if (self->keyboardPtr != 0)
    {
        TouchScreenKeyboard_Internal_Destroy(self->keyboardPtr);
        self->keyboardPtr = 0;
    }
    kavrin_gc_suppress_finalize(&self->header);
}
// The runtime's base finaliser does nothing, so nothing is left to run when Destroy raises.
void TouchScreenKeyboard_Finalize(TouchScreenKeyboard* self) { TouchScreenKeyboard_Destroy(self); }

// Platforms with an on-screen keyboard: the two phone systems and two handheld ones; the three
// desktop-store codes have none.
bool TouchScreenKeyboard_get_isSupported()
{
    switch (Application_get_platform())
    {
    case 8:
    case 11:
    case 31:
    case 32: return true;
    default: return false;
    }
}

void TouchScreenKeyboard_set_inputHidden(bool value)
{
    kavrin::ClassStatics<TouchScreenKeyboardStatics>(ZolvaEngine_TouchScreenKeyboard)->inputHidden = value;
}

RangeInt TouchScreenKeyboard_get_selection(TouchScreenKeyboard*)
{
    RangeInt range{};
    TouchScreenKeyboard_GetSelection(range.start, range.length);
    return range;
}
void TouchScreenKeyboard_set_selection(TouchScreenKeyboard*, RangeInt value) { TouchScreenKeyboard_SetSelection(value.start, value.length); }
bool TouchScreenKeyboard_get_canGetSelection(TouchScreenKeyboard* self) { return self->canGetSelection; }
bool TouchScreenKeyboard_get_canSetSelection(TouchScreenKeyboard* self) { return self->canSetSelection; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TouchScreenKeyboard_InternalConstructorHelperArguments, Arguments, kCoreModuleAssembly,
                   "internal struct ZolvaEngine.TouchScreenKeyboard_InternalConstructorHelperArguments")
    KAVRIN_FIELD(keyboardType, "public")
    KAVRIN_FIELD(autocorrection, "public")
    KAVRIN_FIELD(multiline, "public")
    KAVRIN_FIELD(secure, "public")
    KAVRIN_FIELD(alert, "public")
    KAVRIN_FIELD(characterLimit, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_TouchScreenKeyboard, TouchScreenKeyboard, kCoreModuleAssembly, "public class ZolvaEngine.TouchScreenKeyboard")
    KAVRIN_FIELD(keyboardPtr, "internal")
    KAVRIN_FIELD(canGetSelection, "private")
    KAVRIN_FIELD(canSetSelection, "private")
    KAVRIN_STATICS(TouchScreenKeyboardStatics)
    KAVRIN_STATIC_FIELD(inputHidden, "private static")
    KAVRIN_METHOD(TouchScreenKeyboard_ctor,
                  "public .ctor(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit)")
    KAVRIN_METHOD(TouchScreenKeyboard_Open,
                  "public static Open(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit)")
    KAVRIN_METHOD(TouchScreenKeyboard_Destroy, "private Destroy()")
    KAVRIN_METHOD(TouchScreenKeyboard_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(TouchScreenKeyboard_get_isSupported, "public static get_isSupported()")
    KAVRIN_METHOD(TouchScreenKeyboard_set_inputHidden, "public static set_inputHidden(value)")
    KAVRIN_METHOD(TouchScreenKeyboard_get_text, "public get_text()")
    KAVRIN_METHOD(TouchScreenKeyboard_set_text, "public set_text(value)")
    KAVRIN_METHOD(TouchScreenKeyboard_get_active, "public get_active()")
    KAVRIN_METHOD(TouchScreenKeyboard_set_active, "public set_active(value)")
    KAVRIN_METHOD(TouchScreenKeyboard_get_status, "public get_status()")
    KAVRIN_METHOD(TouchScreenKeyboard_set_characterLimit, "public set_characterLimit(value)")
    KAVRIN_METHOD(TouchScreenKeyboard_get_selection, "public get_selection()")
    KAVRIN_METHOD(TouchScreenKeyboard_set_selection, "public set_selection(value)")
    KAVRIN_METHOD(TouchScreenKeyboard_get_visible, "public static get_visible()")
    KAVRIN_METHOD(TouchScreenKeyboard_get_canGetSelection, "public get_canGetSelection()")
    KAVRIN_METHOD(TouchScreenKeyboard_get_canSetSelection, "public get_canSetSelection()")
KAVRIN_END_CLASS()
