/*
 * Collects message identifiers in one process-wide list and turns list positions into message ids.
 * Constructing an identifier registers a static-initialisation node; when that node runs,
 * AppendIdentifier pushes the object's address onto the list. InitializeMessageIdentifiers then
 * reports conflicting duplicates, sorts and numbers, and the form without arguments also stores
 * the tracked count. It has to run after the nodes have run, because an identifier appended later
 * keeps id -1 until the next call.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
    MessageIdentifierList* g_MessageList = nullptr;
    int g_TrackedMessageCount = 0;

    void CreateMessageList(void*)
    {
        // AppendIdentifier calls this too, so a second call has to keep the existing list and its
        // entries.
        if (g_MessageList == nullptr)
            g_MessageList = ZOLVA_NEW(MessageIdentifierList, kMemBaseObject)(kMemBaseObject);
    }

    void DestroyMessageList(void*)
    {
        ZOLVA_DELETE(g_MessageList, kMemBaseObject);
        g_MessageList = nullptr;
        g_TrackedMessageCount = 0;
    }

    // Before every identifier (which use order 0).
    StaticInitRegistration g_MessageListNode(&CreateMessageList, &DestroyMessageList, -1);

    void AppendIdentifier(void* userData)
    {
        CreateMessageList(nullptr);
        g_MessageList->push_back(static_cast<MessageIdentifier*>(userData));
    }

    MessageIdentifierList& EmptyList()
    {
        // Never freed, so the reference that GetMessageIdentifiers hands out while the real list
        // does not exist stays valid through process exit.
        static MessageIdentifierList* s_Empty =
            new (ZOLVA_MALLOC(kMemBaseObject, sizeof(MessageIdentifierList))) MessageIdentifierList(kMemBaseObject);
        return *s_Empty;
    }
}

MessageIdentifier::MessageIdentifier(const char* name, int options_, const RTTI* parameterType_,
                                     const char* scriptParameterName_)
    : messageName(name), scriptParameterName(scriptParameterName_), parameterType(parameterType_), options(options_),
      messageID(-1), m_Registered(true)
{
    // The node carries this object's address as user data, so the identifier has to stay where it
    // was constructed.
    RegisterStaticInitNode(&m_Node, &AppendIdentifier, nullptr, 0, this);
}

MessageIdentifier::MessageIdentifier(const char* name, int options_, const RTTI* parameterType_,
                                     const char* scriptParameterName_, DoNotRegisterTag)
    : messageName(name), scriptParameterName(scriptParameterName_), parameterType(parameterType_), options(options_),
      messageID(-1), m_Registered(false)
{
}

MessageIdentifier::~MessageIdentifier()
{
    if (m_Registered)
        UnregisterStaticInitNode(&m_Node);
}

MessageIdentifierList& GetMessageIdentifiers()
{
    return g_MessageList != nullptr ? *g_MessageList : EmptyList();
}

int GetTrackedMessageCount()
{
    return g_TrackedMessageCount;
}

void InitializeMessageIdentifiers()
{
    g_TrackedMessageCount = InitializeMessageIdentifiers(GetMessageIdentifiers());
}

int InitializeMessageIdentifiers(MessageIdentifierList& list)
{
    // Conflicting definitions of one name are reported; every identifier stays in the list.
    struct NamedIdentifier
    {
        const char* name;
        const MessageIdentifier* identifier;
    };
    dynamic_array<NamedIdentifier> names(kMemTempAlloc);
    names.reserve(list.size());
    for (const MessageIdentifier* identifier : list)
    {
        // The array stays sorted with one entry per distinct name, so the binary search yields
        // either the first definition or the place to insert.
        NamedIdentifier* position = std::lower_bound(names.begin(), names.end(), identifier->messageName,
                                                     [](const NamedIdentifier& entry, const char* name) { return std::strcmp(entry.name, name) < 0; });
        if (position == names.end() || std::strcmp(position->name, identifier->messageName) != 0)
        {
            // Taken before push_back, which may move the storage and invalidate position. The new
            // entry is then swapped down: B going into A, C, D has index 1, and A, C, D, B becomes
            // A, B, C, D after two swaps.
            const size_t index = position - names.begin();
            names.push_back(NamedIdentifier{identifier->messageName, identifier});
            for (size_t i = names.size() - 1; i > index; --i)
                std::swap(names[i], names[i - 1]);
            continue;
        }

        const MessageIdentifier* known = position->identifier;
        const core::string conflict = core::string("There are conflicting definitions of the message: ") + identifier->messageName +
                                      ". The parameter of one message has to be the same across all definitions of that message.";
        if (known->parameterType != identifier->parameterType)
            ErrorString(conflict);
        if (known->scriptParameterName != identifier->scriptParameterName)
            ErrorString(conflict);
        if (known->options != identifier->options)
            ErrorString(core::string("There are conflicting options of the message: ") + identifier->messageName);
    }

    // Duplicates compare equal, so their relative order is unspecified, yet each still gets an id
    // of its own.
    std::sort(list.begin(), list.end(), [](const MessageIdentifier* a, const MessageIdentifier* b) {
        const bool aTracked = (a->options & MessageIdentifier::kTracked) != 0;
        const bool bTracked = (b->options & MessageIdentifier::kTracked) != 0;
        if (aTracked != bTracked)
            return aTracked;
        return std::strcmp(a->messageName, b->messageName) < 0;
    });

    int tracked = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The id is the list index, so tracked messages hold ids 0 to tracked - 1. Options 13
        // count as tracked (13 & 8 = 8), options 1 do not (1 & 8 = 0).
        list[i]->messageID = (int)i;
        if (list[i]->options & MessageIdentifier::kTracked)
            ++tracked;
    }
    return tracked;
}
