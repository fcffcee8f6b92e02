/*
 * Ties a renderer component to the renderer scene: it decides when the component owns a scene
 * node, copies the component's state into that node and undoes all of it on removal.
 * UpdateSceneRegistration is the gate: enabling, load-awake and the allowed-in-scene switch lead
 * there, and it registers or unregisters by comparing what should be with m_SceneHandle, where -1
 * means no node. Once registered, setters write to the node directly or mark the renderer dirty
 * for the update manager, which refreshes the transform data. Class set-up must install the hooks
 * for player loop, hierarchy changes and animation first, and MainThreadCleanup must leave the
 * scene before destruction.
 */
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Camera/LODGroup.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererTransformInfo.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/BaseClasses/EventManager.h"

#include <climits>
#include <unordered_map>

ZOLVA_IMPLEMENT_CLASS(Renderer, 25, kClassAbstract)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

template<class TransferFunction>
void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSubMesh);
    TRANSFER(subMeshCount);
}

namespace
{
    GenericPropertyBinding* g_RendererBinding = nullptr;

    // The hidden identity transform, by instance ID: whatever destroys it, nobody holds a
    // dangling pointer.
    InstanceID g_InternalIdentityTransform = kInstanceIDNone;
    // Stays invalid until InitializeClass finds the hierarchy dispatch, so code that sets interest
    // tests it first.
    TransformHierarchyChangeDispatch::SystemIndex g_ParentHierarchySystem = TransformHierarchyChangeDispatch::kInvalidSystem;
    Renderer::ProbeAnchorReferenceFunction g_ProbeAnchorReference = nullptr;

    // Counts the registered renderers per game object, keyed by instance ID. An entry exists only
    // while its count is above zero: its creation turns on interest in parent changes for the
    // transform, and its removal turns it off. Renderers without a game object share the
    // kInstanceIDNone entry.
    std::unordered_map<InstanceID, int>& GameObjectRendererCounts()
    {
        static std::unordered_map<InstanceID, int> counts;
        return counts;
    }

    Transform* TransformOf(const Renderer& renderer)
    {
        GameObject* go = renderer.GetGameObject();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }

    // The geometry code's renderer query, answered from the update manager's data.
    const RendererTransformInfo* QueryRendererTransformInfo(Renderer& renderer)
    {
        // One record per thread is reused, so the returned pointer holds its values only until the
        // next query on the same thread. A caller comparing two renderers has to copy the first
        // result.
        static thread_local RendererTransformInfo info;
        const RendererData& data = renderer.GetTransformInfo();
        info.worldMatrix = data.m_WorldMatrix;
        info.worldAABB = data.m_WorldAABB;
        info.localAABB = data.m_LocalAABB;
        info.transform = renderer.GetRendererTransform();
        return &info;
    }

    // The player loop's steps: left-view calls at the end of the frame, renderer updates.
    void NotifyRenderersHiddenStep()
    {
        // The pointer form of the getter lets the step do nothing when there is no scene; the two
        // steps below rely on the same test for their managers.
        if (RendererScene* scene = GetRendererScenePtr())
            scene->EndFrameVisibility();
    }

