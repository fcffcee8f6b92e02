#include "Runtime/Animation/ConstraintComponents.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

ZOLVA_IMPLEMENT_CLASS(ConstraintComponent, 2201, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(PositionConstraint, 2202, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(RotationConstraint, 2203, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ScaleConstraint, 2204, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ParentConstraint, 2205, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(AimConstraint, 2206, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(LookAtConstraint, 2207, kClassNoFlags)

namespace
{
    ConstraintManager* g_ConstraintManager = nullptr;
    // The list the manager's pass fills through ConstraintComponent::Update.
    std::vector<ConstraintComponent*>* g_ConstraintCollecting = nullptr;
    // Every constraint component alive, so that the manager can let go of them when it is
    // destroyed first and take the added ones back when it is made again.
    std::unordered_set<ConstraintComponent*>& LiveConstraints()
    {
        static std::unordered_set<ConstraintComponent*> live;
        return live;
    }
    // Objects are also destroyed off the main thread (the batch delete thread), so every use of
    // the set holds this.
    std::mutex& LiveConstraintsMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    float ConstraintClampWeight(float w)
    {
        if (!(w > 0.0f))
            return 0.0f; // NaN too
        return w > 1.0f ? 1.0f : w;
    }

    TransformAccess ConstraintResolveAccess(const PPtr<Transform>& pptr)
    {
        Transform* t = pptr;
        return t != nullptr ? t->GetTransformAccess() : TransformAccess::Null();
    }
}

// ---- components ----

ConstraintComponent::ConstraintComponent(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Weight(1.0f), m_Active(true), m_UseOffsetsAndAxes(true), m_EvaluationMode(0), m_Sources(kMemAnimation),
      m_ManagerNode(this)
{
    std::lock_guard<std::mutex> lock(LiveConstraintsMutex());
    LiveConstraints().insert(this);
}

ConstraintComponent::~ConstraintComponent()
{
    m_ManagerNode.RemoveFromList();
    std::lock_guard<std::mutex> lock(LiveConstraintsMutex());
    LiveConstraints().erase(this);
}

void ConstraintComponent::AddToManager()
{
    if (ConstraintManager* manager = GetConstraintManagerPtr())
        manager->AddBehaviour(m_ManagerNode, 0);
}

void ConstraintComponent::RemoveFromManager() { m_ManagerNode.RemoveFromList(); }

void ConstraintComponent::Update()
{
    if (g_ConstraintCollecting != nullptr && IsEvaluableConstraint(this))
        g_ConstraintCollecting->push_back(this);
}

ConstraintJobRecord ConstraintComponent::BuildConstraintJobRecord() const { return ConstraintJobRecord(); }

void ConstraintComponent::FillCommon(ConstraintJobRecord& record, int32_t kind, bool clampWeight) const
{
    record.kind = kind;
    record.weight = !clampWeight ? GetWeight() : (GetEvaluationMode() == 2 ? 1.0f : ConstraintClampWeight(GetWeight()));
    const dynamic_array<ConstraintSource>& sources = GetSources();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Transform* t = sources[i].transform;
        if (t == nullptr)
            continue;
        record.sources.push_back(t->GetTransformAccess());
        record.sourceWeights.push_back(sources[i].weight);
        record.sourceTranslationOffsets.push_back(Vector3f(0, 0, 0));
        record.sourceRotationOffsets.push_back(Vector3f(0, 0, 0));
    }
    GameObject* go = GetGameObject();
    Transform* own = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    record.constrained = own != nullptr ? own->GetTransformAccess() : TransformAccess::Null();
}

PositionConstraint::PositionConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestTranslation(0, 0, 0), m_OffsetTranslation(0, 0, 0), m_AxisMask(7)
{
}

ConstraintJobRecord PositionConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    FillCommon(r, kConstraintJobPosition, true);
    if (UsesRestValues())
        r.restTranslation = m_RestTranslation;
    if (UsesOffsets())
        r.offsetTranslation = m_OffsetTranslation;
    r.translationAxes = Masked(m_AxisMask);
    return r;
}

RotationConstraint::RotationConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestRotation(0, 0, 0), m_OffsetRotation(0, 0, 0), m_AxisMask(7)
{
}

ConstraintJobRecord RotationConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    FillCommon(r, kConstraintJobRotation, true);
    if (UsesRestValues())
        r.restRotation = m_RestRotation;
    if (UsesOffsets())
        r.offsetRotation = m_OffsetRotation;
    r.rotationAxes = Masked(m_AxisMask);
    return r;
}

ScaleConstraint::ScaleConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestScale(1, 1, 1), m_OffsetScale(1, 1, 1), m_AxisMask(7)
{
}

ConstraintJobRecord ScaleConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    FillCommon(r, kConstraintJobScale, true);
    if (UsesRestValues())
        r.restScale = m_RestScale;
    if (UsesOffsets())
        r.offsetScale = m_OffsetScale;
    r.scaleAxes = Masked(m_AxisMask);
    return r;
}

ParentConstraint::ParentConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestTranslation(0, 0, 0), m_RestRotation(0, 0, 0), m_SourceTranslationOffsets(kMemAnimation),
      m_SourceRotationOffsets(kMemAnimation), m_TranslationAxisMask(7),
      m_RotationAxisMask(7)
{
}

ConstraintJobRecord ParentConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    FillCommon(r, kConstraintJobParent, true);
    if (UsesRestValues())
    {
        r.restTranslation = m_RestTranslation;
        r.restRotation = m_RestRotation;
    }
    r.translationAxes = Masked((int32_t)m_TranslationAxisMask);
    r.rotationAxes = Masked((int32_t)m_RotationAxisMask);
    // The per-source offsets are always the component's, paired with the kept sources by their
    // entry index.
    const dynamic_array<ConstraintSource>& sources = GetSources();
    size_t kept = 0;
    for (size_t i = 0; i < sources.size() && kept < r.sources.size(); ++i)
    {
        if ((Transform*)sources[i].transform == nullptr)
            continue;
        r.sourceTranslationOffsets[kept] = i < m_SourceTranslationOffsets.size() ? m_SourceTranslationOffsets[i] : Vector3f(0, 0, 0);
        r.sourceRotationOffsets[kept] = i < m_SourceRotationOffsets.size() ? m_SourceRotationOffsets[i] : Vector3f(0, 0, 0);
        ++kept;
    }
    return r;
}

