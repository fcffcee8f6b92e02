/*
 * Carries messages from native callers on any thread to script methods on game objects.
 * ZolvaSendMessage packs its strings into a QueuedMessage and pushes it to the process-wide queue;
 * SendMessage later drains that queue in rounds, finds each target with FindGameObjectByPath,
 * builds the script value with ConvertMessageArgument and calls the receiver. The mutex guards
 * only the message list, while object lookup and script calls run outside it and belong on the
 * main thread.
 */
#include "Runtime/Misc/SendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

#include "Platform/Kavrin/Kavrin.h"

#include <cstring>

void SendMessageQueue::Push(QueuedMessage message)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Messages.push_back(std::move(message));
}

void SendMessageQueue::TakeAll(std::vector<QueuedMessage>& out)
{
    Mutex::AutoLock lock(m_Mutex);
    // The swap is constant time, so producers are held up only briefly however many messages wait.
    // It also hands the caller's old buffer to the queue, whose leftover contents are then
    // cleared; anything the caller still had in out is lost.
    out.swap(m_Messages);
    m_Messages.clear();
}

size_t SendMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

SendMessageQueue& GetSendMessageQueue()
{
    // Never destroyed: producers may outlive static destruction.
    static SendMessageQueue* s_Queue = new SendMessageQueue();
    return *s_Queue;
}

extern "C" void ZolvaSendMessage(const char* objectName, const char* methodName, const char* message)
{
    QueuedMessage queued;
    queued.objectName = objectName ? objectName : "";
    queued.methodName = methodName ? methodName : "";
    queued.argument.type = MessageArgument::kString;
    // The two numbers are only placeholders: conversion of a kString argument reads the string
    // alone.
    queued.argument.intValue = -1;
    queued.argument.floatValue = -1.0f;
    queued.argument.string = message ? message : "";
    GetSendMessageQueue().Push(std::move(queued));
}

namespace
{
const char* SegmentEnd(const char* begin)
{
    const char* slash = std::strchr(begin, '/');
    return slash ? slash : begin + std::strlen(begin);
}

// The segment is not terminated at end, so lengths are compared first. For the path "a/b" the
// first segment has length 1, and an object named "ab" is rejected although its first letter
// matches.
bool NameIs(GameObject& gameObject, const char* begin, const char* end)
{
    const char* name = gameObject.GetName();
    const size_t length = static_cast<size_t>(end - begin);
    return name && std::strlen(name) == length && std::strncmp(name, begin, length) == 0;
}
}

// For "/a/b" the first segment is "a", candidates with a parent are skipped, and b is sought among
// the children of a. Without the slash, an active a at any depth may start the walk. A name that
// itself contains a slash cannot match, and an empty path matches only an object with an empty
// name.
GameObject* FindGameObjectByPath(const char* path)
{
    if (!path)
        return nullptr;
    const bool rootOnly = path[0] == '/';
    const char* begin = rootOnly ? path + 1 : path;
    const char* end = SegmentEnd(begin);

    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (!lists)
        return nullptr;
    for (GameObject::ActiveListNode& head : lists->lists)
    {
        // The list is circular with head as its sentinel, so arriving back at head ends it.
        for (GameObject::ActiveListNode* node = head.next; node && node != &head; node = node->next)
        {
            GameObject* candidate = node->owner;
            if (!candidate || !NameIs(*candidate, begin, end))
                continue;
            Transform* transform = candidate->QueryComponent<Transform>();
            if (rootOnly && transform && transform->GetParent())
                continue;
            // Walk the rest of the path through active children.
            const char* segment = end;
            GameObject* current = candidate;
            // segment points at the slash or terminator after the last matched name; the walk ends
            // at the terminator or when a level has no match.
            while (current && *segment == '/')
            {
                const char* childBegin = segment + 1;
                const char* childEnd = SegmentEnd(childBegin);
                Transform* parent = current->QueryComponent<Transform>();
                GameObject* next = nullptr;
                // The first matching child is taken without trying its later namesakes. If the
                // walk then fails deeper down, the search resumes with the next starting
                // candidate.
                for (size_t i = 0; parent && i < parent->GetChildrenCount() && !next; ++i)
                {
                    Transform* child = parent->GetChild(static_cast<int>(i));
                    GameObject* childObject = child ? child->GetGameObject() : nullptr;
                    if (childObject && childObject->IsActive() && NameIs(*childObject, childBegin, childEnd))
                        next = childObject;
                }
                current = next;
                segment = childEnd;
            }
            if (current)
                return current;
        }
    }
    return nullptr;
}

// The outermost value has depth 0, so with a limit of 10 depths 0 to 9 convert. An array at depth
// 9 is still created, but its elements become null. A missing scripting class also gives null.
ScriptingObjectPtr ConvertMessageArgument(const MessageArgument& argument, int depth)
{
    if (depth >= kMessageArgumentMaxDepth)
        return nullptr;
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    switch (argument.type)
    {
        case MessageArgument::kInteger:
            return common && common->int32 ? kavrin_value_box(common->int32, &argument.intValue) : nullptr;
        case MessageArgument::kFloat:
            return common && common->floatSingle ? kavrin_value_box(common->floatSingle, &argument.floatValue) : nullptr;
        case MessageArgument::kString:
            return reinterpret_cast<ScriptingObjectPtr>(
                ScriptingStringNewWithLength(argument.string.c_str(), argument.string.size()));
        case MessageArgument::kArray:
        {
            if (!common || !common->systemObject)
                return nullptr;
            ScriptingArrayPtr array = ScriptingArrayNew(common->systemObject, sizeof(void*), argument.array.size());
            if (!array)
                return nullptr;
            for (size_t i = 0; i < argument.array.size(); ++i)
                *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(array, i, sizeof(void*))) =
                    ConvertMessageArgument(argument.array[i], depth + 1);
            return reinterpret_cast<ScriptingObjectPtr>(array);
        }
        default:
            return nullptr;
    }
}

// A receiver that queues one new message per call is served 16 times in one pass; the message
// queued by the last call stays for the next pass.
void SendMessage(SendMessageQueue& queue)
{
    std::vector<QueuedMessage> batch;
    for (int round = 0; round < kSendMessageMaxRounds; ++round)
    {
        queue.TakeAll(batch);
        if (batch.empty())
            return;
        for (const QueuedMessage& message : batch)
        {
            // Looked up just before delivery, so the effects of earlier messages in the batch,
            // such as a deactivated target, count. A message without a target is logged and
            // dropped, not retried.
            GameObject* gameObject = FindGameObjectByPath(message.objectName.c_str());
            if (!gameObject)
            {
                PrintfConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
                continue;
            }
            ScriptingObjectPtr argument = ConvertMessageArgument(message.argument);
            if (!SendMessageToGameObject(*gameObject, message.methodName.c_str(), argument))
                PrintfConsole("SendMessage: object %s does not have receiver for function %s!\n",
                              message.objectName.c_str(), message.methodName.c_str());
        }
        batch.clear();
    }
}
