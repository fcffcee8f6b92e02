/*
 * Keeps a global, lock-guarded list of handle records that jobs rely on. Records are added one by
 * one and released together, after which the list is empty and can be filled again.
 */
#include "Runtime/Jobs/ScriptingHandleRecords.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

namespace
{
    struct RecordList
    {
        ReadWriteSpinLock lock;
        dynamic_array<ScriptingHandleRecord*> records;

        RecordList() : records(kMemDynamicArray) {}
    };

    RecordList& GetRecordList()
    {
        static RecordList s_List;
        return s_List;
    }
}

void AddScriptingHandleRecord(ScriptingHandleRecord* record)
{
    RecordList& list = GetRecordList();
    list.lock.WriteLock();
    list.records.push_back(record);
    list.lock.WriteUnlock();
}

int GetScriptingHandleRecordCount()
{
    RecordList& list = GetRecordList();
    list.lock.ReadLock();
    const int count = (int)list.records.size();
    list.lock.ReadUnlock();
    return count;
}

void ReleaseScriptingHandleRecords()
{
    RecordList& list = GetRecordList();
    list.lock.ReadLock();
    const size_t count = list.records.size();
    // The lock is dropped before the kick, so no list lock is held while jobs are handed over.
    // Records added in between are released as well, because the loop below walks the list as it
    // stands under the write lock.
    list.lock.ReadUnlock();
    if (count == 0)
        return;

    // Jobs collected for the next kick may still use the handles; let them go first.
    if (IsJobSystemCreated())
        GetGlobalJobBatchDispatcher().KickJobs();

    list.lock.WriteLock();
    for (ScriptingHandleRecord* record : list.records)
    {
        for (ScriptingGCHandle& handle : record->handles)
            handle.ReleaseAndClear();
        // The destructor is called by hand because FreeWithLabel takes back only the memory.
        record->~ScriptingHandleRecord();
        FreeWithLabel(record, kMemNativeArray);
    }
    list.records.clear_dealloc();
    list.lock.WriteUnlock();
}
