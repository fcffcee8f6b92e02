#pragma once

// The engine side of the script class TouchScreenKeyboard: a native record per script keyboard
// (type, text, options, character limit) and the bindings, which drive the one on-screen keyboard
// through the shell's keyboard entry points. The shell installs those; until it does, the
// bindings answer as a keyboard that is never shown. Main thread.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>
#include <string>

// The script's argument record, passed by reference.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    int32_t keyboardType;
    int32_t autocorrection;
    int32_t multiline;
    int32_t secure;
    int32_t alert;
    int32_t characterLimit;
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 24, "six 32-bit values");

struct KeyboardOnScreen
{
    int32_t keyboardType;
    core::string text;
    uint8_t autocorrection, multiline, secure, alert;
    int32_t characterLimit;
    // The script string the text was last read as (a weak handle), answered again while the
    // keyboard's text stays the same: a field reads the text every frame.
    core::string readText;
    uint32_t readTextHandle = 0;
};

// The shell's keyboard (its ZolvaKeyboard* entry points).
struct ShellKeyboardFunctions
{
    void (*create)(unsigned keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text, const char* placeholder,
                   int characterLimit);
    void (*show)();
    void (*hide)();
    void (*setText)(const char* text);
    std::string (*getText)();
    bool (*isActive)();
    int (*status)();
    void (*setCharacterLimit)(unsigned limit);
    void (*getSelection)(int* location, int* length);
    void (*setSelection)(int location, int length);
};
void SetShellKeyboardFunctions(const ShellKeyboardFunctions* functions);

// Registers the natives of ZolvaEngine.TouchScreenKeyboard (with the scripting start-up).
void RegisterKeyboardBindings();
