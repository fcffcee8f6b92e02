/*
 * Matches sprites to atlases by tag and, where none is registered, gets script code to supply one.
 * A failed lookup puts the sprite in m_Waiting and its newly awaited tags in m_QueuedTags; the
 * player-loop step then asks script code for the queued tags, and Register later releases the
 * waiting sprites. Sprites and atlases are held as instance ids and resolved at use, so a
 * destroyed object shows up as null, not as a dangling pointer. Calls into sprites and script code
 * can re-enter the manager, so the containers they may change are detached or walked by index.
 */
#include "Runtime/2D/SpriteAtlasManager.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
    RuntimeStatic<SpriteAtlasManager> s_SpriteAtlasManager(kMemSpriteAtlas, 16, "Managers", "SpriteAtlasManager", true);

    void SpriteAtlasManagerStep()
    {
        // The step is a plain function with no object of its own, so it looks the manager up and
        // does nothing when there is none.
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            manager->Update();
    }

    template<class T>
    T* SpriteAtlasResolve(InstanceID id)
    {
        return id != 0 ? static_cast<T*>(PPtr<T>(id)) : nullptr;
    }

    void SortUnique(dynamic_array<InstanceID>& ids)
    {
        // std::unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7
        // becomes 3, 7, 7, then 3, 7 with the size cut to 2. FindAtlasForSprite also takes its
        // default from the ascending order.
        std::sort(ids.begin(), ids.end());
        ids.resize_uninitialized(std::unique(ids.begin(), ids.end()) - ids.begin());
    }

    void SpriteAtlasLogWarning(const core::string& message)
    {
        LogMessageInfo record;
        record.message = message.c_str();
        record.mode = kLogModeScriptWarning;
        ReportLogMessage(record);
    }
}

SpriteAtlasManager* GetSpriteAtlasManager()
{
    return s_SpriteAtlasManager.GetIfExists();
}

SpriteAtlasManager& GetOrCreateSpriteAtlasManager()
{
    return *s_SpriteAtlasManager.Get();
}

SpriteAtlasManager::SpriteAtlasManager() : m_QueuedTags(kMemSpriteAtlas)
{
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "SpriteAtlasManagerUpdate", &SpriteAtlasManagerStep);
}

SpriteAtlasManager::~SpriteAtlasManager() = default;

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(InstanceID spriteID)
{
    Sprite* sprite = SpriteAtlasResolve<Sprite>(spriteID);
    if (sprite == nullptr)
        return nullptr;
    dynamic_array<InstanceID> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto found = m_Registered.find(std::string(tag.c_str(), tag.size()));
        if (found == m_Registered.end())
            continue;
        for (InstanceID id : found->second)
        {
            // A dead id is only flagged here, because erasing it would disturb the list being
            // walked; the next Update purges it.
            if (SpriteAtlasResolve<SpriteAtlas>(id) != nullptr)
                candidates.push_back(id);
            else
                m_PurgeNeeded = true;
        }
    }
    SortUnique(candidates);
    if (candidates.empty())
    {
        // A sprite without tags ends up here too, but then nothing is queued.
        QueueAtlasRequest(spriteID);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string list;
        for (InstanceID id : candidates)
        {
            list += SpriteAtlasResolve<SpriteAtlas>(id)->GetTag();
            list += ",";
        }
        SpriteAtlasLogWarning(FormatIndexed("Sprite {0} matches more than one atlases ({1}). Default to first atlas.", sprite->GetName(),
                                            list.c_str(), nullptr));
    }
    // After the sort the first candidate is the one with the smallest instance id, whatever the
    // order of the sprite's tags or of registration.
    return SpriteAtlasResolve<SpriteAtlas>(candidates[0]);
}

