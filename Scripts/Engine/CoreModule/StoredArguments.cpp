// ZolvaEngine.Events.StoredArguments and ListenerMode: the argument record of a stored listener
// and how its method receives its argument. The stored object type name is tidied on both
// serialization callbacks so that names written against an engine module assembly resolve
// against the common engine assembly.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <climits>
#include <string>

namespace ZolvaEngine
{
namespace Events
{
namespace
{
// Keeps the stored argument values of one listener and turns the stored object type name into a
// runtime class. Both serialization callbacks pass the name through StoredArguments_TidyTypeName,
// which drops version details and folds module assemblies into one short assembly name.
// StoredArguments_ObjectArgumentType later reads that name and hands it to LookUpType, which
// splits it and searches the images that are loaded. A name that leads nowhere gives the engine's
// base object class, so callers get a class in every case. The tables at the end register the
// enum, the fields and the script-visible methods.
constexpr const char kCoreModuleQualifier[] = "ZolvaEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::char_traits<char>::length(tail);
    // The size test has to come first: with a text shorter than the tail, the unsigned subtraction
    // would wrap round to a huge offset.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A type by name: "Ns.Type" or "Ns.Type, Assembly"; the common engine assembly stands for the
// core module. Never raises.
kavrin::Class* LookUpType(const std::string& text)
{
    std::string typeName = text;
    std::string assembly;
    // The first comma ends the type name and the second ends the assembly, so "Ns.Type, Asm,
    // Version=1" gives "Ns.Type" and "Asm" and ignores the rest.
    const size_t comma = text.find(',');
    if (comma != std::string::npos)
    {
        typeName = text.substr(0, comma);
        size_t start = text.find_first_not_of(' ', comma + 1);
        size_t end = text.find(',', start == std::string::npos ? text.size() : start);
        // With nothing but spaces after the comma, start is npos and the assembly stays empty,
        // which counts as no assembly at all.
        assembly = start == std::string::npos ? "" : text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // The last dot parts namespace and name: "System.String" becomes "System" and "String". A name
    // without a dot is looked up in the empty namespace.
    const size_t dot = typeName.rfind('.');
    const std::string ns = dot == std::string::npos ? "" : typeName.substr(0, dot);
    const std::string name = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
    // An image that is not loaded gives null, just as an unknown class does, so callers need only
    // one test.
    auto find = [&](const char* file) -> kavrin::Class* {
        kavrin::Image* image = kavrin_image_loaded(file);
        return image ? kavrin_class_from_name(image, ns.c_str(), name.c_str()) : nullptr;
    };
    if (assembly.empty())
        return find("mscorlib.dll");
    if (assembly == "ZolvaEngine")
        return find(kCoreModuleAssembly);
    return find((assembly + ".dll").c_str());
}

void StoredArguments_ctor(StoredArguments*) {}

// Tidying twice does no harm: a name already ending in ", ZolvaEngine" has no dot after it, so the
// module rule no longer matches and the same string comes back.
void StoredArguments_OnBeforeSerialize(StoredArguments* self) { self->m_ObjectTypeName = StoredArguments_TidyTypeName(self->m_ObjectTypeName); }
void StoredArguments_OnAfterDeserialize(StoredArguments* self) { self->m_ObjectTypeName = StoredArguments_TidyTypeName(self->m_ObjectTypeName); }

Object* StoredArguments_get_objectValue(StoredArguments* self) { return self->m_ObjectValue; }
kavrin::String* StoredArguments_get_objectTypeName(StoredArguments* self) { return self->m_ObjectTypeName; }
int32_t StoredArguments_get_intValue(StoredArguments* self) { return self->m_IntValue; }
float StoredArguments_get_floatValue(StoredArguments* self) { return self->m_FloatValue; }
kavrin::String* StoredArguments_get_stringValue(StoredArguments* self) { return self->m_StringValue; }
bool StoredArguments_get_boolValue(StoredArguments* self) { return self->m_BoolValue; }
kavrin::String* StoredArguments_TidyTypeNameScript(kavrin::String* name) { return StoredArguments_TidyTypeName(name); }
}

kavrin::String* StoredArguments_TidyTypeName(kavrin::String* name)
{
    if (name == nullptr || kavrin_string_length(name) == 0)
        return name;
    std::string text = ScriptText(name);
    // INT_MAX means that no key was found. The loop keeps the smallest position, so the cut falls
    // at the earliest key whatever order the keys have in the text.
    size_t cut = INT_MAX;
    for (const char* key : {", Version=", ", Culture=", ", PublicKeyToken="})
    {
        const size_t at = text.find(key);
        if (at != std::string::npos && at < cut)
            cut = at;
    }
    if (cut != static_cast<size_t>(INT_MAX))
        text.resize(cut);
    // The cut above must come before this test, because "Module" is only at the end of the text
    // once the version details are gone.
    const size_t module = text.find(", ZolvaEngine.");
    if (module != std::string::npos && EndsWith(text, "Module"))
        text = text.substr(0, module) + ", ZolvaEngine";
    // An unchanged name returns the original string object; a new one is allocated only when the
    // text differs.
    return text == ScriptText(name) ? name : kavrin_string_new(text.c_str());
}

// Answers ZolvaEngine_Object for a null record, a null or empty name and a name that cannot be
// found. WarnSkipped in StoredListener.cpp compares against that fallback.
kavrin::Class* StoredArguments_ObjectArgumentType(StoredArguments* self)
{
    kavrin::Class* result = ZolvaEngine_Object;
    if (self == nullptr || self->m_ObjectTypeName == nullptr || kavrin_string_length(self->m_ObjectTypeName) == 0)
        return result;
    const std::string stored = ScriptText(self->m_ObjectTypeName);
    kavrin::Class* found = nullptr;
    // A name without an assembly is tried in the core module first. On a miss the plain lookup
    // below searches mscorlib, which is how "System.String" can still be found.
    if (stored.find(',') == std::string::npos)
        found = LookUpType(stored + ", " + kCoreModuleQualifier);
    if (found == nullptr)
        found = LookUpType(stored);
    return found ? found : result;
}
}
}

using namespace ZolvaEngine::Events;
using ZolvaEngine::kCoreModuleAssembly;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ListenerMode, ListenerMode, kCoreModuleAssembly, "[System.Serializable] public enum ZolvaEngine.Events.ListenerMode")
    KAVRIN_ENUM_VALUE(EventArgs, ListenerMode::EventArgs)
    KAVRIN_ENUM_VALUE(NoArgs, ListenerMode::NoArgs)
    KAVRIN_ENUM_VALUE(ObjectArg, ListenerMode::ObjectArg)
    KAVRIN_ENUM_VALUE(IntArg, ListenerMode::IntArg)
    KAVRIN_ENUM_VALUE(FloatArg, ListenerMode::FloatArg)
    KAVRIN_ENUM_VALUE(StringArg, ListenerMode::StringArg)
    KAVRIN_ENUM_VALUE(BoolArg, ListenerMode::BoolArg)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_StoredArguments, StoredArguments, kCoreModuleAssembly,
                   "[System.Serializable] internal class ZolvaEngine.Events.StoredArguments : ZolvaEngine.ISerializationCallbackReceiver")
    KAVRIN_FIELD(m_ObjectValue, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"objectArgument\")] private")
    KAVRIN_FIELD(m_ObjectTypeName, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"objectArgumentAssemblyTypeName\")] private")
    KAVRIN_FIELD(m_IntValue, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"intArgument\")] private")
    KAVRIN_FIELD(m_FloatValue, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"floatArgument\")] private")
    KAVRIN_FIELD(m_StringValue, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"stringArgument\")] private")
    KAVRIN_FIELD(m_BoolValue, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(StoredArguments_ctor, "public .ctor()")
    KAVRIN_METHOD(StoredArguments_get_objectValue, "public get_objectValue()")
    KAVRIN_METHOD(StoredArguments_get_objectTypeName, "public get_objectTypeName()")
    KAVRIN_METHOD(StoredArguments_get_intValue, "public get_intValue()")
    KAVRIN_METHOD(StoredArguments_get_floatValue, "public get_floatValue()")
    KAVRIN_METHOD(StoredArguments_get_stringValue, "public get_stringValue()")
    KAVRIN_METHOD(StoredArguments_get_boolValue, "public get_boolValue()")
    KAVRIN_METHOD(StoredArguments_TidyTypeNameScript, "private static TidyTypeName(name)")
    KAVRIN_METHOD(StoredArguments_OnBeforeSerialize, "public virtual OnBeforeSerialize()")
    KAVRIN_METHOD(StoredArguments_OnAfterDeserialize, "public virtual OnAfterDeserialize()")
KAVRIN_END_CLASS()
