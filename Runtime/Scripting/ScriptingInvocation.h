#pragma once

// Calling script methods from engine code. A ScriptingArguments pack holds up to 12 typed
// arguments inline (no heap memory); a ScriptingInvocation adds the method, the target and the
// exception policy. The call runs synchronously on the calling thread, and a script exception
// never unwinds into engine code: it comes back through the out-parameter and, unless the caller
// takes it over (logException false), is logged as an exception entry.
//
//   ScriptingInvocation invocation(method);
//   invocation.AddInt(3);
//   invocation.AddObject(wrapper);
//   ScriptingExceptionPtr exception = nullptr;
//   ScriptingObjectPtr result = invocation.Invoke(&exception);

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

// What an argument slot holds (value 3 is not used).
enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 4,
    kScriptingArgumentObject = 5,
    kScriptingArgumentStruct = 6,
    kScriptingArgumentArray = 7,
    kScriptingArgumentEnum = 8,
    kScriptingArgumentInt64 = 9,
    kScriptingArgumentIntPtr = 10,
    kScriptingArgumentUInt64 = 11,
    kScriptingArgumentOut = 12
};

class ScriptingArguments
{
public:
    enum { kMaxArguments = 12 };

    // Clears the argument pointers; slots and kinds are left as they are.
    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each adder stores argument number GetCount() and counts it. A 13th argument is not stored:
    // it is reported, and the pack refuses to be invoked.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    // A new script string from UTF-8 text.
    void AddString(const char* utf8);
    void AddString(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    // The address of the caller's value-type data; it must stay valid until the call.
    void AddStruct(void* data);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);
    void AddUInt64(uint64_t value);
    // The address of the caller's variable for an out or ref parameter of reference type.
    void AddOutArgument(ScriptingObjectPtr* variable);

    int GetCount() const { return count; }
    bool HasOverflowed() const { return overflowed; }
    ScriptingArgumentKind GetKind(int index) const { return (ScriptingArgumentKind)kinds[index]; }
    void* GetArgument(int index) const { return arguments[index]; }
    // What the runtime receives: one pointer per argument, in order.
    void** GetArgumentArray() { return arguments; }

    // Drops arguments beyond the method's parameter count; returns the parameter count.
    int AdjustArgumentCount(ScriptingMethodPtr method);
    bool ArgumentCountMatches(ScriptingMethodPtr method) const;

    // Copies the pack: value arguments into this pack's own slots, references as they are.
    void CopyFrom(const ScriptingArguments& other);

private:
    void ClearArguments();
    bool HasRoom();
    uint64_t* NextValueSlot(ScriptingArgumentKind kind);
    void AddPointer(void* pointer, ScriptingArgumentKind kind);

public:
    uint64_t slots[kMaxArguments];
    void* arguments[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;
    // Set when an argument beyond the twelfth was added.
    bool overflowed;
};

class ScriptingInvocation : public ScriptingArguments
{
public:
    // A static call.
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // The first method of that name (any parameter count) on the object's class or its bases.
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    // A static call of a method found by assembly, namespace, class and method name.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    // Runs the call. *exception receives a thrown script exception (and the result is null);
    // logException decides whether it is also logged. The result is the returned object, boxed
    // for value types, null for void methods.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception);
    // false (or 0) after an exception, else the boxed result.
    bool InvokeBool(ScriptingExceptionPtr* exception);
    int32_t InvokeInt(ScriptingExceptionPtr* exception);

    int AdjustArgumentCount() { return ScriptingArguments::AdjustArgumentCount(method); }
    // False with an error for a null method; else whether the argument count matches.
    bool Check() const;
    // Null when Check fails; else Invoke (with a local exception variable when none is given).
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception);

private:
    void InitializeFields(ScriptingMethodPtr method, ScriptingObjectPtr object);

public:
    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    // The data of a value-type target, used when object is null.
    void* valueTarget;
    int32_t contextInstanceID;
    bool logException;
};

// Logs a script exception as one exception entry: its message (after the prefix, when given),
// its stack traces, the context instance id; sendToCallbacks is the entry's final flag.
void LogScriptingException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix,
                           bool sendToCallbacks);

// Runs the parameterless constructor of a newly created script object; an exception is logged.
void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object);
