#pragma once

// Classes for the tests of adding, destroying, cloning, delayed calls and the unused-asset
// collection (class ids 912001-912099), and a fixture that registers their component rules.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <functional>
#include <string>
#include <vector>

// What the operation test classes did: "<class>:<event>".
std::vector<std::string>& OpsLog();

class OpsComponent : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(OpsComponent, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OpsComponent(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(int deactivateMode) override;
    void GameObjectWillBeDestroyed() override;

    // Serialized: a value and a reference to any object.
    int32_t m_Value;
    PPtr<Object> m_Target;
    // Not serialized.
    int m_ResetCalls;
    std::vector<int> m_AwakeModes;
    std::function<void(OpsComponent&)> m_OnWillBeDestroyed;
    std::function<void(OpsComponent&, AwakeFromLoadMode)> m_OnAwake;
    std::function<void(OpsComponent&)> m_OnLayersChanged;

    static void InitializeClass();
    void OnLayersChanged();
};

// Requires OpsRequired.
class OpsRequirer : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsRequirer, OpsComponent)
public:
    OpsRequirer(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

class OpsRequired : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsRequired, OpsComponent)
public:
    OpsRequired(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

// Abstract, with the concrete subclasses OpsConcreteA and OpsConcreteB.
class OpsAbstractRequired : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsAbstractRequired, OpsComponent)
public:
    OpsAbstractRequired(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

class OpsConcreteA : public OpsAbstractRequired
{
    ZOLVA_DECLARE_CLASS(OpsConcreteA, OpsAbstractRequired)
public:
    OpsConcreteA(MemLabelId label, ObjectCreationMode mode) : OpsAbstractRequired(label, mode) {}
};

class OpsConcreteB : public OpsAbstractRequired
{
    ZOLVA_DECLARE_CLASS(OpsConcreteB, OpsAbstractRequired)
public:
    OpsConcreteB(MemLabelId label, ObjectCreationMode mode) : OpsAbstractRequired(label, mode) {}
};

// Requires the abstract OpsAbstractRequired.
class OpsRequiresAbstract : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsRequiresAbstract, OpsComponent)
public:
    OpsRequiresAbstract(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

// OpsConflictA conflicts with OpsConflictB.
class OpsConflictA : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsConflictA, OpsComponent)
public:
    OpsConflictA(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

class OpsConflictB : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsConflictB, OpsComponent)
public:
    OpsConflictB(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

// Derives from OpsConflictB and requires OpsConflictA.
class OpsConflictRequirer : public OpsConflictB
{
    ZOLVA_DECLARE_CLASS(OpsConflictRequirer, OpsConflictB)
public:
    OpsConflictRequirer(MemLabelId label, ObjectCreationMode mode) : OpsConflictB(label, mode) {}
};

// Records on which thread its destructor ran.
class OpsDestructorProbe : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsDestructorProbe, OpsComponent)
public:
    OpsDestructorProbe(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
    ~OpsDestructorProbe() override;
    void MainThreadCleanup() override;
    static int s_DestructorsOnMainThread;
    static int s_DestructorsElsewhere;
    static int s_CleanupsOnMainThread;
};

// Destroys itself when awakened after cloning while armed.
class OpsSelfDestroyer : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsSelfDestroyer, OpsComponent)
public:
    OpsSelfDestroyer(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    static bool s_Armed;
};

// Logs "<game object>:Dimensions" and "<game object>:RectRemoved" to OpsLog.
class OpsRectListener : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(OpsRectListener, Zolva::Component)
public:
    OpsRectListener(MemLabelId label, ObjectCreationMode mode) : Zolva::Component(label, mode) {}
    static void InitializeClass();
    void OnDimensions();
    void OnRectRemoved();
    // Runs inside the dimensions handler, after the call is logged.
    std::function<void(OpsRectListener&)> m_OnDimensions;
};

// A game object may hold several.
class OpsSeveral : public OpsComponent
{
    ZOLVA_DECLARE_CLASS(OpsSeveral, OpsComponent)
public:
    OpsSeveral(MemLabelId label, ObjectCreationMode mode) : OpsComponent(label, mode) {}
};

// An asset with two references and a value (stands for materials, textures and the like).
class OpsAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(OpsAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    OpsAsset(MemLabelId label, ObjectCreationMode mode);
    int32_t m_Value;
    PPtr<Object> m_First;
    PPtr<Object> m_Second;
};

// An asset whose class is kept when reached but whose references are not followed.
class OpsLeafAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(OpsLeafAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    OpsLeafAsset(MemLabelId label, ObjectCreationMode mode);
    static const ClassAttributeEntry* GetClassAttributes(uint64_t& count);
    PPtr<Object> m_Reference;
};

// Registers the requirement, conflict and several-instances lists of the test classes (once).
void RegisterOpsComponentRules();

// A scene fixture that also registers the component rules and deletes created assets at the end.
class ObjectOperationsFixture : public SceneFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    T& MakeAsset(const char* name)
    {
        T* asset = CreateObjectFromCode<T>();
        asset->SetName(name);
        m_Assets.push_back(asset->GetInstanceID());
        return *asset;
    }
    // Tracks a game object made outside the fixture for destruction at the end.
    void Track(Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }

    std::vector<InstanceID> m_Assets;
};

bool IsAlive(InstanceID id);

// Starts the managed runtime once for this test program (the scripting bridge, then the runtime,
// which builds the test script classes), for tests that stand in for the scripting layer.
void StartScriptRuntimeForObjectTests();
