#pragma once

// Registry of work that static initialisers queue: create functions run once when the engine
// starts (RunStaticInitCreate, lowest order first) and destroy functions undo them when it shuts
// down (RunStaticInitDestroy, highest order first). Static constructors only register nodes;
// nothing here allocates before RunStaticInitCreate.

#include <cstdint>

typedef void (*StaticInitFunction)(void* userData);

struct StaticInitNode
{
    int32_t order;
    void* userData;
    StaticInitFunction create;
    StaticInitFunction destroy;
    bool done;
    StaticInitNode* next;
    StaticInitNode* previous;
};

// Fills the node, clears its done flag and links it at the head of the list.
void RegisterStaticInitNode(StaticInitNode* node, StaticInitFunction create, StaticInitFunction destroy, int order, void* userData);
// Unlinks the node (a node that may go away before exit calls this from its exit handler).
void UnregisterStaticInitNode(StaticInitNode* node);

// Runs every create function not yet done, in ascending order; once by the engine start-up,
// after MemoryManager::InitializeMainThread.
void RunStaticInitCreate();
// Runs the destroy functions of the done nodes in descending order; first step of shutdown.
void RunStaticInitDestroy();

// The head of the registry's list (tests walk it).
StaticInitNode* GetStaticInitNodeList();

// Names other parts of the engine use for the same two runs.
inline void RunStaticInitCallbacks() { RunStaticInitCreate(); }
inline void RunStaticDestroyCallbacks() { RunStaticInitDestroy(); }

// Registers a node from a static initialiser and unlinks it when the holder is destroyed at
// exit: declare a static StaticInitRegistration with the functions to run.
class StaticInitRegistration
{
public:
    StaticInitRegistration(StaticInitFunction create, StaticInitFunction destroy, int order, void* userData = nullptr)
    {
        RegisterStaticInitNode(&m_Node, create, destroy, order, userData);
    }
    ~StaticInitRegistration() { UnregisterStaticInitNode(&m_Node); }

    StaticInitRegistration(const StaticInitRegistration&) = delete;
    StaticInitRegistration& operator=(const StaticInitRegistration&) = delete;

    StaticInitNode& GetNode() { return m_Node; }

private:
    StaticInitNode m_Node;
};
