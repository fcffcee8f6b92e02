// ZolvaEngine.Networking.PlayerConnection: the script side of the development connection between
// the player and an external tool. Scripts subscribe to message types (GUIDs), send byte messages,
// wait for one message with a time-out, and hear about peers connecting and disconnecting. The
// transport is PlayerConnectionInternal, seven natives behind IPlayerConnectionNative; in this
// player they connect nothing, and the logic here runs unchanged on top of them.
//
// Waiting for a message does not spin: between polls the waiting thread sleeps on a condition
// variable that every arriving callback signals, at most one poll interval at a time.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

// Keeps, per message id, a record with a listener count and an event, and routes bytes arriving
// from the transport to the matching event. PlayerConnection is a single shared instance that owns
// the ConnectionEvents table and the list of connected player ids. Outgoing calls go through the
// IPlayerConnectionNative interface to an override object or a fresh PlayerConnectionInternal.
// Incoming traffic enters by the three static callbacks near the end, which first bump a
// process-wide arrival counter and then fire the events. The transport is told of an id when its
// first listener registers and again when its last one leaves, so record creation and removal must
// stay in step with those calls.
KAVRIN_DECLARE_CLASS(ZolvaEngine_IPlayerConnectionNative);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PlayerConnectionInternal);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_PlayerConnection_MessageEventArgs);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_PlayerConnection_MessageSubscribers);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_PlayerConnection_ConnectionEvents);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_PlayerConnection_PlayerConnection);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_PlayerConnection_PlayerConnection_MessageWait);
KAVRIN_DECLARE_CLASS(List_PlayerConnectionSubscribers);
KAVRIN_DECLARE_CLASS(List_PlayerConnectionIds);

namespace ZolvaEngine
{
using kavrin::corlib::Guid;
using Events::EventCallback1;
using Events::ZolvaEvent1;

// The one argument a message listener receives. The header stays first because a new object is
// cast straight to this struct, and its address is what gets passed to the event.
struct MessageEventArgs
{
    kavrin::Object header;
    int32_t playerId;
    // Null when the message arrived with size 0, so a listener must test it before reading a
    // length.
    kavrin::ArrayOf<uint8_t>* data;
};

// The engine's one-argument events: MessageEvent over MessageEventArgs (the shared reference
// instance), ConnectionChangeEvent over the player id.
using MessageEvent = ZolvaEvent1<kavrin::Object*>;
using ConnectionChangeEvent = ZolvaEvent1<int32_t>;

// One record per message id. The record lives in the list as long as subscriberCount is above
// zero, and every listener for the id shares its one event.
struct MessageSubscribers
{
    kavrin::Object header;
    // The id is held as text. Each comparison parses it again, so a lookup costs one parse for
    // every record it passes.
    kavrin::String* m_messageTypeId;
    int32_t subscriberCount;
    MessageEvent* messageCallback;
};

// The subscription table of a PlayerConnection: the message records, plus two events that carry a
// player id.
struct ConnectionEvents
{
    kavrin::Object header;
    kavrin::List<MessageSubscribers*>* messageTypeSubscribers;
    ConnectionChangeEvent* connectionEvent;
    ConnectionChangeEvent* disconnectionEvent;
};

struct PlayerConnection
{
    ScriptableObject base;
    ConnectionEvents* m_ConnectionEvents;
    kavrin::List<int32_t>* m_connectedPlayers;
    // Set by the first OnEnable and not cleared in this code, so each instance initializes the
    // transport at most once.
    bool m_IsInitilized;
};

// State shared by all instances. connectionNative, when set, takes the place of the built-in
// transport for every operation; s_Instance is the singleton that the incoming callbacks work on.
struct PlayerConnectionStatics
{
    kavrin::Object* connectionNative;
    PlayerConnection* s_Instance;
};

// What BlockUntilRecvMsg's callback sets.
struct PlayerConnectionMessageWait
{
    kavrin::Object header;
    bool received;
};

namespace
{
using kavrin::String;
using MessageCallback = EventCallback1<kavrin::Object*>;
using PlayerIdCallback = EventCallback1<int32_t>;

// The hide flags of the singleton: kept out of scenes, never saved or unloaded.
constexpr int32_t kPlayerConnectionHideFlags = 61;
// Longest sleep between two polls while waiting for a message.
constexpr int64_t kPlayerConnectionPollIntervalMs = 10;

// ---- arrivals: every callback from the transport signals the waiting threads ----

struct PlayerConnectionArrivals
{
    std::mutex mutex;
    std::condition_variable signal;
    // Counts arrivals and is read and written only under the mutex. A counter suits several
    // waiters better than a flag: each compares it with the value it saw itself, and nobody has to
    // reset it.
    uint64_t generation = 0;
};

PlayerConnectionArrivals& Arrivals()
{
    // Built on first use, which C++ makes thread-safe for a local static, so signalling and
    // waiting threads meet at the same mutex and counter.
    static PlayerConnectionArrivals arrivals;
    return arrivals;
}

void SignalPlayerConnectionArrival()
{
    PlayerConnectionArrivals& arrivals = Arrivals();
    {
        // The counter changes under the lock so that a waiter cannot test the old value, miss the
        // notification and then go to sleep. The inner scope releases the lock before notifying,
        // so woken threads do not run straight into a held mutex.
        std::lock_guard<std::mutex> lock(arrivals.mutex);
        ++arrivals.generation;
    }
    // Wakes all waiters, since several threads may be waiting for different messages and the
    // signal does not say which one came.
    arrivals.signal.notify_all();
}

// A waiter takes this value before it polls and hands it to WaitForPlayerConnectionArrival, which
// then notices anything that arrived in between.
uint64_t PlayerConnectionArrivalGeneration()
{
    PlayerConnectionArrivals& arrivals = Arrivals();
    std::lock_guard<std::mutex> lock(arrivals.mutex);
    return arrivals.generation;
}

// Sleeps until something arrives after `seen` or the time passes.
void WaitForPlayerConnectionArrival(uint64_t seen, int64_t milliseconds)
{
    PlayerConnectionArrivals& arrivals = Arrivals();
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    // The condition is tested before sleeping and after each wake-up. With seen = 4 and a counter
    // already at 5 the call returns at once, and a spurious wake-up at 4 goes back to sleep. The
    // result is dropped because the caller looks at its own flag and clock.
    arrivals.signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return arrivals.generation != seen; });
}

