#include "Runtime/Logging/LogOnce.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"

#include <cstring>
#include <new>

namespace
{
    struct LogOnceEntry
    {
        core::string message;
        int mode;
        int instanceID;
    };

    // Ordered by instance id, then mode, then message.
    int Compare(const LogOnceEntry& entry, const char* message, int mode, int instanceID)
    {
        if (entry.instanceID != instanceID)
            return entry.instanceID < instanceID ? -1 : 1;
        if (entry.mode != mode)
            return entry.mode < mode ? -1 : 1;
        return strcmp(entry.message.c_str(), message);
    }

    // A sorted array serves as the ordered set. Messages may be logged from any thread, so it
    // is guarded.
    struct LogOnceSet
    {
        LogOnceSet() : entries(kMemUtility) {}

        Mutex mutex;
        dynamic_array<LogOnceEntry> entries;

        // True when the triple was new (and is now in the set).
        bool Insert(const char* message, int mode, int instanceID)
        {
            Mutex::AutoLock lock(mutex);
            size_t low = 0;
            size_t high = entries.size();
            while (low < high)
            {
                size_t middle = (low + high) / 2;
                int order = Compare(entries[middle], message, mode, instanceID);
                if (order == 0)
                    return false;
                if (order < 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            LogOnceEntry entry = { core::string(message, kMemUtility), mode, instanceID };
            entries.insert(entries.begin() + low, entry);
            return true;
        }
    };

    // The set lives in static storage from load time until exit; s_Set is null outside that
    // span.
    alignas(LogOnceSet) unsigned char s_SetStorage[sizeof(LogOnceSet)];
    LogOnceSet* s_Set = nullptr;

    struct LogOnceSetLifetime
    {
        LogOnceSetLifetime() { s_Set = new (s_SetStorage) LogOnceSet(); }
        ~LogOnceSetLifetime()
        {
            LogOnceSet* set = s_Set;
            s_Set = nullptr;
            set->~LogOnceSet();
        }
    } s_SetLifetime;
}

void LogMessageOnce(const char* message, int mode, int instanceID)
{
    if (message == nullptr)
        message = "";
    if (s_Set != nullptr && !s_Set->Insert(message, mode, instanceID))
        return;

    LogMessageInfo record;
    record.message = message;
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.errorNum = 0;
    record.file = "";
    record.line = 0;
    record.mode = mode;
    record.instanceID = instanceID;
    record.sendToCallbacks = 1;
    ReportLogMessage(record);
}

void ClearLogOnceMemory()
{
    if (s_Set == nullptr)
        return;
    Mutex::AutoLock lock(s_Set->mutex);
    s_Set->entries.clear_dealloc();
}

int GetLogMessageOnceCount()
{
    if (s_Set == nullptr)
        return 0;
    Mutex::AutoLock lock(s_Set->mutex);
    return (int)s_Set->entries.size();
}
