#pragma once

// Message dispatch: classes register native handlers for message kinds; the handler resolves
// inheritance once into a dense class-by-message bit table, so a send costs one bit test per
// receiver before any call. Registration, resolution and sends happen on the main thread.
//
// Registering a member function as a handler (in the class's InitializeClass):
//
//   REGISTER_MESSAGE(Transform, kOnDidAddComponent, OnAddComponent, Zolva::Component);
//   REGISTER_MESSAGE_VOID(Renderer, kOnLayersChanged, OnLayersChanged);
//
// where OnAddComponent is void (MessageData&) and OnLayersChanged is void ().

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>
#include <cstring>

class Object;
class ClassRegistry;
struct RTTI;

// The data carried by a send: its type, one 64-bit word (an int, a float, a bool or an object
// pointer, read by the parameter type) and a managed object. A send without data passes zeros.
struct MessageData
{
    const RTTI* type;
    uint64_t data;
    ScriptingObjectPtr scriptingObjectData;

    MessageData() : type(nullptr), data(0), scriptingObjectData(nullptr) {}

    void SetInt(int value, const RTTI* valueType)
    {
        type = valueType;
        data = (uint64_t)(int64_t)value;
    }
    void SetBool(bool value, const RTTI* valueType)
    {
        type = valueType;
        data = value ? 1 : 0;
    }
    void SetFloat(float value, const RTTI* valueType)
    {
        type = valueType;
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        data = bits;
    }
    void SetPointer(const void* value, const RTTI* valueType)
    {
        type = valueType;
        data = (uint64_t)(uintptr_t)value;
    }

    int GetInt() const { return (int)(int64_t)data; }
    bool GetBool() const { return data != 0; }
    float GetFloat() const
    {
        const uint32_t bits = (uint32_t)data;
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    template<class T>
    T* GetPointer() const { return (T*)(uintptr_t)data; }
};

typedef void (*MessageHandlerFunction)(Object* receiver, int messageID, MessageData& data);
typedef bool (*CanHandleMessageFunction)(Object* receiver, int messageID, MessageData& data);

class MessageHandler
{
public:
    struct ClassEntry
    {
        dynamic_array<MessageHandlerFunction> handlers;
        dynamic_array<const RTTI*> parameterTypes;
        MessageHandlerFunction genericHandler;
        CanHandleMessageFunction canHandle;

        ClassEntry() : handlers(kMemBaseObject), parameterTypes(kMemBaseObject), genericHandler(nullptr), canHandle(nullptr) {}
    };

    MessageHandler();
    ~MessageHandler();

    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Stores the root class (Object) and numbers the process-wide message list.
    void Initialize(const RTTI* rootClass);
    // The same over another list and registry (tests); the list is numbered here too.
    void Initialize(const RTTI* rootClass, MessageIdentifierList& messages, const ClassRegistry& registry);

    // A handler of classType for message; parameterType names the data the handler expects (null
    // accepts any). A later registration for the same pair replaces the earlier one.
    void RegisterHandler(const RTTI* classType, const MessageIdentifier& message, MessageHandlerFunction handler,
                         const RTTI* parameterType);
    // The generic handler and its can-handle function (script components).
    void RegisterGenericHandler(const RTTI* classType, MessageHandlerFunction handler, CanHandleMessageFunction canHandle);

    // Inheritance (nearest ancestor's handler fills a missing one) and the bit table. Sends are
    // valid from here on; no registration may follow.
    void ResolveCallbacks();

    // The bit of (class, message): one test, false outside the table.
    bool HasMessageCallback(uint32_t classIndex, int messageID) const
    {
        if (classIndex >= (uint32_t)m_ClassCount || (uint32_t)messageID >= (uint32_t)m_MessageCount)
            return false;
        const uint32_t bit = classIndex + (uint32_t)messageID * (uint32_t)m_ClassCount;
        return (m_BitTable[bit >> 5] >> (bit & 31)) & 1u;
    }
    // From a class entry: a specific handler, or a generic one for a script-receivable message.
    bool HasMessageCallback(const ClassEntry& entry, const MessageIdentifier& message) const;
    // Calls the class's handler for the message, else its generic handler.
    void HandleMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& message, MessageData& data);
    // Whether receiver will act on the message (the generic handler's can-handle decides for it).
    bool WillHandleMessage(const ClassEntry& entry, Object* receiver, const MessageIdentifier& message) const;
    bool WillHandleMessage(uint32_t classIndex, Object* receiver, const MessageIdentifier& message) const;

    const MessageIdentifier& GetMessageIdentifier(int messageID) const { return *(*m_Messages)[messageID]; }
    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    const ClassEntry* GetClassEntry(uint32_t classIndex) const
    {
        return classIndex < m_Classes.size() ? m_Classes[classIndex] : nullptr;
    }

    // Back to the uninitialised state: no root, no table, no entries.
    void Cleanup();

private:
    ClassEntry& GetOrCreateEntry(const RTTI* classType);

    const RTTI* m_RootClass;
    const ClassRegistry* m_Registry;
    MessageIdentifierList* m_Messages;
    dynamic_array<ClassEntry*> m_Classes;
    dynamic_array<uint32_t> m_BitTable;
    int m_ClassCount;
    int m_MessageCount;
};

// The engine's handler.
MessageHandler& GetMessageHandler();

// Delivers to one object using its own class's entry.
void SendMessageToObject(Object* receiver, const MessageIdentifier& message, MessageData& data);
inline void SendMessageToObject(Object* receiver, const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToObject(receiver, message, data);
}

// Sends to every loaded game object that is still alive and active when its turn comes.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);

// Handler adapters for member functions.
template<class T, void (T::*Method)(MessageData&)>
void MessageHandlerWithData(Object* receiver, int, MessageData& data)
{
    (static_cast<T*>(receiver)->*Method)(data);
}

template<class T, void (T::*Method)()>
void MessageHandlerWithoutData(Object* receiver, int, MessageData&)
{
    (static_cast<T*>(receiver)->*Method)();
}

#define REGISTER_MESSAGE(ClassName, Message, Method, ParameterClass) \
    GetMessageHandler().RegisterHandler(TypeOf<ClassName>(), Message, &MessageHandlerWithData<ClassName, &ClassName::Method>, \
                                        TypeOf<ParameterClass>())
#define REGISTER_MESSAGE_WITH_TYPE(ClassName, Message, Method, ParameterTypeRecord) \
    GetMessageHandler().RegisterHandler(TypeOf<ClassName>(), Message, &MessageHandlerWithData<ClassName, &ClassName::Method>, \
                                        ParameterTypeRecord)
#define REGISTER_MESSAGE_VOID(ClassName, Message, Method) \
    GetMessageHandler().RegisterHandler(TypeOf<ClassName>(), Message, &MessageHandlerWithoutData<ClassName, &ClassName::Method>, \
                                        nullptr)