// ---- GUIDs ----

bool IsEmptyGuid(const Guid& id)
{
    static const Guid empty{};
    return kavrin::corlib::Guid_op_Equality(id, empty);
}

// Raises an argument exception for the empty id. Register and Send call it before they touch the
// table or the transport.
void CheckMessageId(const Guid& id)
{
    if (IsEmptyGuid(id))
        kavrin_raise_argument("Cant be Guid.Empty", "messageId");
}

// Takes the id by value so that there is a local whose address Guid_ToString can use.
String* GuidText(Guid id) { return kavrin::corlib::Guid_ToString(&id); }

std::string GuidUtf8(Guid id)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(GuidText(id), &length);
    // Copies the text before kavrin_free releases it. The explicit length spares a search for the
    // terminator, and a null result becomes an empty string.
    std::string result(text != nullptr ? text : "", text != nullptr ? length : 0);
    kavrin_free(text);
    return result;
}

// ---- PlayerConnectionInternal: the transport ----

KAVRIN_EXTERN(PlayerConnectionInternal_SendMessageNative,
              "ZolvaEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)",
              void(String*, kavrin::ArrayOf<uint8_t>*, int32_t));
KAVRIN_EXTERN(PlayerConnectionInternal_PollInternal, "ZolvaEngine.PlayerConnectionInternal::PollInternal()", void());
// Scripts know both this static, which takes a string, and the instance method, which takes a
// Guid, as RegisterInternal. The Native suffix keeps the two apart in C++; the quoted signature is
// what names the native.
KAVRIN_EXTERN(PlayerConnectionInternal_RegisterInternalNative, "ZolvaEngine.PlayerConnectionInternal::RegisterInternal(System.String)",
              void(String*));
KAVRIN_EXTERN(PlayerConnectionInternal_UnregisterInternalNative, "ZolvaEngine.PlayerConnectionInternal::UnregisterInternal(System.String)",
              void(String*));
KAVRIN_EXTERN(PlayerConnectionInternal_InitializeNative, "ZolvaEngine.PlayerConnectionInternal::Initialize()", void());
KAVRIN_EXTERN(PlayerConnectionInternal_IsConnectedNative, "ZolvaEngine.PlayerConnectionInternal::IsConnected()", bool());
KAVRIN_EXTERN(PlayerConnectionInternal_DisconnectAllNative, "ZolvaEngine.PlayerConnectionInternal::DisconnectAll()", void());