    void ClearIntermediateRenderersStep()
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ClearIntermediateRenderers();
    }

    void UpdateAllRenderersStep()
    {
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->UpdateAll(GetRendererScene());
    }

    // "Renderer::kSystemParentHierarchy": a re-parented renderer leaves its sorting group.
    void OnRendererParentChanged(const TransformAccess* records, uint32_t count)
    {
        // Interest is set once per game object, not per renderer, so one record has to be spread
        // over all Renderer components of the object, and over each sorting-group slot of those.
        for (uint32_t i = 0; i < count; ++i)
        {
            if (records[i].hierarchy == nullptr)
                continue;
            Transform* transform = records[i].hierarchy->transforms[records[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
            if (go == nullptr)
                continue;
            for (size_t c = 0; c < go->GetComponentCount(); ++c)
            {
                Renderer* renderer = dynamic_zolva_cast<Renderer>(go->GetComponentAtIndex(c));
                if (renderer == nullptr)
                    continue;
                for (int slot = 0; slot < renderer->GetSortingGroupSlotCount(); ++slot)
                    renderer->SetSortingGroupIndex(BaseRenderer::kNoSortingGroup, slot);
            }
        }
    }

    float AnimatedReceiveShadows(Object& target) { return BoolToAnimatedFloat(static_cast<Renderer&>(target).GetReceiveShadows()); }
    void AnimateReceiveShadows(Object& target, float value) { static_cast<Renderer&>(target).SetReceiveShadows(AnimatedFloatToBool(value)); }
    float AnimatedSortingOrder(Object& target) { return (float)static_cast<Renderer&>(target).GetSortingOrder(); }
    // Goes through the rounding setter because animation curves deliver floats while the order is
    // a 16-bit integer.
    void AnimateSortingOrder(Object& target, float value) { static_cast<Renderer&>(target).SetSortingOrderFromAnimation(value); }

    RendererEmissionUpdateFunction g_RendererEmissionUpdate = nullptr;
}

void SetRendererEmissionUpdateFunction(RendererEmissionUpdateFunction function)
{
    g_RendererEmissionUpdate = function;
}

RendererEmissionUpdateFunction GetRendererEmissionUpdateFunction()
{
    return g_RendererEmissionUpdate;
}

GenericPropertyBinding* GetRendererAnimationBinding()
{
    return g_RendererBinding;
}

// ---- BaseRenderer ----

BaseRenderer::BaseRenderer(uint32_t rendererType) : m_StaticBatchInfo{0, 0}, m_CustomProperties(nullptr)
{
    // Reset comes first because the next line replaces the whole flag word: the type goes into the
    // bits of kRendererTypeMask and the defaults fill the rest. The Renderer constructor then
    // changes only its probe and motion-vector fields.
    m_RendererData.Reset(rendererType);
    m_RendererData.m_Flags = (rendererType & RendererData::kRendererTypeMask) | kBaseRendererDefaultFlags;
}

BaseRenderer::~BaseRenderer()
{
}

// The group word packs the index into the upper 20 bits and the order into the lower 12, and each
// setter keeps the other part. Index 5 gives 0x5000, and order 3 after it gives 0x5003. Larger
// values are cut to their field, and the slot makes no difference here.
void BaseRenderer::SetSortingGroupIndex(uint32_t value, int slot)
{
    m_RendererData.m_SortingGroup = (m_RendererData.m_SortingGroup & 0xFFFu) | ((value & 0xFFFFFu) << 12);
}

void BaseRenderer::SetSortingGroupOrder(uint32_t value, int slot)
{
    m_RendererData.m_SortingGroup = (m_RendererData.m_SortingGroup & ~0xFFFu) | (value & 0xFFFu);
}

// Splits a combined 64-bit word: the low half is the layer and order key, the high half the group
// word. For example 0x0000500380008000 gives key 0x80008000 and group 0x5003, which is group index
// 5 with group order 3.
void BaseRenderer::SetSortingWord(uint64_t value)
{
    m_RendererData.m_SortingKey = (uint32_t)value;
    m_RendererData.m_SortingGroup = (uint32_t)(value >> 32);
}

// Maps two signed values to one unsigned key whose plain comparison sorts by layer first and then
// by order. Flipping the top bit and adding 32768 move negative values below positive ones. Layer
// 0 with order 0 gives 0x80008000; layer -1 with order 5 gives 0x7FFF8005, which is smaller, so
// the lower layer sorts first despite its higher order.
uint32_t BaseRenderer::ComputeSortingWordLow(int16_t sortingLayerValue, int16_t sortingOrder)
{
    const uint32_t layer = ((uint32_t)(uint16_t)sortingLayerValue << 16) ^ 0x80000000u;
    const uint32_t order = (uint16_t)((int32_t)sortingOrder + 32768);
    return layer | order;
}

// ---- Renderer: construction and class set-up ----

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode, uint32_t rendererType)
    : Super(label, mode),
      BaseRenderer(rendererType),
      m_Materials(label),
      m_SceneHandle(-1),
      m_PerMaterialCustomProperties(label),
      m_LightProbeTetrahedronHint(-1),
      m_LODGroup(nullptr),
      m_TextureStreamingIndex(-1),
      m_Enabled(1),
      m_AllowedInScene(1),
      m_LastTransformUpdateFrame(-1),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_SortingLayer(0)
{
    // Motion vectors 1, reflection-probe usage 1, light-probe usage 1.
    m_RendererData.m_Flags = (m_RendererData.m_Flags & ~0x3EC00u) | 0xA400u;
}

