/*
 * Turns assembly, namespace, class and method names into runtime class and method pointers. Class
 * lookups end either in FindScriptingClass, which takes an assembly name, or in
 * ScriptingClassFromName on the core library's image. Method lookups by name resolve the class
 * first and hand the result, null included, to GetMethodByName, so a missing class and a missing
 * method both come out as null. The Require functions and the corlib lookups also log an error on
 * a miss. No result is cached here: a repeated call repeats the search, while
 * FillCommonScriptingClasses stores its results in a table the caller supplies.
 */
#include "Runtime/Scripting/ScriptingClassLookup.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    // Passing null for %s is undefined in printf-style formatting, so names that may be null go
    // through here before they reach an error message.
    const char* Text(const char* text)
    {
        return text != nullptr ? text : "";
    }

    // The name is given by pointer and length because it may be a slice of a longer path: in
    // "Outer/Inner/Leaf" the slice for "Inner" is followed by a slash, not by a terminator.
    ScriptingClassPtr FindNestedClass(ScriptingClassPtr outer, const char* name, size_t length)
    {
        dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
        ScriptingClassGetNestedTypes(outer, nested);
        for (ScriptingClassPtr candidate : nested)
        {
            const char* candidateName = ScriptingClassGetName(candidate);
            // The length test comes first, so "Inn" does not match "Inner" and memcmp stays inside
            // both strings.
            if (std::strlen(candidateName) == length && std::memcmp(candidateName, name, length) == 0)
                return candidate;
        }
        return nullptr;
    }

    // The image comparison rejects a class of the same name that a script assembly declares
    // itself. The namespace is not compared.
    bool IsCorlibClassNamed(ScriptingClassPtr klass, const char* name)
    {
        return klass != nullptr && std::strcmp(ScriptingClassGetName(klass), name) == 0 &&
               ScriptingClassGetImage(klass) == ScriptingGetCoreLibrary();
    }
}

// ---- classes ----

ScriptingClassPtr GetScriptingClassByPath(const char* assemblyName, const char* nameSpace, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // A name without a slash needs no splitting and goes to the manager's lookup unchanged.
    if (std::strchr(name, '/') == nullptr)
        return FindScriptingClass(assemblyName, nameSpace, name);

    core::string path(name, kMemTempAlloc);
    const char* text = path.c_str();
    const char* end = text + path.size();
    const char* slash = std::strchr(text, '/');
    core::string first(text, (size_t)(slash - text), kMemTempAlloc);
    ScriptingClassPtr klass = FindScriptingClass(assemblyName, nameSpace, first.c_str());
    // For "Outer/Inner/Leaf" (16 characters) the first slash is at 5, so "Outer" is looked up with
    // the namespace and part starts at 6. The next slash at 11 gives the 5 characters of "Inner";
    // part then moves to 12, no slash follows, and end at 16 gives the 4 characters of "Leaf".
    const char* part = slash + 1;
    // A part that is not found makes klass null and ends the walk, so a broken path yields null
    // and not the last outer class that did exist.
    while (klass != nullptr)
    {
        const char* next = std::strchr(part, '/');
        const char* partEnd = next != nullptr ? next : end;
        klass = FindNestedClass(klass, part, (size_t)(partEnd - part));
        if (next == nullptr)
            break;
        part = next + 1;
    }
    return klass;
}

ScriptingClassPtr RequireScriptingClass(const char* assemblyName, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = GetScriptingClassByPath(assemblyName, nameSpace, name);
    if (klass == nullptr)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Unable to find type [%s]%s.%s", Text(assemblyName),
                        Text(nameSpace), Text(name));
    return klass;
}

// The core library is asked directly, without the scripting manager, and the name is not split at
// slashes.
ScriptingClassPtr GetCorlibClass(const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCoreLibrary(), nameSpace, name);
    if (klass == nullptr)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Unable to find corlib type %s.%s", Text(nameSpace), Text(name));
    return klass;
}

// ---- methods ----

ScriptingMethodPtr GetMethodByName(ScriptingClassPtr klass, const char* methodName)
{
    if (klass == nullptr)
        return nullptr;
    // With any argument count accepted, overloads are not told apart; a caller that needs one
    // particular overload cannot select it through this function.
    return ScriptingClassGetMethodByName(klass, methodName, kScriptingAnyArgumentCount);
}

ScriptingMethodPtr GetMethodByPath(const char* assemblyName, const char* nameSpace, const char* className,
                                   const char* methodName)
{
    return GetMethodByName(GetScriptingClassByPath(assemblyName, nameSpace, className), methodName);
}

ScriptingMethodPtr RequireMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                 const char* methodName)
{
    // One log entry covers both causes, a missing class and a missing method, because the silent
    // path lookup is used for the class as well.
    ScriptingMethodPtr method = GetMethodByPath(assemblyName, nameSpace, className, methodName);
    if (method == nullptr)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Unable to find method %s in [%s]%s.%s", Text(methodName),
                        Text(assemblyName), Text(nameSpace), Text(className));
    return method;
}

ScriptingMethodPtr GetMethodByClassPath(const char* assemblyName, const char* nameSpace, const char* className,
                                        const char* methodName)
{
    return GetMethodByName(FindScriptingClass(assemblyName, nameSpace, className), methodName);
}

