/*
 * Runs script enumerators as coroutines of a MonoBehaviour, one MoveNext at a time.
 * TryCreateAndRunCoroutine makes a record, links it to the behaviour and runs the first step; the
 * yielded value then decides whether a delayed call, another coroutine or an asynchronous
 * operation resumes it through ContinueCoroutine or Run. A pending wait holds a reference on the
 * record, so a step that sets up no wait lets the count drop to zero and the coroutine ends. The
 * stop functions cancel delayed calls first and then clean up a record. Memory outlives the last
 * reference while a script object still points to the record.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMethodCache.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>

namespace
{
// Delayed-call modes of the waits.
enum
{
    // Used for a null yield, WaitForSeconds and yielded objects of no recognised class; only the
    // delay differs, for example 2.0 for two seconds and 0.0 for a plain yield.
    kNextFrame = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame, // 10
    kFixedStep = DelayedCallManager::kRunFixedFrameRate,                                           // 1
    kEndOfFrame = DelayedCallManager::kEndOfFrame                                                  // 32
};

// Raised in TryCreateAndRunCoroutine and lowered in DeleteRecord, so a finished record that a
// script object still holds is counted too.
int g_LiveRecords = 0;

// Script objects of the yield classes: the first field is the payload.
template<class T>
T FirstField(ScriptingObjectPtr object)
{
    // The caller must have checked the object's class: T has to match the type of its first field,
    // since the bytes are copied without any check.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kScriptingObjectHeaderSize, sizeof(T));
    return value;
}

ScriptingClassPtr EnumeratorInterface()
{
    return ScriptingClassFromName(ScriptingGetCoreLibrary(), "System.Collections", "IEnumerator");
}

// Gives 0 once CleanupCoroutine has cleared the behaviour, so logging and script calls still work
// for a stopped record.
InstanceID OwnerID(const CoroutineRecord* record)
{
    return record->behaviour ? record->behaviour->GetInstanceID() : 0;
}

// Inserts at the front, which keeps the list ordered from newest to oldest; Oldest relies on this.
void Link(MonoBehaviour& behaviour, CoroutineRecord* record)
{
    CoroutineListHead& head = behaviour.GetCoroutines();
    record->listPrevious = nullptr;
    record->listNext = head.first;
    if (head.first)
        head.first->listPrevious = record;
    head.first = record;
    record->linked = true;
}

// The linked flag makes a second call harmless. A record without a predecessor is the head, so the
// behaviour's list head has to move on; that needs record->behaviour to be still set.
void Unlink(CoroutineRecord* record)
{
    if (!record->linked)
        return;
    if (record->listPrevious)
        record->listPrevious->listNext = record->listNext;
    else if (record->behaviour)
        record->behaviour->GetCoroutines().first = record->listNext;
    if (record->listNext)
        record->listNext->listPrevious = record->listPrevious;
    record->listNext = record->listPrevious = nullptr;
    record->linked = false;
}

void DeleteRecord(CoroutineRecord* record)
{
    --g_LiveRecords;
    ZOLVA_DELETE(record, kMemScriptManager);
}

// The pending call owns one reference, and Release is handed over with it as the way to give that
// reference back. Without a manager nothing could resume the coroutine, so the reference is
// returned at once.
void Schedule(CoroutineRecord* record, int mode, float delay)
{
    ++record->refCount;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CallDelayed(&ContinueCoroutine, OwnerID(record), record, &CoroutineRecord::Release, mode, delay);
    else
        CoroutineRecord::Release(record);
}

void ContinueFromOperation(Object* object, void* record)
{
    ContinueCoroutine(object, record);
}

bool MatchesRecord(void* callUserData, void* cancelUserData)
{
    return callUserData == cancelUserData;
}

// Coroutines started from an enumerator, nested ones included, have a null startMethod and so
// match no name.
bool MatchesStartName(void* callUserData, void* cancelUserData)
{
    const CoroutineRecord* record = static_cast<const CoroutineRecord*>(callUserData);
    const char* name = static_cast<const char*>(cancelUserData);
    return record->startMethod && name && std::strcmp(ScriptingMethodGetName(record->startMethod), name) == 0;
}

// Also matches a nested coroutine through its waiter: while the outer one waits for it, the
// pending call belongs to the nested record, not to the outer one.
bool MatchesEnumerator(void* callUserData, void* cancelUserData)
{
    const CoroutineRecord* record = static_cast<const CoroutineRecord*>(callUserData);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(cancelUserData);
    if (record->enumerator.Resolve() == enumerator)
        return true;
    return record->nested && record->waiter && record->waiter->enumerator.Resolve() == enumerator;
}

// Looks one level up: with A waiting for nested B, and B for nested C, the call of C matches B but
// not A.
bool MatchesRecordOrNestedOf(void* callUserData, void* cancelUserData)
{
    const CoroutineRecord* record = static_cast<const CoroutineRecord*>(callUserData);
    return record == cancelUserData || (record->nested && record->waiter == cancelUserData);
}

// Calls are found by the behaviour's instance ID and the ContinueCoroutine pointer, so they must
// have been scheduled with the same pair, as Schedule does.
void CancelCalls(MonoBehaviour& behaviour, ShouldCancelCall* match, void* data)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine, match, data);
}

// Walks to the end and keeps the last match, which is the oldest because Link inserts at the
// front. A null match accepts any record.
CoroutineRecord* Oldest(MonoBehaviour& behaviour, bool (*match)(const CoroutineRecord*, const void*), const void* data)
{
    CoroutineRecord* found = nullptr;
    for (CoroutineRecord* record = behaviour.GetCoroutines().first; record; record = record->listNext)
        if (!match || match(record, data))
            found = record;
    return found;
}

// Runs MoveNext through the script layer's helper; false with *exception set on a throw.
bool InvokeMoveNext(CoroutineRecord* record, ScriptingExceptionPtr* exception)
{
    ScriptingClassPtr setup = GetCoreModuleClass("SetupCoroutine");
    ScriptingMethodPtr method = setup ? ScriptingClassFindMethod(setup, "InvokeMoveNext", 2, kMethodSearchStaticOnly) : nullptr;
    // The helper gets the address of this byte to report its result. It starts at 0, so a call
    // that throws before writing counts as not moved.
    uint8_t moved = 0;
    if (method)
    {
        ScriptingInvocation invocation(method);
        invocation.contextInstanceID = OwnerID(record);
        invocation.AddObject(record->enumerator.Resolve());
        invocation.AddIntPtr(&moved);
        invocation.Invoke(exception);
    }
    else
    {
        // Without the helper the enumerator's own MoveNext is called.
        ScriptingInvocation invocation(record->enumerator.Resolve(), record->moveNext);
        invocation.contextInstanceID = OwnerID(record);
        moved = invocation.InvokeBool(exception) ? 1 : 0;
    }
    return moved != 0 && *exception == nullptr;
}

// Picks the wait for a non-null yielded value. The wait classes and Coroutine are compared
// exactly, while enumerators and asynchronous operations also match by derived class. Each path
// that waits takes one reference; a path that takes none leaves the coroutine to end.
void ProcessCoroutineCurrent(CoroutineRecord* record, ScriptingObjectPtr value)
{
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    if (klass == GetCoreModuleClass("WaitForSeconds"))
    {
        const float seconds = FirstField<float>(value);
        // A NaN is only reported; the call is still scheduled with that delay.
        if (std::isnan(seconds))
            ErrorStringInstance("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.",
                                OwnerID(record));
        Schedule(record, kNextFrame, seconds);
        return;
    }
    if (klass == GetCoreModuleClass("WaitForFixedUpdate"))
    {
        Schedule(record, kFixedStep, 0.0f);
        return;
    }
    if (klass == GetCoreModuleClass("WaitForEndOfFrame"))
    {
        Schedule(record, kEndOfFrame, -1.0f);
        return;
    }
    if (ScriptingClassIsSubclassOf(klass, EnumeratorInterface()))
    {
        // Taken before the nested coroutine runs its first step, because that step is script code
        // and may drop other references to this record.
        ++record->refCount;
        CoroutineRecord* nested = nullptr;
        if (!TryCreateAndRunCoroutine(*record->behaviour, value, nullptr, &nested))
        {
            // The yielding coroutine is not resumed; the reference taken for the wait goes.
            CoroutineRecord::Release(record);
            return;
        }
        // A null nested record after success means the enumerator already ended in its first step,
        // so there is nothing to wait for and the outer coroutine resumes next frame.
        if (nested)
        {
            // Marks both sides so that stopping the outer coroutine also cancels the nested one's
            // calls. A yielded Coroutine object does not set this and keeps running when its
            // waiter is stopped.
            record->nested = nested->nested = true;
            nested->waiter = record;
            record->awaited = nested;
            return;
        }
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CallDelayed(&ContinueCoroutine, OwnerID(record), record, &CoroutineRecord::Release, kNextFrame, 0.0f);
        else
            CoroutineRecord::Release(record);
        return;
    }
    ScriptingClassPtr coroutineClass = GetCoreModuleClass("Coroutine");
    if (klass == coroutineClass)
    {
        // The field holds the record address that WrapCoroutine stored. The record is still
        // readable after finishing because scriptReferenced keeps it from being deleted.
        CoroutineRecord* other = reinterpret_cast<CoroutineRecord*>(FirstField<intptr_t>(value));
        if (!other || other->finished)
        {
            // Nothing is left to wait for, so the next step runs right here, within the same frame
            // and without an extra reference.
            ContinueCoroutine(record->behaviour, record);
            return;
        }
        if (!other->waiter)
        {
            ++record->refCount;
            other->waiter = record;
            record->awaited = other;
            return;
        }
        // A record has room for one waiter. The later coroutine gets neither a reference nor a
        // call here, so it is not resumed.
        LogStringFormat(__FILE__, __LINE__, kLogModeLog, OwnerID(record), "%s",
                        "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait "
                        "for another coroutine!");
        return;
    }
    ScriptingClassPtr operationClass = GetCoreModuleClass("AsyncOperation");
    if (operationClass && ScriptingClassIsSubclassOf(klass, operationClass))
    {
        AsyncOperation* operation = reinterpret_cast<AsyncOperation*>(FirstField<intptr_t>(value));
        if (operation)
        {
            // This one reference serves either outcome: the operation's callback, or the
            // next-frame call used when the operation is done or already has a callback.
            ++record->refCount;
            DelayedCallManager* manager = GetDelayedCallManagerPtr();
            if (!operation->IsDone())
            {
                if (operation->HasCoroutineCallback())
                {
                    ErrorStringInstance("This asynchronous operation is already being yielded from another coroutine. An "
                                        "asynchronous operation can only be yielded once.",
                                        OwnerID(record));
                }
                else
                {
                    operation->SetCoroutineCallback(&ContinueFromOperation, record->behaviour, record,
                                                    &CoroutineRecord::Release);
                    if (record->asyncOperation)
                        record->asyncOperation->Release();
                    // Keeps the operation alive for as long as the record points to it; Release of
                    // the record gives this back.
                    operation->Retain();
                    record->asyncOperation = operation;
                    return;
                }
            }
            if (manager)
                manager->CallDelayed(&ContinueCoroutine, OwnerID(record), record, &CoroutineRecord::Release, kNextFrame, 0.0f);
            else
                CoroutineRecord::Release(record);
            return;
        }
    }
    Schedule(record, kNextFrame, 0.0f);
}

void ProcessCurrent(CoroutineRecord* record)
{
    ScriptingInvocation invocation(record->enumerator.Resolve(), record->current);
    invocation.contextInstanceID = OwnerID(record);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // No wait is set up when reading the current value throws, so the coroutine ends with its
    // remaining references.
    if (exception)
        return;
    if (!value)
        Schedule(record, kNextFrame, 0.0f);
    else
        ProcessCoroutineCurrent(record, value);
}
}

// Runs one step and returns false when no reference but its own was left, in which case the caller
// must not touch the record again. After a throw or a further yield it returns true.
bool CoroutineRecord::Run(CoroutineRecord* record, bool* raised)
{
    ++record->refCount;
    ScriptingExceptionPtr exception = nullptr;
    const bool moved = InvokeMoveNext(record, &exception);
    // Read before the release, which may delete the record. A count of 1 means the script step
    // dropped the other references, so the record must not be used past this point.
    const int count = record->refCount;
    Release(record);
    if (count == 1)
        return false;
    if (raised)
        *raised = exception != nullptr;
    // The waiter stays linked here; the final Release then drops its wait without resuming it.
    if (exception)
        return true;
    if (moved)
    {
        if (record->behaviour)
            ProcessCurrent(record);
        return true;
    }
    // Holds the record while the waiter runs, since that script code may give up other references
    // to it.
    ++record->refCount;
    if (CoroutineRecord* waiter = record->waiter)
    {
        waiter->awaited = nullptr;
        record->waiter = nullptr;
        if (waiter->behaviour)
        {
            // Set before the waiter runs, so that a waiter yielding this same coroutine again
            // continues at once instead of waiting for something that has ended.
            record->finished = true;
            Run(waiter);
        }
        // Returns the reference taken when the wait began. If the waiter yields again, its count
        // goes from 1 to 2 for the new wait and back to 1 here, so it lives on.
        Release(waiter);
    }
    const bool others = record->refCount > 1;
    Release(record);
    return others;
}

// Takes a void pointer so that it can serve as the cleanup callback of delayed calls and
// operations. At zero it cuts the links in both directions before the memory goes.
void CoroutineRecord::Release(void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    if (--record->refCount > 0)
        return;
    record->finished = true;
    // A waiter still set here means the coroutine did not reach its normal end, since Run clears
    // the link there. The waiter loses its wait reference and is not resumed.
    if (CoroutineRecord* waiter = record->waiter)
    {
        record->waiter = nullptr;
        waiter->awaited = nullptr;
        Release(waiter);
    }
    if (CoroutineRecord* awaited = record->awaited)
    {
        awaited->waiter = nullptr;
        record->awaited = nullptr;
    }
    Unlink(record);
    if (AsyncOperation* operation = record->asyncOperation)
    {
        record->asyncOperation = nullptr;
        // The callback is cleared first, as the operation may outlive this record and would
        // otherwise hold a pointer to it.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    record->enumerator.ReleaseAndClear();
    if (!record->scriptReferenced)
        DeleteRecord(record);
}

// Returns true with a null *out when the coroutine ended within its first step without throwing;
// *out is set only if something still holds the record after that step.
bool TryCreateAndRunCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr startMethod,
                              CoroutineRecord** out)
{
    if (out)
        *out = nullptr;
    ScriptingClassPtr iface = EnumeratorInterface();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (iface && enumerator && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(enumerator), iface))
    {
        // Looking the interface methods up on the object yields the implementations of its own
        // class, which the record keeps for later steps. A null enumerator skips this and fails
        // below.
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, ScriptingClassFindMethod(iface, "MoveNext", 0, 0));
        current = ScriptingObjectGetVirtualMethod(enumerator, ScriptingClassFindMethod(iface, "get_Current", 0, 0));
    }
    if (!moveNext || !current)
    {
        if (startMethod)
            LogStringFormat(__FILE__, __LINE__, kLogModeLog, behaviour.GetInstanceID(), "Coroutine '%s' couldn't be started!",
                            ScriptingMethodGetName(startMethod));
        else
            LogStringFormat(__FILE__, __LINE__, kLogModeLog, behaviour.GetInstanceID(), "%s", "Coroutine couldn't be started!");
        return false;
    }
    GameObject* gameObject = behaviour.GetGameObject();
    if (gameObject && (gameObject->GetActivationState() & (GameObject::kDeactivatingWalk | GameObject::kDeactivatingComponents)))
    {
        if (startMethod)
            ErrorStringInstance(FormatString("Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                                             ScriptingMethodGetName(startMethod), behaviour.GetName()),
                                behaviour.GetInstanceID());
        else
            ErrorStringInstance(FormatString("Coroutine couldn't be started because the game object '%s' is being deactivated!",
                                             behaviour.GetName()),
                                behaviour.GetInstanceID());
        return false;
    }

    CoroutineRecord* record = ZOLVA_NEW(CoroutineRecord, kMemScriptManager)();
    ++g_LiveRecords;
    // Zeroes the whole record, so links, flags and pointers start empty; the handle is then
    // constructed again on top of the zeroed bytes.
    std::memset(static_cast<void*>(record), 0, sizeof(CoroutineRecord));
    new (&record->enumerator) ScriptingGCHandle();
    record->enumerator.AcquireStrong(enumerator);
    record->startMethod = startMethod;
    record->moveNext = moveNext;
    record->current = current;
    record->behaviour = &behaviour;
    record->refCount = 1;
    // Linked before the first step so that script code running in that step can already find and
    // stop the coroutine.
    Link(behaviour, record);

    bool raised = false;
    CoroutineRecord::Run(record, &raised);
    // A first step that yields null leaves 2, the creator's reference and the pending call's, so
    // the record survives the release with 1. A first step that ends leaves 1, and the release
    // finishes the record.
    const int count = record->refCount;
    CoroutineRecord::Release(record);
    if (count > 1)
    {
        if (out)
            *out = record;
        return true;
    }
    return !raised;
}

// A stopped record has a null behaviour and fails the comparison, so no script code runs for it.
bool ContinueCoroutine(Object* object, void* userData)
{
    CoroutineRecord* record = static_cast<CoroutineRecord*>(userData);
    if (object && object == record->behaviour)
        return CoroutineRecord::Run(record);
    ErrorString("Coroutine continue failure");
    return true;
}

CoroutineRecord* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    GameObject* gameObject = behaviour.GetGameObject();
    if (!gameObject || !gameObject->IsActive())
    {
        ErrorStringInstance(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                                         name ? name : "", behaviour.GetName()),
                            behaviour.GetInstanceID());
        return nullptr;
    }
    // Without a live script instance the class stays null, and the start fails with the message
    // below.
    ScriptingClassPtr klass = behaviour.GetInstance() ? behaviour.GetClass() : nullptr;
    ScriptingMethodPtr method = klass && name ? FindMethodCached(klass, name) : nullptr;
    if (!method)
    {
        ErrorStringInstance(FormatString("Coroutine '%s' couldn't be started!", name ? name : ""), behaviour.GetInstanceID());
        return nullptr;
    }
    return behaviour.CallMethodOrCoroutine(method, argument);
}

CoroutineRecord* StartCoroutineWithEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    GameObject* gameObject = behaviour.GetGameObject();
    if (!gameObject || !gameObject->IsActive())
    {
        ErrorStringInstance(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                                         behaviour.GetName()),
                            behaviour.GetInstanceID());
        return nullptr;
    }
    CoroutineRecord* record = nullptr;
    // The result is not needed: a failed start and a coroutine that already ended both leave the
    // record null.
    TryCreateAndRunCoroutine(behaviour, enumerator, nullptr, &record);
    return record;
}

ScriptingObjectPtr WrapCoroutine(CoroutineRecord* record)
{
    ScriptingClassPtr klass = GetCoreModuleClass("Coroutine");
    if (!record || !klass)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (!wrapper)
        return nullptr;
    // Set only once the wrapper exists; from here on Release leaves the memory to
    // ReleaseCoroutineFromScript. It is a flag and not a count, so a record must have at most one
    // wrapper.
    record->scriptReferenced = true;
    const intptr_t pointer = reinterpret_cast<intptr_t>(record);
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &pointer, sizeof(pointer));
    return wrapper;
}

// Detaches a record from its behaviour and gives up a wait on a coroutine or operation. On a
// record already finished by Release the links are null, so nothing is released twice.
void CleanupCoroutine(CoroutineRecord* record)
{
    // Must come before the behaviour is cleared, or the list head would go on pointing to this
    // record.
    Unlink(record);
    MonoBehaviour* behaviour = record->behaviour;
    record->behaviour = nullptr;
    if (CoroutineRecord* awaited = record->awaited)
    {
        awaited->waiter = nullptr;
        record->awaited = nullptr;
        if (record->nested && awaited->nested && behaviour)
            CancelCalls(*behaviour, &MatchesRecord, awaited);
        CoroutineRecord::Release(record);
    }
    else if (record->asyncOperation)
        CoroutineRecord::Release(record);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    if (!behaviour.GetCoroutines().first)
        return;
    CancelCalls(behaviour, nullptr, nullptr);
    // Searches anew from the head in each pass, because cleaning up one record can release and
    // unlink others. Each cleanup unlinks its record, so the loop ends.
    while (CoroutineRecord* oldest = Oldest(behaviour, nullptr, nullptr))
        CleanupCoroutine(oldest);
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    if (!name)
        return;
    // Cancels calls of all coroutines started under this name, whereas the cleanup below handles
    // one record, the oldest still in the list.
    CancelCalls(behaviour, &MatchesStartName, const_cast<char*>(name));
    CoroutineRecord* oldest = Oldest(
        behaviour,
        [](const CoroutineRecord* record, const void* data) {
            return record->startMethod && std::strcmp(ScriptingMethodGetName(record->startMethod), static_cast<const char*>(data)) == 0;
        },
        name);
    if (oldest)
        CleanupCoroutine(oldest);
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!enumerator)
        return;
    CancelCalls(behaviour, &MatchesEnumerator, enumerator);
    CoroutineRecord* oldest = Oldest(
        behaviour,
        [](const CoroutineRecord* record, const void* data) { return record->enumerator.Resolve() == data; },
        enumerator);
    if (oldest)
        CleanupCoroutine(oldest);
}

void StopCoroutineRecord(MonoBehaviour& behaviour, CoroutineRecord* record)
{
    if (!record)
        return;
    CancelCalls(behaviour, &MatchesRecordOrNestedOf, record);
    CleanupCoroutine(record);
}

// Called when the script object gives up the record. With references left only the flag is cleared
// and the last Release deletes it; at zero the memory is freed here.
void ReleaseCoroutineFromScript(CoroutineRecord* record)
{
    if (!record || !record->scriptReferenced)
        return;
    if (record->refCount > 0)
    {
        record->scriptReferenced = false;
        return;
    }
    if (record->IsInList())
    {
        // A record still linked would leave its neighbours pointing at freed memory.
        ErrorString("coroutine->IsInList()");
        Unlink(record);
    }
    DeleteRecord(record);
}

int GetLiveCoroutineRecordCount()
{
    return g_LiveRecords;
}