void SpriteAtlasManager::QueueAtlasRequest(InstanceID spriteID)
{
    Sprite* sprite = SpriteAtlasResolve<Sprite>(spriteID);
    if (sprite == nullptr)
        return;
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        const std::string key(tag.c_str(), tag.size());
        auto waiting = m_Waiting.find(key);
        if (waiting != m_Waiting.end())
        {
            // The tag was queued when its first waiter came, so it is not queued again, even if
            // script code has answered the request but no atlas has been registered yet.
            waiting->second.push_back(spriteID);
            continue;
        }
        dynamic_array<InstanceID>& list = m_Waiting[key];
        list.push_back(spriteID);
        // Register drops a tag's waiters but leaves m_QueuedTags alone, so a tag can be new to
        // m_Waiting and still be queued.
        if (std::find(m_QueuedTags.begin(), m_QueuedTags.end(), tag) == m_QueuedTags.end())
            m_QueuedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Register(InstanceID atlasID)
{
    SpriteAtlas* atlas = SpriteAtlasResolve<SpriteAtlas>(atlasID);
    if (atlas == nullptr)
        return;
    const std::string tag(atlas->GetTag().c_str(), atlas->GetTag().size());
    dynamic_array<InstanceID>& list = m_Registered[tag];
    list.push_back(atlasID);
    // Registering the same atlas twice leaves one entry.
    SortUnique(list);

    auto waiting = m_Waiting.find(tag);
    if (waiting != m_Waiting.end())
    {
        // Taken out first: a sprite's binding may queue requests and change the map.
        dynamic_array<InstanceID> sprites(kMemTempAlloc);
        sprites.swap(waiting->second);
        m_Waiting.erase(waiting);
        // Sprites destroyed while waiting resolve to null and are skipped. A sprite with several
        // tags stays in the lists of its other tags, so it can be called again when an atlas for
        // one of those arrives.
        for (InstanceID id : sprites)
            if (Sprite* sprite = SpriteAtlasResolve<Sprite>(id))
                sprite->OnAtlasRegistered(atlasID);
    }

    CoreScriptingClasses* classes = PeekCoreScriptingClasses();
    ScriptingMethodPtr method = classes != nullptr ? classes->Method(kCoreSpriteAtlasManagerPostRegisteredAtlas) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingWrapperFor(atlas));
    // The exception is collected so that it can be logged below with the callback's name; the
    // registration and the bindings above stand either way.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.", true);
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
    {
        Purge();
        m_PurgeNeeded = false;
    }
    if (m_RequestsPending)
        ProcessRequests();
}

void SpriteAtlasManager::Purge()
{
    for (auto it = m_Registered.begin(); it != m_Registered.end();)
    {
        dynamic_array<InstanceID>& list = it->second;
        // remove_if keeps the order of the surviving ids, so the list stays sorted.
        list.resize_uninitialized(
            std::remove_if(list.begin(), list.end(), [](InstanceID id) { return SpriteAtlasResolve<SpriteAtlas>(id) == nullptr; }) - list.begin());
        if (list.empty())
            it = m_Registered.erase(it);
        else
            ++it;
    }
}

void SpriteAtlasManager::ProcessRequests()
{
    if (m_QueuedTags.empty())
    {
        m_RequestsPending = false;
        return;
    }
    // Orders by bytes over the shared length, then puts the shorter first: for "ui" and "ui2"
    // memcmp compares two bytes and gives 0, and size 2 < 3 puts "ui" ahead. Equal tags become
    // neighbours, as std::unique below needs.
    std::sort(m_QueuedTags.begin(), m_QueuedTags.end(), [](const core::string& a, const core::string& b) {
        const size_t n = std::min(a.size(), b.size());
        const int c = std::memcmp(a.c_str(), b.c_str(), n);
        return c != 0 ? c < 0 : a.size() < b.size();
    });
    m_QueuedTags.resize_uninitialized(std::unique(m_QueuedTags.begin(), m_QueuedTags.end()) - m_QueuedTags.begin());

    CoreScriptingClasses* classes = PeekCoreScriptingClasses();
    ScriptingMethodPtr method = classes != nullptr ? classes->Method(kCoreSpriteAtlasManagerRequestAtlas) : nullptr;
    bool allAnswered = true;
    // By index: a listener may load sprites that queue more tags while the walk runs; those are
    // requested in this pass too (they land behind the sorted ones).
    for (size_t i = 0; i < m_QueuedTags.size(); ++i)
    {
        // A copy, because a listener that queues more tags can make m_QueuedTags reallocate, which
        // would leave a reference dangling.
        const core::string tag = m_QueuedTags[i];
        bool answered = false;
        ScriptingExceptionPtr exception = nullptr;
        if (method != nullptr)
        {
            ScriptingInvocation invocation(method);
            invocation.AddString(tag.c_str());
            invocation.logException = false;
            answered = invocation.InvokeBool(&exception);
        }
        if (exception != nullptr)
        {
            LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", true);
            allAnswered = false;
            break;
        }
        // This also covers a missing script method: answered is then still false, so the first tag
        // logs the warning and ends the pass.
        if (!answered)
        {
            SpriteAtlasLogWarning(FormatIndexed("SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.", tag.c_str(), nullptr));
            allAnswered = false;
            break;
        }
    }
    // One failure keeps the whole list, including tags already answered. The flag below is lowered
    // regardless, so the list is walked again only after some tag gains a first waiter.
    if (allAnswered)
        m_QueuedTags.clear();
    m_RequestsPending = false;
}
