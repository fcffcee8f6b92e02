// App.MessageCommand: a text command turned into a SendMessage.

#include "Scripts/App/Catalog/MessageCommand.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

namespace App
{
namespace
{
using kavrin::String;

// Splits one text into an object name, a method name and an argument, and passes the last two to
// the object found under the first. MessageCommand_Execute runs its checks in a fixed order, the
// object first and the method name second, and past the null check each way through it logs one
// line before it returns or sends. No state is kept between calls.
KAVRIN_EXTERN(MessageCommandSend, "ZolvaEngine.GameObject::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
              void(ZolvaEngine::GameObject*, String*, kavrin::Object*, ZolvaEngine::SendMessageOptions));

std::string MessageCommandUtf8(String* text) { return ZolvaEngine::ScriptText(text); }

void MessageCommandLog(const std::string& line) { ZolvaEngine::Debug_Log(&kavrin_string_new_len(line.data(), line.size())->header); }

// Empty (a message without a name, as the engine takes it) or letters, digits and "_", not
// beginning with a digit.
bool MessageCommandIsMethodName(const std::string& name)
{
    // An empty name never enters the loop and so passes. "a1" passes, "1a" stops at i = 0, and a
    // byte outside ASCII stops wherever it stands.
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}
}

void MessageCommand_Execute(String* command)
{
    // Null raises before anything is logged, while an empty command goes on as a single empty
    // part.
    if (command == nullptr)
        kavrin_raise_null_reference();
    const std::string text = MessageCommandUtf8(command);
    std::vector<std::string> parts;
    size_t from = 0;
    // Each round adds a part before it looks for the end, so parts[0] is there even for an empty
    // command. "Heart;" gives "Heart" and an empty part.
    for (;;)
    {
        const size_t at = text.find(kMessageCommandSeparator[0], from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    const std::string objectName = parts[0];
    const std::string method = parts.size() > 1 ? parts[1] : std::string();
    const std::string argument = parts.size() > 2 ? parts[2] : std::string();
    ZolvaEngine::GameObject* target = ZolvaEngine::GameObject_Find(kavrin_string_new(objectName.c_str()));
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(target)))
    {
        MessageCommandLog(kMessageCommandNoObject + objectName + kMessageCommandNoObjectEnd);
        return;
    }
    if (!MessageCommandIsMethodName(method))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, (kMessageCommandBadMethod + method + kMessageCommandBadMethodEnd).c_str(), nullptr);
        return;
    }
    const std::string targetName = MessageCommandUtf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(target)));
    // The empty argument changes only the logged line: the message still carries an empty string,
    // not null.
    if (!argument.empty())
        MessageCommandLog(kMessageCommandPrefix + method + kMessageCommandWithValue + argument + kMessageCommandTo + targetName);
    else
        MessageCommandLog(kMessageCommandPrefix + method + kMessageCommandToPlain + targetName);
    MessageCommandSend(target, kavrin_string_new(method.c_str()), &kavrin_string_new(argument.c_str())->header,
                       ZolvaEngine::SendMessageOptions::RequireReceiver);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_MessageCommand, kavrin::Object, kAppScriptAssembly, "internal static class App.MessageCommand")
    KAVRIN_METHOD(MessageCommand_Execute, "public static Execute(command)")
KAVRIN_END_CLASS()
