#pragma once

#include "Runtime/BaseClasses/ScriptingObjectServices.h"

// Records holding three scripting object handles that jobs keep alive; they are released
// before the scripting domain unloads (ReleaseScriptingHandleRecords is registered in the
// before-domain-unload callbacks when the job system is created).
struct ScriptingHandleRecord
{
    ScriptingGCHandle handles[3];
};

// Adds a record (allocated under label 101, kMemNativeArray) to the global list; the list
// owns it from then on. Any thread.
void AddScriptingHandleRecord(ScriptingHandleRecord* record);
int GetScriptingHandleRecordCount();

// Kicks the global dispatcher's collected jobs, then releases the handles of every record,
// frees the records and empties the list.
void ReleaseScriptingHandleRecords();
