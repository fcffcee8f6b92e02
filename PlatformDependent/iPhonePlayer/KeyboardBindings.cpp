/*
 * Turns script calls on keyboard objects into calls through one shared table of shell functions.
 * The constructor helper allocates a native record and returns its address; instance natives find
 * that address in the script object and raise when it is null, and the destroy native frees the
 * record. A record holds settings and the last string read, while the live text, status and
 * selection come from the shell, so several script keyboards see the same state. Table entries may
 * be null and are tested before use. Installing the table also installs the handler that hides the
 * keyboard when text input loses focus.
 */
#include "PlatformDependent/iPhonePlayer/KeyboardBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TextInputFocus.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstring>

namespace
{
    // Starts with null entries, so natives called before the shell installs its functions fall
    // back to defaults. Replaced as a whole by SetShellKeyboardFunctions.
    ShellKeyboardFunctions gKeyboard = {};

    // The script object's pointer field comes right after its header.
    KeyboardOnScreen* KeyboardOfScript(kavrin::Object* self)
    {
        // Starting from null lets one test below cover both a null script object and an object
        // whose pointer field is zero. The field is read with memcpy because the object's layout
        // is known here only as a byte offset.
        KeyboardOnScreen* keyboard = nullptr;
        if (self != nullptr)
            std::memcpy(&keyboard, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(keyboard));
        if (keyboard == nullptr)
            RaiseArgumentNullException(SCRIPTING_SELF_PARAMETER_NAME);
        return keyboard;
    }