void Renderer::InitializeClass()
{
    // Message registration has its own flag, which CleanupClass leaves set, so a later set-up does
    // not register the handlers twice. The other hooks are cleared by the cleanup and installed
    // again.
    static bool s_MessagesRegistered = false;
    if (!s_MessagesRegistered)
    {
        REGISTER_MESSAGE_VOID(Renderer, kOnLayersChanged, OnLayersChanged);
        REGISTER_MESSAGE_VOID(Renderer, kOnCullSceneChanged, OnCullSceneChanged);
        s_MessagesRegistered = true;
    }
    SetRendererTransformInfoQuery(&QueryRendererTransformInfo);
    GetPlayerGraphicsServices().notifyRenderersHidden = &NotifyRenderersHiddenStep;
    GetPlayerGraphicsServices().updateAllRenderers = &UpdateAllRenderersStep;
    GetPlayerGraphicsServices().clearIntermediateRenderers = &ClearIntermediateRenderersStep;
    // Without a dispatch the index stays invalid, and a later call can still register the system.
    if (g_ParentHierarchySystem == TransformHierarchyChangeDispatch::kInvalidSystem)
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            g_ParentHierarchySystem = dispatch->RegisterSystem("Renderer::kSystemParentHierarchy", kHierarchyChangeParent, &OnRendererParentChanged);
    // The animation bindings come last because this return skips them when there is no animation
    // module or when they exist already; everything above it is installed either way.
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || g_RendererBinding != nullptr)
        return;
    RegisterRendererMaterialBindings();
    g_RendererBinding = ZOLVA_NEW(GenericPropertyBinding, kMemAnimation)();
    g_RendererBinding->AddProperty("m_ReceiveShadows", &ValueTypeRecord::Bool, &AnimatedReceiveShadows, &AnimateReceiveShadows, 0);
    g_RendererBinding->AddProperty("m_SortingOrder", &ValueTypeRecord::Int, &AnimatedSortingOrder, &AnimateSortingOrder, 1);
    animation->RegisterCustomBinding(*TypeOf<Renderer>(), kAnimationBindingType, g_RendererBinding);
}

void Renderer::CleanupClass()
{
    // The hidden identity transform's game object goes with the class: nothing else frees it.
    DestroyInternalIdentityTransform();
    // Each hook is cleared only while it still points at this unit's function, so a replacement
    // installed by other code survives the cleanup.
    if (renderer_transform_detail::QuerySlot() == &QueryRendererTransformInfo)
        SetRendererTransformInfoQuery(nullptr);
    if (GetPlayerGraphicsServices().notifyRenderersHidden == &NotifyRenderersHiddenStep)
        GetPlayerGraphicsServices().notifyRenderersHidden = nullptr;
    if (GetPlayerGraphicsServices().updateAllRenderers == &UpdateAllRenderersStep)
        GetPlayerGraphicsServices().updateAllRenderers = nullptr;
    if (GetPlayerGraphicsServices().clearIntermediateRenderers == &ClearIntermediateRenderersStep)
        GetPlayerGraphicsServices().clearIntermediateRenderers = nullptr;
    g_InternalIdentityTransform = kInstanceIDNone;
    if (g_ParentHierarchySystem != TransformHierarchyChangeDispatch::kInvalidSystem)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->UnregisterSystem(g_ParentHierarchySystem);
        g_ParentHierarchySystem = TransformHierarchyChangeDispatch::kInvalidSystem;
    }
    CleanupRendererMaterialBindings();
    if (g_RendererBinding == nullptr)
        return;
    ZOLVA_DELETE(g_RendererBinding, kMemAnimation);
    g_RendererBinding = nullptr;
}

// Called on each registration, since a statically batched renderer without a root needs this
// transform. The lookup by ID makes repeated calls cheap, and also builds a new object if the
// earlier one has been destroyed.
void Renderer::CreateIdentityTransform()
{
    if (GetInternalIdentityTransform() != nullptr)
        return;
    GameObject* go = CreateObjectFromCode<GameObject>(kMemBaseObject);
    go->Reset();
    go->AwakeFromLoad(kAwakeFromLoadAfterClone);
    go->SetName("InternalIdentityTransform");
    // Not awakened: it joins no scene, so no scene unload can take it away.
    Transform* transform = CreateObjectFromCode<Transform>(kMemBaseObject);
    transform->Reset();
    go->AddComponentInternal(transform);
    go->SetHideFlags(0x7D);
    g_InternalIdentityTransform = transform->GetInstanceID();
}

void Renderer::DestroyInternalIdentityTransform()
{
    if (Transform* identity = GetInternalIdentityTransform())
        if (GameObject* go = identity->GetGameObject())
            DestroyObjectHighLevel(go, true);
    g_InternalIdentityTransform = kInstanceIDNone;
}

Transform* Renderer::GetInternalIdentityTransform()
{
    return g_InternalIdentityTransform != kInstanceIDNone
        ? dynamic_zolva_cast<Transform>(Object::IDToPointer(g_InternalIdentityTransform)) : nullptr;
}

int Renderer::GetParentHierarchySystem()
{
    return g_ParentHierarchySystem == TransformHierarchyChangeDispatch::kInvalidSystem ? -1 : (int)g_ParentHierarchySystem;
}

// The function receives an anchor's instance ID and a change of 1 or -1. While none is set,
// anchors are not counted.
void Renderer::SetProbeAnchorReferenceFunction(ProbeAnchorReferenceFunction function)
{
    g_ProbeAnchorReference = function;
}

// Returns 0 for an object with no registered renderer, since such objects have no entry.
int Renderer::GetGameObjectRendererCount(InstanceID gameObject)
{
    std::unordered_map<InstanceID, int>::const_iterator it = GameObjectRendererCounts().find(gameObject);
    return it != GameObjectRendererCounts().end() ? it->second : 0;
}

