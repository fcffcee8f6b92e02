#pragma once

// Per-object event callbacks: an object keeps a singly linked list of entries {user data, next,
// callback, reference count}; the entries come from one pool ("EventManager", 32-byte blocks,
// 4096-byte bubbles, label "Manager") created on first use. Firing an event takes a reference on
// every entry and walks a snapshot of the list, so a callback may remove itself or any other
// entry safely: a removed entry is never called afterwards, never freed while the walk still
// holds it, and always freed once the walk is done.

#include <atomic>
#include <cstdint>

class Object;

typedef void ObjectEventCallback(void* userData, Object* sender, int eventCode);

// Event codes. Senders other than the object layer use their own codes.
enum ObjectEventCode : int
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimation = 3
};

struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback* callback;
    std::atomic<int32_t> referenceCount;
};

class EventManager
{
public:
    // Links a new entry with reference count 1 at the head of the object's list.
    static void AddCallback(Object& obj, ObjectEventCallback* callback, void* userData);
    // Unlinks and releases the first entry with that callback and user data; absent is no error.
    static void RemoveCallback(Object& obj, ObjectEventCallback* callback, void* userData);
    static bool HasCallback(Object& obj, ObjectEventCallback* callback, void* userData);
    // Calls every entry still registered with (user data, obj, eventCode), in list order.
    static void FireEvent(Object& obj, int eventCode);
    // Releases every entry of the object's list and empties it (destruction).
    static void ReleaseAll(Object& obj);

    // Entries currently allocated from the pool (tests check for leaks).
    static int GetLiveEntryCount();
};
