/*
 * Supplies the components, behaviour and fixture that scene tests share, together with a checker
 * for the slot store behind a transform tree. SceneRecorder and SceneBehaviour turn their
 * callbacks into text entries through Log, which appends to the one list that SceneLog returns, so
 * a test can compare the order of events across objects. SceneFixture clears that list around each
 * test and remembers the objects it made by instance id, so that DestroyAll can take them down
 * leaf by leaf. StoreIsConsistent rebuilds the expected layout from the child lists and compares
 * the store's arrays with it.
 */
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <map>

ZOLVA_IMPLEMENT_CLASS(SceneRecorder, 911001, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(SceneInterestComponent, 911002, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(SceneBehaviour, 911003, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(SceneRecorder, "Test");
ZOLVA_REGISTER_TEST_CLASS(SceneInterestComponent, "Test");
ZOLVA_REGISTER_TEST_CLASS(SceneBehaviour, "Test");

std::vector<std::string>& SceneLog()
{
    // Built on first use, so it exists whichever caller comes first. The list is one plain vector
    // without a lock, so entries must come from one thread at a time.
    static std::vector<std::string> s_Log;
    return s_Log;
}

std::vector<std::string> SceneLogFiltered(const std::string& prefix)
{
    std::vector<std::string> out;
    // The prefix is compared as raw text, not as a whole tag: "a" matches both "a:Update" and
    // "ab:Update", while "a:" picks the one tag.
    for (const std::string& entry : SceneLog())
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry);
    return out;
}

namespace
{
    // A negative number means that no number is written: Log("x", "Removed") gives "x:Removed" and
    // Log("x", "Deactivate", 2) gives "x:Deactivate2". Entries longer than 95 characters are cut
    // by snprintf.
    void Log(const char* tag, const char* event, int number = -1)
    {
        char entry[96];
        if (number >= 0)
            std::snprintf(entry, sizeof(entry), "%s:%s%d", tag, event, number);
        else
            std::snprintf(entry, sizeof(entry), "%s:%s", tag, event);
        SceneLog().emplace_back(entry);
    }

    // Records that EnsureJobSystemForSceneTests made the job system, so that the teardown leaves
    // one made by the test program alone.
    bool g_CreatedJobSystem = false;

    class SceneTestEnvironment : public testing::Environment
    {
    public:
        void TearDown() override
        {
            // IsJobSystemCreated is asked again because a test may have destroyed the job system
            // in the meantime.
            if (g_CreatedJobSystem && IsJobSystemCreated())
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            g_CreatedJobSystem = false;
        }
    };

    // Registered during static initialisation, before the tests run. googletest takes ownership of
    // the environment and deletes it, so nothing here may do so.
    testing::Environment* const g_SceneEnvironment = testing::AddGlobalTestEnvironment(new SceneTestEnvironment);
}

// NumberedName("r", 3, -1) gives "r3" and NumberedName("r", 3, 1) gives "r3c1". Zero counts as a
// second number, and text beyond 63 characters is cut.
std::string NumberedName(const char* prefix, int number, int second)
{
    char text[64];
    if (second >= 0)
        std::snprintf(text, sizeof(text), "%s%dc%d", prefix, number, second);
    else
        std::snprintf(text, sizeof(text), "%s%d", prefix, number);
    return std::string(text);
}

// May be called from every SetUp: once a job system exists it does nothing. The flag is set only
// when the system is made here, which hands its shutdown to SceneTestEnvironment.
void EnsureJobSystemForSceneTests()
{
    if (!IsJobSystemCreated())
    {
        CreateJobSystem();
        g_CreatedJobSystem = true;
    }
}

// ---- SceneRecorder ----

SceneRecorder::SceneRecorder(MemLabelId label, ObjectCreationMode mode)
    : Zolva::Component(label, mode), m_Supported(0), m_LastRemoved(nullptr)
{
    // Makes the tag a valid empty string, so events that arrive before SetTag are logged as
    // ":<event>" instead of reading uninitialised characters.
    m_Tag[0] = 0;
}

// Binds each message to the handler that logs it. Only kOnDidRemoveComponent carries data, a
// component pointer, which is why it uses the macro that takes a type.
void SceneRecorder::InitializeClass()
{
    REGISTER_MESSAGE_VOID(SceneRecorder, kOnBeforeTransformParentChanged, OnBeforeParentChanged);
    REGISTER_MESSAGE_VOID(SceneRecorder, kOnTransformParentChanged, OnParentChanged);
    REGISTER_MESSAGE_VOID(SceneRecorder, kOnTransformChildrenChanged, OnChildrenChanged);
    REGISTER_MESSAGE_VOID(SceneRecorder, kOnLayersChanged, OnLayersChanged);
    REGISTER_MESSAGE(SceneRecorder, kOnDidRemoveComponent, OnRemoved, Zolva::Component);
}

void SceneRecorder::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Log(m_Tag, "Awake", (int)mode);
}

void SceneRecorder::Deactivate(int deactivateMode)
{
    // Logged before the hook runs, so whatever the hook causes appears after this entry. The hook
    // is optional; an empty std::function would throw if called.
    Log(m_Tag, "Deactivate", deactivateMode);
    if (m_OnDeactivate)
        m_OnDeactivate(*this);
}

void SceneRecorder::SupportedMessagesDidChange(uint32_t mask)
{
    // The mask is logged as a signed int, so one with its top bit set turns negative and is
    // written without a number.
    Log(m_Tag, "Supported", (int)mask);
}

void SceneRecorder::GameObjectWillBeDestroyed()
{
    Log(m_Tag, "WillBeDestroyed");
}

void SceneRecorder::OnBeforeParentChanged() { Log(m_Tag, "BeforeParentChanged"); }
void SceneRecorder::OnParentChanged() { Log(m_Tag, "ParentChanged"); }
void SceneRecorder::OnChildrenChanged() { Log(m_Tag, "ChildrenChanged"); }
void SceneRecorder::OnLayersChanged() { Log(m_Tag, "LayersChanged"); }

void SceneRecorder::OnRemoved(MessageData& data)
{
    // The pointer is kept without ownership; after the component is destroyed it is good only for
    // comparing addresses.
    m_LastRemoved = data.GetPointer<Zolva::Component>();
    Log(m_Tag, "Removed");
}

// ---- SceneBehaviour ----

SceneBehaviour::SceneBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ExecutionOrder(0), m_AddCalls(0), m_RemoveCalls(0), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this)
{
    m_Tag[0] = 0;
}