Renderer::~Renderer()
{
    // Sheets are reference counted atomically: render nodes on other threads may still hold them.
    if (m_CustomProperties != nullptr)
    {
        m_CustomProperties->Release();
        m_CustomProperties = nullptr;
    }
    for (ShaderPropertySheet*& sheet : m_PerMaterialCustomProperties)
    {
        if (sheet != nullptr)
        {
            sheet->Release();
            sheet = nullptr;
        }
    }
    m_PerMaterialCustomProperties.clear_dealloc();
    m_Materials.clear_dealloc();
}

// The LOD group goes first, while the scene node can still be updated. The base cleanup goes last
// because leaving the scene still needs m_GameObject, both for the key of the renderer count and
// for the invisible message.
void Renderer::MainThreadCleanup()
{
    RemoveFromLODGroup();
    RemoveFromScene();
    Super::MainThreadCleanup();
}

// The node is refreshed after the pointer is cleared, so its LOD index and mask fall back to the
// values of a renderer outside any group.
void Renderer::RemoveFromLODGroup()
{
    if (m_LODGroup != nullptr)
        LODGroup::RemoveRenderer(*m_LODGroup, *this);
    m_LODGroup = nullptr;
    RefreshNodeLODData();
}

void Renderer::RefreshNodeLODData()
{
    if (IsInScene())
        UpdateNodeLODData(GetRendererScene().GetNode(m_SceneHandle));
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only a renderer registered before this call moves its anchor reference: one registered by
    // this very call took its reference for m_ProbeAnchor already.
    const bool wasRegistered = IsInScene();
    // Reading the stream fills fields without their setters, so registration, sorting key and node
    // flags are brought in line here.
    RefreshSceneRegistration();
    if (IsInScene() && wasRegistered && m_PreviousProbeAnchor != m_ProbeAnchor && g_ProbeAnchorReference != nullptr)
    {
        // Moves the reference from the anchor held before the read to the one just loaded: with A
        // replaced by B, A gets -1 and B gets 1.
        g_ProbeAnchorReference(m_PreviousProbeAnchor.GetInstanceID(), -1);
        g_ProbeAnchorReference(m_ProbeAnchor.GetInstanceID(), 1);
    }
    m_PreviousProbeAnchor = PPtr<Transform>();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded data may claim more batched submeshes than there are materials; 5 submeshes with 2
    // materials become 2. With no materials the count becomes 0, which also makes the renderer use
    // its own transform again.
    m_StaticBatchInfo.subMeshCount = std::min<uint16_t>(m_StaticBatchInfo.subMeshCount, (uint16_t)m_Materials.size());
}

void Renderer::SmartReset()
{
    Super::SmartReset();
    SetMaterialCount(1);
}

// ---- Renderer: registration ----

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled != 0 && m_AllowedInScene != 0 && m_GameObject != nullptr && m_GameObject->IsActive();
}

// Only the flag changes here; the scene follows through the shared check, so an enabled renderer
// on an inactive game object still stays out.
void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneRegistration();
}

void Renderer::SetAllowedInScene(bool allowed)
{
    m_AllowedInScene = allowed ? 1 : 0;
    UpdateSceneRegistration();
}

// Compares the wanted state with the handle, so calling it again without a change does nothing. If
// registration failed, the handle is still -1 and the next call tries again.
void Renderer::UpdateSceneRegistration()
{
    const bool should = ShouldBeInScene();
    if (should && m_SceneHandle == -1)
        RegisterInScene();
    else if (!should && m_SceneHandle != -1)
        UnregisterFromScene();
}

// Does more than UpdateSceneRegistration: the sorting key is rebuilt even out of the scene, and a
// node that existed before gets its shadow and occludee bits rewritten, which the registration
// check alone would leave stale.
void Renderer::RefreshSceneRegistration()
{
    UpdateSceneRegistration();
    UpdateSortingKey();
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    WriteShadowAndOccludee(node);
}

void Renderer::RemoveFromScene()
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    // AddRenderer can leave a renderer without a handle, so a handle of -1 does not prove that the
    // scene has no record of it. The pending entry has to go too, or the scene would keep a
    // pointer to a destroyed renderer.
    if (m_SceneHandle == -1)
        scene->RemovePendingRenderer(*this);
    else
        UnregisterFromScene();
}

void Renderer::WriteWillRenderObjectBit(SceneNode& node, uint32_t messageMask) const
{
    // The mask has 32 bits, so an ID outside 0 to 31 has no bit in it, and shifting by such an
    // amount would be undefined. The range test must therefore come before the shift. An untracked
    // message counts as not wanted.
    const int id = kOnWillRenderObject.messageID;
    const bool wants = (kOnWillRenderObject.options & MessageIdentifier::kTracked) != 0 && id >= 0 && id < 32
        && (messageMask & (1u << id)) != 0;
    node.m_RendererFlags = wants ? (node.m_RendererFlags | kSceneNodeWillRenderObject) : (node.m_RendererFlags & ~kSceneNodeWillRenderObject);
}