// There is nothing to set up, which is why GetConnectionNativeApi can create a new transport for
// each call.
void PlayerConnectionInternal_ctor(kavrin::Object*) {}
void PlayerConnectionInternal_Initialize(kavrin::Object*) { PlayerConnectionInternal_InitializeNative(); }
void PlayerConnectionInternal_DisconnectAll(kavrin::Object*) { PlayerConnectionInternal_DisconnectAllNative(); }
void PlayerConnectionInternal_SendMessage(kavrin::Object*, Guid messageId, kavrin::ArrayOf<uint8_t>* data, int32_t playerId)
{
    // PlayerConnection_Send has tested the id already; this test covers callers that reach the
    // transport through the interface directly.
    CheckMessageId(messageId);
    PlayerConnectionInternal_SendMessageNative(GuidText(messageId), data, playerId);
}
void PlayerConnectionInternal_Poll(kavrin::Object*) { PlayerConnectionInternal_PollInternal(); }
void PlayerConnectionInternal_RegisterInternal(kavrin::Object*, Guid messageId)
{
    PlayerConnectionInternal_RegisterInternalNative(GuidText(messageId));
}
void PlayerConnectionInternal_UnregisterInternal(kavrin::Object*, Guid messageId)
{
    PlayerConnectionInternal_UnregisterInternalNative(GuidText(messageId));
}
bool PlayerConnectionInternal_IsConnected(kavrin::Object*) { return PlayerConnectionInternal_IsConnectedNative(); }

// The interface's operations, called on whichever object implements it.
kavrin::Method* NativeApiMethod(const char* name, int params)
{
    // Looks the operation up on the interface, not on PlayerConnectionInternal, so that
    // CallVirtual reaches the implementation of whichever object is passed. The name and parameter
    // count must match an entry of the IPlayerConnectionNative definition below.
    return kavrin_class_get_method_from_name(ZolvaEngine_IPlayerConnectionNative, name, params);
}

// ---- events and subscriber records ----

template <class E>
E* NewEvent(kavrin::Class* klass)
{
    // Does the work of a constructor by hand: the argument array starts out null and the base is
    // initialized before anyone adds a listener.
    E* event = reinterpret_cast<E*>(kavrin_object_new(klass));
    event->m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&event->base);
    return event;
}

// Removes a listener by the target and method of the delegate (its last entry when combined).
void RemoveEventListener(Events::ZolvaEventBase* event, kavrin::corlib::Delegate* callback)
{
    if (callback == nullptr)
        kavrin_raise_null_reference();
    kavrin::corlib::Delegate* last = callback;
    // For a delegate combined from A, B and C the array has length 3 and index 2 gives C. A plain
    // delegate has no such array and stands for itself.
    if (last->delegates != nullptr && last->delegates->length > 0)
        last = (*last->delegates)[last->delegates->length - 1];
    // Matching goes by target and method, so a caller may pass a different delegate object from
    // the one it registered, provided both name the same pair.
    Events::ZolvaEventBase_RemoveListener(event, last->m_target, reinterpret_cast<intptr_t>(last->method));
}

void MessageEventArgs_ctor(MessageEventArgs*) {}

Guid MessageSubscribers_get_MessageTypeId(MessageSubscribers* self) { return kavrin::corlib::Guid_Parse(self->m_messageTypeId); }
void MessageSubscribers_set_MessageTypeId(MessageSubscribers* self, Guid value) { self->m_messageTypeId = GuidText(value); }
// Leaves the id unset. AddAndCreate fills it in before the record joins the list, because every
// lookup parses the id of the records it meets.
void MessageSubscribers_ctor(MessageSubscribers* self)
{
    self->subscriberCount = 0;
    self->messageCallback = NewEvent<MessageEvent>(ZolvaEngine_Events_ZolvaEvent_Object);
}

bool SubscribersHaveId(MessageSubscribers* record, const Guid& id)
{
    return kavrin::corlib::Guid_op_Equality(MessageSubscribers_get_MessageTypeId(record), id);
}

// The first record with this id, or null.
MessageSubscribers* FindSubscribers(ConnectionEvents* events, const Guid& id, int32_t* index = nullptr)
{
    // Walks the list from the front. index is written only on a match, so a caller's initial value
    // survives a failed search.
    kavrin::List<MessageSubscribers*>* list = events->messageTypeSubscribers;
    for (int32_t i = 0; i < list->_size; ++i)
    {
        MessageSubscribers* record = kavrin::list_detail::Items(list)[i];
        if (SubscribersHaveId(record, id))
        {
            if (index != nullptr)
                *index = i;
            return record;
        }
    }
    return nullptr;
}

void ConnectionEvents_ctor(ConnectionEvents* self)
{
    self->messageTypeSubscribers =
        reinterpret_cast<kavrin::List<MessageSubscribers*>*>(kavrin_object_new(List_PlayerConnectionSubscribers));
    self->connectionEvent = NewEvent<ConnectionChangeEvent>(ZolvaEngine_Events_ZolvaEvent_Int32);
    self->disconnectionEvent = NewEvent<ConnectionChangeEvent>(ZolvaEngine_Events_ZolvaEvent_Int32);
}

