#pragma once

// Finding the script classes and methods native code calls, by assembly file name, namespace,
// class name and method name (plain UTF-8, compared exactly). Lookups come in two kinds: the
// reporting ones (Require..., the corlib forms) write an error entry for what they cannot find,
// the others stay silent. A missing class or method is never fatal: the result is null.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct CommonScriptingClasses;

// ---- classes ----

// "Outer/Inner" names nested classes: the first part is looked up through the scripting manager,
// each further part among the nested classes of the class found so far.
ScriptingClassPtr GetScriptingClassByPath(const char* assemblyName, const char* nameSpace, const char* name);
// As GetScriptingClassByPath; reports "Unable to find type [%s]%s.%s" when it finds nothing.
ScriptingClassPtr RequireScriptingClass(const char* assemblyName, const char* nameSpace, const char* name);
// A class of the base class library; reports "Unable to find corlib type %s.%s" when absent.
ScriptingClassPtr GetCorlibClass(const char* nameSpace, const char* name);

// ---- methods ----

// The first method of that name (any parameter count) on the class, then its bases; null for a
// null class.
ScriptingMethodPtr GetMethodByName(ScriptingClassPtr klass, const char* methodName);
ScriptingMethodPtr GetMethodByPath(const char* assemblyName, const char* nameSpace, const char* className,
                                   const char* methodName);
// As GetMethodByPath; reports "Unable to find method %s in [%s]%s.%s" when it finds nothing.
ScriptingMethodPtr RequireMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                 const char* methodName);
// As GetMethodByPath with the class straight from the scripting manager (no nested names).
ScriptingMethodPtr GetMethodByClassPath(const char* assemblyName, const char* nameSpace, const char* className,
                                        const char* methodName);
// Reports "Unable to find method %s in corlib %s.%s" when absent.
ScriptingMethodPtr GetCorlibMethod(const char* nameSpace, const char* className, const char* methodName);
// ScriptingClassFindMethod with any parameter count and the MethodSearchFilter flags.
ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* methodName, int flags);
// The first method of that name declared on the class or one of its bases, searching one class
// at a time and stopping before stopClass (which is not searched).
ScriptingMethodPtr FindMethodBetween(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
// The class itself when it is stopClass or not a generic type definition; else the same question
// for its base.
ScriptingClassPtr SkipGenericBaseClasses(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// ---- recognisers ----

bool IsCorlibDictionary(ScriptingClassPtr klass);   // "Dictionary`2" of the base class library
bool IsCorlibList(ScriptingClassPtr klass);         // "List`1" of the base class library
// The item array of a list class IsCorlibList accepts (its field at offset 16); null otherwise.
ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass);
// "Unsupported enum type '%s' used for field '%s' in class '%s'" for the field; the caller
// reports it.
core::string FormatUnsupportedEnumTypeError(ScriptingFieldPtr field);

// ---- common classes ----

// The scripting manager's table, or null while there is no manager.
CommonScriptingClasses* GetCommonScriptingClasses();
// Looks the table's classes and methods up in the base class library, reporting each missing one
// in lookup order. The first field (the engine's image) is the manager's to set.
void FillCommonScriptingClasses(CommonScriptingClasses& classes);