void Renderer::UpdateNodeLODData(SceneNode& node) const
{
    // Outside any group both are 0; the flag bits above the index stay.
    uint32_t index = 0, mask = 0;
    LODGroup::GetLODIndexAndMask(m_LODGroup, *this, index, mask);
    node.m_Flags = (node.m_Flags & ~SceneNode::kFlagLODGroupMask) | (index & SceneNode::kFlagLODGroupMask);
    node.m_LODIndexMask = mask;
    // The LOD-data array: the one manager's.
    node.m_LODData &= ~0xFFFFu;
}

void Renderer::WriteShadowAndOccludee(SceneNode& node) const
{
    node.m_Flags = (node.m_Flags & ~SceneNode::kFlagShadowCastingMask) | ((uint32_t)GetCastShadows() << SceneNode::kFlagShadowCastingShift);
    node.m_RendererFlags = (node.m_RendererFlags & ~kSceneNodeDynamicOccludee) | (GetDynamicOccludee() ? kSceneNodeDynamicOccludee : 0u);
}

// Adds the renderer to the scene first, since the remaining steps write to the node or depend on
// the handle. If the scene gives no handle, nothing else is registered and there is nothing to
// undo. UnregisterFromScene has to mirror each step that follows.
void Renderer::RegisterInScene()
{
    CreateIdentityTransform();
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(*this);
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = scene.GetNode(m_SceneHandle);
    WriteWillRenderObjectBit(node, m_GameObject != nullptr ? m_GameObject->GetSupportedMessages() : 0);
    WriteShadowAndOccludee(node);
    UpdateNodeLODData(node);
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->AddRenderer(*this);
    // Drops the frame number left from an earlier registration before the update manager takes the
    // renderer in.
    m_LastTransformUpdateFrame = -1;
    GetRendererUpdateManager().AddRendererInterest(*this);

    const InstanceID goID = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : kInstanceIDNone;
    std::unordered_map<InstanceID, int>& counts = GameObjectRendererCounts();
    std::unordered_map<InstanceID, int>::iterator it = counts.find(goID);
    // Only the first renderer of a game object turns on the interest in parent changes. With three
    // renderers the count goes 1, 2, 3 and the dispatch is told once.
    if (it != counts.end())
        ++it->second;
    else
    {
        counts.emplace(goID, 1);
        Transform* transform = TransformOf(*this);
        if (transform != nullptr && g_ParentHierarchySystem != TransformHierarchyChangeDispatch::kInvalidSystem)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(transform->GetTransformAccess(), g_ParentHierarchySystem, true);
    }
    AddProbeAnchorReference();
    // Without a game object there is no mask to copy, so all 64 bits are set.
    scene.GetNode(m_SceneHandle).m_SceneCullingMask = m_GameObject != nullptr ? m_GameObject->GetSceneCullingMask() : ~(uint64_t)0;
}

void Renderer::UnregisterFromScene()
{
    // An index of -1 means the streaming manager does not hold this renderer.
    if (m_TextureStreamingIndex != -1)
        if (TextureStreamingManager* streaming = GetTextureStreamingManager())
            streaming->RemoveRenderer(*this);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RemoveRendererInterest(*this);

    // Visibility is read before the node is removed and reported afterwards, so code run by the
    // message finds the handle already at -1 instead of one that belongs to a removed node.
    const bool wasVisible = IsVisibleFlagSet();
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        BecameInvisible();

    const InstanceID goID = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : kInstanceIDNone;
    std::unordered_map<InstanceID, int>& counts = GameObjectRendererCounts();
    std::unordered_map<InstanceID, int>::iterator it = counts.find(goID);
    // The interest ends with the last renderer of the game object, as the entry is erased. The
    // hierarchy is tested as well because a transform without one has no position in it to clear
    // the interest on.
    if (it != counts.end() && --it->second <= 0)
    {
        counts.erase(it);
        Transform* transform = TransformOf(*this);
        if (transform != nullptr && transform->GetHierarchyInternal() != nullptr
            && g_ParentHierarchySystem != TransformHierarchyChangeDispatch::kInvalidSystem)
            GetTransformHierarchyChangeDispatch().SetSystemInterested(transform->GetTransformAccess(), g_ParentHierarchySystem, false);
    }
    RemoveProbeAnchorReference();
}

// Out of the scene there is nothing to mark.
void Renderer::SetDirty()
{
    if (IsInScene())
        GetRendererUpdateManager().SetRendererDirty(*this);
}

// The flag is set before anything is told, so handlers that ask see the new state. Event listeners
// hear of it before the game object's message; BecameInvisible uses the opposite order.
void Renderer::BecameVisible()
{
    m_RendererData.m_Flags |= kVisibleBit;
    EventManager::FireEvent(*this, kObjectEventBecameVisible);
    if (m_GameObject != nullptr)
        SendMessage(kOnBecameVisible);
}

