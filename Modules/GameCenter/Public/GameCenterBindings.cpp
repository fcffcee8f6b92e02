// The natives of GameCenterPlatform and GcLeaderboard: sign-in, the local player's facts, the
// requests of the wrappers, the screens, and the native leaderboard records.

#include "Modules/GameCenter/Public/GameCenter.h"

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <mutex>
#include <set>

namespace
{
const char kGameCenterNotSupported[] = "GameCenter is not supported";

// A null script string and an empty one both come out as an empty std::string, so code that must
// tell null from empty has to test the pointer first.
std::string GcBindingText(kavrin::String* text)
{
    return text ? std::string(ScriptingStringToCoreString(FromRuntimeString(text)).c_str()) : std::string();
}

// A script string array as the kit's identifier list; elements that are null stay empty.
GameKit::NSMutableArray GcBindingIdentifiers(ScriptingArrayPtr ids)
{
    // Order and duplicates are kept, and a null element still takes its slot: {"a", null, "b"}
    // becomes "a", "", "b". A null array yields an empty list, which is why callers test the array
    // itself and pass nullptr on when they mean "no list given".
    GameKit::NSMutableArray identifiers;
    const unsigned int count = ScriptingArrayGetLengthOrZero(ids);
    for (unsigned int i = 0; i < count; ++i)
        identifiers.push_back(GcBindingText(*static_cast<kavrin::String**>(ScriptingArrayElementPtr(ids, i, sizeof(kavrin::String*)))));
    return identifiers;
}

// ---- GameCenterPlatform ----

void GameCenterPlatform_Authenticate()
{
    GameCenter& gameCenter = GetGameCenter();
    GameKit::GameKitDriver& kit = GameKit::GetGameKitDriver();
    // Both early answers are invoked directly, so script receives AuthenticateCallbackWrapper
    // before Authenticate returns. Answers that come through the handler below are queued instead
    // and arrive when the pump runs.
    if (!gameCenter.available)
    {
        GameCenterPlatformCall call("AuthenticateCallbackWrapper");
        call.AddInt(0);
        call.AddString(kGameCenterNotSupported);
        call.Invoke();
        return;
    }
    if (kit.isAuthenticated())
    {
        GameCenterPlatformCall call("AuthenticateCallbackWrapper");
        call.AddInt(1);
        // A null error string goes with a result of 1; the text is filled in for failures that
        // have a description.
        call.AddString(nullptr);
        call.Invoke();
        return;
    }
    // One handler serves each stage of signing in, so the order of its tests matters: a view
    // controller means the player still has to act and no result is reported yet; without one, the
    // kit's signed-in state decides, and the error is looked at last.
    kit.setAuthenticateHandler([](GameKit::UIViewControllerPtr viewController, GameKit::NSErrorPtr error) {
        GameKit::GameKitDriver& handlerKit = GameKit::GetGameKitDriver();
        GameCenterWrapperState& state = GetGameCenterWrapperState();
        if (viewController)
        {
            handlerKit.presentViewController(viewController, true);
            // Remembers that focus was taken away for the sign-in screen. The next handler call
            // without a view controller gives it back once and clears the flag; a sign-in that
            // never showed a screen leaves the focus alone.
            state.signInShown = true;
            SetGameCenterFocus(false);
            return;
        }
        if (state.signInShown)
        {
            SetGameCenterFocus(true);
            state.signInShown = false;
        }
        if (handlerKit.isAuthenticated())
        {
            // Success is reported from inside the photo's completion handler, so the image is
            // already stored when script hears of the sign-in. A photo that fails to load does not
            // turn the sign-in into a failure: the placeholder is stored and the result is still
            // 1.
            handlerKit.loadLocalPlayerPhotoForSize(0, [](GameKit::UIImagePtr photo, GameKit::NSErrorPtr photoError) {
                // The attachment must come before the texture is made and the handle changed,
                // since both work with script objects on a thread of the kit's choosing.
                ScriptingThreadAttachScope attach;
                ScriptingObjectPtr texture = photoError && !photo ? CreateGameCenterPlaceholderImage() : CreateTextureFromGameKitImage(photo);
                GameCenter& stored = GetGameCenter();
                {
                    // The texture is built before the lock is taken, so GetUserImage waits just
                    // for the swap of the handle. The old handle is released first, and the strong
                    // handle then keeps the new texture reachable.
                    std::lock_guard<std::mutex> lock(stored.userImageMutex);
                    stored.userImage.ReleaseAndClear();
                    stored.userImage.AcquireStrong(texture);
                }
                QueueGameCenterCallback("AuthenticateCallbackWrapper", nullptr,
                                        {{GameCenterQueuedArgument::kInt, 1, {}}, {GameCenterQueuedArgument::kNullString, 0, {}}});
            });
            return;
        }
        if (error)
            QueueGameCenterCallback("AuthenticateCallbackWrapper", nullptr,
                                    {{GameCenterQueuedArgument::kInt, 0, {}}, {GameCenterQueuedArgument::kString, 0, error->localizedDescription}});
        else
            QueueGameCenterCallback("AuthenticateCallbackWrapper", nullptr,
                                    {{GameCenterQueuedArgument::kInt, 0, {}}, {GameCenterQueuedArgument::kNullString, 0, {}}});
    });
}

bool GameCenterPlatform_GetAuthenticated()
{
    // The available flag is tested first, so the kit is not asked about the player when its class
    // could not be loaded. The other facts about the local player follow the same pattern and fall
    // back to false or an empty string, not null.
    return GetGameCenter().available && GameKit::GetGameKitDriver().isAuthenticated();
}

kavrin::String* GameCenterPlatform_Internal_UserName()
{
    return reinterpret_cast<kavrin::String*>(ScriptingStringNew(GetGameCenter().available ? GameKit::GetGameKitDriver().alias().c_str() : ""));
}

kavrin::String* GameCenterPlatform_Internal_UserID()
{
    return reinterpret_cast<kavrin::String*>(ScriptingStringNew(GetGameCenter().available ? GameKit::GetGameKitDriver().playerID().c_str() : ""));
}

bool GameCenterPlatform_GetIsUnderage()
{
    return GetGameCenter().available && GameKit::GetGameKitDriver().isUnderage();
}

// Returns the stored image when the player is signed in and one is held. In the other cases a new
// placeholder is made, stored in place of whatever was there and returned, so a signed-out call
// also drops an earlier photo. The placeholder stays until the next photo or placeholder replaces
// it.
ScriptingObjectPtr GameCenterPlatform_GetUserImage()
{
    GameCenter& gameCenter = GetGameCenter();
    // Asked before the lock is taken, which keeps the call into the kit outside the section the
    // photo handler has to wait for.
    const bool signedIn = GameCenterPlatform_GetAuthenticated();
    std::lock_guard<std::mutex> lock(gameCenter.userImageMutex);
    if (signedIn && gameCenter.userImage.HasHandle())
        return gameCenter.userImage.Resolve();
    ScriptingObjectPtr placeholder = CreateGameCenterPlaceholderImage();
    gameCenter.userImage.ReleaseAndClear();
    gameCenter.userImage.AcquireStrong(placeholder);
    return placeholder;
}

void GameCenterPlatform_LoadFriends(ScriptingObjectPtr callback)
{
    // The block captures the shared handle, so the script callback stays reachable however long
    // the kit takes. The queue entry takes its own share, and kCallback marks the place in the
    // argument list where the callback object goes.
    GameCenterCallback held = HoldGameCenterCallback(callback);
    PlayerWrapper::loadFriends([held] {
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", held,
                                {{GameCenterQueuedArgument::kCallback, 0, {}}, {GameCenterQueuedArgument::kInt, 1, {}}});
    });
}

