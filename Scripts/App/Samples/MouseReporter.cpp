// Sample.MouseReporter: logs every mouse message its game object receives ("MouseReporter:
// <message> <object>"), so a scripted touch on the object can be followed in the player's log.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <string>

namespace Sample
{
// Writes a log line for each mouse message that reaches the component. The handlers only pass
// their own message name to MouseReporterLog, which adds the object's name and does the logging.
// No state is kept between messages, so they may come in any order and repeats are logged again.
inline constexpr const char kMouseReporterAssembly[] = "App.dll";

struct MouseReporter
{
    ZolvaEngine::MonoBehaviour base;
};

namespace
{
using namespace ZolvaEngine;

// Builds the line in UTF-8: for an object named Cube, OnMouseDown gives "MouseReporter:
// OnMouseDown Cube".
void MouseReporterLog(MouseReporter* self, const char* message)
{
    // The nested bases lead to the Object part of the component, which both the name call and the
    // log call take.
    Object* object = &self->base.base.base.base;
    kavrin::String* name = Object_get_name(object);
    std::string text = std::string("MouseReporter: ") + message;
    // Without a name the line ends after the message, with no trailing space.
    if (name != nullptr)
    {
        text += ' ';
        // The length counts UTF-16 units, not bytes, and belongs to the characters before
        // conversion.
        text += kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(name), kavrin_string_length(name));
    }
    Debug_LogText(LogType::Log, text.c_str(), object);
}

void MouseReporter_ctor(MouseReporter*) {}
// The text handed on is a plain literal, so renaming a handler does not change what is logged.
void MouseReporter_OnMouseEnter(MouseReporter* self) { MouseReporterLog(self, "OnMouseEnter"); }
void MouseReporter_OnMouseOver(MouseReporter* self) { MouseReporterLog(self, "OnMouseOver"); }
void MouseReporter_OnMouseDown(MouseReporter* self) { MouseReporterLog(self, "OnMouseDown"); }
void MouseReporter_OnMouseDrag(MouseReporter* self) { MouseReporterLog(self, "OnMouseDrag"); }
void MouseReporter_OnMouseUp(MouseReporter* self) { MouseReporterLog(self, "OnMouseUp"); }
void MouseReporter_OnMouseUpAsButton(MouseReporter* self) { MouseReporterLog(self, "OnMouseUpAsButton"); }
void MouseReporter_OnMouseExit(MouseReporter* self) { MouseReporterLog(self, "OnMouseExit"); }
}
}

using namespace Sample;

// Each handler is listed under its message name; a new one needs its line here as well as its
// function above.
KAVRIN_BEGIN_CLASS(Sample_MouseReporter, MouseReporter, kMouseReporterAssembly, "public class Sample.MouseReporter : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(MouseReporter_ctor, "public .ctor()")
    KAVRIN_METHOD(MouseReporter_OnMouseEnter, "private OnMouseEnter()")
    KAVRIN_METHOD(MouseReporter_OnMouseOver, "private OnMouseOver()")
    KAVRIN_METHOD(MouseReporter_OnMouseDown, "private OnMouseDown()")
    KAVRIN_METHOD(MouseReporter_OnMouseDrag, "private OnMouseDrag()")
    KAVRIN_METHOD(MouseReporter_OnMouseUp, "private OnMouseUp()")
    KAVRIN_METHOD(MouseReporter_OnMouseUpAsButton, "private OnMouseUpAsButton()")
    KAVRIN_METHOD(MouseReporter_OnMouseExit, "private OnMouseExit()")
KAVRIN_END_CLASS()