void Renderer::BecameInvisible()
{
    m_RendererData.m_Flags &= ~kVisibleBit;
    if (m_GameObject != nullptr)
        SendMessage(kOnBecameInvisible);
    EventManager::FireEvent(*this, kObjectEventBecameInvisible);
}

// Takes the new mask as an argument instead of asking the game object for it. Without a node
// nothing is written, as registration reads the mask itself.
void Renderer::OnMessageMaskChanged(uint32_t mask)
{
    if (IsInScene())
        WriteWillRenderObjectBit(GetRendererScene().GetNode(m_SceneHandle), mask);
}

int Renderer::GetLayer() const
{
    return m_GameObject != nullptr ? (int)m_GameObject->GetLayer() : 0;
}

void Renderer::OnLayersChanged()
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).m_Layer = GetLayer();
}

void Renderer::OnCullSceneChanged()
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).m_SceneCullingMask = m_GameObject != nullptr ? m_GameObject->GetSceneCullingMask() : ~(uint64_t)0;
}

// Writes the mask of each transform's scene into the nodes of its registered renderers, then
// descends. A transform without a scene or game object is skipped, but its children are still
// visited.
void Renderer::UpdateSceneMaskRecursive(Transform& root)
{
    GameObject* go = root.GetGameObject();
    ZolvaScene* scene = root.GetScene();
    if (go != nullptr && scene != nullptr)
    {
        for (size_t c = 0; c < go->GetComponentCount(); ++c)
        {
            Renderer* renderer = dynamic_zolva_cast<Renderer>(go->GetComponentAtIndex(c));
            if (renderer != nullptr && renderer->IsInScene())
                GetRendererScene().GetNode(renderer->m_SceneHandle).m_SceneCullingMask = scene->GetSceneCullingMask();
        }
    }
    for (Transform* child : root.GetChildrenInternal())
        if (child != nullptr)
            UpdateSceneMaskRecursive(*child);
}

// ---- Renderer: transform ----

Transform* Renderer::GetRendererTransform() const
{
    // A submesh count above 0 marks a statically batched renderer, which is placed by its batch
    // root and not by its own transform. With no root it gets the hidden identity transform, which
    // can be null if none has been created.
    if (m_StaticBatchInfo.subMeshCount == 0)
        return TransformOf(*this);
    Transform* root = m_StaticBatchRoot;
    return root != nullptr ? root : GetInternalIdentityTransform();
}

Matrix4x4f Renderer::GetRendererTransformMatrix() const
{
    Transform* transform = GetRendererTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
}

const RendererData& Renderer::GetTransformInfo()
{
    // Brings the data up to date before handing it out. The result refers to the member itself, so
    // later updates show through it.
    GetRendererUpdateManager().UpdateRendererNow(*this, GetRendererScene());
    return m_RendererData;
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_StaticBatchInfo = StaticBatchInfo { firstSubMesh, subMeshCount };
}

void Renderer::ClearStaticBatchInfo()
{
    m_StaticBatchInfo = StaticBatchInfo { 0, 0 };
    SetDirty();
}

void Renderer::SetLocalAABB(const AABB& box)
{
    m_RendererData.m_LocalAABB = box;
    SetDirty();
}

// ---- Renderer: materials ----

PPtr<Material> Renderer::GetMaterialPPtr(int index) const
{
    if (index < 0 || (size_t)index >= m_Materials.size())
        return PPtr<Material>();
    return m_Materials[index];
}

// Sheets beyond the new count are released before the array shrinks, or their references would be
// lost. Going from 4 materials to 2 releases sheets 2 and 3 and lowers a static batch of 3
// submeshes to 2. New slots start out null, and a negative count acts as 0. An unchanged count
// returns early without marking the renderer dirty.
void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if ((size_t)count == m_Materials.size())
        return;
    if (!m_PerMaterialCustomProperties.empty() && m_PerMaterialCustomProperties.size() != (size_t)count)
    {
        for (size_t i = (size_t)count; i < m_PerMaterialCustomProperties.size(); ++i)
            if (m_PerMaterialCustomProperties[i] != nullptr)
                m_PerMaterialCustomProperties[i]->Release();
        m_PerMaterialCustomProperties.resize_initialized((size_t)count, nullptr);
    }
    m_Materials.resize_initialized((size_t)count, PPtr<Material>());
    m_StaticBatchInfo.subMeshCount = std::min<uint16_t>(m_StaticBatchInfo.subMeshCount, (uint16_t)count);
    SetDirty();
}

// Replaces an existing slot only and reports false for any other index; growing the array is left
// to SetMaterialCount.
bool Renderer::SetMaterialSlot(int index, InstanceID material)
{
    if (index < 0 || (size_t)index >= m_Materials.size())
        return false;
    m_Materials[index] = PPtr<Material>(material);
    return true;
}

