/*
 * Provides components and assets that leave a trace of what happens to them, and the fixture that
 * runs tests on them. Most component callbacks append "class:event" to one shared list and then
 * run a lambda if the test has set one, so tests can both check an order of events and step into
 * the middle of it. SetUp registers the rules between the classes once, before a test adds
 * components, and empties the list. TearDown destroys leftover assets and waits for the delete
 * batches, so that no deletion runs on into the next test.
 */
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/ClassAttributes.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Threading/Thread.h"

// Each class has a number of its own, from 912001 to 912016. OpsAbstractRequired alone is marked
// abstract, which is what makes adding it, or a class that requires it, fail.
ZOLVA_IMPLEMENT_CLASS(OpsComponent, 912001, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsRequirer, 912002, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsRequired, 912003, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsAbstractRequired, 912004, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(OpsConcreteA, 912005, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsConcreteB, 912006, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsRequiresAbstract, 912007, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsConflictA, 912008, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsConflictB, 912009, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsSeveral, 912010, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsAsset, 912011, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsLeafAsset, 912012, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsConflictRequirer, 912013, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(OpsDestructorProbe, 912014, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(OpsConflictRequirer, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsDestructorProbe, "Test");
ZOLVA_IMPLEMENT_CLASS(OpsSelfDestroyer, 912015, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(OpsSelfDestroyer, "Test");
ZOLVA_IMPLEMENT_CLASS(OpsRectListener, 912016, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(OpsRectListener, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsComponent, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsRequirer, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsRequired, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsAbstractRequired, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsConcreteA, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsConcreteB, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsRequiresAbstract, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsConflictA, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsConflictB, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsSeveral, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsAsset, "Test");
ZOLVA_REGISTER_TEST_CLASS(OpsLeafAsset, "Test");
// These three are the classes with a Transfer template of their own below.
IMPLEMENT_OBJECT_SERIALIZE(OpsComponent)
IMPLEMENT_OBJECT_SERIALIZE(OpsAsset)
IMPLEMENT_OBJECT_SERIALIZE(OpsLeafAsset)

std::vector<std::string>& OpsLog()
{
    // Created on first use and shared by reference, so clearing it anywhere clears it for all. It
    // has no lock, so callbacks must not write to it from two threads at once.
    static std::vector<std::string> s_Log;
    return s_Log;
}

OpsComponent::OpsComponent(MemLabelId label, ObjectCreationMode mode)
    : Zolva::Component(label, mode), m_Value(0), m_ResetCalls(0)
{
}

void OpsComponent::InitializeClass()
{
    REGISTER_MESSAGE_VOID(OpsComponent, kOnLayersChanged, OnLayersChanged);
}

void OpsComponent::OnLayersChanged()
{
    // The name comes from the object's actual type, so a derived OpsSeveral logs
    // "OpsSeveral:LayersChanged" through this same method.
    OpsLog().push_back(std::string(GetType()->className) + ":LayersChanged");
    // The lambda comes last because it may destroy this component; nothing may touch the object
    // after it.
    if (m_OnLayersChanged)
        m_OnLayersChanged(*this);
}

void OpsComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_AwakeModes.push_back((int)mode);
    // The mode is written as its number, so mode 4 on an OpsRequired gives "OpsRequired:Awake4".
    OpsLog().push_back(std::string(GetType()->className) + ":Awake" + std::to_string((int)mode));
    if (m_OnAwake)
        m_OnAwake(*this, mode);
}

// An add through ::AddComponent gets here twice, once on creation and once after attaching, so
// m_ResetCalls is then 2.
void OpsComponent::Reset()
{
    Super::Reset();
    ++m_ResetCalls;
    OpsLog().push_back(std::string(GetType()->className) + ":Reset");
}

void OpsComponent::SmartReset()
{
    Super::SmartReset();
    OpsLog().push_back(std::string(GetType()->className) + ":SmartReset");
}

void OpsComponent::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    OpsLog().push_back(std::string(GetType()->className) + ":Deactivate" + std::to_string(deactivateMode));
}

void OpsComponent::GameObjectWillBeDestroyed()
{
    // Logged before the lambda runs, so whatever the lambda sets off appears after this entry.
    OpsLog().push_back(std::string(GetType()->className) + ":WillBeDestroyed");
    if (m_OnWillBeDestroyed)
        m_OnWillBeDestroyed(*this);
}

template<class TransferFunction>
void OpsComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Target);
}

void OpsRectListener::InitializeClass()
{
    REGISTER_MESSAGE_VOID(OpsRectListener, kOnRectTransformDimensionsChange, OnDimensions);
    REGISTER_MESSAGE_VOID(OpsRectListener, kOnRectTransformRemoved, OnRectRemoved);
}

void OpsRectListener::OnDimensions()
{
    // Uses the name and not the class, so that several listeners in one hierarchy can be told
    // apart.
    OpsLog().push_back(std::string(GetName()) + ":Dimensions");
    if (m_OnDimensions)
        m_OnDimensions(*this);
}

void OpsRectListener::OnRectRemoved()
{
    OpsLog().push_back(std::string(GetName()) + ":RectRemoved");
}

// Shared by all instances and off at the start, so whoever sets it has to clear it again.
bool OpsSelfDestroyer::s_Armed = false;

void OpsSelfDestroyer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Acts only on the awake that follows cloning, so the original can be created and loaded while
    // this is armed. It must stay the last statement, because the object destroys itself here.
    if (s_Armed && mode == kAwakeFromLoadAfterClone)
        DestroyObjectHighLevel(this);
}