// Delivers one message to the listeners of its id. The records are picked in a first pass and
// invoked in a second, so a listener that registers or unregisters, and thereby changes the list,
// does not disturb the delivery under way.
void ConnectionEvents_InvokeMessageIdSubscribers(ConnectionEvents* self, Guid messageId, kavrin::ArrayOf<uint8_t>* data, int32_t playerId)
{
    // The selected records, in list order, taken before any subscriber runs.
    kavrin::List<MessageSubscribers*>* list = self->messageTypeSubscribers;
    // Sized for the case that every record matches; count says how much is used. With three
    // records of which only the second matches, the array has length 3, slot 0 holds that record
    // and count is 1.
    kavrin::Array* selected = kavrin_array_new(ZolvaEngine_Networking_PlayerConnection_MessageSubscribers, (uintptr_t)list->_size);
    uint32_t count = 0;
    for (int32_t i = 0; i < list->_size; ++i)
    {
        MessageSubscribers* record = kavrin::list_detail::Items(list)[i];
        if (SubscribersHaveId(record, messageId))
            kavrin::ArrayElements<MessageSubscribers*>(selected)[count++] = record;
    }
    // A message without any record is logged as an error and dropped; nothing is raised to the
    // transport.
    if (count == 0)
    {
        const std::string text = "No actions found for messageId: " + GuidUtf8(messageId);
        Debug_LogText(LogType::Error, text.c_str(), nullptr);
        return;
    }
    // One argument object serves all listeners of this message, so a change made by one is seen by
    // those that run after it.
    auto* args = reinterpret_cast<MessageEventArgs*>(kavrin_object_new(ZolvaEngine_Networking_PlayerConnection_MessageEventArgs));
    args->playerId = playerId;
    args->data = data;
    for (uint32_t i = 0; i < count; ++i)
        Events::ZolvaEvent1_Invoke<kavrin::Object*>(kavrin::ArrayElements<MessageSubscribers*>(selected)[i]->messageCallback, &args->header);
}

// Finds or creates the record for an id, counts one more subscriber and returns the event. It does
// not add the listener itself; the caller must do that, or the count and the listeners drift
// apart.
MessageEvent* ConnectionEvents_AddAndCreate(ConnectionEvents* self, Guid messageId)
{
    MessageSubscribers* record = FindSubscribers(self, messageId);
    if (record == nullptr)
    {
        record = reinterpret_cast<MessageSubscribers*>(kavrin_object_new(ZolvaEngine_Networking_PlayerConnection_MessageSubscribers));
        MessageSubscribers_ctor(record);
        // The id has to be in place before Add, as explained at the constructor: a listed record
        // is parsed by each lookup that reaches it.
        MessageSubscribers_set_MessageTypeId(record, messageId);
        kavrin::list_detail::Add(self->messageTypeSubscribers, record);
    }
    // Runs for new and existing records alike, so the first registration of an id gives 1 and the
    // second gives 2 on the same record.
    ++record->subscriberCount;
    return record->messageCallback;
}

void ConnectionEvents_UnregisterManagedCallback(ConnectionEvents* self, Guid messageId, MessageCallback* callback)
{
    int32_t index = -1;
    MessageSubscribers* record = FindSubscribers(self, messageId, &index);
    // An id without a record is ignored here, and no count changes.
    if (record == nullptr)
        return;
    --record->subscriberCount;
    RemoveEventListener(&record->messageCallback->base, &callback->base);
    // Dropping the record is also the message to PlayerConnection_Unregister, which looks the id
    // up again. A count going from 2 to 1 keeps the record; from 1 to 0 removes it along with its
    // event.
    if (record->subscriberCount <= 0)
        kavrin::list_detail::RemoveAt(self->messageTypeSubscribers, index);
}

// ---- PlayerConnection ----

PlayerConnectionStatics* ConnectionStatics()
{
    return kavrin::ClassStatics<PlayerConnectionStatics>(ZolvaEngine_Networking_PlayerConnection_PlayerConnection);
}

// Builds the empty tables only. It neither contacts the transport, which waits for OnEnable, nor
// stores itself in s_Instance, which CreateInstance does.
void PlayerConnection_ctor(PlayerConnection* self)
{
    self->m_ConnectionEvents =
        reinterpret_cast<ConnectionEvents*>(kavrin_object_new(ZolvaEngine_Networking_PlayerConnection_ConnectionEvents));
    ConnectionEvents_ctor(self->m_ConnectionEvents);
    self->m_connectedPlayers = reinterpret_cast<kavrin::List<int32_t>*>(kavrin_object_new(List_PlayerConnectionIds));
}

