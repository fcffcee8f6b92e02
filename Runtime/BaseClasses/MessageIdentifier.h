#pragma once

// A message kind: declared once as a static object by the module that sends it. Construction
// queues a static-initialisation node that appends the identifier to the process-wide message
// list; MessageHandler::Initialize later sorts the list (tracked messages first, then names in
// byte order) and numbers it. The program's identifiers are declared in MessageIdentifiers.h.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/StaticInitialize.h"

struct RTTI;

class MessageIdentifier
{
public:
    enum Options
    {
        kNoOptions = 0,
        // The script component's generic handler may receive it.
        kSendToScripts = 1,
        // The script component's generic handler skips behaviours that are not enabled.
        kDontSendToDisabled = 4,
        // Placed first in id order and reported in a component's 32-bit supported-message mask.
        kTracked = 8
    };

    // Tag of the constructor for identifiers that stay off the process-wide list (tests).
    enum DoNotRegisterTag { kDoNotRegister };

    MessageIdentifier(const char* name, int options, const RTTI* parameterType = nullptr,
                      const char* scriptParameterName = nullptr);
    MessageIdentifier(const char* name, int options, const RTTI* parameterType, const char* scriptParameterName,
                      DoNotRegisterTag);
    ~MessageIdentifier();

    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    const char* messageName;
    // Script-side type presenting the parameter; null for almost all messages.
    const char* scriptParameterName;
    // Type of the data carried; null = no data.
    const RTTI* parameterType;
    int options;
    // -1 until ids are assigned.
    int messageID;

private:
    StaticInitNode m_Node;
    bool m_Registered;
};

typedef dynamic_array<MessageIdentifier*> MessageIdentifierList;

// The process-wide message list (empty before the static initialisation created it).
MessageIdentifierList& GetMessageIdentifiers();
int GetTrackedMessageCount();

// Checks for conflicting definitions, sorts the list and assigns the ids; returns the number of
// tracked messages. The first form works on the process-wide list and stores the count.
void InitializeMessageIdentifiers();
int InitializeMessageIdentifiers(MessageIdentifierList& list);
