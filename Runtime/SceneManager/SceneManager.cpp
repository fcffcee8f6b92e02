#include "Runtime/SceneManager/SceneManager.h"

#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    RuntimeSceneManager* g_SceneManager = nullptr;

    void CreateSceneManager(void*)
    {
        if (g_SceneManager == nullptr)
            g_SceneManager = ZOLVA_NEW(RuntimeSceneManager, kMemSceneManager)();
    }

    void DestroySceneManager(void*)
    {
        ZOLVA_DELETE(g_SceneManager, kMemSceneManager);
        g_SceneManager = nullptr;
    }

    StaticInitRegistration s_SceneManagerInit(&CreateSceneManager, &DestroySceneManager, 0);
}

ZolvaScene::ZolvaScene()
    : m_CullingMask(~(uint64_t)0), m_RegisteredGameObjects(0)
{
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
    m_Roots.owner = nullptr;
}

ZolvaScene::~ZolvaScene()
{
    // Root transforms still listed must not keep pointing at this scene.
    SceneRootListNode* node = m_Roots.next;
    while (node != &m_Roots)
    {
        SceneRootListNode* next = node->next;
        node->next = nullptr;
        node->previous = nullptr;
        if (node->owner != nullptr)
            node->owner->SetSceneInternal(nullptr);
        node = next;
    }
}

void ZolvaScene::AddRootTransform(ZolvaScene* scene, Transform* transform)
{
    if (scene == nullptr || transform == nullptr)
        return;
    SceneRootListNode& node = transform->GetSceneRootNode();
    if (node.IsInList())
        return;
    SceneRootListNode& head = scene->m_Roots;
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
    transform->SetSceneInternal(scene);
    if (transform->GetGameObject() != nullptr)
        ++scene->m_RegisteredGameObjects;
}

void ZolvaScene::RemoveRootTransform(Transform* transform, ZolvaScene*)
{
    if (transform == nullptr)
        return;
    SceneRootListNode& node = transform->GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }
    transform->SetSceneInternal(nullptr);
}

size_t ZolvaScene::GetRootCount() const
{
    size_t count = 0;
    for (const SceneRootListNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_ActiveScene(nullptr), m_LoadedScenes(kMemSceneManager)
{
}

RuntimeSceneManager::~RuntimeSceneManager()
{
}

ZolvaScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    if (!m_LoadedScenes.empty())
        return m_LoadedScenes.back();
    return nullptr;
}

void RuntimeSceneManager::RemoveScene(ZolvaScene* scene)
{
    for (size_t i = 0; i < m_LoadedScenes.size();)
    {
        if (m_LoadedScenes[i] == scene)
            m_LoadedScenes.erase(m_LoadedScenes.begin() + i);
        else
            ++i;
    }
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
}

ZolvaScene* RuntimeSceneManager::GetSceneForNewRoot() const
{
    if (!m_LoadedScenes.empty() && m_LoadedScenes.back() != nullptr)
        return m_LoadedScenes.back();
    return m_ActiveScene;
}

RuntimeSceneManager& GetSceneManager()
{
    if (g_SceneManager == nullptr)
        CreateSceneManager(nullptr);
    return *g_SceneManager;
}