SceneBehaviour::~SceneBehaviour()
{
    // The nodes are members, so they have to leave the managers' lists before their memory goes;
    // otherwise a manager would walk into a destroyed behaviour.
    m_UpdateNode.RemoveFromList();
    m_FixedNode.RemoveFromList();
    m_LateNode.RemoveFromList();
}

void SceneBehaviour::Update()
{
    Log(m_Tag, "Update");
    if (m_OnUpdate)
        m_OnUpdate(*this);
}

void SceneBehaviour::FixedUpdate() { Log(m_Tag, "FixedUpdate"); }
void SceneBehaviour::LateUpdate() { Log(m_Tag, "LateUpdate"); }

void SceneBehaviour::AddToManager()
{
    ++m_AddCalls;
    // Each manager gets a node of its own, so the behaviour can sit in all three lists at once,
    // with the same execution order in each.
    GetBehaviourManager().AddBehaviour(m_UpdateNode, m_ExecutionOrder);
    GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_ExecutionOrder);
    GetLateBehaviourManager().AddBehaviour(m_LateNode, m_ExecutionOrder);
}

void SceneBehaviour::RemoveFromManager()
{
    ++m_RemoveCalls;
    // Unlinks the same nodes that AddToManager linked. The call counters are separate from this
    // and show a test how often each side ran.
    m_UpdateNode.RemoveFromList();
    m_FixedNode.RemoveFromList();
    m_LateNode.RemoveFromList();
}

// ---- SceneFixture ----