void GameCenterPlatform_Internal_LoadUsers(ScriptingArrayPtr ids, ScriptingObjectPtr callback)
{
    GameCenterCallback held = HoldGameCenterCallback(callback);
    const GameKit::NSMutableArray identifiers = GcBindingIdentifiers(ids);
    // Null ids and an empty array are kept apart here: null passes nullptr, an empty array passes
    // a pointer to an empty list. The pointer refers to a local that ends with this function, so
    // it must not be kept for later use.
    PlayerWrapper::loadUserIds(ids ? &identifiers : nullptr, 0, [held] {
        QueueGameCenterCallback("TriggerUsersCallbackWrapper", held, {{GameCenterQueuedArgument::kCallback, 0, {}}});
    });
}

void GameCenterPlatform_InternalLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    AchievementWrapper::loadAchievementDescriptions(HoldGameCenterCallback(callback));
}

void GameCenterPlatform_InternalLoadAchievements(ScriptingObjectPtr callback)
{
    AchievementWrapper::loadAchievements(HoldGameCenterCallback(callback));
}

void GameCenterPlatform_InternalReportProgress(kavrin::String* identifier, double progress, ScriptingObjectPtr callback)
{
    // Without the kit's class the request ends before the callback is held, and nothing is queued
    // for it. The reset, score and leaderboard requests start with the same kind of test.
    if (!GameKit::NSClassFromString(GameKit::kGKAchievement))
        return;
    GameCenterCallback held = HoldGameCenterCallback(callback);
    AchievementWrapper::reportProgress(progress, GcBindingText(identifier), [held](bool success) {
        QueueGameCenterCallback("ProgressCallbackWrapper", held,
                                {{GameCenterQueuedArgument::kCallback, 0, {}}, {GameCenterQueuedArgument::kBoolean, success ? 1 : 0, {}}});
    });
}