int OpsDestructorProbe::s_DestructorsOnMainThread = 0;
int OpsDestructorProbe::s_DestructorsElsewhere = 0;
int OpsDestructorProbe::s_CleanupsOnMainThread = 0;

OpsDestructorProbe::~OpsDestructorProbe()
{
    // Plain counters written only from the one deletion worker (or the main thread): the test
    // reads them after waiting for the worker.
    if (Thread::CurrentThreadIsMainThread())
        ++s_DestructorsOnMainThread;
    else
        ++s_DestructorsElsewhere;
}

void OpsDestructorProbe::MainThreadCleanup()
{
    // A clean-up on another thread is not counted, so it would show up as a missing one.
    if (Thread::CurrentThreadIsMainThread())
        ++s_CleanupsOnMainThread;
    Super::MainThreadCleanup();
}

OpsAsset::OpsAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Value(0)
{
}

template<class TransferFunction>
void OpsAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_First);
    TRANSFER(m_Second);
}

OpsLeafAsset::OpsLeafAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

const ClassAttributeEntry* OpsLeafAsset::GetClassAttributes(uint64_t& count)
{
    // Static because the caller receives a pointer to the table; count tells it how many entries
    // to read.
    static const ClassAttributeEntry s_Attributes[] = {{&kNoFollowReferencesInUnusedAssetScan, nullptr}};
    count = 1;
    return s_Attributes;
}

template<class TransferFunction>
void OpsLeafAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Reference);
}

void RegisterOpsComponentRules()
{
    // SetUp calls this before every test, but the rules must be registered only once.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    static ComponentClassPair s_Requirements[3];
    // The first class of a pair requires the second. OpsConflictRequirer requires OpsConflictA,
    // which the conflict below sets against OpsConflictB.
    s_Requirements[0] = {TypeOf<OpsRequirer>(), TypeOf<OpsRequired>()};
    s_Requirements[1] = {TypeOf<OpsRequiresAbstract>(), TypeOf<OpsAbstractRequired>()};
    s_Requirements[2] = {TypeOf<OpsConflictRequirer>(), TypeOf<OpsConflictA>()};
    ComponentRequirements::RegisterModuleRequirements(s_Requirements, 3);
    static ComponentClassPair s_Conflicts[1];
    // The order matters: OpsConflictA is refused where OpsConflictB exists, but not the other way
    // round.
    s_Conflicts[0] = {TypeOf<OpsConflictA>(), TypeOf<OpsConflictB>()};
    ComponentRequirements::RegisterModuleConflicts(s_Conflicts, 1);
    static const RTTI* s_Several[1];
    s_Several[0] = TypeOf<OpsSeveral>();
    ComponentRequirements::RegisterModuleAllowsSeveral(s_Several, 1);
}

void ObjectOperationsFixture::SetUp()
{
    SceneFixture::SetUp();
    EnsureJobSystemForSceneTests();
    RegisterOpsComponentRules();
    // Emptied last, so that nothing logged during the set-up reaches the test.
    OpsLog().clear();
}

void ObjectOperationsFixture::TearDown()
{
    SceneFixture::TearDown();
    // Assets are looked up by ID again because a test may have destroyed them itself; those no
    // longer resolve and are skipped.
    for (InstanceID id : m_Assets)
        if (Object* asset = Object::IDToPointer(id))
            DestroySingleObject(asset);
    m_Assets.clear();
    WaitForDeleteBatchesCompleted();
    // Comes after all destruction, which can still add entries.
    OpsLog().clear();
}

bool IsAlive(InstanceID id)
{
    // Tells whether the ID still resolves, not whether the memory is freed: an object in a
    // committed batch counts as gone while its destructor is still to run.
    return id != kInstanceIDNone && Object::IDToPointer(id) != nullptr;
}

void StartScriptRuntimeForObjectTests()
{
    InitializeScriptingBridge();
    // The runtime is initialized only if it is not running yet; later calls update its metadata
    // instead.
    if (!kavrin_is_initialized())
        kavrin_init("ObjectsTests");
    else
        kavrin_metadata_update();
}