    core::string TextOf(kavrin::String* text)
    {
        // Null becomes empty, so the shell is handed a valid C string for a missing text or
        // placeholder.
        return text != nullptr ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)) : core::string();
    }

    // The new record's address goes back to the script as an integer. From then on the script side
    // owns it and must return it through Internal_Destroy.
    intptr_t TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboard_InternalConstructorHelperArguments& arguments, kavrin::String* text,
                                                           kavrin::String* placeholder)
    {
        KeyboardOnScreen* keyboard = ZOLVA_NEW(KeyboardOnScreen, kMemDefault)();
        if (keyboard == nullptr)
            RaiseZolvaException("The on-screen keyboard's record cannot be allocated");
        keyboard->keyboardType = arguments.keyboardType;
        keyboard->text = TextOf(text);
        // The script sends its options as 32-bit integers; comparing with 0 reduces any nonzero
        // value to 1 before it goes into a byte.
        keyboard->autocorrection = arguments.autocorrection != 0;
        keyboard->multiline = arguments.multiline != 0;
        keyboard->secure = arguments.secure != 0;
        keyboard->alert = arguments.alert != 0;
        keyboard->characterLimit = arguments.characterLimit;
        // The placeholder is not kept in the record. The local only has to outlive the create
        // call, which receives a pointer into it.
        const core::string placeholderText = TextOf(placeholder);
        if (gKeyboard.create != nullptr)
            gKeyboard.create((unsigned)keyboard->keyboardType, keyboard->autocorrection, keyboard->multiline, keyboard->secure, keyboard->alert,
                             keyboard->text.c_str(), placeholderText.c_str(), keyboard->characterLimit);
        // Showing is requested after create, so the shell has the new settings first.
        ZolvaRequestKeyboardShow();
        return reinterpret_cast<intptr_t>(keyboard);
    }

    void TouchScreenKeyboard_Internal_Destroy(intptr_t pointer)
    {
        auto* keyboard = reinterpret_cast<KeyboardOnScreen*>(pointer);
        // The weak handle belongs to the scripting runtime and must be released explicitly, before
        // the record holding its number is deleted. Handle 0 means no string was ever cached.
        if (keyboard != nullptr && keyboard->readTextHandle != 0)
            kavrin_gchandle_free(keyboard->readTextHandle);
        ZOLVA_DELETE(keyboard, kMemDefault);
    }

    bool KeyboardActive() { return gKeyboard.isActive != nullptr && gKeyboard.isActive(); }

    bool TouchScreenKeyboard_get_active(kavrin::Object* self)
    {
        // Called only for its check: the answer is the shared keyboard's, but a null or destroyed
        // script object must still raise.
        KeyboardOfScript(self);
        return KeyboardActive();
    }

    // Has no receiver, so there is no record to check; otherwise it gives the same answer as
    // get_active.
    bool TouchScreenKeyboard_get_visible() { return KeyboardActive(); }

    int32_t TouchScreenKeyboard_get_status(kavrin::Object* self)
    {
        KeyboardOfScript(self);
        return gKeyboard.status != nullptr ? gKeyboard.status() : 0;
    }

    // Reuses the previous script string while the shell's text is unchanged, to avoid allocating
    // on each read. After reading "abc", another read of "abc" returns the same object; "abcd"
    // differs in size and makes a new one.
    kavrin::String* TouchScreenKeyboard_get_text(kavrin::Object* self)
    {
        KeyboardOnScreen* keyboard = KeyboardOfScript(self);
        const std::string text = gKeyboard.getText != nullptr ? gKeyboard.getText() : std::string();
        // The sizes are compared first so that memcmp stays within both buffers. The handle test
        // matters too: a fresh record's empty readText would otherwise match an empty text with no
        // string behind it.
        if (keyboard->readTextHandle != 0 && keyboard->readText.size() == text.size() &&
            std::memcmp(keyboard->readText.data(), text.data(), text.size()) == 0)
            if (kavrin::Object* kept = kavrin_gchandle_get_target(keyboard->readTextHandle))
                return reinterpret_cast<kavrin::String*>(kept);
        // Reached when the text changed, nothing was cached yet, or the cached string was
        // collected and its weak handle gives null.
        auto* read = reinterpret_cast<kavrin::String*>(ScriptingStringNewWithLength(text.data(), text.size()));
        // The old handle is released before its number is overwritten, or it would leak with each
        // change of text.
        if (keyboard->readTextHandle != 0)
            kavrin_gchandle_free(keyboard->readTextHandle);
        // A weak handle lets the collector reclaim the string once scripts drop it, so the cache
        // costs no lasting script memory.
        keyboard->readTextHandle = read != nullptr ? kavrin_gchandle_new_weakref(reinterpret_cast<kavrin::Object*>(read), false) : 0;
        // Must be updated together with the handle: the comparison above assumes readText holds
        // the characters of the string the handle refers to.
        keyboard->readText = core::string(text.data(), text.size());
        return read;
    }

    void TouchScreenKeyboard_set_text(kavrin::Object* self, kavrin::String* text)
    {
        // The record's text and cached string are left alone. The next get_text compares against
        // the shell's text and notices the change by itself.
        KeyboardOfScript(self);
        if (gKeyboard.setText != nullptr)
            gKeyboard.setText(TextOf(text).c_str());
    }

    void TouchScreenKeyboard_set_active(kavrin::Object* self, bool active)
    {
        KeyboardOfScript(self);
        // Picking the entry first lets a single null test cover both showing and hiding.
        void (*change)() = active ? gKeyboard.show : gKeyboard.hide;
        if (change != nullptr)
            change();
    }

    void TouchScreenKeyboard_set_characterLimit(kavrin::Object* self, int32_t limit)
    {
        // The record takes the new limit even when the shell has no function to receive it.
        KeyboardOfScript(self)->characterLimit = limit;
        if (gKeyboard.setCharacterLimit != nullptr)
            gKeyboard.setCharacterLimit((unsigned)limit);
    }

    void TouchScreenKeyboard_GetSelection(int32_t& start, int32_t& length)
    {
        // The zeros are the answer when no shell function is installed: an empty selection at the
        // start.
        int location = 0, count = 0;
        if (gKeyboard.getSelection != nullptr)
            gKeyboard.getSelection(&location, &count);
        start = location;
        length = count;
    }

    void TouchScreenKeyboard_SetSelection(int32_t start, int32_t length)
    {
        if (gKeyboard.setSelection != nullptr)
            gKeyboard.setSelection(start, length);
    }
}

