// App.MessageRouter: one command text sent as an engine message to a named object.

#include "Scripts/App/Viewer/MessageRouter.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
using namespace ZolvaEngine;

// Cuts a command text into at most three fields, looks up the object that the first one names, and
// sends it the message in the second field with the third as its argument. Route drives the
// helpers: field positions are found first, then copied into strings, then the target is looked
// up, so a missing object is reported before a missing method. Each outcome writes one log line.
// No state is kept between calls.
KAVRIN_EXTERN(MessageRouterSend, "ZolvaEngine.GameObject::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
              void(GameObject*, kavrin::String*, kavrin::Object*, SendMessageOptions));

void MessageRouter_ctor(MessageRouter*) {}

// Where the first three fields lie (start and length): every field between separators counts,
// empty ones included ("a~~b" is three fields); fields past the third are not needed.
struct MessageRouterField
{
    int32_t start;
    int32_t length;
};

// The end of the text closes a field just as a separator does, which is why the loop runs to i ==
// length. For "a~b" it stores {0, 1} at i = 1 and {2, 1} at i = 3 and returns 2. An empty command
// still gives one empty field, so fields[0] is usable whatever the input.
int32_t MessageRouterFields(kavrin::String* command, MessageRouterField (&fields)[3])
{
    const int32_t length = kavrin_string_length(command);
    const char16_t* chars = kavrin_string_chars(command);
    int32_t found = 0;
    int32_t start = 0;
    for (int32_t i = 0; i <= length && found < 3; ++i)
    {
        // The bound is tested before chars[i] is read, so the step at i == length does not touch
        // the text.
        if (i < length && chars[i] != kPartKeySeparator)
            continue;
        fields[found++] = {start, i - start};
        start = i + 1;
    }
    return found;
}

kavrin::String* MessageRouterText(kavrin::String* command, MessageRouterField field)
{
    return kavrin_string_new_utf16(kavrin_string_chars(command) + field.start, static_cast<size_t>(field.length));
}

void MessageRouterLog(const std::string& line) { Debug_LogText(LogType::Log, (std::string(kMessageRouterLogPrefix) + line).c_str(), nullptr); }
}

void MessageRouter_Route(kavrin::String* command)
{
    if (command == nullptr)
        command = kavrin_string_empty();
    MessageRouterField fields[3] = {};
    const int32_t count = MessageRouterFields(command, fields);
    kavrin::String* name = MessageRouterText(command, fields[0]);
    // Null means that the field was not given at all; a field that is present but empty becomes an
    // empty string.
    kavrin::String* method = count > 1 ? MessageRouterText(command, fields[1]) : nullptr;
    kavrin::String* argument = count > 2 ? MessageRouterText(command, fields[2]) : nullptr;
    GameObject* target = GameObject_Find(name);
    if (!Object_op_Inequality(reinterpret_cast<Object*>(target), nullptr))
    {
        MessageRouterLog("no active object named \"" + ScriptText(name) + "\"");
        return;
    }
    const std::string targetName = ScriptText(Object_get_name(reinterpret_cast<Object*>(target)));
    if (method == nullptr)
    {
        // A message needs a method name: an object alone is reported and nothing is sent.
        MessageRouterLog("no method given for \"" + targetName + "\"; nothing is sent");
        return;
    }
    if (argument != nullptr)
    {
        MessageRouterLog("sending " + ScriptText(method) + "(\"" + ScriptText(argument) + "\") to \"" + targetName + "\"");
        MessageRouterSend(target, method, &argument->header, SendMessageOptions::RequireReceiver);
        return;
    }
    MessageRouterLog("sending " + ScriptText(method) + " to \"" + targetName + "\"");
    // Without a third field the receiver still gets a string argument, an empty one, so the method
    // is called with the same argument type in both cases.
    MessageRouterSend(target, method, &kavrin_string_empty()->header, SendMessageOptions::RequireReceiver);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_MessageRouter, MessageRouter, kAppScriptAssembly, "public class App.MessageRouter : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(MessageRouter_ctor, "public .ctor()")
    KAVRIN_METHOD(MessageRouter_Route, "public static Route(command)")
KAVRIN_END_CLASS()