void GameCenterPlatform_ResetAllAchievements()
{
    if (!GameKit::NSClassFromString(GameKit::kGKAchievement))
        return;
    GameKit::GetGameKitDriver().resetAchievementsWithCompletionHandler([](GameKit::NSErrorPtr error) {
        // The kit reports success as a null error, so the value is inverted: no error gives 1, an
        // error gives 0. There is no callback object here, hence the nullptr and the missing
        // kCallback argument.
        QueueGameCenterCallback("TriggerResetAchievementCallback", nullptr, {{GameCenterQueuedArgument::kBoolean, error ? 0 : 1, {}}});
    });
}

void GameCenterPlatform_ShowDefaultAchievementBanner(bool value)
{
    GetGameCenterWrapperState().showsCompletionBanner = value;
}

void GameCenterPlatform_InternalReportScore(kavrin::Int64 score, kavrin::String* leaderboardID, ScriptingObjectPtr callback)
{
    if (!GameKit::NSClassFromString(GameKit::kGKScore))
        return;
    GameKit::GKScore report;
    report.leaderboardIdentifier = GcBindingText(leaderboardID);
    // Passed on as a full 64-bit value; the split into two halves is needed just for the records
    // that go back to script.
    report.value = score;
    GameCenterCallback held = HoldGameCenterCallback(callback);
    GameKit::GetGameKitDriver().reportScores({report}, [held](GameKit::NSErrorPtr error) {
        QueueGameCenterCallback("ScoreCallbackWrapper", held,
                                {{GameCenterQueuedArgument::kCallback, 0, {}}, {GameCenterQueuedArgument::kBoolean, error ? 0 : 1, {}}});
    });
}

void GameCenterPlatform_InternalLoadScores(kavrin::String* leaderboardID, ScriptingObjectPtr callback)
{
    if (!GameKit::NSClassFromString(GameKit::kGKLeaderboard))
        return;
    // The single best all-time score of the board.
    auto leaderboard = std::make_shared<GameKit::GKLeaderboard>();
    leaderboard->identifier = GcBindingText(leaderboardID);
    leaderboard->timeScope = 2;
    leaderboard->range = {1, 1};
    // The null leaderboard object selects the plain delivery: the scores reach script as an array
    // through ScoreLoaderCallbackWrapper, not through setters on a GcLeaderboard.
    LoadGameCenterScores(leaderboard, nullptr, HoldGameCenterCallback(callback));
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    if (!GameKit::NSClassFromString(GameKit::kGKGameCenterViewController))
        return;
    GameCenterWrapperState& state = GetGameCenterWrapperState();
    // The owner is the delegate of the screen and has to outlive it, so it sits in the
    // process-wide state and not on the stack. It is made on first use.
    if (!state.achievementsOwner)
        state.achievementsOwner = std::make_unique<AchievementWrapper>();
    state.achievementsOwner->showAchievementsUI();
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    if (!GameKit::NSClassFromString(GameKit::kGKGameCenterViewController))
        return;
    GameCenterWrapperState& state = GetGameCenterWrapperState();
    if (!state.leaderboardOwner)
        state.leaderboardOwner = std::make_unique<LeaderboardWrapper>();
    // With no identifier showLeaderboardUI skips its whole identifier branch, so the time scope of
    // 2 has no effect here.
    state.leaderboardOwner->showLeaderboardUI(nullptr, 2);
}