AimConstraint::AimConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestRotation(0, 0, 0), m_OffsetRotation(0, 0, 0), m_AimAxis(0, 0, 1), m_UpAxis(0, 1, 0),
      m_WorldUpVector(0, 1, 0), m_WorldUpMode(0), m_AxisMask(7)
{
}

ConstraintJobRecord AimConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    FillCommon(r, kConstraintJobAim, true);
    if (UsesRestValues())
        r.restRotation = m_RestRotation;
    if (UsesOffsets())
        r.offsetRotation = m_OffsetRotation;
    r.rotationAxes = Masked(m_AxisMask);
    r.aimAxis = m_AimAxis;
    r.upAxis = m_UpAxis;
    r.worldUpVector = m_WorldUpVector;
    r.worldUpMode = m_WorldUpMode;
    r.worldUpObject = ConstraintResolveAccess(m_WorldUpObject);
    return r;
}

LookAtConstraint::LookAtConstraint(MemLabelId label, ObjectCreationMode mode)
    : ConstraintComponent(label, mode), m_RestRotation(0, 0, 0), m_OffsetRotation(0, 0, 0), m_UpAxis(0, 1, 0), m_UpFromObject(0)
{
}

ConstraintJobRecord LookAtConstraint::BuildConstraintJobRecord() const
{
    ConstraintJobRecord r;
    // Kept as the kind has it: a look-at weight is used unclamped in every mode.
    FillCommon(r, kConstraintJobAim, false);
    if (UsesRestValues() && GetUseOffsetsAndAxes())
        r.restRotation = m_RestRotation;
    if (UsesOffsets())
        r.offsetRotation = m_OffsetRotation;
    r.rotationAxes = 7;
    r.aimAxis = Vector3f(0, 0, 1);
    r.upAxis = m_UpAxis;
    r.worldUpMode = m_UpFromObject ? 1 : 0;
    r.worldUpObject = ConstraintResolveAccess(m_WorldUpObject);
    return r;
}

bool IsEvaluableConstraint(Behaviour* behaviour)
{
    ConstraintComponent* c = dynamic_zolva_cast<ConstraintComponent>(behaviour);
    return c != nullptr && c->IsConstraintActive() && !c->GetSources().empty();
}

// ---- manager ----

namespace
{
    struct ConstraintOrderEntry
    {
        int32_t order;
        ConstraintComponent* constraint;
    };

    // Constraints of equal order: evaluated together from the same transform state.
    struct ConstraintGroup
    {
        int32_t order;
        std::vector<ConstraintComponent*> constraints;
    };

