/*
 * Collects message handlers per class and flattens them into a bit table that answers quickly
 * whether a class reacts to a message. Initialize numbers the messages, registration fills one
 * ClassEntry per runtime type index, and ResolveCallbacks copies inherited handlers down and
 * builds the table. A send then tests the bit first and looks up the function in the entry
 * afterwards. The steps must run in that order, because registration needs message ids and the
 * table is not updated by later registrations.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"

MessageHandler::MessageHandler()
    : m_RootClass(nullptr),
      m_Registry(nullptr),
      m_Messages(nullptr),
      m_Classes(kMemBaseObject),
      m_BitTable(kMemBaseObject),
      m_ClassCount(0),
      m_MessageCount(0)
{
}

MessageHandler::~MessageHandler()
{
    Cleanup();
}

void MessageHandler::Initialize(const RTTI* rootClass)
{
    // The root has to be known before the first registration, since GetOrCreateEntry sizes the
    // class array from it, and the messages need their ids because RegisterHandler refuses
    // negative ones.
    m_RootClass = rootClass;
    m_Registry = &GetClassRegistry();
    m_Messages = &GetMessageIdentifiers();
    InitializeMessageIdentifiers();
}

void MessageHandler::Initialize(const RTTI* rootClass, MessageIdentifierList& messages, const ClassRegistry& registry)
{
    m_RootClass = rootClass;
    m_Registry = &registry;
    m_Messages = &messages;
    InitializeMessageIdentifiers(messages);
}

MessageHandler::ClassEntry& MessageHandler::GetOrCreateEntry(const RTTI* classType)
{
    // The array is sized for the whole range of the root at once, so classes that register nothing
    // also get an entry and can inherit. With a root at index 0 and a descendantCount of 300,
    // registering class 12 creates entries 0 to 299. A class beyond that range extends the array
    // to its own index.
    uint32_t needed = classType->runtimeTypeIndex;
    if (m_RootClass != nullptr && m_RootClass->descendantCount > 0)
    {
        const uint32_t lastCovered = m_RootClass->runtimeTypeIndex + m_RootClass->descendantCount - 1;
        if (lastCovered > needed)
            needed = lastCovered;
    }
    // Entries are allocated one by one and the array holds pointers, so a ClassEntry reference
    // stays valid when the array grows.
    while (m_Classes.size() <= needed)
        m_Classes.push_back(ZOLVA_NEW(ClassEntry, kMemBaseObject)());
    return *m_Classes[classType->runtimeTypeIndex];
}

void MessageHandler::RegisterHandler(const RTTI* classType, const MessageIdentifier& message, MessageHandlerFunction handler,
                                     const RTTI* parameterType)
{
    // The index check comes before GetOrCreateEntry, which would otherwise create entries all the
    // way up to an index that was not assigned.
    if (classType == nullptr || classType->runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount || message.messageID < 0)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                        "The handler of the message %s cannot be registered for the class %s: the class has no runtime type index or the message has no id.",
                        message.messageName, classType != nullptr ? classType->className : "null");
        return;
    }
    ClassEntry& entry = GetOrCreateEntry(classType);
    const size_t id = (size_t)message.messageID;
    // Both arrays grow together, so parameterTypes can be read wherever handlers has a slot.
    // Message id 5 on an empty entry gives six slots, of which the first five stay null.
    while (entry.handlers.size() <= id)
    {
        entry.handlers.push_back(nullptr);
        entry.parameterTypes.push_back(nullptr);
    }
    entry.handlers[id] = handler;
    entry.parameterTypes[id] = parameterType;
}

void MessageHandler::RegisterGenericHandler(const RTTI* classType, MessageHandlerFunction handler, CanHandleMessageFunction canHandle)
{
    if (classType == nullptr || classType->runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                        "The generic message handler cannot be registered for the class %s: the class has no runtime type index.",
                        classType != nullptr ? classType->className : "null");
        return;
    }
    ClassEntry& entry = GetOrCreateEntry(classType);
    entry.genericHandler = handler;
    entry.canHandle = canHandle;
}

void MessageHandler::ResolveCallbacks()
{
    // Inheritance: ancestors come before their descendants in index order, and the nearest
    // ancestor's handler is taken first.
    for (size_t i = 0; i < m_Classes.size(); ++i)
    {
        ClassEntry& entry = *m_Classes[i];
        const RTTI* type = m_Registry != nullptr ? m_Registry->GetRuntimeType((uint32_t)i) : nullptr;
        if (type == nullptr)
            continue;
        // Just empty slots are filled, so a class's own handler wins over an inherited one. The
        // walk ends after the root class, or at the top of the chain when the root is not met.
        for (const RTTI* ancestor = type->base; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->runtimeTypeIndex < m_Classes.size())
            {
                const ClassEntry& inherited = *m_Classes[ancestor->runtimeTypeIndex];
                while (entry.handlers.size() < inherited.handlers.size())
                {
                    entry.handlers.push_back(nullptr);
                    entry.parameterTypes.push_back(nullptr);
                }
                for (size_t k = 0; k < inherited.handlers.size(); ++k)
                {
                    if (entry.handlers[k] == nullptr && inherited.handlers[k] != nullptr)
                    {
                        entry.handlers[k] = inherited.handlers[k];
                        entry.parameterTypes[k] = inherited.parameterTypes[k];
                    }
                }
                if (entry.genericHandler == nullptr && inherited.genericHandler != nullptr)
                {
                    // The two are copied as a pair: a null canHandle means that this generic
                    // handler takes every script-receivable message, so it must not be combined
                    // with another class's function.
                    entry.genericHandler = inherited.genericHandler;
                    entry.canHandle = inherited.canHandle;
                }
            }
            if (ancestor == m_RootClass)
                break;
        }
    }

    m_ClassCount = (int)m_Classes.size();
    m_MessageCount = m_Messages != nullptr ? (int)m_Messages->size() : 0;
    // One bit per class and message, rounded up to whole words: 300 classes and 40 messages need
    // 12000 bits, which is 375 words.
    const size_t bitCount = (size_t)m_ClassCount * (size_t)m_MessageCount;
    m_BitTable.clear();
    m_BitTable.resize_initialized((bitCount + 31) / 32, 0u);

    for (int j = 0; j < m_ClassCount; ++j)
    {
        const ClassEntry& entry = *m_Classes[j];
        for (int k = 0; k < m_MessageCount; ++k)
        {
            // The list position k doubles as the message id below, so the list must still be in
            // the order in which it was numbered.
            const MessageIdentifier& message = *(*m_Messages)[k];
            if (!HasMessageCallback(entry, message))
                continue;
            if ((size_t)k < entry.handlers.size() && entry.handlers[k] != nullptr)
            {
                const RTTI* registeredType = entry.parameterTypes[k];
                if (registeredType != nullptr && registeredType != message.parameterType)
                {
                    LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                                    "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                                    message.messageName, j, registeredType->className,
                                    message.parameterType != nullptr ? message.parameterType->className : "null");
                    // The bit stays clear, even when the class also has a generic handler, so
                    // SendMessageToObject skips this message for the class. The function itself
                    // remains in the entry, which is why a send has to test the bit before
                    // HandleMessage.
                    continue;
                }
            }
            // Must match the formula in the header's HasMessageCallback. With 300 classes, class
            // 12 and message 3 give bit 912, which is bit 16 of word 28.
            const uint32_t bit = (uint32_t)j + (uint32_t)k * (uint32_t)m_ClassCount;
            m_BitTable[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

bool MessageHandler::HasMessageCallback(const ClassEntry& entry, const MessageIdentifier& message) const
{
    const int id = message.messageID;
    if (id >= 0 && (size_t)id < entry.handlers.size() && entry.handlers[id] != nullptr)
        return true;
    return entry.genericHandler != nullptr && (message.options & MessageIdentifier::kSendToScripts) != 0;
}

void MessageHandler::HandleMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& message, MessageData& data)
{
    if (classIndex >= m_Classes.size())
        return;
    const ClassEntry& entry = *m_Classes[classIndex];
    const int id = message.messageID;
    // A specific handler takes precedence and the generic one is then not called. The generic
    // branch does not look at kSendToScripts; that option was already applied when the bit was
    // set.
    if (id >= 0 && (size_t)id < entry.handlers.size() && entry.handlers[id] != nullptr)
        entry.handlers[id](receiver, id, data);
    else if (entry.genericHandler != nullptr)
        entry.genericHandler(receiver, id, data);
}

bool MessageHandler::WillHandleMessage(const ClassEntry& entry, Object* receiver, const MessageIdentifier& message) const
{
    const int id = message.messageID;
    if (id >= 0 && (size_t)id < entry.handlers.size() && entry.handlers[id] != nullptr)
        return true;
    if (entry.genericHandler == nullptr || (message.options & MessageIdentifier::kSendToScripts) == 0)
        return false;
    // A generic handler without a can-handle function takes every script-receivable message.
    if (entry.canHandle == nullptr)
        return true;
    // The can-handle function gets no payload, so its answer can depend on the receiver and the
    // message id but not on the data of a particular send.
    MessageData empty;
    return entry.canHandle(receiver, id, empty);
}

bool MessageHandler::WillHandleMessage(uint32_t classIndex, Object* receiver, const MessageIdentifier& message) const
{
    const ClassEntry* entry = GetClassEntry(classIndex);
    return entry != nullptr && WillHandleMessage(*entry, receiver, message);
}

void MessageHandler::Cleanup()
{
    m_RootClass = nullptr;
    m_BitTable.clear();
    m_BitTable.shrink_to_fit();
    // The array owns its entries through raw pointers, so they are deleted before it is cleared.
    // With both counts at zero, the bit test answers false without reading the emptied table.
    for (ClassEntry* entry : m_Classes)
        ZOLVA_DELETE(entry, kMemBaseObject);
    m_Classes.clear();
    m_Classes.shrink_to_fit();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

MessageHandler& GetMessageHandler()
{
    // Created on first use and held by pointer, so no destructor runs for it at program exit and
    // late callers still find it.
    static MessageHandler* s_Handler = ZOLVA_NEW(MessageHandler, kMemBaseObject)();
    return *s_Handler;
}

void SendMessageToObject(Object* receiver, const MessageIdentifier& message, MessageData& data)
{
    if (receiver == nullptr)
        return;
    MessageHandler& handler = GetMessageHandler();
    // The receiver's own class index is enough, because ResolveCallbacks has already copied
    // inherited handlers into that class's entry. A message without an id (negative) becomes a
    // huge unsigned value in the bit test and is not delivered.
    const uint32_t classIndex = receiver->GetRuntimeTypeIndex();
    if (handler.HasMessageCallback(classIndex, message.messageID))
        handler.HandleMessage(receiver, classIndex, message, data);
}