void GameCenterPlatform_ShowSpecificLeaderboardUI(kavrin::String* leaderboardID, int32_t timeScope)
{
    if (!GameKit::NSClassFromString(GameKit::kGKGameCenterViewController))
        return;
    GameCenterWrapperState& state = GetGameCenterWrapperState();
    if (!state.leaderboardOwner)
        state.leaderboardOwner = std::make_unique<LeaderboardWrapper>();
    // A null id becomes an empty string, but its address is still non-null, so the identifier and
    // time scope are applied even then. The local is enough because showLeaderboardUI copies the
    // text into the controller before it returns.
    const std::string identifier = GcBindingText(leaderboardID);
    state.leaderboardOwner->showLeaderboardUI(&identifier, timeScope);
}

// ---- GcLeaderboard ----

// Records handed to script; an address script code passes back is used only when it is one of
// these, so a stale or foreign address is refused instead of followed.
std::mutex gGcLeaderboardRecordsMutex;
std::set<GcLeaderboardRecord*> gGcLeaderboardRecords;

// Call with the records' mutex held.
GcLeaderboardRecord* GcLeaderboardRecordFrom(intptr_t address, const char* member)
{
    // Zero stands for "no record" and is refused quietly; other unknown addresses are logged. The
    // set is searched by pointer value, so an unknown address is not dereferenced.
    if (address == 0)
        return nullptr;
    GcLeaderboardRecord* record = reinterpret_cast<GcLeaderboardRecord*>(address);
    if (gGcLeaderboardRecords.count(record) == 0)
    {
        ErrorStringFormat("GcLeaderboard.%s: 0x%llx is not a live native leaderboard", member, (unsigned long long)address);
        return nullptr;
    }
    return record;
}

// Makes and registers the record, starts the loading and returns the record's address as the
// handle script uses for Loading and Dispose. The strong handle keeps the script object reachable
// until Dispose releases it.
intptr_t GcLeaderboard_GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboardObject, kavrin::String* leaderboardID, int32_t rangeStart,
                                                int32_t rangeLength, ScriptingArrayPtr userIDs, int32_t playerScope, int32_t timeScope,
                                                ScriptingObjectPtr callback)
{
    GcLeaderboardRecord* record = new GcLeaderboardRecord();
    record->scriptObject.AcquireStrong(leaderboardObject);
    {
        // Registration must come before performCreateLeaderboard, because without user ids that
        // function runs the lambda at once and the lambda looks the record up. The lock must also
        // be gone by then: the lambda takes the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(gGcLeaderboardRecordsMutex);
        gGcLeaderboardRecords.insert(record);
    }
    const GameKit::NSMutableArray ids = GcBindingIdentifiers(userIDs);
    const std::string identifier = GcBindingText(leaderboardID);
    GameCenterCallback held = HoldGameCenterCallback(callback);
    LeaderboardWrapper::performCreateLeaderboard(userIDs ? &ids : nullptr, [record, identifier, rangeStart, rangeLength, playerScope, timeScope, held](GameKit::GKLeaderboardPtr leaderboard) {
        leaderboard->identifier = identifier;
        leaderboard->timeScope = timeScope;
        leaderboard->playerScope = playerScope;
        leaderboard->range = {rangeStart, rangeLength};
        ScriptingObjectPtr board = nullptr;
        {
            // The record may have been disposed while the players loaded.
            std::lock_guard<std::mutex> lock(gGcLeaderboardRecordsMutex);
            // The lambda holds a bare pointer, so membership is checked before the record is
            // touched. If it was disposed, no scores are requested and the callback is not queued.
            if (gGcLeaderboardRecords.count(record) == 0)
                return;
            record->leaderboard = leaderboard;
            board = record->scriptObject.Resolve();
        }
        // Runs after the lock is released, so Loading and Dispose are not held up by the request.
        // LoadGameCenterScores takes its own handle on the board object and no longer needs the
        // record.
        LoadGameCenterScores(leaderboard, board, held);
    });
    return reinterpret_cast<intptr_t>(record);
}

