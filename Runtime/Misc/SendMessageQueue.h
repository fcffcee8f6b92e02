#pragma once

// Messages from native code outside the engine to the script components of a named game object
// (ZolvaSendMessage): queued from any thread, delivered on the main thread once per frame by the
// player loop's web-send-messages step.
//
// Delivery takes the queued messages out under the lock and calls the receivers without holding
// it, so producers never wait for script code; messages queued while a pass delivers (receivers
// included) are delivered in the same pass, in further rounds up to kSendMessageMaxRounds, and
// any left after that wait for the next frame (a receiver that always re-queues cannot hang the
// frame).

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threading/Mutex.h"

#include <cstdint>
#include <vector>

class GameObject;

struct MessageArgument
{
    enum Type : uint32_t
    {
        kNone = 1,
        kInteger = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5
    };

    Type type = kNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    core::string string;
    std::vector<MessageArgument> array;
};

struct QueuedMessage
{
    core::string objectName;
    core::string methodName;
    MessageArgument argument;
};

enum
{
    kSendMessageMaxRounds = 16,
    // Arguments nested deeper than this convert to null.
    kMessageArgumentMaxDepth = 10
};

class SendMessageQueue
{
public:
    void Push(QueuedMessage message);
    // Takes every queued message out, oldest first.
    void TakeAll(std::vector<QueuedMessage>& out);
    size_t GetCount();

private:
    Mutex m_Mutex;
    std::vector<QueuedMessage> m_Messages;
};

// The process's queue, created on first use (safe against concurrent first uses).
SendMessageQueue& GetSendMessageQueue();

// Delivers and empties the queue (main thread).
void SendMessage(SendMessageQueue& queue);

// The game object of that name among the active ones, null when none: "a/b" walks down through
// active children named b; a leading "/" accepts only root objects.
GameObject* FindGameObjectByPath(const char* path);

// The script value of an argument (null for type none, and beyond kMessageArgumentMaxDepth).
ScriptingObjectPtr ConvertMessageArgument(const MessageArgument& argument, int depth = 0);

// Any thread. A null name is an empty name; a null text is an empty text.
extern "C" void ZolvaSendMessage(const char* objectName, const char* methodName, const char* message);