PlayerConnection* PlayerConnection_CreateInstance()
{
    auto* created = reinterpret_cast<PlayerConnection*>(
        ScriptableObject_CreateInstanceOf(ZolvaEngine_Networking_PlayerConnection_PlayerConnection));
    // Replaces whatever was stored before. If creation gave null, the hide flags are skipped and
    // the next get_instance tries again.
    ConnectionStatics()->s_Instance = created;
    if (created != nullptr)
        Object_set_hideFlags(&created->base.base, static_cast<HideFlags>(kPlayerConnectionHideFlags));
    return created;
}

PlayerConnection* PlayerConnection_get_instance()
{
    PlayerConnection* instance = ConnectionStatics()->s_Instance;
    // Asks the engine's own Object equality instead of comparing pointers, and makes a new
    // instance whenever that reports null. The conditional avoids forming a member address from a
    // null pointer.
    if (Object_op_Equality(instance != nullptr ? &instance->base.base : nullptr, nullptr))
        return PlayerConnection_CreateInstance();
    return instance;
}

// The override when set, else a fresh transport (it holds no state).
kavrin::Object* PlayerConnection_GetConnectionNativeApi(PlayerConnection*)
{
    // Read on every call, so setting or clearing the override takes effect with the next
    // operation.
    if (kavrin::Object* api = ConnectionStatics()->connectionNative)
        return api;
    kavrin::Object* transport = kavrin_object_new(ZolvaEngine_PlayerConnectionInternal);
    PlayerConnectionInternal_ctor(transport);
    return transport;
}

void NativeApiCall(PlayerConnection* self, const char* operation)
{
    kavrin::CallVirtual<void>(NativeApiMethod(operation, 0), PlayerConnection_GetConnectionNativeApi(self));
}

void NativeApiCallWithId(PlayerConnection* self, const char* operation, Guid id)
{
    kavrin::CallVirtual<void>(NativeApiMethod(operation, 1), PlayerConnection_GetConnectionNativeApi(self), id);
}

bool PlayerConnection_get_isConnected(PlayerConnection* self)
{
    return kavrin::CallVirtual<bool>(NativeApiMethod("IsConnected", 0), PlayerConnection_GetConnectionNativeApi(self));
}

void PlayerConnection_OnEnable(PlayerConnection* self)
{
    if (self->m_IsInitilized)
        return;
    // Set before the call, so an OnEnable that is entered again during Initialize returns early.
    self->m_IsInitilized = true;
    NativeApiCall(self, "Initialize");
}

void PlayerConnection_Register(PlayerConnection* self, Guid messageId, MessageCallback* callback)
{
    CheckMessageId(messageId);
    // This lookup must come before AddAndCreate, which creates the record; the other way round the
    // transport would never hear of the id. Two registrations of one id thus give a single
    // RegisterInternal, and if that call raises, no record has been added.
    if (FindSubscribers(self->m_ConnectionEvents, messageId) == nullptr)
        NativeApiCallWithId(self, "RegisterInternal", messageId);
    MessageEvent* event = ConnectionEvents_AddAndCreate(self->m_ConnectionEvents, messageId);
    Events::ZolvaEvent1_AddListener<kavrin::Object*>(event, callback);
}

void PlayerConnection_Unregister(PlayerConnection* self, Guid messageId, MessageCallback* callback)
{
    ConnectionEvents_UnregisterManagedCallback(self->m_ConnectionEvents, messageId, callback);
    // The mirror of Register, with the lookup after the removal. With two subscribers the first
    // Unregister still finds the record and stays quiet, and the second finds none and tells the
    // transport.
    if (FindSubscribers(self->m_ConnectionEvents, messageId) == nullptr)
        NativeApiCallWithId(self, "UnregisterInternal", messageId);
}

void PlayerConnection_RegisterConnection(PlayerConnection* self, PlayerIdCallback* callback)
{
    kavrin::List<int32_t>* players = self->m_connectedPlayers;
    // Replays the players already connected, then subscribes. With players 1 and 2 in the list the
    // callback runs for 1 and 2 at once, and later ones come through the event. The size is read
    // on each pass, so an id appended by a callback is visited too, and only once, since the
    // callback is not yet a listener.
    for (int32_t i = 0; i < players->_size; ++i)
        kavrin::InvokeDelegate<void>(&callback->base, kavrin::list_detail::Items(players)[i]);
    Events::ZolvaEvent1_AddListener<int32_t>(self->m_ConnectionEvents->connectionEvent, callback);
}

void PlayerConnection_RegisterDisconnection(PlayerConnection* self, PlayerIdCallback* callback)
{
    // Nothing is replayed here; the callback hears only of disconnections that happen after this
    // call.
    Events::ZolvaEvent1_AddListener<int32_t>(self->m_ConnectionEvents->disconnectionEvent, callback);
}

