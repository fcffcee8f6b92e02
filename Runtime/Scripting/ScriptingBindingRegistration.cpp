/*
 * Joins the build's fixed binding list with the natives that subsystems declare, and checks the
 * lists against what the build expects. Each ScriptingBindingNative links itself into a global
 * chain during static initialisation; at start-up the chain becomes a map by name, and the list is
 * walked in order to register either the declared native or the shared one that raises. The checks
 * log and count differences but stop nothing. The class check is separate and compares the class
 * list with the class registry.
 */
#include "Runtime/Scripting/ScriptingBindingList.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Declared natives, linked during static initialisation (one thread, before main).
ScriptingBindingNative* g_DeclaredNatives = nullptr;
int g_UnavailableCount = 0;

// The format attribute lets the compiler check the arguments against the format string.
[[noreturn]] void RaiseNotImplemented(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseNotImplemented(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseSystemException("NotImplementedException", format, arguments);
}

// Serves callers of every signature: it reads no argument and writes no result, it raises.
void UnavailableBindingThunk(const kavrin::Native* native, void**, void*)
{
    // The name comes from the native the thunk is called with, which is how one shared thunk can
    // report different bindings.
    RaiseNotImplemented("The native binding \"%s\" is not implemented in this player",
                        native && native->name ? native->name : "(unnamed)");
}

void UnavailableBindingFunction() {}

kavrin::Native MakeUnavailableNative()
{
    kavrin::Native native;
    native.thunk = &UnavailableBindingThunk;
    native.function = &UnavailableBindingFunction;
    native.anyShape = true;
    return native;
}

const kavrin::Native g_UnavailableNative = MakeUnavailableNative();

// Accepts only "Class::Method" with a non-empty method and no parameter list. For
// "ZolvaEngine.Transform" the length is 21, so "ZolvaEngine.Transform::GetParent" needs colons at
// 21 and 22 and a character at 23. A longer class name with the same beginning fails at 21. The
// tests run left to right, so none reads past the end of a short name.
bool StartsWithClass(const char* name, const char* className)
{
    size_t length = std::strlen(className);
    return std::strncmp(name, className, length) == 0 && name[length] == ':' && name[length + 1] == ':' &&
           name[length + 2] != '\0' && std::strchr(name, '(') == nullptr;
}
}

// Links at the head, so the chain runs from the last constructed object to the first. The chain
// stores the object's address, so the object must stay in place and alive until registration has
// run.
ScriptingBindingNative::ScriptingBindingNative(const char* name, const kavrin::Native& native)
    : m_Name(name), m_Native(native), m_Next(g_DeclaredNatives)
{
    g_DeclaredNatives = this;
}

const kavrin::Native& GetUnavailableBindingNative()
{
    return g_UnavailableNative;
}

int GetUnavailableBindingCount()
{
    return g_UnavailableCount;
}

int CheckScriptingBindingList()
{
    size_t classCount = 0, nameCount = 0;
    const ScriptingBindingClassEntry* classes = GetScriptingBindingClasses(&classCount);
    const char* const* names = GetScriptingBindingNames(&nameCount);
    return CheckScriptingBindingList(classes, classCount, names, nameCount, kScriptingBindingClassCount,
                                     kScriptingBindingCount);
}

int CheckScriptingBindingList(const ScriptingBindingClassEntry* classes, size_t classCount, const char* const* names,
                              size_t nameCount, size_t expectedClassCount, size_t expectedNameCount)
{
    int problems = 0;
    if (classCount != expectedClassCount || nameCount != expectedNameCount)
    {
        ErrorStringFormat("The binding list holds %d bindings of %d classes; the build lists %d of %d",
                          static_cast<int>(nameCount), static_cast<int>(classCount),
                          static_cast<int>(expectedNameCount), static_cast<int>(expectedClassCount));
        ++problems;
    }
    size_t index = 0;
    for (size_t c = 0; c < classCount; ++c)
    {
        for (int i = 0; i < classes[c].count; ++i, ++index)
        {
            if (index >= nameCount)
            {
                ErrorStringFormat("The binding list ends inside the bindings of %s", classes[c].className);
                // No names are left to compare, so the check ends here and skips the duplicate
                // search. With class counts 3 and 2 but four names, it stops at index 4, inside
                // the second class.
                return problems + 1;
            }
            if (!StartsWithClass(names[index], classes[c].className))
            {
                ErrorStringFormat("Binding %d \"%s\" is not a binding of %s", static_cast<int>(index), names[index],
                                  classes[c].className);
                ++problems;
            }
        }
    }
    // The index can't be above nameCount here because the loop returns first, so the subtraction
    // doesn't wrap. Counts 3 and 2 with seven names leave two past the last class, logged as one
    // problem.
    if (index != nameCount)
    {
        ErrorStringFormat("The binding list has %d names past its last class", static_cast<int>(nameCount - index));
        ++problems;
    }
    // Each repeat counts once, so a name listed three times adds two problems. The views refer to
    // the list's own text and copy nothing.
    std::unordered_set<std::string_view> seen;
    for (size_t i = 0; i < nameCount; ++i)
        if (!seen.insert(names[i]).second)
        {
            ErrorStringFormat("Binding \"%s\" is listed twice", names[i]);
            ++problems;
        }
    return problems;
}