    // The evaluable constraints on one game object, when it is active in the hierarchy.
    void ConstraintsOfObject(GameObject* go, std::vector<ConstraintComponent*>& out)
    {
        if (go == nullptr || !go->IsActive())
            return;
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Zolva::Component* c = go->GetComponentAtIndex(i);
            if (IsEvaluableConstraint(dynamic_zolva_cast<Behaviour>(c)))
                out.push_back(static_cast<ConstraintComponent*>(c));
        }
    }

    void CollectSubtreeConstraints(Transform* t, std::vector<ConstraintComponent*>& out)
    {
        if (t == nullptr)
            return;
        ConstraintsOfObject(t->GetGameObject(), out);
        for (Transform* child : t->GetChildrenInternal())
            CollectSubtreeConstraints(child, out);
    }

    void CollectAncestorConstraints(Transform* t, std::vector<ConstraintComponent*>& out)
    {
        for (; t != nullptr; t = t->GetParent())
            ConstraintsOfObject(t->GetGameObject(), out);
    }

    // Every constraint that moves a source of c, transitively; a constraint met again is not
    // followed again, so cycles end.
    void CollectSourceDependencies(ConstraintComponent* c, std::unordered_set<ConstraintComponent*>& found)
    {
        std::vector<ConstraintComponent*> pending(1, c);
        std::vector<ConstraintComponent*> ancestors;
        while (!pending.empty())
        {
            ConstraintComponent* next = pending.back();
            pending.pop_back();
            const dynamic_array<ConstraintSource>& sources = next->GetSources();
            for (size_t i = 0; i < sources.size(); ++i)
            {
                ancestors.clear();
                CollectAncestorConstraints(sources[i].transform, ancestors);
                for (ConstraintComponent* a : ancestors)
                    if (found.insert(a).second)
                        pending.push_back(a);
            }
        }
    }

    Transform* ConstraintOwnTransform(ConstraintComponent* c)
    {
        GameObject* go = c->GetGameObject();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }
}

ConstraintManager::ConstraintManager() : m_LastGroupCount(0), m_LastChangedCount(0), m_LastMaxRangeCount(0)
{
    PlayerLoopStepTable::Get().RegisterNativeStep("PreLateUpdate", "ConstraintManagerUpdate", &ConstraintManagerUpdateCallback);
}

ConstraintManager::~ConstraintManager()
{
    if (IsJobSystemCreated())
        SyncFence(m_Fence);
    // The base frees its records without touching the behaviours: their nodes must not point here.
    std::lock_guard<std::mutex> lock(LiveConstraintsMutex());
    for (ConstraintComponent* c : LiveConstraints())
        if (c->m_ManagerNode.manager == this)
            c->m_ManagerNode.manager = nullptr;
    PlayerLoopStepTable::Get().RegisterNativeStep("PreLateUpdate", "ConstraintManagerUpdate", nullptr);
}

