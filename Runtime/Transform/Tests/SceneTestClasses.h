#pragma once

// Components, behaviours and a fixture shared by the tests of game objects, transforms and
// behaviours (class ids 911001-911099).

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What the scene test classes did, in order: "<tag>:<event>".
std::vector<std::string>& SceneLog();
// The entries that start with prefix.
std::vector<std::string> SceneLogFiltered(const std::string& prefix);

// Records its awake calls, deactivations, supported-message changes and the hierarchy messages.
class SceneRecorder : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(SceneRecorder, Zolva::Component)
public:
    SceneRecorder(MemLabelId label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    uint32_t GetSupportedMessages() override { return m_Supported; }
    void SupportedMessagesDidChange(uint32_t mask) override;
    void GameObjectWillBeDestroyed() override;

    void OnBeforeParentChanged();
    void OnParentChanged();
    void OnChildrenChanged();
    void OnLayersChanged();
    void OnRemoved(MessageData& data);

    void SetTag(const char* tag) { std::snprintf(m_Tag, sizeof(m_Tag), "%s", tag); }
    char m_Tag[48];
    uint32_t m_Supported;
    Zolva::Component* m_LastRemoved;
    // Run inside Deactivate, after the call is logged.
    std::function<void(SceneRecorder&)> m_OnDeactivate;
};

// A component type that change systems can take an interest in.
class SceneInterestComponent : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(SceneInterestComponent, Zolva::Component)
public:
    SceneInterestComponent(MemLabelId label, ObjectCreationMode mode) : Zolva::Component(label, mode) {}
};

// A behaviour that joins the Update, FixedUpdate and LateUpdate managers with one execution order.
class SceneBehaviour : public Behaviour
{
    ZOLVA_DECLARE_CLASS(SceneBehaviour, Behaviour)
public:
    SceneBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~SceneBehaviour() override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetTag(const char* tag) { std::snprintf(m_Tag, sizeof(m_Tag), "%s", tag); }
    char m_Tag[48];
    int m_ExecutionOrder;
    int m_AddCalls;
    int m_RemoveCalls;
    // Run inside Update, after the call is logged.
    std::function<void(SceneBehaviour&)> m_OnUpdate;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};

// Makes game objects with transforms and destroys them (leaves first) at the end of the test.
class SceneFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object with a name and a transform (and a recorder tagged with the name when asked),
    // active unless said otherwise, under parent when given (world position not kept).
    GameObject& MakeObject(const char* name, Transform* parent = nullptr, bool active = true, bool recorder = false);
    Transform& MakeTransform(const char* name, Transform* parent = nullptr, bool active = true)
    {
        return *MakeObject(name, parent, active).QueryComponent<Transform>();
    }
    template<class T>
    T& AddComponent(GameObject& gameObject)
    {
        T* component = CreateObjectFromCode<T>();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    // Links a tree the way loading does (fields only), for stores built by awake.
    GameObject& MakeUnlinkedObject(const char* name);
    static void LinkAsLoaded(Transform& parent, Transform& child);

    void DestroyAll();

    std::vector<InstanceID> m_Objects;
};

// Checks the store invariants of t's tree: pre-order chain from slot 0 following the child
// lists, subtree sizes, parent slots, owners and the free chain.
::testing::AssertionResult StoreIsConsistent(Transform& anyTransformOfTree);

// "prefix<number>" (and "prefix<number>c<second>" when second >= 0), for object names.
std::string NumberedName(const char* prefix, int number, int second = -1);

// Makes the job system for the scene tests when the test program has none.
void EnsureJobSystemForSceneTests();