void RegisterAllStrippedInternalCalls()
{
    size_t nameCount = 0;
    const char* const* names = GetScriptingBindingNames(&nameCount);

    std::unordered_map<std::string_view, const ScriptingBindingNative*> declared;
    for (const ScriptingBindingNative* entry = g_DeclaredNatives; entry; entry = entry->m_Next)
    {
        // Entries without a name or a thunk are left out, so a binding declared that way falls
        // back to the shared native.
        if (!entry->m_Name || !entry->m_Native.thunk)
            continue;
        // The first declaration linked is the last constructed; keep the one declared first.
        declared[entry->m_Name] = entry;
    }

    int unavailable = 0;
    for (size_t i = 0; i < nameCount; ++i)
    {
        auto found = declared.find(names[i]);
        if (found != declared.end())
        {
            RegisterInternalCall(names[i], found->second->m_Native);
            // Erasing marks the declaration as used, so what remains after the loop is exactly the
            // natives the list doesn't name. A name listed twice would get the shared native the
            // second time.
            declared.erase(found);
        }
        else
        {
            RegisterInternalCall(names[i], g_UnavailableNative);
            ++unavailable;
        }
    }
    // Assigned rather than added to, so the count describes the latest run only.
    g_UnavailableCount = unavailable;

    for (const auto& extra : declared)
        ErrorStringFormat("The native binding \"%s\" is not in the build's binding list and is not registered",
                          extra.second->m_Name);
}

void RegisterScriptingBindings()
{
    // The result is ignored: problems are logged, and registration goes ahead with the list as it
    // is.
    CheckScriptingBindingList();
    RegisterAllStrippedInternalCalls();
}

int CheckRegisteredEngineClasses()
{
    size_t count = 0;
    const EngineClassListEntry* classes = GetEngineClassList(&count);
    int problems = 0;
    if (count != kEngineClassCount)
    {
        ErrorStringFormat("The class list holds %d classes; the build lists %d", static_cast<int>(count), kEngineClassCount);
        ++problems;
    }
    ClassRegistry& registry = GetClassRegistry();
    for (size_t i = 0; i < count; ++i)
    {
        const EngineClassListEntry& entry = classes[i];
        const RTTI* type = registry.FindRTTIByClassID(entry.classID);
        // The lookup is by id, so an id registered under another class name counts as not
        // registered too.
        if (!type || !type->className || std::strcmp(type->className, entry.className) != 0)
        {
            ErrorStringFormat("Class %s (id %d) of the build's class list is not registered", entry.className,
                              entry.classID);
            ++problems;
            // The type may be null at this point, so the comparisons below must be skipped.
            continue;
        }
        // A null module or namespace in the registry is compared as "", the form the list uses for
        // classes without a native namespace.
        const char* module = type->module ? type->module : "";
        const char* nativeNamespace = type->classNamespace ? type->classNamespace : "";
        // One class adds at most one problem here, even when module, abstract flag and namespace
        // all differ; the message shows both sides in full.
        if (std::strcmp(module, entry.module) != 0 || type->isAbstract != entry.isAbstract ||
            std::strcmp(nativeNamespace, entry.nativeNamespace) != 0)
        {
            ErrorStringFormat("Class %s is registered as module \"%s\"%s, namespace \"%s\"; the build lists module "
                              "\"%s\"%s, namespace \"%s\"",
                              entry.className, module, type->isAbstract ? ", abstract" : "", nativeNamespace,
                              entry.module, entry.isAbstract ? ", abstract" : "", entry.nativeNamespace);
            ++problems;
        }
    }
    return problems;
}