void PlayerConnection_Send(PlayerConnection* self, Guid messageId, kavrin::ArrayOf<uint8_t>* data)
{
    CheckMessageId(messageId);
    // The player id is fixed at 0, so this method offers no choice of receiver.
    kavrin::CallVirtual<void>(NativeApiMethod("SendMessage", 3), PlayerConnection_GetConnectionNativeApi(self), messageId, data, int32_t{0});
}

// Runs as an ordinary message listener. The content is ignored; only the fact that the message
// came matters.
void PlayerConnectionMessageWait_OnMessage(PlayerConnectionMessageWait* self, kavrin::Object*) { self->received = true; }

// Subscribes a temporary listener, polls until it has run or the time is up, and returns whether
// it ran. A timeout of 0 or less skips the loop, so nothing is polled and the result is false.
// Each poll can also deliver other messages to their own listeners.
bool PlayerConnection_BlockUntilRecvMsg(PlayerConnection* self, Guid messageId, int32_t timeout)
{
    // Each call has its own wait object, so two waits for the same id do not share a flag.
    // received is not assigned here; the code counts on new objects starting out zeroed.
    auto* wait = reinterpret_cast<PlayerConnectionMessageWait*>(
        kavrin_object_new(ZolvaEngine_Networking_PlayerConnection_PlayerConnection_MessageWait));
    // Looked up once and kept. The name and the single parameter must agree with the OnMessage
    // entry in the MessageWait definition.
    static kavrin::Method* onMessage =
        kavrin_class_get_method_from_name(ZolvaEngine_Networking_PlayerConnection_PlayerConnection_MessageWait, "OnMessage", 1);
    auto* callback = reinterpret_cast<MessageCallback*>(kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), &wait->header, onMessage));
    // The steady clock is unaffected by changes to the system time, which could otherwise stretch
    // or cut the wait.
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(); };

    PlayerConnection_Register(self, messageId, callback);
    while (elapsed() < timeout && !wait->received)
    {
        // Taken before Poll on purpose. If Poll brings some other message, the counter has moved
        // past seen and the wait below returns at once to poll again, where a later reading would
        // sleep through it.
        const uint64_t seen = PlayerConnectionArrivalGeneration();
        NativeApiCall(self, "Poll");
        const int64_t remaining = (int64_t)timeout - elapsed();
        // Tested again because Poll can run OnMessage itself or use up the time; both cases leave
        // without a sleep.
        if (wait->received || remaining <= 0)
            break;
        // Sleeps for the shorter of the poll interval and the time left. With a timeout of 25 and
        // no arrivals the sleeps are about 10, 10 and 5 milliseconds.
        WaitForPlayerConnectionArrival(seen, remaining < kPlayerConnectionPollIntervalMs ? remaining : kPlayerConnectionPollIntervalMs);
    }
    // Without this the temporary listener would stay in the event and keep the subscriber count,
    // and so the transport's registration, alive.
    PlayerConnection_Unregister(self, messageId, callback);
    return wait->received;
}

void PlayerConnection_DisconnectAll(PlayerConnection* self) { NativeApiCall(self, "DisconnectAll"); }

// Largest length of a script array.
constexpr uint64_t kPlayerMessageMaxLength = 0x7FFFFFFF;

// Entry point for an incoming message. It copies the bytes into a script array and delivers them
// through the singleton, creating that if needed; a newly created one has no records, so the
// message ends as a logged error. The guid argument is passed on as the player id, narrowed to 32
// bits, while messageId names the message type.
void PlayerConnection_MessageCallbackInternal(intptr_t data, kavrin::UInt64 size, kavrin::UInt64 guid, String* messageId)
{
    // Comes before the checks that can raise, so waiting threads wake even for a message that is
    // refused.
    SignalPlayerConnectionArrival();
    kavrin::ArrayOf<uint8_t>* bytes = nullptr;
    if (size > 0)
    {
        // The comparison is made on the full 64 bits: 0x7FFFFFFF passes and 0x80000000 raises. It
        // has to precede the allocation.
        if ((uint64_t)size > kPlayerMessageMaxLength)
            kavrin_raise_exception(kavrin_exception_from_class_msg(System_OverflowException, "The message is larger than an array can be."));
        if (data == 0)
            kavrin_raise_argument("A message of non-zero size needs its data.", "data");
        bytes = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, (uintptr_t)size));
        // Listeners get their own copy, so the transport's buffer need not outlive this call.
        std::memcpy(bytes->data(), reinterpret_cast<const void*>(data), (size_t)size);
    }
    PlayerConnection* instance = PlayerConnection_get_instance();
    ConnectionEvents_InvokeMessageIdSubscribers(instance->m_ConnectionEvents, kavrin::corlib::Guid_Parse(messageId), bytes,
                                                (int32_t)guid);
}