// Returns the slot's material when it already is this renderer's instance; otherwise stores the
// new instance in the slot. An index past the end starts from a null material and grows the array:
// with 2 materials and index 4 there are then 5 slots, of which 2 and 3 are null.
Material* Renderer::GetOrCreateMaterialInstance(int index)
{
    if (index < 0)
        return nullptr;
    Material* slot = (size_t)index < m_Materials.size() ? (Material*)m_Materials[index] : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(slot, *this, false);
    if (instance == nullptr)
        return nullptr;
    if (instance == slot)
        return instance;
    // Taking the larger count keeps an index inside the array from shrinking it.
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    SetMaterialSlot(index, instance->GetInstanceID());
    return instance;
}

// Takes over the caller's reference without adding one, and releases the sheet held before. Null
// just clears it.
void Renderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

void Renderer::SetMaterialProperties(int index, ShaderPropertySheet* sheet)
{
    // The reference is handed over even when the index is invalid, so it is released here; the
    // caller must not release it again.
    if (index < 0 || (size_t)index >= m_Materials.size())
    {
        if (sheet != nullptr)
            sheet->Release();
        return;
    }
    // The sheet array is created on first use, so renderers without per-material properties carry
    // none.
    if (m_PerMaterialCustomProperties.empty())
        m_PerMaterialCustomProperties.resize_initialized(m_Materials.size(), nullptr);
    if (m_PerMaterialCustomProperties[index] != nullptr)
        m_PerMaterialCustomProperties[index]->Release();
    m_PerMaterialCustomProperties[index] = sheet;
}

int Renderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    // A negative result ends the fill before the LOD and probe data are written, and the caller
    // gets -1 in place of the node index.
    if (FillRendererNodeBasics(*this, m_CustomProperties, queue, nodeIndex, writer, lodFade) < 0)
        return -1;
    // The levels of the renderer's LOD group that list it (0 outside a group): light probes for
    // LOD renderers read it.
    uint32_t lodIndex = 0, lodMask = 0;
    LODGroup::GetLODIndexAndMask(m_LODGroup, *this, lodIndex, lodMask);
    queue.GetNode(nodeIndex).m_LODCrossFade = (uint8_t)lodMask;
    queue.GetNode(nodeIndex).m_RendererInstanceID = GetInstanceID();
    FillRendererLightProbeSample(*this, queue.GetNode(nodeIndex));
    return (int)nodeIndex;
}

// ---- Renderer: sorting ----

void Renderer::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::SetSortingLayerValue(int16_t value)
{
    m_SortingLayer = value;
    UpdateSortingKey();
}

void Renderer::SetSortingOrderFromAnimation(float value)
{
    // Half up: a negative sum is stepped down by just under one before truncation. The step is
    // taken in double precision: in float, -2.0 - 0.99999994 would round to -3.
    double r = (double)value + 0.5;
    // Examples: 2.5 becomes 3.0 and gives 3; -2.5 becomes -2.0, is stepped to -2.99999994 and
    // truncates to -2; -2.6 becomes -2.1, then -3.09999994, and gives -3. Truncation goes toward
    // zero, so without the step -2.6 would give -2.
    if (r < 0.0)
        r -= 0.99999994;
    // Out-of-range and NaN values saturate instead of overflowing the conversion.
    const int n = r != r ? 0 : r >= 2147483647.0 ? INT_MAX : r <= -2147483648.0 ? INT_MIN : (int)r;
    // An animation may deliver the same order frame after frame, and then the key need not be
    // rebuilt.
    if ((int16_t)n == m_SortingOrder)
        return;
    m_SortingOrder = (int16_t)n;
    UpdateSortingKey();
}

ShaderPropertySheet* Renderer::GetWritableCustomProperties()
{
    return GetWritablePropertySheet(m_CustomProperties, kMemShader);
}

void Renderer::UpdateSortingKey()
{
    // Only the low half of the sorting word is rebuilt; the group index and order keep their
    // values.
    m_RendererData.m_SortingKey = ComputeSortingWordLow(m_SortingLayer, m_SortingOrder);
    // The sorting-group module updates the renderer's group when one is assigned; it has no
    // other state here.
}

int Renderer::GetSortingLayerID() const
{
    // Looked up from the layer value, not read from m_SortingLayerID, so it follows
    // SetSortingLayerValue. Gives 0 without a tag manager.
    TagManager* tags = GetTagManager();
    return tags != nullptr ? (int)tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer) : 0;
}

// ---- Renderer: probes ----

void Renderer::AddProbeAnchorReference()
{
    if (g_ProbeAnchorReference != nullptr && m_ProbeAnchor.GetInstanceID() != kInstanceIDNone)
        g_ProbeAnchorReference(m_ProbeAnchor.GetInstanceID(), 1);
}

