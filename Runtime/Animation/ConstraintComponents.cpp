#include "Runtime/Animation/ConstraintComponents.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cmath>
#include <mutex>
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
    dynamic_array<ConstraintComponent*>* g_ConstraintCollecting = nullptr;
    // The label of a record's lists: the manager's records live for one group of one update, so
    // it builds them from the temporary allocator. Per thread, as the storage below: a record
    // built on another thread meanwhile keeps lists of its own.
    thread_local MemLabelId g_ConstraintRecordLabel = kMemAnimation;
    // While the manager builds a group's records: one block per list kind for the whole update,
    // of which each record takes a slice, instead of four blocks of its own per record.
    struct ConstraintRecordStorage
    {
        TransformAccess* sources;
        float* weights;
        Vector3f* translationOffsets;
        Vector3f* rotationOffsets;
        size_t used;
        size_t capacity;
    };
    thread_local ConstraintRecordStorage* g_ConstraintRecordStorage = nullptr;
    // Every constraint component alive, so that the manager can let go of them when it is
    // destroyed first and take the added ones back when it is made again. Never destroyed: the
    // batch delete thread may still be destroying constraints while the process's statics go
    // away at exit, and a destroyed set then frees its nodes twice.
    std::unordered_set<ConstraintComponent*>& LiveConstraints()
    {
        static std::unordered_set<ConstraintComponent*>* live = new std::unordered_set<ConstraintComponent*>();
        return *live;
    }
    // Objects are also destroyed off the main thread (the batch delete thread), so every use of
    // the set holds this; kept for the same reason as the set.
    std::mutex& LiveConstraintsMutex()
    {
        static std::mutex* mutex = new std::mutex();
        return *mutex;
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
    const size_t count = sources.size();
    ConstraintRecordStorage* storage = g_ConstraintRecordStorage;
    if (storage != nullptr && storage->capacity - storage->used >= count)
    {
        const size_t at = storage->used;
        record.sources.assign_external(storage->sources + at, 0, count);
        record.sourceWeights.assign_external(storage->weights + at, 0, count);
        record.sourceTranslationOffsets.assign_external(storage->translationOffsets + at, 0, count);
        record.sourceRotationOffsets.assign_external(storage->rotationOffsets + at, 0, count);
        storage->used += count;
    }
    else
    {
        // One block per list, not one per growth step: a record is built for every constraint each frame.
        record.sources.set_memory_label(g_ConstraintRecordLabel);
        record.sourceWeights.set_memory_label(g_ConstraintRecordLabel);
        record.sourceTranslationOffsets.set_memory_label(g_ConstraintRecordLabel);
        record.sourceRotationOffsets.set_memory_label(g_ConstraintRecordLabel);
        record.sources.reserve(count);
        record.sourceWeights.reserve(count);
        record.sourceTranslationOffsets.reserve(count);
        record.sourceRotationOffsets.reserve(count);
    }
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


    // The evaluable constraints on one game object, when it is active in the hierarchy.
    void ConstraintsOfObject(GameObject* go, dynamic_array<ConstraintComponent*>& out)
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

    void CollectSubtreeConstraints(Transform* t, dynamic_array<ConstraintComponent*>& out)
    {
        if (t == nullptr)
            return;
        ConstraintsOfObject(t->GetGameObject(), out);
        for (Transform* child : t->GetChildrenInternal())
            CollectSubtreeConstraints(child, out);
    }

    void CollectAncestorConstraints(Transform* t, dynamic_array<ConstraintComponent*>& out)
    {
        for (; t != nullptr; t = t->GetParent())
            ConstraintsOfObject(t->GetGameObject(), out);
    }

    // An open-addressed table from pointers to int32 in the temporary allocator, for the per-call
    // maps and sets of the order computation. Clear empties only the slots taken since the last
    // clear, so a set rebuilt for each query costs what that query inserts.
    class ConstraintPointerTable
    {
    public:
        explicit ConstraintPointerTable(size_t expected)
            : m_Keys(kMemTempAlloc), m_Values(kMemTempAlloc), m_Taken(kMemTempAlloc)
        {
            size_t capacity = 16;
            while (capacity < expected * 2)
                capacity *= 2;
            m_Keys.resize_initialized(capacity, nullptr);
            m_Values.resize_initialized(capacity, 0);
        }

        // The value of key, or null.
        int32_t* Find(const void* key)
        {
            const size_t mask = m_Keys.size() - 1;
            for (size_t i = Hash(key) & mask;; i = (i + 1) & mask)
            {
                if (m_Keys[i] == key)
                    return &m_Values[i];
                if (m_Keys[i] == nullptr)
                    return nullptr;
            }
        }

        // The value of key, made with `initial` when absent; inserted tells which.
        int32_t& Insert(const void* key, int32_t initial, bool& inserted)
        {
            if ((m_Taken.size() + 1) * 2 > m_Keys.size())
                Grow();
            const size_t mask = m_Keys.size() - 1;
            size_t i = Hash(key) & mask;
            for (; m_Keys[i] != nullptr; i = (i + 1) & mask)
                if (m_Keys[i] == key)
                {
                    inserted = false;
                    return m_Values[i];
                }
            m_Keys[i] = key;
            m_Values[i] = initial;
            m_Taken.push_back(static_cast<uint32_t>(i));
            inserted = true;
            return m_Values[i];
        }

        void Clear()
        {
            for (uint32_t i : m_Taken)
                m_Keys[i] = nullptr;
            m_Taken.clear();
        }

        // The keys in insertion order.
        size_t Count() const { return m_Taken.size(); }
        const void* KeyAt(size_t n) const { return m_Keys[m_Taken[n]]; }

    private:
        static size_t Hash(const void* key)
        {
            return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20);
        }

        void Grow()
        {
            dynamic_array<const void*> keys(kMemTempAlloc);
            dynamic_array<int32_t> values(kMemTempAlloc);
            dynamic_array<uint32_t> taken(kMemTempAlloc);
            keys.swap(m_Keys);
            values.swap(m_Values);
            taken.swap(m_Taken);
            m_Keys.resize_initialized(keys.size() * 2, nullptr);
            m_Values.resize_initialized(keys.size() * 2, 0);
            bool inserted = false;
            for (uint32_t i : taken)
                Insert(keys[i], values[i], inserted);
        }

        dynamic_array<const void*> m_Keys;
        dynamic_array<int32_t> m_Values;
        dynamic_array<uint32_t> m_Taken;
    };

    // The evaluable constraints of a source transform and its ancestors, found once per update
    // for each source (by its instance id, so that a source shared by many constraints is
    // resolved and walked once): nothing in the scene changes while the order is worked out.
    class ConstraintSourceAncestors
    {
    public:
        ConstraintSourceAncestors() : m_Slots(64), m_Ranges(kMemTempAlloc), m_Constraints(kMemTempAlloc) {}

        // The constraints of the source's ancestors (its own game object first), as a range of
        // Constraints(); an unset source has none.
        void Find(const PPtr<Transform>& source, dynamic_array<ConstraintComponent*>& scratch, uint32_t& first, uint32_t& count)
        {
            first = count = 0;
            const InstanceID id = source.GetInstanceID();
            if (id == kInstanceIDNone)
                return;
            // Ids shifted as pointers are, so that the table's hash spreads neighbouring ids.
            const void* key = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(id)) << 3);
            bool inserted = false;
            int32_t& slot = m_Slots.Insert(key, 0, inserted);
            if (inserted)
            {
                scratch.clear();
                CollectAncestorConstraints(source, scratch);
                slot = static_cast<int32_t>(m_Ranges.size());
                m_Ranges.push_back(Range{ static_cast<uint32_t>(m_Constraints.size()), static_cast<uint32_t>(scratch.size()) });
                m_Constraints.insert(m_Constraints.end(), scratch.begin(), scratch.end());
            }
            const Range& range = m_Ranges[static_cast<size_t>(slot)];
            first = range.first;
            count = range.count;
        }
        ConstraintComponent* At(uint32_t n) const { return m_Constraints[n]; }

    private:
        struct Range
        {
            uint32_t first;
            uint32_t count;
        };
        ConstraintPointerTable m_Slots;
        dynamic_array<Range> m_Ranges;
        dynamic_array<ConstraintComponent*> m_Constraints;
    };

    // Every constraint that moves a source of c, transitively, into found (cleared first); a
    // constraint met again is not followed again, so cycles end. pending and scratch are scratch.
    void CollectSourceDependencies(ConstraintComponent* c, ConstraintPointerTable& found, dynamic_array<ConstraintComponent*>& pending,
                                   ConstraintSourceAncestors& ancestors, dynamic_array<ConstraintComponent*>& scratch)
    {
        found.Clear();
        pending.clear();
        pending.push_back(c);
        while (!pending.empty())
        {
            ConstraintComponent* next = pending.back();
            pending.pop_back();
            const dynamic_array<ConstraintSource>& sources = next->GetSources();
            for (size_t i = 0; i < sources.size(); ++i)
            {
                uint32_t first = 0, count = 0;
                ancestors.Find(sources[i].transform, scratch, first, count);
                for (uint32_t n = first; n < first + count; ++n)
                {
                    ConstraintComponent* a = ancestors.At(n);
                    bool inserted = false;
                    found.Insert(a, 0, inserted);
                    if (inserted)
                        pending.push_back(a);
                }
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

    // Integrate and collect through the base's safe pass. The working data of the call comes from
    // the temporary allocator and is released before it returns.
    dynamic_array<ConstraintComponent*> collected(kMemTempAlloc);
    g_ConstraintCollecting = &collected;
    CommonUpdate(&Behaviour::Update);
    g_ConstraintCollecting = nullptr;
    if (collected.empty())
        return;

    const size_t count = collected.size();
    dynamic_array<ConstraintOrderEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(count);
    ConstraintPointerTable firstEntry(count);
    for (size_t k = 0; k < count; ++k)
    {
        entries[k] = ConstraintOrderEntry{ 0, collected[k] };
        bool inserted = false;
        firstEntry.Insert(collected[k], static_cast<int32_t>(k), inserted);
    }

    // Same-object rank: the last constraint of a game object gets 1, the one before it 2, ...
    {
        ConstraintPointerTable perObject(count);
        for (size_t k = count; k-- > 0;)
        {
            bool inserted = false;
            entries[k].order = ++perObject.Insert(entries[k].constraint->GetGameObject(), 0, inserted);
        }
    }

    // Raised by the constraints on descendants.
    dynamic_array<int32_t> base(kMemTempAlloc);
    base.resize_uninitialized(count);
    dynamic_array<ConstraintComponent*> subtree(kMemTempAlloc);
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
    {
        ConstraintPointerTable dependencies(64);
        dynamic_array<ConstraintComponent*> pending(kMemTempAlloc);
        dynamic_array<ConstraintComponent*> scratch(kMemTempAlloc);
        ConstraintSourceAncestors ancestors;
        for (size_t k = 0; k < count; ++k)
        {
            CollectSourceDependencies(entries[k].constraint, dependencies, pending, ancestors, scratch);
            for (size_t n = 0; n < dependencies.Count(); ++n)
                if (const int32_t* entry = firstEntry.Find(dependencies.KeyAt(n)))
                    entries[static_cast<size_t>(*entry)].order += base[k];
        }
    }

    // Largest order first; equal orders keep their collection order. Sorting keys that hold the
    // position needs no merge buffer.
    {
        dynamic_array<uint64_t> keys(kMemTempAlloc);
        keys.resize_uninitialized(count);
        for (size_t k = 0; k < count; ++k)
        {
            const uint32_t descending = ~(static_cast<uint32_t>(entries[k].order) ^ 0x80000000u);
            keys[k] = (static_cast<uint64_t>(descending) << 32) | static_cast<uint64_t>(k);
        }
        std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < count; ++k)
            entries[k] = ConstraintOrderEntry{ static_cast<int32_t>(~static_cast<uint32_t>(keys[k] >> 32) ^ 0x80000000u),
                                               collected[static_cast<size_t>(keys[k] & 0xFFFFFFFFu)] };
    }

    // The records' source lists, sized by the sources the constraints have now; a record that
    // finds no room left (a source added by an earlier group's write-back) has lists of its own.
    size_t sourceTotal = 0;
    for (size_t k = 0; k < count; ++k)
        sourceTotal += entries[k].constraint->GetSources().size();
    dynamic_array<TransformAccess> storageSources(kMemTempAlloc);
    dynamic_array<float> storageWeights(kMemTempAlloc);
    dynamic_array<Vector3f> storageTranslations(kMemTempAlloc);
    dynamic_array<Vector3f> storageRotations(kMemTempAlloc);
    storageSources.resize_uninitialized(sourceTotal);
    storageWeights.resize_uninitialized(sourceTotal);
    storageTranslations.resize_uninitialized(sourceTotal);
    storageRotations.resize_uninitialized(sourceTotal);
    ConstraintRecordStorage storage{ storageSources.data(), storageWeights.data(), storageTranslations.data(), storageRotations.data(), 0,
                                     sourceTotal };

    // Groups of equal order, largest first: runs of the sorted entries.
    dynamic_array<ConstraintJobRecord> records(kMemTempAlloc);
    dynamic_array<TransformTRS> outputs(kMemTempAlloc);
    dynamic_array<int32_t> flags(kMemTempAlloc);
    for (size_t groupStart = 0; groupStart < count;)
    {
        size_t groupEnd = groupStart + 1;
        while (groupEnd < count && entries[groupEnd].order == entries[groupStart].order)
            ++groupEnd;
        records.clear();
        records.reserve(groupEnd - groupStart);
        // The previous group's records, the only users of the storage, are released.
        storage.used = 0;
        for (size_t k = groupStart; k < groupEnd; ++k)
        {
            // A constraint destroyed by an earlier group's write-back is no longer a component.
            g_ConstraintRecordLabel = kMemTempAlloc;
            g_ConstraintRecordStorage = &storage;
            ConstraintJobRecord r = entries[k].constraint->BuildConstraintJobRecord();
            g_ConstraintRecordStorage = nullptr;
            g_ConstraintRecordLabel = kMemAnimation;
            if (r.kind != 0 && r.constrained.hierarchy != nullptr)
                records.emplace_back(std::move(r));
        }
        groupStart = groupEnd;
        if (records.empty())
            continue;
        outputs.resize_uninitialized(records.size());
        for (TransformTRS& o : outputs)
        {
            o.position = TransformVector4{ 0, 0, 0, 0 };
            o.rotation = TransformVector4{ 0, 0, 0, 1 };
            o.scale = TransformVector4{ 1, 1, 1, 0 };
        }
        flags.resize_uninitialized(records.size());
        std::fill(flags.begin(), flags.end(), 0);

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