void PlayerConnection_ConnectedCallbackInternal(int32_t playerId)
{
    SignalPlayerConnectionArrival();
    PlayerConnection* instance = PlayerConnection_get_instance();
    // Added before the event fires. A listener that calls RegisterConnection from inside the event
    // therefore has this player replayed to its new callback.
    kavrin::list_detail::Add(instance->m_connectedPlayers, playerId);
    Events::ZolvaEvent1_Invoke<int32_t>(instance->m_ConnectionEvents->connectionEvent, playerId);
}

void PlayerConnection_DisconnectedCallback(int32_t playerId)
{
    SignalPlayerConnectionArrival();
    PlayerConnection* instance = PlayerConnection_get_instance();
    kavrin::List<int32_t>* players = instance->m_connectedPlayers;
    for (int32_t i = 0; i < players->_size; ++i)
        if (kavrin::list_detail::Items(players)[i] == playerId)
        {
            kavrin::list_detail::RemoveAt(players, i);
            // Removal shifts the later entries down, so the loop stops at the first match; with 3,
            // 5, 3 in the list, a disconnection of 3 leaves 5, 3.
            break;
        }
    // Fires whether or not the id was in the list, and after the removal, so listeners see the
    // list without this player.
    Events::ZolvaEvent1_Invoke<int32_t>(instance->m_ConnectionEvents->disconnectionEvent, playerId);
}
}
}

using namespace ZolvaEngine;

