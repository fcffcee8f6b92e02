/*
 * Finds loaded objects that nothing reaches and deletes them, in steps that depend on their order.
 * A snapshot of the loaded objects becomes an entry array; filtering drops some entries and queues
 * roots, and only then is the id map built, because filtering moves entries and the map stores
 * their indices. Marks from managers, bundles, script scans and serialized references go through
 * MarkInstanceID, which sets the reached bit and, unless the class is no-follow, pushes the entry
 * on a stack. Traverse empties that stack, and entries still without the bit are torn down and
 * deleted.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/ClassAttributes.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/IAssetBundle.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <chrono>
#include <cstring>

namespace
{
    // Classes of later subsystems that carry the no-follow attribute but do not declare it
    // themselves yet.
    const char* const kNoFollowClassNames[] = {"TagManager", "Texture", "Texture2D", "Cubemap", "Texture2DArray", "Texture3D",
                                               "RenderTexture", "LowerResBlitTexture", "Mesh", "ResourceManager", "PreloadData",
                                               "MonoScript", "AssetBundle"};

    double MillisecondsSince(std::chrono::steady_clock::time_point start)
    {
        // Whole nanoseconds are kept until the division, so fractions of a millisecond survive:
        // 2,500,000 ns gives 2.5.
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        return (double)elapsed.count() / 1e6;
    }

    // Handed to beginLivenessScan together with the marker, which comes back here as userData. An
    // asset that only script code refers to gets its reached bit this way.
    void ReportLiveManagedObjects(ScriptingObjectPtr* objects, size_t count, void* userData)
    {
        GenericSlowGarbageCollector& marker = *static_cast<GenericSlowGarbageCollector*>(userData);
        const ScriptComponentServices* services = GetScriptComponentServices();
        if (services == nullptr || services->getInstanceIDFromWrapper == nullptr)
            return;
        for (size_t i = 0; i < count; ++i)
            if (objects[i] != nullptr)
                marker.MarkInstanceID(services->getInstanceIDFromWrapper(objects[i]));
    }
}

UnusedAssetCollectionCallbacks& GetUnusedAssetCollectionCallbacks()
{
    // Constructed on the first call, so a system registering from a static initialiser never meets
    // an unbuilt list.
    static UnusedAssetCollectionCallbacks s_Callbacks;
    return s_Callbacks;
}

GenericSlowGarbageCollector::GenericSlowGarbageCollector()
    : m_Entries(kMemTempAlloc),
      m_IDMap(kMemTempAlloc),
      m_SharedRoots(kMemTempAlloc),
      m_SharedRootCount(0),
      m_Stack(kMemTempAlloc),
      m_Remap(kTransferFlagBuildForComparison | kTransferFlagUnusedAssetScan, this, false),
      m_ScanState(nullptr)
{
    // The no-follow set of this collection, from the classes' own attribute records (plus the
    // listed classes of later subsystems).
    memset(m_NoFollow, 0, sizeof(m_NoFollow));
    ClassRegistry& registry = GetClassRegistry();
    // The second limit keeps the index inside the fixed bit array. Type index 70, for example, is
    // bit 6 of word 2 (70 & 31 and 70 >> 5).
    for (uint32_t index = 0; index < registry.GetRuntimeTypeCount() && index < RTTI::kMaxRuntimeTypeCount; ++index)
    {
        const RTTI* type = registry.GetRuntimeType(index);
        if (type != nullptr && type->HasAttribute(&kNoFollowReferencesInUnusedAssetScan))
            m_NoFollow[index >> 5] |= 1u << (index & 31);
    }
    for (const char* name : kNoFollowClassNames)
    {
        // A name without a registered class is skipped, so the list may name classes that are
        // absent from this run.
        const RTTI* type = registry.FindRTTIByName(name);
        if (type != nullptr && type->runtimeTypeIndex < RTTI::kMaxRuntimeTypeCount)
            m_NoFollow[type->runtimeTypeIndex >> 5] |= 1u << (type->runtimeTypeIndex & 31);
    }
}

GenericSlowGarbageCollector::~GenericSlowGarbageCollector()
{
}

// The remap transfer in WalkEntry hands over an object's serialized references here. Returning the
// same id leaves each reference as it was, so a transfer made for remapping serves as a plain
// visit.
int32_t GenericSlowGarbageCollector::GenerateID(int32_t instanceID, uint32_t metaFlags)
{
    MarkInstanceID(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::MarkInstanceID(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return;
    IntHashMap<uint32_t>::iterator found = m_IDMap.find(instanceID);
    // Ids without an entry belong to objects that are not loaded, that FilterCandidates dropped,
    // or that are already roots. Ignoring them means a mark never has to load anything.
    if (found == m_IDMap.end())
        return;
    const uint32_t index = found->value;
    // This ends cycles: a prefab's parent and child transforms mark each other, yet each is pushed
    // once.
    if (m_Entries[index].bits & kReachedBit)
        return;
    MarkEntry(index);
}

// Does not test the reached bit itself; a second call for the same index would push the entry
// again, so MarkInstanceID checks first.
void GenericSlowGarbageCollector::MarkEntry(uint32_t index)
{
    Entry& entry = m_Entries[index];
    entry.bits |= kReachedBit;
    const uint32_t typeIndex = entry.bits & kTypeIndexMask;
    const bool noFollow = typeIndex < RTTI::kMaxRuntimeTypeCount && ((m_NoFollow[typeIndex >> 5] >> (typeIndex & 31)) & 1u) != 0;
    if (!noFollow)
        m_Stack.push_back(index);
}

void GenericSlowGarbageCollector::MarkRoot(uint32_t index)
{
    // Roots bypass MarkEntry and its no-follow test, so a root's references are walked whatever
    // its class. The stored index must stay valid, so no entry below it may move afterwards.
    m_Entries[index].bits |= kReachedBit | kRootBit;
    m_SharedRoots.push_back(index);
    m_SharedRootCount.store((int64_t)m_SharedRoots.size(), std::memory_order_relaxed);
}

bool GenericSlowGarbageCollector::TakeSharedRoot(uint32_t& index)
{
    // fetch_sub returns the old count, so with three roots the calls yield slots 2, 1 and 0. The
    // next call gets -1 and reports that none are left.
    const int64_t left = m_SharedRootCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left < 0)
        return false;
    index = m_SharedRoots[(size_t)left];
    return true;
}

// Takes the snapshot the whole collection works on. An object created after this has no entry and
// therefore cannot be deleted by this pass.
void GenericSlowGarbageCollector::BuildCandidates()
{
    ObjectIDMapType& map = ObjectIDMap::Get();
    m_Entries.reserve(map.size());
    for (const auto& bucket : map)
    {
        Object* object = bucket.value;
        if (object == nullptr)
            continue;
        Entry entry;
        entry.object = object;
        // The type index fills the low 29 bits and the flags sit above it: a persistent object of
        // type 70 starts as 0x40000046.
        entry.bits = (object->GetRuntimeTypeIndex() & kTypeIndexMask) | (object->IsPersistent() ? kPersistentBit : 0u);
        entry.padding = 0;
        m_Entries.push_back(entry);
    }
}

void GenericSlowGarbageCollector::FilterCandidates(bool keepNonPersistent)
{
    const RTTI& gameObjectType = *TypeOf<GameObject>();
    const RTTI& transformType = *TypeOf<Transform>();
    const RTTI& componentType = *TypeOf<Zolva::Component>();
    const RTTI& scriptType = *TypeOf<MonoBehaviour>();

    // erase_swap_back fills the gap with the last entry, so i stays put to examine that one next.
    // Only positions from i upwards change, which keeps the root indices already recorded below i
    // valid.
    for (size_t i = 0; i < m_Entries.size();)
    {
        Object& object = *m_Entries[i].object;
        const bool persistent = (m_Entries[i].bits & kPersistentBit) != 0;
        // Scene game objects and transforms hold no asset references beyond their components.
        if (!persistent && (object.IsDerivedFrom(gameObjectType) || object.IsDerivedFrom(transformType)))
        {
            m_Entries.erase_swap_back(m_Entries.begin() + i);
            continue;
        }
        if (IsAssetBundleClass(*object.GetType()))
        {
            // Without an entry a bundle object can never be listed as unused, so this pass does
            // not delete it.
            m_Entries.erase_swap_back(m_Entries.begin() + i);
            continue;
        }
        bool root = false;
        // Scene components are roots, but a script object without a game object is not: it
        // survives only if something reaches it or a test below makes it a root.
        if (!persistent && object.IsDerivedFrom(componentType))
            root = !object.IsDerivedFrom(scriptType) || static_cast<Zolva::Component&>(object).GetGameObject() != nullptr;
        if ((object.GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0 || object.IgnoreInUnusedAssetScan())
            root = true;
        if (keepNonPersistent && !persistent)
            root = true;
        if (root)
            MarkRoot((uint32_t)i);
        ++i;
    }
}

void GenericSlowGarbageCollector::CreateObjectMapping()
{
    // Asks for more than two buckets per entry, so 100 entries request 201. Roots are then left
    // out, since they are already reached and need no lookup.
    m_IDMap.reserve_buckets(m_Entries.size() * 2 + 1);
    for (uint32_t i = 0; i < (uint32_t)m_Entries.size(); ++i)
        if ((m_Entries[i].bits & kReachedBit) == 0)
            m_IDMap.insert(m_Entries[i].object->GetInstanceID(), i);
}

// Needs the id map, as these marks arrive as instance ids. They land on the stack instead of the
// root list, so a manager of a no-follow class is kept without its references being walked.
void GenericSlowGarbageCollector::MarkRoots()
{
    for (int index = 0; index < ManagerContext::kGlobalManagerCount; ++index)
        if (Object* manager = GetManagerPtrFromContext(index))
            MarkInstanceID(manager->GetInstanceID());

    if (IAssetBundle* bundles = GetAssetBundleInterface())
    {
        dynamic_array<InstanceID> inUse(kMemTempAlloc);
        bundles->CollectAssetBundleObjectsInUse(inUse);
        for (InstanceID id : inUse)
            MarkInstanceID(id);
    }
}

void GenericSlowGarbageCollector::WalkEntry(uint32_t index)
{
    Object& object = *m_Entries[index].object;
    const bool persistent = (m_Entries[index].bits & kPersistentBit) != 0;

    // A prefab is kept as a whole: a reached component marks its game object, which marks its
    // other components here.
    if (GameObject* gameObject = dynamic_zolva_cast<GameObject>(&object))
    {
        if (persistent)
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                if (Zolva::Component* component = gameObject->GetComponentAtIndex(i))
                    MarkInstanceID(component->GetInstanceID());
        return;
    }
    if (Transform* transform = dynamic_zolva_cast<Transform>(&object))
    {
        if (persistent && transform->GetGameObject() != nullptr)
            MarkInstanceID(transform->GetGameObject()->GetInstanceID());
        // Marking both children and parent spreads the mark over the whole tree, whichever
        // transform was reached first.
        for (Transform* child : transform->GetChildrenInternal())
            if (child != nullptr)
                MarkInstanceID(child->GetInstanceID());
        if (transform->GetParent() != nullptr)
            MarkInstanceID(transform->GetParent()->GetInstanceID());
        return;
    }
    if (Renderer* renderer = dynamic_zolva_cast<Renderer>(&object))
    {
        if (persistent && renderer->GetGameObject() != nullptr)
            MarkInstanceID(renderer->GetGameObject()->GetInstanceID());
        const int count = renderer->GetMaterialCount();
        // Materials are marked by id, so none has to be resolved to an object, in keeping with the
        // rule that marking loads nothing.
        for (int i = 0; i < count; ++i)
            MarkInstanceID(renderer->GetMaterialPPtr(i).GetInstanceID());
        return;
    }
    if (Zolva::Component* behaviour = dynamic_zolva_cast<MonoBehaviour>(&object))
    {
        if (persistent && behaviour->GetGameObject() != nullptr)
            MarkInstanceID(behaviour->GetGameObject()->GetInstanceID());
        const ScriptComponentServices* services = GetScriptComponentServices();
        if (services != nullptr && services->getScriptInstanceID != nullptr)
            MarkInstanceID(services->getScriptInstanceID(*behaviour));
        // The scan covers what the script object holds in managed memory, while the transfer below
        // covers its serialized fields. Without a scan state only the latter is followed.
        if (services != nullptr && services->scanBehaviour != nullptr && m_ScanState != nullptr)
            services->scanBehaviour(m_ScanState, *behaviour);
        // Serialized references of the script's fields.
        object.TransferPPtrRemap(m_Remap);
        return;
    }
    // Everything else, including mesh filters and materials: every reference it serializes.
    object.TransferPPtrRemap(m_Remap);
}

// Uses an explicit stack, so long reference chains do not deepen the call stack. Entries pushed
// before the call are drained along with the first root; the last loop finds work only when there
// were no roots at all.
void GenericSlowGarbageCollector::Traverse()
{
    uint32_t index;
    while (TakeSharedRoot(index))
    {
        WalkEntry(index);
        while (!m_Stack.empty())
        {
            const uint32_t next = m_Stack.back();
            m_Stack.pop_back();
            WalkEntry(next);
        }
    }
    // Entries marked outside the traversal (managers, scans, callbacks) are walked too.
    while (!m_Stack.empty())
    {
        const uint32_t next = m_Stack.back();
        m_Stack.pop_back();
        WalkEntry(next);
    }
}

// Reads the ids through the entries' object pointers, so it must run before anything is deleted.
void GenericSlowGarbageCollector::CollectUnreached(dynamic_array<InstanceID>& out)
{
    for (const Entry& entry : m_Entries)
        if ((entry.bits & kReachedBit) == 0)
            out.push_back(entry.object->GetInstanceID());
}

void UnloadUnusedAssets()
{
    // With false, a texture made at run time is deleted too unless something reaches it or its
    // hide flag protects it.
    CollectUnusedAssets(true, false);
}

void CollectUnusedAssets(bool firstFlag, bool keepNonPersistent)
{
    (void)firstFlag;
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    const size_t objectsAtStart = ObjectIDMap::Size();

    GenericSlowGarbageCollector marker;
    const ScriptComponentServices* services = GetScriptComponentServices();

    // 2. Find live objects.
    const Clock::time_point findStart = Clock::now();
    marker.BuildCandidates();
    marker.FilterCandidates(keepNonPersistent);
    const double findMs = MillisecondsSince(findStart);

    // 3. The id map of the entries still to be reached.
    const Clock::time_point mappingStart = Clock::now();
    marker.CreateObjectMapping();
    const double mappingMs = MillisecondsSince(mappingStart);

    // 4. Mark.
    const Clock::time_point markStart = Clock::now();
    marker.MarkRoots();
    if (services != nullptr && services->beginLivenessScan != nullptr)
        marker.SetScanState(services->beginLivenessScan(marker.GetEntries().size(), &ReportLiveManagedObjects, &marker));
    // Callbacks and the static-root scan run before Traverse, so that what they mark has its own
    // references walked as well.
    GetUnusedAssetCollectionCallbacks().Invoke(marker);
    if (marker.GetScanState() != nullptr && services->scanFromStaticRoots != nullptr)
        services->scanFromStaticRoots(marker.GetScanState());
    marker.Traverse();
    // The scan may end only now, because WalkEntry uses its state for each script object during
    // Traverse.
    if (marker.GetScanState() != nullptr && services->finishLivenessScan != nullptr)
        services->finishLivenessScan(marker.GetScanState());
    marker.SetScanState(nullptr);
    const double markMs = MillisecondsSince(markStart);

    // 5. Marking must never load anything.
    if (ObjectIDMap::Size() != objectsAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // 6. Delete.
    const Clock::time_point deleteStart = Clock::now();
    dynamic_array<InstanceID> unused(kMemTempAlloc);
    marker.CollectUnreached(unused);
    if (services != nullptr && services->unloadTeardown != nullptr)
    {
        // Every unused script object is torn down before the first deletion below. Each id is
        // looked up again, and one that no longer resolves is skipped.
        for (InstanceID id : unused)
        {
            Object* object = Object::IDToPointer(id);
            if (object != nullptr && object->Is<MonoBehaviour>())
                services->unloadTeardown(*static_cast<Zolva::Component*>(object));
        }
    }
    // Stores of transform trees whose root goes are dissolved first: the trees' transforms may be
    // deleted in different batches, and no store may keep listing a transform already freed.
    for (InstanceID id : unused)
    {
        // Index 0 is the root's place in its store; a transform further down the tree has a higher
        // index and is passed over.
        Transform* transform = dynamic_zolva_cast<Transform>(Object::IDToPointer(id));
        if (transform != nullptr && transform->GetHierarchyInternal() != nullptr && transform->GetHierarchyIndexInternal() == 0)
            DestroyHierarchyOfRoot(*transform);
    }
    DeleteObjectsInBatches(unused.data(), unused.size());
    const double deleteMs = MillisecondsSince(deleteStart);

    // 7. Report.
    const size_t objectsNow = ObjectIDMap::Size();
    // Prints the net change in loaded objects, not the length of the unused list: 5000 before and
    // 4200 now gives 800.
    PrintfConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                  (int)(objectsAtStart - objectsNow), (int)objectsNow);
    // The total is measured here, so it also includes work between the four timed phases and can
    // exceed their sum.
    PrintfConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                  MillisecondsSince(start), findMs, mappingMs, markMs, deleteMs);
}