namespace
{
    // Text input lost focus (a scene load replaces the scenes the keyboard belonged to).
    void HideShellKeyboardOnFocusDrop()
    {
        // Calls the shell directly, since a focus drop comes without a script keyboard object.
        if (gKeyboard.hide != nullptr)
            gKeyboard.hide();
    }
}

void SetShellKeyboardFunctions(const ShellKeyboardFunctions* functions)
{
    // The table is copied, so the caller's struct need not outlive the call. Null resets each
    // entry, returning the natives to their defaults.
    gKeyboard = functions != nullptr ? *functions : ShellKeyboardFunctions{};
    // The handler follows the table: removing the functions also removes it.
    SetTextInputFocusDropHandler(functions != nullptr ? &HideShellKeyboardOnFocusDrop : nullptr);
}

// The player registers the keyboard's natives with the build's binding list.
namespace
{
    // These names and natives are repeated in RegisterKeyboardBindings, so a method added, renamed
    // or given new parameters has to be changed in both lists.
    ScriptingBindingNative s_KeyboardConstructorHelper("ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                                                       &TouchScreenKeyboard_InternalConstructorHelper);
    ScriptingBindingNative s_KeyboardInternalDestroy("ZolvaEngine.TouchScreenKeyboard::Internal_Destroy", &TouchScreenKeyboard_Internal_Destroy);
    ScriptingBindingNative s_KeyboardGetActive("ZolvaEngine.TouchScreenKeyboard::get_active", &TouchScreenKeyboard_get_active);
    ScriptingBindingNative s_KeyboardGetVisible("ZolvaEngine.TouchScreenKeyboard::get_visible", &TouchScreenKeyboard_get_visible);
    ScriptingBindingNative s_KeyboardGetStatus("ZolvaEngine.TouchScreenKeyboard::get_status", &TouchScreenKeyboard_get_status);
    ScriptingBindingNative s_KeyboardGetText("ZolvaEngine.TouchScreenKeyboard::get_text", &TouchScreenKeyboard_get_text);
    ScriptingBindingNative s_KeyboardSetText("ZolvaEngine.TouchScreenKeyboard::set_text", &TouchScreenKeyboard_set_text);
    ScriptingBindingNative s_KeyboardSetActive("ZolvaEngine.TouchScreenKeyboard::set_active", &TouchScreenKeyboard_set_active);
    ScriptingBindingNative s_KeyboardSetCharacterLimit("ZolvaEngine.TouchScreenKeyboard::set_characterLimit", &TouchScreenKeyboard_set_characterLimit);
    ScriptingBindingNative s_KeyboardGetSelection("ZolvaEngine.TouchScreenKeyboard::GetSelection", &TouchScreenKeyboard_GetSelection);
    ScriptingBindingNative s_KeyboardSetSelection("ZolvaEngine.TouchScreenKeyboard::SetSelection", &TouchScreenKeyboard_SetSelection);
}

void RegisterKeyboardBindings()
{
    // Registers by name the same functions that the static objects above bind, so either route
    // leads to the same native.
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", &TouchScreenKeyboard_InternalConstructorHelper);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::Internal_Destroy", &TouchScreenKeyboard_Internal_Destroy);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::get_active", &TouchScreenKeyboard_get_active);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::get_visible", &TouchScreenKeyboard_get_visible);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::get_status", &TouchScreenKeyboard_get_status);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::get_text", &TouchScreenKeyboard_get_text);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::set_text", &TouchScreenKeyboard_set_text);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::set_active", &TouchScreenKeyboard_set_active);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::set_characterLimit", &TouchScreenKeyboard_set_characterLimit);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::GetSelection", &TouchScreenKeyboard_GetSelection);
    RegisterInternalCall("ZolvaEngine.TouchScreenKeyboard::SetSelection", &TouchScreenKeyboard_SetSelection);
}