bool GcLeaderboard_GcLeaderboard_Loading(intptr_t address)
{
    std::lock_guard<std::mutex> lock(gGcLeaderboardRecordsMutex);
    GcLeaderboardRecord* record = GcLeaderboardRecordFrom(address, "Loading");
    // While the players are still being fetched the leaderboard pointer is null and the answer is
    // false. The lock is held through the read, so Dispose cannot delete the record in the middle
    // of it.
    return record != nullptr && record->leaderboard && record->leaderboard->isLoading;
}

void GcLeaderboard_GcLeaderboard_Dispose(intptr_t address)
{
    GcLeaderboardRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(gGcLeaderboardRecordsMutex);
        record = GcLeaderboardRecordFrom(address, "Dispose");
        if (record == nullptr)
            return;
        // Taking the record out of the set under the lock is what makes the delete below possible:
        // from here on neither Loading nor a late lambda can find it. A second Dispose of the same
        // address fails the lookup and returns.
        gGcLeaderboardRecords.erase(record);
    }
    // Drops just the record's share of the leaderboard; a score request under way holds its own
    // and finishes normally.
    record->leaderboard.reset();
    record->scriptObject.ReleaseAndClear();
    delete record;
}

// The script name and the function name are built from the same word, so they must match:
// Authenticate binds "...GameCenterPlatform::Authenticate" to GameCenterPlatform_Authenticate. The
// objects are constructed during static initialization.
#define GC_PLATFORM_NATIVE(Member) \
    ScriptingBindingNative s_GameCenterPlatform_##Member("ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" #Member, &GameCenterPlatform_##Member);
GC_PLATFORM_NATIVE(Authenticate)
GC_PLATFORM_NATIVE(GetAuthenticated)
GC_PLATFORM_NATIVE(Internal_UserName)
GC_PLATFORM_NATIVE(Internal_UserID)
GC_PLATFORM_NATIVE(GetIsUnderage)
GC_PLATFORM_NATIVE(GetUserImage)
GC_PLATFORM_NATIVE(LoadFriends)
GC_PLATFORM_NATIVE(InternalLoadAchievementDescriptions)
GC_PLATFORM_NATIVE(InternalLoadAchievements)
GC_PLATFORM_NATIVE(InternalReportProgress)
GC_PLATFORM_NATIVE(InternalReportScore)
GC_PLATFORM_NATIVE(InternalLoadScores)
GC_PLATFORM_NATIVE(Internal_ShowAchievementsUI)
GC_PLATFORM_NATIVE(Internal_ShowLeaderboardUI)
GC_PLATFORM_NATIVE(Internal_LoadUsers)
GC_PLATFORM_NATIVE(ResetAllAchievements)
GC_PLATFORM_NATIVE(ShowDefaultAchievementBanner)
GC_PLATFORM_NATIVE(ShowSpecificLeaderboardUI)
#undef GC_PLATFORM_NATIVE

ScriptingBindingNative s_GcLeaderboard_LoadScores("ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
                                                  &GcLeaderboard_GcLeaderboard_LoadScores);
// Spelled out because the script method's own name already begins with GcLeaderboard_, which
// doubles the prefix in the function name.
ScriptingBindingNative s_GcLeaderboard_Loading("ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
                                               &GcLeaderboard_GcLeaderboard_Loading);
ScriptingBindingNative s_GcLeaderboard_Dispose("ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose",
                                               &GcLeaderboard_GcLeaderboard_Dispose);
}