ScriptingMethodPtr GetCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    // ScriptingClassFromName is called here in place of GetCorlibClass, so a missing class
    // produces one message about the method and not two messages.
    ScriptingMethodPtr method =
        GetMethodByName(ScriptingClassFromName(ScriptingGetCoreLibrary(), nameSpace, className), methodName);
    if (method == nullptr)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Unable to find method %s in corlib %s.%s", Text(methodName),
                        Text(nameSpace), Text(className));
    return method;
}

ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* methodName, int flags)
{
    if (klass == nullptr)
        return nullptr;
    return ScriptingClassFindMethod(klass, methodName, kScriptingAnyArgumentCount, flags);
}

// Passing null as stopClass searches up to the root class. When klass equals stopClass nothing is
// searched and the result is null.
ScriptingMethodPtr FindMethodBetween(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr current = klass; current != nullptr && current != stopClass;
         current = ScriptingClassGetParent(current))
    {
        // Declared-only keeps each step to one class. A search that also looked into the bases
        // could return a method of stopClass or of a class above it.
        ScriptingMethodPtr method = FindMethodWithFlags(current, methodName, kMethodSearchDeclaredOnly);
        if (method != nullptr)
            return method;
    }
    return nullptr;
}

// Returns null when the chain runs out before a class that is not generic or stopClass is met.
ScriptingClassPtr SkipGenericBaseClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    while (klass != nullptr && klass != stopClass && ScriptingClassIsGeneric(klass))
        klass = ScriptingClassGetParent(klass);
    return klass;
}

// ---- recognisers ----

bool IsCorlibDictionary(ScriptingClassPtr klass)
{
    return IsCorlibClassNamed(klass, "Dictionary`2");
}

bool IsCorlibList(ScriptingClassPtr klass)
{
    return IsCorlibClassNamed(klass, "List`1");
}

// The field is recognised by its flags and by its place directly after the object header, not by
// its name. A change in the list's field layout would therefore affect this lookup.
ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass)
{
    if (!IsCorlibList(klass))
        return nullptr;
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingFieldPtr field : fields)
        if ((ScriptingFieldGetFlags(field) & 0x10) == 0 && ScriptingFieldGetOffset(field) == (int)kScriptingObjectHeaderSize)
            return field;
    return nullptr;
}

core::string FormatUnsupportedEnumTypeError(ScriptingFieldPtr field)
{
    // The type name is a separate allocation owned by this function. It has to stay alive until
    // the message is formatted and is then released with ScriptingFree.
    char* typeName = ScriptingTypeGetName(ScriptingFieldGetType(field));
    core::string message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'",
                                        Text(typeName), ScriptingFieldGetName(field),
                                        ScriptingClassGetName(ScriptingFieldGetParent(field)));
    ScriptingFree(typeName);
    return message;
}

// ---- common classes ----

CommonScriptingClasses* GetCommonScriptingClasses()
{
    // Both the manager and its function pointer are tested, since a query table can be present
    // with this entry unset. Callers have to handle null.
    const ScriptingManagerQueries* manager = GetScriptingManagerQueries();
    if (manager == nullptr || manager->getCommonScriptingClasses == nullptr)
        return nullptr;
    return manager->getCommonScriptingClasses();
}

// A class that cannot be found leaves its field null and the filling goes on, so one missing entry
// does not stop the later ones. Users of the table test the fields they need.
void FillCommonScriptingClasses(CommonScriptingClasses& classes)
{
    classes.iEnumerator = GetCorlibClass("System.Collections", "IEnumerator");
    classes.systemObject = GetCorlibClass("System", "Object");
    classes.systemType = GetCorlibClass("System", "Type");
    classes.valueType = GetCorlibClass("System", "ValueType");
    classes.attribute = GetCorlibClass("System", "Attribute");
    classes.string = GetCorlibClass("System", "String");
    classes.int32 = GetCorlibClass("System", "Int32");
    classes.floatSingle = GetCorlibClass("System", "Single");
    classes.floatDouble = GetCorlibClass("System", "Double");
    classes.sByte = GetCorlibClass("System", "SByte");
    classes.byteClass = GetCorlibClass("System", "Byte");
    classes.charClass = GetCorlibClass("System", "Char");
    classes.intPtr = GetCorlibClass("System", "IntPtr");
    classes.uInt16 = GetCorlibClass("System", "UInt16");
    classes.uInt32 = GetCorlibClass("System", "UInt32");
    classes.uInt64 = GetCorlibClass("System", "UInt64");
    classes.int16 = GetCorlibClass("System", "Int16");
    classes.int64 = GetCorlibClass("System", "Int64");
    classes.uInt64 = GetCorlibClass("System", "UInt64");
    classes.boolean = GetCorlibClass("System", "Boolean");
    classes.multicastDelegate = GetCorlibClass("System", "MulticastDelegate");
    classes.attributeUsageAttribute = GetCorlibClass("System", "AttributeUsageAttribute");
    classes.hashtable = GetCorlibClass("System.Collections", "Hashtable");
    classes.arrayList = GetCorlibClass("System.Collections", "ArrayList");
    classes.iList = GetCorlibClass("System.Collections", "IList");
    classes.iDictionary = GetCorlibClass("System.Collections", "IDictionary");
    classes.dateTime = GetCorlibClass("System", "DateTime");
    classes.fixedBufferAttribute = GetCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    classes.iEnumeratorMoveNext = GetCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    classes.iEnumeratorGetCurrent = GetCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    classes.iDisposableDispose = GetCorlibMethod("System", "IDisposable", "Dispose");
    classes.enumClass = GetCorlibClass("System", "Enum");
    // This entry is derived from floatSingle, so it has to come after that lookup. The array has
    // rank 1, and without the element class it stays null.
    classes.floatSingleArray = classes.floatSingle != nullptr ? ScriptingArrayClassOf(classes.floatSingle, 1) : nullptr;
}
