/*
 * Packs typed arguments, runs a script method with them and turns a thrown script exception into a
 * log entry. Each stored argument has a pointer and a kind; plain values also sit in the pack's
 * own slots, with the pointer aimed there, while references and struct addresses are kept as
 * given. Invoke hands the pack, the method and the target to ScriptingMethodInvoke, and the typed
 * variants decode what comes back. Since the pointers aim into the pack itself, copies must go
 * through CopyFrom and not be made byte by byte. Set valueTarget, contextInstanceID and
 * logException before Invoke, which reads them.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include <cstring>

namespace
{
    // The trace flag belongs here because LogScriptingException fills both trace fields from the
    // exception itself.
    const int32_t kScriptingExceptionLogMode = kLogModeException | kLogModeScriptError | kLogModeStackTraceReady;
}

// ---- ScriptingArguments ----

ScriptingArguments::ScriptingArguments()
{
    ClearArguments();
}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
{
    // CopyFrom writes only the first other.count entries, so without this the remaining pointers
    // would hold indeterminate values.
    ClearArguments();
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    CopyFrom(other);
    return *this;
}

void ScriptingArguments::ClearArguments()
{
    for (int i = 0; i < kMaxArguments; ++i)
        arguments[i] = nullptr;
    count = 0;
    overflowed = false;
}

bool ScriptingArguments::HasRoom()
{
    if (count < kMaxArguments)
        return true;
    // Reports once per pack: the 13th argument logs the error and sets the flag, and a 14th is
    // dropped silently.
    if (!overflowed)
        ErrorString("A script call takes at most 12 arguments; further arguments are dropped and the call is refused.");
    overflowed = true;
    return false;
}

// Where a value goes: the next slot, or a scratch word once the pack is full.
uint64_t* ScriptingArguments::NextValueSlot(ScriptingArgumentKind kind)
{
    // Lets the value adders write without a null check when the pack is full. It is per thread so
    // that two overflowing packs on different threads do not write the same word.
    static thread_local uint64_t s_Dropped;
    if (!HasRoom())
        return &s_Dropped;
    uint64_t* slot = &slots[count];
    // The pointer is set before the adder writes the value; it aims at the slot, so the runtime
    // still sees what is written afterwards.
    arguments[count] = slot;
    kinds[count] = kind;
    ++count;
    return slot;
}

void ScriptingArguments::AddPointer(void* pointer, ScriptingArgumentKind kind)
{
    if (!HasRoom())
        return;
    arguments[count] = pointer;
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    *reinterpret_cast<uint8_t*>(NextValueSlot(kScriptingArgumentBoolean)) = value ? 1 : 0;
}

void ScriptingArguments::AddInt(int32_t value)
{
    // Only four of the slot's eight bytes are written and the rest keep their old content, so
    // readers of this kind must read four bytes, as CopyFrom does.
    std::memcpy(NextValueSlot(kScriptingArgumentInt), &value, sizeof(value));
}

void ScriptingArguments::AddFloat(float value)
{
    std::memcpy(NextValueSlot(kScriptingArgumentFloat), &value, sizeof(value));
}

void ScriptingArguments::AddString(const char* utf8)
{
    AddPointer(ScriptingStringNew(utf8), kScriptingArgumentString);
}

void ScriptingArguments::AddString(ScriptingStringPtr string)
{
    AddPointer(string, kScriptingArgumentString);
}

void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    AddPointer(object, kScriptingArgumentObject);
}

void ScriptingArguments::AddStruct(void* data)
{
    AddPointer(data, kScriptingArgumentStruct);
}

void ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    AddPointer(array, kScriptingArgumentArray);
}

void ScriptingArguments::AddEnum(int32_t value)
{
    std::memcpy(NextValueSlot(kScriptingArgumentEnum), &value, sizeof(value));
}

void ScriptingArguments::AddInt64(int64_t value)
{
    std::memcpy(NextValueSlot(kScriptingArgumentInt64), &value, sizeof(value));
}

void ScriptingArguments::AddIntPtr(void* value)
{
    std::memcpy(NextValueSlot(kScriptingArgumentIntPtr), &value, sizeof(value));
}

void ScriptingArguments::AddUInt64(uint64_t value)
{
    std::memcpy(NextValueSlot(kScriptingArgumentUInt64), &value, sizeof(value));
}

void ScriptingArguments::AddOutArgument(ScriptingObjectPtr* variable)
{
    AddPointer(variable, kScriptingArgumentOut);
}

int ScriptingArguments::AdjustArgumentCount(ScriptingMethodPtr method)
{
    // Trims but never pads. Three arguments for a one-parameter method leave count at 1; no
    // arguments for a two-parameter method leave count at 0 and return 2, which lets the caller
    // notice the shortage. The overflow flag stays as it was.
    const int parameterCount = ScriptingMethodGetArgumentCount(method);
    if (parameterCount < count)
        count = parameterCount;
    return parameterCount;
}

bool ScriptingArguments::ArgumentCountMatches(ScriptingMethodPtr method) const
{
    return count == ScriptingMethodGetArgumentCount(method);
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    // Self-assignment would otherwise reset count to 0 before the loop reads it, and the whole
    // pack would be lost.
    if (&other == this)
        return;
    count = 0;
    overflowed = other.overflowed;
    for (int i = 0; i < other.count; ++i)
    {
        const int32_t kind = other.kinds[i];
        // Value kinds need their own slot and a pointer aimed at it. Copying the pointer alone
        // would leave this pack reading the other pack's slots, even after that pack is gone.
        switch (kind)
        {
            case kScriptingArgumentBoolean:
            {
                // AddBoolean writes only the first byte of the slot, so only that byte is read.
                const uint8_t source = *reinterpret_cast<const uint8_t*>(&other.slots[i]);
                *reinterpret_cast<uint8_t*>(&slots[count]) = source == 1 ? 1 : 0;
                arguments[count] = &slots[count];
                break;
            }
            case kScriptingArgumentInt:
            case kScriptingArgumentFloat:
            case kScriptingArgumentEnum:
                std::memcpy(&slots[count], &other.slots[i], sizeof(int32_t));
                arguments[count] = &slots[count];
                break;
            case kScriptingArgumentInt64:
            case kScriptingArgumentIntPtr:
            case kScriptingArgumentUInt64:
                slots[count] = other.slots[i];
                arguments[count] = &slots[count];
                break;
            // Strings, objects, arrays, struct addresses and out variables are shared by both
            // packs, so the caller's data must outlive the calls of both.
            default:
                arguments[count] = other.arguments[i];
                break;
        }
        kinds[count] = kind;
        ++count;
    }
}

// ---- ScriptingInvocation ----

void ScriptingInvocation::InitializeFields(ScriptingMethodPtr invokedMethod, ScriptingObjectPtr target)
{
    method = invokedMethod;
    object = target;
    // Stays null for static calls, so that Invoke passes a null target. A caller with a struct
    // target sets it and leaves object null.
    valueTarget = nullptr;
    contextInstanceID = 0;
    logException = true;
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr invokedMethod)
{
    InitializeFields(invokedMethod, nullptr);
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr target, ScriptingMethodPtr invokedMethod)
{
    InitializeFields(invokedMethod, target);
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr target, const char* methodName)
{
    // A null target leaves the method null. Check reports that case, but Invoke passes the method
    // on untested, so use InvokeChecked when the lookup may fail.
    ScriptingMethodPtr found = nullptr;
    if (target != nullptr)
        found = ScriptingClassGetMethodByName(ScriptingObjectGetClass(target), methodName, kScriptingAnyArgumentCount);
    InitializeFields(found, target);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
{
    InitializeFields(GetMethodByClassPath(assemblyName, nameSpace, className, methodName), nullptr);
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
{
    InitializeFields(klass != nullptr ? ScriptingClassGetMethodByName(klass, methodName, kScriptingAnyArgumentCount) : nullptr,
                     nullptr);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    // A caller that gives no out-parameter still gets the logging below; the local variable only
    // makes the later tests possible.
    if (exception == nullptr)
        exception = &local;
    *exception = nullptr;

    // A value-type target is handed on as the box its data would sit in.
    ScriptingObjectPtr target = object;
    // Steps back by the header size so that the fields begin at the data: with a 16-byte header,
    // data at 0x1010 gives a target of 0x1000. A set object takes precedence over valueTarget.
    if (target == nullptr && valueTarget != nullptr)
        target = reinterpret_cast<ScriptingObjectPtr>(static_cast<char*>(valueTarget) - kScriptingObjectHeaderSize);

    ScriptingObjectPtr result = ScriptingMethodInvoke(method, target, *this, exception, false);
    if (*exception == nullptr)
        return result;
    // The exception also stays in the out-parameter after it is logged. A caller that wants to log
    // it in its own way must clear logException first, or it is recorded twice.
    if (logException)
        LogScriptingException(*exception, contextInstanceID, nullptr, true);
    return nullptr;
}

ScriptingStringPtr ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    // The class must be exactly the string class, so a method that returns another type gives null
    // instead of a wrongly cast pointer.
    if (result == nullptr || kavrin_object_get_class(result) != System_String.get())
        return nullptr;
    return reinterpret_cast<ScriptingStringPtr>(result);
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    // A void method, a null result and an exception all give false; only the out-parameter tells
    // an exception apart. The return type is not checked, so the method must return a boolean.
    if (result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(ScriptingObjectUnbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    if (result == nullptr)
        return 0;
    int32_t value;
    // Copies four bytes out of the box, so the method must return a 32-bit integer or an enum of
    // that size.
    std::memcpy(&value, ScriptingObjectUnbox(result), sizeof(value));
    return value;
}

bool ScriptingInvocation::Check() const
{
    if (method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    // The count must match exactly, and a mismatch fails without a log entry. Call
    // AdjustArgumentCount first where extra arguments are acceptable.
    return ArgumentCountMatches(method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    // Cleared before Check, because a failed Check returns without reaching Invoke and the caller
    // would otherwise read a stale exception.
    if (exception != nullptr)
        *exception = nullptr;
    if (!Check())
        return nullptr;
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exception != nullptr ? exception : &local);
}

// ---- logging ----

void LogScriptingException(ScriptingExceptionPtr exception, int32_t contextInstanceID, const char* prefix,
                           bool sendToCallbacks)
{
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, info);
    if (prefix != nullptr)
        info.message = core::string(prefix) + info.message;

    LogMessageInfo record;
    // The record borrows these pointers from info. The prefix therefore has to be joined before
    // this point, and info has to live until ReportLogMessage returns.
    record.message = info.message.c_str();
    record.strippedStackTrace = info.strippedStackTrace.c_str();
    record.stackTrace = info.stackTrace.c_str();
    record.errorNum = info.errorNum;
    record.file = info.file.c_str();
    record.line = info.line;
    record.mode = kScriptingExceptionLogMode;
    record.instanceID = contextInstanceID;
    record.identifier = 0;
    record.sendToCallbacks = sendToCallbacks ? 1 : 0;
    ReportLogMessage(record);
}

void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object)
{
    // The caller gets no sign of a failed constructor beyond the log entry, and the object stays
    // as the constructor left it.
    ScriptingExceptionPtr exception = nullptr;
    kavrin_runtime_object_init_exception(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}