void SceneFixture::SetUp()
{
    SceneLog().clear();
}

void SceneFixture::TearDown()
{
    // Objects go first, since destroying them may log more entries; clearing afterwards keeps
    // those out of the next test.
    DestroyAll();
    SceneLog().clear();
}

GameObject& SceneFixture::MakeObject(const char* name, Transform* parent, bool active, bool recorder)
{
    GameObject* gameObject = CreateObjectFromCode<GameObject>();
    gameObject->SetName(name);
    // The id is kept rather than the pointer, so a test may destroy the object itself; DestroyAll
    // then finds no object for the id and drops it.
    m_Objects.push_back(gameObject->GetInstanceID());
    Transform* transform = CreateObjectFromCode<Transform>();
    gameObject->AddComponentInternal(transform);
    // The recorder is added and tagged before the parent is set and the object activated, so it is
    // in place for the events of both steps.
    if (recorder)
        AddComponent<SceneRecorder>(*gameObject).SetTag(name);
    if (parent != nullptr)
        transform->SetParent(parent, false);
    if (active)
        gameObject->Activate();
    return *gameObject;
}

// Attaches the transform with AppendComponentNoAttach and does not activate the object. The test
// itself has to link it and call AwakeFromLoad.
GameObject& SceneFixture::MakeUnlinkedObject(const char* name)
{
    GameObject* gameObject = CreateObjectFromCode<GameObject>();
    gameObject->SetName(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    gameObject->AppendComponentNoAttach(CreateObjectFromCode<Transform>());
    return *gameObject;
}

void SceneFixture::LinkAsLoaded(Transform& parent, Transform& child)
{
    // Both directions must be set together: StoreIsConsistent walks down the child lists but takes
    // parent slots from GetParent.
    child.SetFatherInternal(&parent);
    parent.GetChildrenInternal().push_back(&child);
}

void SceneFixture::DestroyAll()
{
    // Leaves first, so that every transform leaves its parent before the parent goes.
    for (int pass = 0; !m_Objects.empty() && pass < 100000; ++pass)
    {
        bool progress = false;
        // Walking backwards lets an entry be erased without shifting those still to visit. It also
        // suits the usual order of creation: for root, a, b nested in that order, one pass
        // destroys b, a and root. If the child was made before its parent, the parent is skipped
        // in the first pass and goes in the second.
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(m_Objects[i]));
            if (gameObject == nullptr)
            {
                m_Objects.erase(m_Objects.begin() + i);
                progress = true;
                continue;
            }
            Transform* transform = gameObject->QueryComponent<Transform>();
            if (transform != nullptr && transform->GetChildrenCount() != 0)
                continue;
            if (transform != nullptr)
                DetachTransformForDestroy(*transform);
            // The transform goes last: other components still reach it through the game object
            // while they clean up (a renderer drops its transform-change interest).
            dynamic_array<Object*> components(kMemTempAlloc);
            // The components are copied to a separate list first, so that the destroying loop does
            // not walk the game object's own list while its components go away.
            for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
                if (gameObject->GetComponentAtIndex(c) != transform)
                    components.push_back(gameObject->GetComponentAtIndex(c));
            if (transform != nullptr)
                components.push_back(transform);
            for (Object* component : components)
                DestroySingleObject(component);
            DestroySingleObject(gameObject);
            m_Objects.erase(m_Objects.begin() + i);
            progress = true;
        }
        // A pass without progress means that every object left still has children. Clearing those
        // lists makes the transforms count as leaves in the next pass.
        if (!progress)
        {
            // Transforms outside the fixture's objects: cut the remaining links and destroy.
            for (InstanceID id : m_Objects)
                if (GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id)))
                    if (Transform* transform = gameObject->QueryComponent<Transform>())
                        transform->GetChildrenInternal().clear();
        }
    }
}

// ---- store invariants ----

