// Players and friends: players go to script as GcUserProfileData records with a placeholder
// image, then their photos follow one by one; the request's block runs after the last photo of
// its batch (at once for an empty batch).

#include "Modules/GameCenter/Public/GameCenter.h"

#include "Runtime/Scripting/ScriptingRuntime.h"

#include <atomic>
#include <set>

struct PlayerWrapper::PhotoBatch
{
    explicit PhotoBatch(int32_t count) : total(count) {}
    const int32_t total;
    std::atomic<int32_t> arrived{0};
};

namespace
{
int32_t PlayerIsAlwaysFriend(const GameKit::GKPlayer&) { return 1; }

// A photo result as a texture: with an error a returned photo is still used and a missing one
// gives the placeholder; without an error the photo is used as returned.
ScriptingObjectPtr PlayerPhotoTexture(const GameKit::UIImagePtr& photo, const GameKit::NSErrorPtr& error)
{
    if (error && !photo)
        return CreateGameCenterPlaceholderImage();
    return CreateTextureFromGameKitImage(photo);
}
}

void PlayerWrapper::loadFriends(Block block)
{
    GameKit::GameKitDriver& kit = GameKit::GetGameKitDriver();
    if (!GetGameCenter().available)
        return;
    if (kit.respondsToLoadFriendPlayers())
    {
        kit.loadFriendPlayersWithCompletionHandler([block](GameKit::GKPlayerList players, GameKit::NSErrorPtr) {
            // Errors of the friend load are not reported: an absent list is an empty one.
            if (!players)
            {
                GameCenterPlatformCall clear("ClearFriends");
                clear.AddInt(0);
                clear.Invoke();
                block();
                return;
            }
            processUsers(*players, 1, block, &PlayerIsAlwaysFriend);
        });
        return;
    }
    kit.loadFriendsWithCompletionHandler([block](GameKit::NSStringList identifiers, GameKit::NSErrorPtr) {
        if (!identifiers)
        {
            block();
            return;
        }
        loadUserIds(identifiers.get(), 1, block);
    });
}

void PlayerWrapper::loadUserIds(const GameKit::NSMutableArray* ids, int32_t withCondition, Block userCallback)
{
    if (ids == nullptr || ids->empty())
    {
        userCallback();
        return;
    }
    GameKit::GetGameKitDriver().loadPlayersForIdentifiers(*ids, [withCondition, userCallback](GameKit::GKPlayerList players, GameKit::NSErrorPtr error) {
        if (error || !players)
        {
            userCallback();
            return;
        }
        if (withCondition == 1)
        {
            processUsers(*players, 1, userCallback, &PlayerIsAlwaysFriend);
            return;
        }
        GameKit::GameKitDriver& kit = GameKit::GetGameKitDriver();
        if (kit.respondsToLoadFriendPlayers())
        {
            kit.loadFriendPlayersWithCompletionHandler([players, userCallback](GameKit::GKPlayerList friends, GameKit::NSErrorPtr) {
                processNonFriendUsersUsingNewAPI(*players, userCallback, friends ? *friends : std::vector<GameKit::GKPlayer>());
            });
            return;
        }
        processUsers(*players, 0, userCallback, [](const GameKit::GKPlayer& player) { return player.isFriend ? 1 : 0; });
    });
}

void PlayerWrapper::processNonFriendUsersUsingNewAPI(const std::vector<GameKit::GKPlayer>& players, Block userCallback,
                                                     const std::vector<GameKit::GKPlayer>& withFriends)
{
    // The friends' ids, sorted and without duplicates; a player without an id is no friend.
    auto friendIDs = std::make_shared<std::set<std::string>>();
    for (const GameKit::GKPlayer& friendPlayer : withFriends)
        if (friendPlayer.hasPlayerID)
            friendIDs->insert(friendPlayer.playerID);
    processUsers(players, 0, userCallback, [friendIDs](const GameKit::GKPlayer& player) {
        return player.hasPlayerID && friendIDs->count(player.playerID) != 0 ? 1 : 0;
    });
}

void PlayerWrapper::processUsers(const std::vector<GameKit::GKPlayer>& players, int32_t withCondition, Block userCallback,
                                 IsFriendTest isFriendCallback)
{
    const int32_t count = static_cast<int32_t>(players.size());
    {
        GameCenterPlatformCall clear(withCondition == 1 ? "ClearFriends" : "ClearUsers");
        clear.AddInt(count);
        clear.Invoke();
    }
    if (count == 0)
    {
        userCallback();
        return;
    }
    auto batch = std::make_shared<PhotoBatch>(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const GameKit::GKPlayer& player = players[i];
        {
            ScriptingThreadAttachScope attach;
            GcUserProfileData record = {};
            record.userName = ScriptingStringNew(player.alias.c_str());
            record.userID = player.hasPlayerID ? ScriptingStringNew(player.playerID.c_str()) : nullptr;
            record.isFriend = isFriendCallback(player);
            record.image = CreateGameCenterPlaceholderImage();
            GameCenterPlatformCall set(withCondition == 1 ? "SetFriends" : "SetUser");
            set.AddStruct(&record);
            set.AddInt(i);
            set.Invoke();
        }
        loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(player, withCondition, i, batch, userCallback);
    }
}

void PlayerWrapper::loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const GameKit::GKPlayer& player, int32_t withCondition, int32_t index,
                                                                   const std::shared_ptr<PhotoBatch>& totalSize, Block userCallback)
{
    GameKit::GetGameKitDriver().loadPhotoForSize(player, 0, [withCondition, index, totalSize, userCallback](GameKit::UIImagePtr photo, GameKit::NSErrorPtr error) {
        {
            GameCenterPlatformCall set(withCondition == 1 ? "SetFriendImage" : "SetUserImage");
            set.AddObject(PlayerPhotoTexture(photo, error));
            set.AddInt(index);
            set.Invoke();
        }
        // Results count per batch, so overlapping batches do not disturb each other.
        if (totalSize->arrived.fetch_add(1) + 1 == totalSize->total)
            userCallback();
    });
}
