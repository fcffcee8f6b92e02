#pragma once

// Coroutines of script components: a script enumerator stepped over several frames. Each step runs
// MoveNext (through SetupCoroutine.InvokeMoveNext); the value it yields decides when the next step
// runs (next frame, after seconds, next fixed step, end of frame, when another coroutine or an
// asynchronous operation finishes). A record is linked into its component's list and counted:
// every pending wait holds a reference, and a record a script Coroutine object points at stays,
// finished, until that object releases it. Main thread.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
class AsyncOperation;
class Object;

struct CoroutineRecord
{
    CoroutineRecord* listNext;
    CoroutineRecord* listPrevious;
    bool linked;
    ScriptingGCHandle enumerator;
    ScriptingMethodPtr startMethod;
    ScriptingMethodPtr moveNext;
    ScriptingMethodPtr current;
    MonoBehaviour* behaviour;
    int refCount;
    bool scriptReferenced;
    bool finished;
    CoroutineRecord* waiter;
    CoroutineRecord* awaited;
    AsyncOperation* asyncOperation;
    bool nested;

    bool IsInList() const { return linked; }
    // One step; whether an exception was raised goes to *raised. False when the step found the
    // record let go of by everyone else.
    static bool Run(CoroutineRecord* record, bool* raised = nullptr);
    static void Release(void* record);
};

// Creates the record and runs the first step. *record receives it when it waits for something,
// else null. False when it could not start or the first step raised.
bool TryCreateAndRunCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr startMethod,
                              CoroutineRecord** record);
// The delayed-call and operation continuation: the next step when object owns the record.
bool ContinueCoroutine(Object* object, void* record);

CoroutineRecord* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);
CoroutineRecord* StartCoroutineWithEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
// A script ZolvaEngine.Coroutine for the record; null for null.
ScriptingObjectPtr WrapCoroutine(CoroutineRecord* record);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineRecord(MonoBehaviour& behaviour, CoroutineRecord* record);
void StopAllCoroutines(MonoBehaviour& behaviour);
void CleanupCoroutine(CoroutineRecord* record);
// The script object's finalizer let go of the record.
void ReleaseCoroutineFromScript(CoroutineRecord* record);

// Records alive (tests).
int GetLiveCoroutineRecordCount();
