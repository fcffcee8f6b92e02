#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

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

    float AnimatedReceiveShadows(Object& target) { return BoolToAnimatedFloat(static_cast<Renderer&>(target).GetReceiveShadows()); }
    void AnimateReceiveShadows(Object& target, float value) { static_cast<Renderer&>(target).SetReceiveShadows(AnimatedFloatToBool(value)); }
    float AnimatedSortingOrder(Object& target) { return (float)static_cast<Renderer&>(target).GetSortingOrder(); }
    void AnimateSortingOrder(Object& target, float value) { static_cast<Renderer&>(target).SetSortingOrder((int16_t)AnimatedFloatToInt(value)); }
}

GenericPropertyBinding* GetRendererAnimationBinding()
{
    return g_RendererBinding;
}

// ---- BaseRenderer ----

BaseRenderer::BaseRenderer() : m_StaticBatchInfo{0, 0}, m_SortingWord(kDefaultSortingWord), m_CustomProperties(nullptr)
{
    m_RendererData.Reset(kRendererTypeDefault);
}

BaseRenderer::~BaseRenderer()
{
}

void BaseRenderer::SetSortingGroupIndex(uint32_t value, int slot)
{
    m_SortingWord = (m_SortingWord & 0x00000FFFFFFFFFFFull) | ((uint64_t)(value & 0xFFFFF) << 44);
}

void BaseRenderer::SetSortingGroupOrder(uint32_t value, int slot)
{
    m_SortingWord = (m_SortingWord & ~(0xFFFull << 32)) | ((uint64_t)(value & 0xFFF) << 32);
}

uint32_t BaseRenderer::ComputeSortingWordLow(int16_t sortingLayerValue, int16_t sortingOrder)
{
    const uint32_t layer = ((uint32_t)(uint16_t)sortingLayerValue << 16) ^ 0x80000000u;
    const uint32_t order = (uint16_t)((int32_t)sortingOrder + 32768);
    return layer | order;
}

// ---- Renderer ----

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Materials(label),
      m_MaterialProperties(label),
      m_Enabled(true),
      m_SortingOrder(0),
      m_SortingLayer(0),
      m_ReceiveShadows(true)
{
}

Transform* Renderer::GetTransformForRendering() const
{
    if (m_StaticBatchInfo.subMeshCount != 0)
        return m_StaticBatchRoot;
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
}

void Renderer::InitializeClass()
{
    IAnimation* animation = GetAnimationInterface();
    if (animation == nullptr || g_RendererBinding != nullptr)
        return;
    g_RendererBinding = ZOLVA_NEW(GenericPropertyBinding, kMemAnimation)();
    g_RendererBinding->AddProperty("m_ReceiveShadows", &ValueTypeRecord::Bool, &AnimatedReceiveShadows, &AnimateReceiveShadows, 0);
    g_RendererBinding->AddProperty("m_SortingOrder", &ValueTypeRecord::Int, &AnimatedSortingOrder, &AnimateSortingOrder, 1);
    animation->RegisterCustomBinding(*TypeOf<Renderer>(), kAnimationBindingType, g_RendererBinding);
}

void Renderer::CleanupClass()
{
    if (g_RendererBinding == nullptr)
        return;
    ZOLVA_DELETE(g_RendererBinding, kMemAnimation);
    g_RendererBinding = nullptr;
}

Renderer::~Renderer()
{
    // Sheets are reference counted atomically: render nodes on other threads may still hold them.
    if (m_CustomProperties != nullptr)
    {
        m_CustomProperties->Release();
        m_CustomProperties = nullptr;
    }
    for (ShaderPropertySheet*& sheet : m_MaterialProperties)
    {
        if (sheet != nullptr)
        {
            sheet->Release();
            sheet = nullptr;
        }
    }
    m_MaterialProperties.clear_dealloc();
    m_Materials.clear_dealloc();
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if (!m_MaterialProperties.empty())
    {
        for (size_t i = (size_t)count; i < m_MaterialProperties.size(); ++i)
            if (m_MaterialProperties[i] != nullptr)
                m_MaterialProperties[i]->Release();
        m_MaterialProperties.resize_initialized((size_t)count, nullptr);
    }
    m_Materials.resize_initialized((size_t)count, PPtr<Material>());
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index < 0 || (size_t)index >= m_Materials.size())
        return;
    m_Materials[index] = material;
}

void Renderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

void Renderer::SetMaterialProperties(int index, ShaderPropertySheet* sheet)
{
    if (index < 0 || (size_t)index >= m_Materials.size())
    {
        if (sheet != nullptr)
            sheet->Release();
        return;
    }
    if (m_MaterialProperties.empty())
        m_MaterialProperties.resize_initialized(m_Materials.size(), nullptr);
    if (m_MaterialProperties[index] != nullptr)
        m_MaterialProperties[index]->Release();
    m_MaterialProperties[index] = sheet;
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? (int)gameObject->GetLayer() : 0;
}

InstanceID Renderer::GetMaterialID(int index) const
{
    if (index < 0 || (size_t)index >= m_Materials.size())
        return kInstanceIDNone;
    return m_Materials[index].GetInstanceID();
}

int Renderer::FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags)
{
    if (FillRendererNodeBasics(*this, m_CustomProperties, queue, nodeIndex, writer, lodFade) < 0)
        return -1;
    queue.GetNode(nodeIndex).m_RendererInstanceID = GetInstanceID();
    return (int)nodeIndex;
}

void Renderer::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    UpdateSortingWord();
}

void Renderer::SetSortingLayerValue(int16_t value)
{
    m_SortingLayer = value;
    UpdateSortingWord();
}

void Renderer::UpdateSortingWord()
{
    m_SortingWord = (m_SortingWord & 0xFFFFFFFF00000000ull) | ComputeSortingWordLow(m_SortingLayer, m_SortingOrder);
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_StaticBatchInfo);
    TRANSFER(m_SortingLayer);
    TRANSFER(m_SortingOrder);
    TRANSFER(m_Materials);
    if (transfer.IsReading())
        UpdateSortingWord();
}
INSTANTIATE_TEMPLATE_TRANSFER(Renderer)
