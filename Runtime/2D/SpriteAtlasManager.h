#pragma once

// The registry that matches sprites to atlases by tag. Loading an atlas does not register it:
// script code supplies atlases on request. A sprite with tags and no atlas asks FindAtlasForSprite;
// with no registered atlas of its tags it waits and the tag is queued; once a frame Update asks
// script code ("RequestAtlas") for the queued tags; Register files an atlas, binds the waiting
// sprites and tells script code ("PostRegisteredAtlas"). Everything holds instance ids.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

#include <map>
#include <string>
#include <unordered_map>

class Sprite;
class SpriteAtlas;

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    // An atlas for the sprite by its tags, or null after queuing a request for it.
    SpriteAtlas* FindAtlasForSprite(InstanceID spriteID);
    // Records the sprite as waiting for each of its tags; a tag's first waiter queues it.
    void QueueAtlasRequest(InstanceID spriteID);
    // Files the atlas under its tag, binds the sprites that waited for it, tells script code.
    void Register(InstanceID atlasID);
    // The per-frame step: purge destroyed atlases, then ask script code for the queued tags.
    void Update();

    const std::unordered_map<std::string, dynamic_array<InstanceID>>& GetRegisteredAtlases() const { return m_Registered; }
    const std::unordered_map<std::string, dynamic_array<InstanceID>>& GetWaitingSprites() const { return m_Waiting; }
    const dynamic_array<core::string>& GetQueuedTags() const { return m_QueuedTags; }
    bool GetRequestsPending() const { return m_RequestsPending; }
    bool GetPurgeNeeded() const { return m_PurgeNeeded; }

private:
    void Purge();
    void ProcessRequests();

    std::unordered_map<std::string, dynamic_array<InstanceID>> m_Registered;
    std::unordered_map<std::string, dynamic_array<InstanceID>> m_Waiting;
    dynamic_array<core::string> m_QueuedTags;
    bool m_RequestsPending = false;
    bool m_PurgeNeeded = false;
};

// The singleton, or null before it was created.
SpriteAtlasManager* GetSpriteAtlasManager();
// Creates the singleton when missing (the start-up does this through the static-init list).
SpriteAtlasManager& GetOrCreateSpriteAtlasManager();