namespace
{
    // Appends the subtree of t in pre-order and stores its size, t included. A root with children
    // a and b, where a has one child a1, gives root, a, a1, b with sizes 4, 2, 1, 1.
    void CollectPreOrder(Transform& t, std::vector<Transform*>& out, std::map<Transform*, uint32_t>& sizes)
    {
        const size_t start = out.size();
        out.push_back(&t);
        for (size_t i = 0; i < t.GetChildrenCount(); ++i)
            CollectPreOrder(*t.GetChildrenInternal()[i], out, sizes);
        sizes[&t] = (uint32_t)(out.size() - start);
    }
}

::testing::AssertionResult StoreIsConsistent(Transform& anyTransformOfTree)
{
    Transform& root = anyTransformOfTree.GetRoot();
    TransformHierarchy* h = root.GetHierarchyInternal();
    if (h == nullptr)
        return ::testing::AssertionFailure() << "the tree has no store";
    if (root.GetHierarchyIndexInternal() != 0 || h->parentIndices[0] != -1)
        return ::testing::AssertionFailure() << "the root is not in slot 0";

    std::vector<Transform*> expected;
    std::map<Transform*, uint32_t> sizes;
    CollectPreOrder(root, expected, sizes);
    // The subtree size of the root doubles as the number of used slots, because the root's subtree
    // is the whole tree.
    if (h->deepChildCount[0] != expected.size())
        return ::testing::AssertionFailure() << "used count " << h->deepChildCount[0] << " but the tree has " << expected.size();

    // Shared by both walks: used slots are marked here first, so a free chain that enters the used
    // chain, or comes back to itself, meets a marked slot.
    std::vector<int> seen(h->capacity, 0);
    int32_t slot = 0;
    int32_t previous = -1;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        // The range check comes before any array is read with slot, since a chain that ends too
        // soon yields -1 here.
        if (slot < 0 || (uint32_t)slot >= h->capacity)
            return ::testing::AssertionFailure() << "chain ends early at step " << k;
        Transform* owner = h->transforms[slot];
        if (owner != expected[k])
            return ::testing::AssertionFailure() << "slot " << slot << " at step " << k << " holds the wrong transform";
        if (owner->GetHierarchyInternal() != h || owner->GetHierarchyIndexInternal() != (uint32_t)slot)
            return ::testing::AssertionFailure() << "transform at step " << k << " does not point at its slot";
        if (h->prevIndices[slot] != previous)
            return ::testing::AssertionFailure() << "slot " << slot << " has a wrong predecessor";
        const int32_t parentSlot = owner->GetParent() != nullptr ? (int32_t)owner->GetParent()->GetHierarchyIndexInternal() : -1;
        if (h->parentIndices[slot] != parentSlot)
            return ::testing::AssertionFailure() << "slot " << slot << " has parent slot " << h->parentIndices[slot] << ", expected " << parentSlot;
        if (h->deepChildCount[slot] != sizes[owner])
            return ::testing::AssertionFailure() << "slot " << slot << " counts " << h->deepChildCount[slot] << ", expected " << sizes[owner];
        seen[slot] = 1;
        previous = slot;
        slot = h->nextIndices[slot];
    }
    if (slot != -1)
        return ::testing::AssertionFailure() << "the used chain does not end after the last transform";

    uint32_t freeCount = 0;
    previous = -1;
    for (int32_t f = h->firstFreeIndex; f != -1; f = h->nextIndices[f])
    {
        if ((uint32_t)f >= h->capacity || seen[f])
            return ::testing::AssertionFailure() << "free slot " << f << " is used or out of range";
        if (h->prevIndices[f] != previous)
            return ::testing::AssertionFailure() << "free slot " << f << " has a wrong predecessor";
        seen[f] = 1;
        previous = f;
        if (++freeCount > h->capacity)
            return ::testing::AssertionFailure() << "the free chain loops";
    }
    // Catches slots that are in neither chain: with capacity 8 and 3 transforms, 5 slots must be
    // free.
    if (freeCount + expected.size() != h->capacity)
        return ::testing::AssertionFailure() << freeCount << " free + " << expected.size() << " used != capacity " << h->capacity;
    return ::testing::AssertionSuccess();
}