// Defines the two list classes that the constructors of PlayerConnection and ConnectionEvents
// instantiate by these names.
KAVRIN_LIST_INSTANCE(List_PlayerConnectionIds, int32_t, "int", kCoreModuleAssembly)
KAVRIN_LIST_INSTANCE(List_PlayerConnectionSubscribers, MessageSubscribers*,
                     "ZolvaEngine.Networking.PlayerConnection.MessageSubscribers", kCoreModuleAssembly)

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_IPlayerConnectionNative, kCoreModuleAssembly, "internal interface ZolvaEngine.IPlayerConnectionNative")
    KAVRIN_ABSTRACT("public abstract void Initialize()")
    KAVRIN_ABSTRACT("public abstract void DisconnectAll()")
    KAVRIN_ABSTRACT("public abstract void SendMessage(System.Guid messageId, byte[] data, int playerId)")
    KAVRIN_ABSTRACT("public abstract void Poll()")
    KAVRIN_ABSTRACT("public abstract void RegisterInternal(System.Guid messageId)")
    KAVRIN_ABSTRACT("public abstract void UnregisterInternal(System.Guid messageId)")
    KAVRIN_ABSTRACT("public abstract bool IsConnected()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PlayerConnectionInternal, kavrin::Object, kCoreModuleAssembly,
                   "internal class ZolvaEngine.PlayerConnectionInternal : System.Object, ZolvaEngine.IPlayerConnectionNative")
    KAVRIN_METHOD(PlayerConnectionInternal_ctor, "public .ctor()")
    KAVRIN_METHOD(PlayerConnectionInternal_Initialize, "public Initialize()")
    KAVRIN_METHOD(PlayerConnectionInternal_DisconnectAll, "public DisconnectAll()")
    KAVRIN_METHOD(PlayerConnectionInternal_SendMessage, "public SendMessage(messageId, data, playerId)")
    KAVRIN_METHOD(PlayerConnectionInternal_Poll, "public Poll()")
    KAVRIN_METHOD(PlayerConnectionInternal_RegisterInternal, "public RegisterInternal(messageId)")
    KAVRIN_METHOD(PlayerConnectionInternal_UnregisterInternal, "public UnregisterInternal(messageId)")
    KAVRIN_METHOD(PlayerConnectionInternal_IsConnected, "public IsConnected()")
    KAVRIN_METHOD(PlayerConnectionInternal_SendMessageNative, "private static SendMessage(messageId, data, playerId)")
    KAVRIN_METHOD(PlayerConnectionInternal_PollInternal, "private static PollInternal()")
    KAVRIN_METHOD(PlayerConnectionInternal_RegisterInternalNative, "private static RegisterInternal(messageId)")
    KAVRIN_METHOD(PlayerConnectionInternal_UnregisterInternalNative, "private static UnregisterInternal(messageId)")
    KAVRIN_METHOD(PlayerConnectionInternal_InitializeNative, "private static Initialize()")
    KAVRIN_METHOD(PlayerConnectionInternal_IsConnectedNative, "private static IsConnected()")
    KAVRIN_METHOD(PlayerConnectionInternal_DisconnectAllNative, "private static DisconnectAll()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_MessageEventArgs, MessageEventArgs, kCoreModuleAssembly,
                   "public class ZolvaEngine.Networking.PlayerConnection.MessageEventArgs")
    KAVRIN_FIELD(playerId, "public")
    KAVRIN_FIELD(data, "public")
    KAVRIN_METHOD(MessageEventArgs_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_MessageSubscribers, MessageSubscribers, kCoreModuleAssembly,
                   "[System.Serializable] public class ZolvaEngine.Networking.PlayerConnection.MessageSubscribers")
    KAVRIN_FIELD(m_messageTypeId, "private")
    KAVRIN_FIELD(subscriberCount, "public")
    KAVRIN_FIELD(messageCallback, "public")
    KAVRIN_METHOD(MessageSubscribers_ctor, "public .ctor()")
    KAVRIN_METHOD(MessageSubscribers_get_MessageTypeId, "public get_MessageTypeId()")
    KAVRIN_METHOD(MessageSubscribers_set_MessageTypeId, "public set_MessageTypeId(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_ConnectionEvents, ConnectionEvents, kCoreModuleAssembly,
                   "[System.Serializable] internal class ZolvaEngine.Networking.PlayerConnection.ConnectionEvents")
    KAVRIN_FIELD(messageTypeSubscribers, "public")
    KAVRIN_FIELD(connectionEvent, "public")
    KAVRIN_FIELD(disconnectionEvent, "public")
    KAVRIN_METHOD(ConnectionEvents_ctor, "public .ctor()")
    KAVRIN_METHOD(ConnectionEvents_InvokeMessageIdSubscribers, "public InvokeMessageIdSubscribers(messageId, data, playerId)")
    KAVRIN_METHOD(ConnectionEvents_AddAndCreate, "public AddAndCreate(messageId)")
    KAVRIN_METHOD(ConnectionEvents_UnregisterManagedCallback, "public UnregisterManagedCallback(messageId, callback)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_PlayerConnection_MessageWait, PlayerConnectionMessageWait, kCoreModuleAssembly,
                   "private sealed class ZolvaEngine.Networking.PlayerConnection.PlayerConnection/MessageWait")
    KAVRIN_FIELD(received, "public")
    KAVRIN_METHOD(PlayerConnectionMessageWait_OnMessage, "public OnMessage(args)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_PlayerConnection_PlayerConnection, PlayerConnection, kCoreModuleAssembly,
                   "public class ZolvaEngine.Networking.PlayerConnection.PlayerConnection : ZolvaEngine.ScriptableObject")
    KAVRIN_FIELD(m_ConnectionEvents, "internal")
    KAVRIN_FIELD(m_connectedPlayers, "internal")
    KAVRIN_FIELD(m_IsInitilized, "private")
    KAVRIN_STATICS(PlayerConnectionStatics)
    KAVRIN_STATIC_FIELD(connectionNative, "internal static ZolvaEngine.IPlayerConnectionNative")
    KAVRIN_STATIC_FIELD(s_Instance, "private static")
    KAVRIN_METHOD(PlayerConnection_ctor, "public .ctor()")
    KAVRIN_METHOD(PlayerConnection_get_instance, "public static get_instance()")
    KAVRIN_METHOD(PlayerConnection_get_isConnected, "public get_isConnected()")
    KAVRIN_METHOD(PlayerConnection_CreateInstance, "private static CreateInstance()")
    KAVRIN_METHOD(PlayerConnection_OnEnable, "public OnEnable()")
    KAVRIN_METHOD(PlayerConnection_GetConnectionNativeApi, "private GetConnectionNativeApi()")
    KAVRIN_METHOD(PlayerConnection_Register, "public Register(messageId, callback)")
    KAVRIN_METHOD(PlayerConnection_Unregister, "public Unregister(messageId, callback)")
    KAVRIN_METHOD(PlayerConnection_RegisterConnection, "public RegisterConnection(callback)")
    KAVRIN_METHOD(PlayerConnection_RegisterDisconnection, "public RegisterDisconnection(callback)")
    KAVRIN_METHOD(PlayerConnection_Send, "public Send(messageId, data)")
    KAVRIN_METHOD(PlayerConnection_BlockUntilRecvMsg, "public BlockUntilRecvMsg(messageId, timeout)")
    KAVRIN_METHOD(PlayerConnection_DisconnectAll, "public DisconnectAll()")
    KAVRIN_METHOD(PlayerConnection_MessageCallbackInternal, "private static MessageCallbackInternal(data, size, guid, messageId)")
    KAVRIN_METHOD(PlayerConnection_ConnectedCallbackInternal, "private static ConnectedCallbackInternal(playerId)")
    KAVRIN_METHOD(PlayerConnection_DisconnectedCallback, "private static DisconnectedCallback(playerId)")
KAVRIN_END_CLASS()
