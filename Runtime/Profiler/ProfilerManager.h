#pragma once

// The registry of profiler markers and of the callbacks the native-plugin profiler interface
// installs. It is reached through one global pointer, which stays null in a player without a
// profiler: markers are then only declared and linked, and every caller that needs the manager
// finds none. The thread registry is a separate object reached the same way.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/ReadWriteLock.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <cstdint>

typedef void (*ProfilerCategoryCallback)(uint16_t categoryIndex, void* userData);
typedef void (*ProfilerMarkerCreatedCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*ProfilerFrameCallback)(void* userData);

class ProfilerManager
{
public:
    enum { kMarkerChunkSize = 1024 };

    explicit ProfilerManager(MemLabelId label = kMemProfiler);
    ~ProfilerManager();

    ProfilerManager(const ProfilerManager&) = delete;
    ProfilerManager& operator=(const ProfilerManager&) = delete;

    // Registers the marker by name. With reuse allowed, a marker of the same name and category
    // registered before gives its id to this one and is the result (no callbacks run); otherwise
    // the marker gets the next id, is listed (as static or not) and the marker-created callbacks
    // run with it.
    ProfilerMarker* RegisterMarker(ProfilerMarker* marker, bool isStatic, bool reuseExisting);

    // The marker first registered under the name, or null.
    ProfilerMarker* FindMarker(const char* name);
    int32_t GetLastMarkerID() const { return m_LastMarkerID; }
    size_t GetMarkerCount();
    // The i-th listed marker (bit 0 of the stored pointer cleared) and whether it is static.
    ProfilerMarker* GetMarker(size_t index, bool* isStatic = nullptr);

    // Adding one calls every listed callback, old and new, for each of the 27 categories in turn.
    void AddCategoryCallback(ProfilerCategoryCallback callback, void* userData);
    void RemoveCategoryCallback(ProfilerCategoryCallback callback, void* userData);

    // Adding one calls every listed callback, old and new, for each registered marker in turn.
    void AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData);
    void RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData);

    // Links the record at the head of a marker's chain, or unlinks it.
    void AddMarkerEventCallback(ProfilerMarkerEventCallback* record, ProfilerMarkerEventCallback** chainHead);
    void RemoveMarkerEventCallback(ProfilerMarkerEventCallback* record, ProfilerMarkerEventCallback** chainHead);
    // Calls the marker's chain (under the chain lock's read side).
    void InvokeMarkerEventCallbacks(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount, const void* eventData);

    void AddFrameCallback(ProfilerFrameCallback callback, void* userData);
    void RemoveFrameCallback(ProfilerFrameCallback callback, void* userData);
    void InvokeFrameCallbacks();

    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    template<typename TFunction>
    struct CallbackEntry
    {
        TFunction function;
        void* userData;
    };

    template<typename TFunction>
    static void RemoveCallback(dynamic_array<CallbackEntry<TFunction> >& list, TFunction function, void* userData);

    void AppendMarker(ProfilerMarker* marker, bool isStatic);

    MemLabelId m_Label;
    int32_t m_LastMarkerID;

    ReadWriteLock m_MarkerLock;                     // the name map and the marker list
    StringHashMap<ProfilerMarker*> m_MarkerNames;
    dynamic_array<uintptr_t*> m_MarkerChunks;       // kMarkerChunkSize pointers each; bit 0 = static
    size_t m_MarkerCount;

    ReadWriteLock m_MarkerCreatedLock;
    dynamic_array<CallbackEntry<ProfilerMarkerCreatedCallback> > m_MarkerCreatedCallbacks;

    ReadWriteLock m_CategoryLock;
    dynamic_array<CallbackEntry<ProfilerCategoryCallback> > m_CategoryCallbacks;

    Mutex m_FrameCallbacksMutex;
    dynamic_array<CallbackEntry<ProfilerFrameCallback> > m_FrameCallbacks;

    ReadWriteSpinLock m_MarkerEventLock;            // every marker's event-callback chain
};

// Null in this configuration; tests and a profiling host install one.
ProfilerManager* GetProfilerManagerPtr();
void SetProfilerManagerPtr(ProfilerManager* manager);

struct ProfilerThreadInfo
{
    uint64_t id;
    const char* name;
    const char* groupName;
};

typedef void (*ProfilerThreadCallback)(const ProfilerThreadInfo& thread, void* userData);

class ProfilerThreadRegistry
{
public:
    explicit ProfilerThreadRegistry(MemLabelId label = kMemProfiler);

    ProfilerThreadRegistry(const ProfilerThreadRegistry&) = delete;
    ProfilerThreadRegistry& operator=(const ProfilerThreadRegistry&) = delete;

    // Records a thread (the names are copied).
    void AddThread(uint64_t id, const char* name, const char* groupName);
    size_t GetThreadCount();

    // The new callback is called once for every recorded thread.
    void AddThreadCallback(ProfilerThreadCallback callback, void* userData);
    void RemoveThreadCallback(ProfilerThreadCallback callback, void* userData);
    size_t GetThreadCallbackCount();

private:
    struct ThreadRecord
    {
        uint64_t id;
        core::string name;
        core::string groupName;
    };
    struct CallbackEntry
    {
        ProfilerThreadCallback function;
        void* userData;
    };

    MemLabelId m_Label;
    ReadWriteLock m_ThreadsLock;
    dynamic_array<ThreadRecord*> m_Threads;
    Mutex m_CallbacksMutex;
    dynamic_array<CallbackEntry> m_Callbacks;

public:
    ~ProfilerThreadRegistry();
};

// Null in this configuration.
ProfilerThreadRegistry* GetProfilerThreadRegistryPtr();
void SetProfilerThreadRegistryPtr(ProfilerThreadRegistry* registry);