void ConstraintManager::Update()
{
    m_LastGroupCount = 0;
    m_LastChangedCount = 0;
    m_LastMaxRangeCount = 0;

    // Integrate and collect through the base's safe pass.
    std::vector<ConstraintComponent*> collected;
    g_ConstraintCollecting = &collected;
    CommonUpdate(&Behaviour::Update);
    g_ConstraintCollecting = nullptr;
    if (collected.empty())
        return;

    const size_t count = collected.size();
    std::vector<ConstraintOrderEntry> entries(count);
    std::unordered_map<ConstraintComponent*, size_t> firstEntry;
    for (size_t k = 0; k < count; ++k)
    {
        entries[k] = ConstraintOrderEntry{ 0, collected[k] };
        firstEntry.emplace(collected[k], k);
    }

    // Same-object rank: the last constraint of a game object gets 1, the one before it 2, ...
    {
        std::unordered_map<GameObject*, int32_t> perObject;
        for (size_t k = count; k-- > 0;)
            entries[k].order = ++perObject[entries[k].constraint->GetGameObject()];
    }

    // Raised by the constraints on descendants.
    std::vector<int32_t> base(count);
    std::vector<ConstraintComponent*> subtree;
    for (size_t k = 0; k < count; ++k)
    {
        subtree.clear();
        CollectSubtreeConstraints(ConstraintOwnTransform(entries[k].constraint), subtree);
        GameObject* own = entries[k].constraint->GetGameObject();
        for (ConstraintComponent* c : subtree)
            if (c->GetGameObject() != own)
                ++entries[k].order;
        base[k] = entries[k].order;
    }

    // Raised by the base value of every constraint depending on it through its sources.
    for (size_t k = 0; k < count; ++k)
    {
        std::unordered_set<ConstraintComponent*> dependencies;
        CollectSourceDependencies(entries[k].constraint, dependencies);
        for (ConstraintComponent* t : dependencies)
        {
            auto it = firstEntry.find(t);
            if (it != firstEntry.end())
                entries[it->second].order += base[k];
        }
    }

    std::stable_sort(entries.begin(), entries.end(), [](const ConstraintOrderEntry& a, const ConstraintOrderEntry& b) { return a.order > b.order; });

    // Groups of equal order, largest first.
    std::vector<ConstraintGroup> groups;
    for (const ConstraintOrderEntry& e : entries)
    {
        if (groups.empty() || groups.back().order != e.order)
            groups.push_back(ConstraintGroup{ e.order, std::vector<ConstraintComponent*>() });
        groups.back().constraints.push_back(e.constraint);
    }

    for (ConstraintGroup& group : groups)
    {
        std::vector<ConstraintJobRecord> records;
        records.reserve(group.constraints.size());
        for (ConstraintComponent* c : group.constraints)
        {
            // A constraint destroyed by an earlier group's write-back is no longer a component.
            ConstraintJobRecord r = c->BuildConstraintJobRecord();
            if (r.kind != 0 && r.constrained.hierarchy != nullptr)
                records.push_back(r);
        }
        if (records.empty())
            continue;
        std::vector<TransformTRS> outputs(records.size());
        for (TransformTRS& o : outputs)
        {
            o.position = TransformVector4{ 0, 0, 0, 0 };
            o.rotation = TransformVector4{ 0, 0, 0, 1 };
            o.scale = TransformVector4{ 1, 1, 1, 0 };
        }
        std::vector<int32_t> flags(records.size(), 0);

        ConstraintJobData data;
        data.rangeCount = SplitJobRanges(data.ranges, (int64_t)records.size(), ComputeJobCount((int)records.size(), 1));
        data.records = records.data();
        data.outputs = outputs.data();
        data.flags = flags.data();
        if (IsJobSystemCreated())
        {
            ScheduleJobForEach(m_Fence, &EvaluateConstraintJob, &data, data.rangeCount, nullptr, 1);
            SyncFence(m_Fence);
        }
        else
        {
            // Without a job system (tools, early start-up) the ranges run here.
            for (int range = 0; range < data.rangeCount; ++range)
                EvaluateConstraintJob(&data, (unsigned)range);
        }
        ++m_LastGroupCount;
        m_LastMaxRangeCount = std::max(m_LastMaxRangeCount, data.rangeCount);

        for (size_t i = 0; i < records.size(); ++i)
        {
            if (flags[i] == 0)
                continue;
            const TransformAccess a = records[i].constrained;
            Transform* t = a.hierarchy->transforms[a.index];
            if (t == nullptr)
                continue;
            const TransformTRS present = a.hierarchy->localTRS[a.index];
            bool changed = false;
            // The setters mark and announce the change; an unchanged value is not written.
            if ((flags[i] & kConstraintDrivesPosition) && !(outputs[i].position.xyz() == present.position.xyz()))
            {
                t->SetLocalPosition(outputs[i].position.xyz());
                changed = true;
            }
            if (flags[i] & kConstraintDrivesRotation)
            {
                Quaternionf q = outputs[i].rotation.AsQuaternion();
                const float sqr = SqrMagnitude(q);
                q = sqr > 1e-30f ? q / std::sqrt(sqr) : Quaternionf::identity();
                const Quaternionf p = present.rotation.AsQuaternion();
                if (q.x != p.x || q.y != p.y || q.z != p.z || q.w != p.w)
                {
                    t->SetLocalRotation(q);
                    changed = true;
                }
            }
            if ((flags[i] & kConstraintDrivesScale) && !(outputs[i].scale.xyz() == present.scale.xyz()))
            {
                t->SetLocalScale(outputs[i].scale.xyz());
                changed = true;
            }
            if (changed)
                ++m_LastChangedCount;
        }
    }
}

ConstraintManager* GetConstraintManagerPtr() { return g_ConstraintManager; }

size_t GetLiveConstraintCount()
{
    std::lock_guard<std::mutex> lock(LiveConstraintsMutex());
    return LiveConstraints().size();
}

void CreateConstraintManager()
{
    if (g_ConstraintManager != nullptr)
        return;
    g_ConstraintManager = new ConstraintManager();
    std::lock_guard<std::mutex> lock(LiveConstraintsMutex());
    for (ConstraintComponent* c : LiveConstraints())
        if (c->IsAddedToManager() && !c->m_ManagerNode.IsInList())
            c->AddToManager();
}

void DestroyConstraintManager()
{
    delete g_ConstraintManager;
    g_ConstraintManager = nullptr;
}

void ConstraintManagerUpdateCallback()
{
    if (g_ConstraintManager != nullptr)
        g_ConstraintManager->Update();
}

namespace
{
    void ConstraintManagerStaticCreate(void*) { CreateConstraintManager(); }
    void ConstraintManagerStaticDestroy(void*) { DestroyConstraintManager(); }
    StaticInitRegistration s_ConstraintManagerInit(&ConstraintManagerStaticCreate, &ConstraintManagerStaticDestroy, 0);
}