void Renderer::RemoveProbeAnchorReference()
{
    if (g_ProbeAnchorReference != nullptr && m_ProbeAnchor.GetInstanceID() != kInstanceIDNone)
        g_ProbeAnchorReference(m_ProbeAnchor.GetInstanceID(), -1);
}

// References are held only while in the scene, so outside it just the pointer changes and
// registration takes the reference later. Both helpers read m_ProbeAnchor, so the old reference
// must be dropped before the assignment and the new one taken after it.
void Renderer::SetProbeAnchor(Transform* anchor)
{
    if (IsInScene())
        RemoveProbeAnchorReference();
    m_ProbeAnchor = anchor;
    if (IsInScene())
        AddProbeAnchorReference();
}

void RunRendererTypeTransformCallback(Renderer& renderer, AABB& out)
{
    // Going through GetTransformInfo makes the copied box current, even when an update was still
    // due.
    out = renderer.GetTransformInfo().m_WorldAABB;
}

namespace
{
    // One byte of the stream holding a field of m_Flags: read with the field's current value as
    // default, stored back masked to the field's width.
    template<class TransferFunction>
    void TransferFlagByte(TransferFunction& transfer, uint32_t& flags, uint32_t mask, uint32_t shift, const char* name, uint32_t metaFlags)
    {
        uint8_t value = (uint8_t)((flags & mask) >> shift);
        transfer.Transfer(value, name, metaFlags);
        // Only the bits under the mask are replaced, so reading one field cannot disturb its
        // neighbours in the shared flag word, even if the stored byte is too large for the field.
        if (transfer.IsReading())
            flags = (flags & ~mask) | (((uint32_t)value << shift) & mask);
    }

    const uint32_t kRendererMetaHidden = 0x100;
}

// The same code reads and writes, so the order of the calls is the layout of the stream and must
// not change. Members are set directly, without their setters; registration and the scene node
// catch up in AwakeFromLoad.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored as "bool"; kept as a byte.
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kTransferMetaFlag0x1);
    m_Enabled = enabled ? 1 : 0;
    uint32_t& flags = m_RendererData.m_Flags;
    TransferFlagByte(transfer, flags, kCastShadowsMask, kCastShadowsShift, "m_CastShadows", 0);
    TransferFlagByte(transfer, flags, kReceiveShadowsBit, 8, "m_ReceiveShadows", kRendererMetaHidden);
    TransferFlagByte(transfer, flags, kDynamicOccludeeBit, 18, "m_DynamicOccludee", kRendererMetaHidden);
    TransferFlagByte(transfer, flags, kMotionVectorsMask, kMotionVectorsShift, "m_MotionVectors", 0);
    TransferFlagByte(transfer, flags, kLightProbeUsageMask, kLightProbeUsageShift, "m_LightProbeUsage", 0);
    TransferFlagByte(transfer, flags, kReflectionProbeUsageMask, kReflectionProbeUsageShift, "m_ReflectionProbeUsage", 0);
    // The single-byte fields above are padded here before the wider values start.
    transfer.Align();
    transfer.Transfer(m_RendererData.m_RenderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_RendererData.m_LightmapIndex, "m_LightmapIndex", kTransferMetaReferenceFields);
    transfer.Transfer(m_RendererData.m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kTransferMetaReferenceFields);
    // The lightmap vectors pass through temporary wrappers, so on reading they have to be copied
    // back below, or the loaded values would be lost.
    SerializedVector4f st(m_RendererData.m_LightmapST);
    transfer.Transfer(st, "m_LightmapTilingOffset", kTransferMetaReferenceFields);
    SerializedVector4f stDynamic(m_RendererData.m_LightmapSTDynamic);
    transfer.Transfer(stDynamic, "m_LightmapTilingOffsetDynamic", kTransferMetaReferenceFields);
    if (transfer.IsReading())
    {
        m_RendererData.m_LightmapST = st.Get();
        m_RendererData.m_LightmapSTDynamic = stDynamic.Get();
    }
    TRANSFER(m_Materials);
    transfer.Transfer(m_StaticBatchInfo, "m_StaticBatchInfo", kTransferMetaFlag0x1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kTransferMetaFlag0x1);
    // The anchor held before the read is the one whose reference the next load-awake moves.
    if (transfer.IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    TRANSFER(m_ProbeAnchor);
    TRANSFER(m_LightProbeVolumeOverride);
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kTransferMetaReferenceFields);
    // The layer is stored before the order.
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kTransferMetaFlag0x1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kTransferMetaFlag0x1);
    transfer.Align();
    // The packed key is not stored, so it is derived again once both layer and order have been
    // read.
    if (transfer.IsReading())
        UpdateSortingKey();
}
INSTANTIATE_TEMPLATE_TRANSFER(Renderer)
