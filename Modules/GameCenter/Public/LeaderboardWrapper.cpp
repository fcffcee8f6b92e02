// Leaderboards: creation (with players when ids are given), score loading into GcScoreData
// records, and the leaderboard screen.

#include "Modules/GameCenter/Public/GameCenter.h"

#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdio>

namespace
{
// Joins the ids for the log: "a" and "b" give "(a, b)", an empty list gives "()".
std::string LeaderboardIdsDescription(const GameKit::NSMutableArray& ids)
{
    std::string text = "(";
    for (size_t i = 0; i < ids.size(); ++i)
        text += (i ? ", " : "") + ids[i];
    return text + ")";
}

void FillScoreRecord(GcScoreData& record, const GameKit::GKScore& score)
{
    record.leaderboardIdentifier = ScriptingStringNew(score.leaderboardIdentifier.c_str());
    // Going through unsigned keeps the bit pattern and makes the shift well defined for negative
    // scores. 4294967298 gives low 2 and high 1; -1 gives -1 in both halves.
    const uint64_t value = static_cast<uint64_t>(score.value);
    record.valueLow = static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFu));
    record.valueHigh = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    // The cast drops the fraction of a second: 10.9 becomes 10.
    record.date = static_cast<int32_t>(score.date.timeIntervalSince1970());
    record.formattedValue = ScriptingStringNew(score.formattedValue.c_str());
    // The player's id when the score knows its player, else the score's own.
    const std::string& playerID = score.player ? score.player->playerID : score.playerID;
    record.playerID = ScriptingStringNew(playerID.c_str());
    record.rank = score.rank;
}

// Calls one instance method on the script leaderboard at once, with the arguments that add puts
// in. An exception is received in a local and not passed on, so the setters that follow still get
// their turn.
void InvokeOnLeaderboardObject(ScriptingObjectPtr object, const char* method, const std::function<void(ScriptingInvocation&)>& add)
{
    ScriptingInvocation invocation(object, method);
    add(invocation);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}
}

// Hands a leaderboard to the callback, never null. Null userIds gives a plain one before this
// function returns; a list, even an empty one, goes to the kit and the callback runs from its
// completion handler.
void LeaderboardWrapper::performCreateLeaderboard(const GameKit::NSMutableArray* userIds, std::function<void(GameKit::GKLeaderboardPtr)> withCallback)
{
    if (userIds == nullptr)
    {
        withCallback(std::make_shared<GameKit::GKLeaderboard>());
        return;
    }
    // Copied because the caller's list may be gone when the completion handler prints it; the
    // lambda keeps its own copy.
    const GameKit::NSMutableArray ids = *userIds;
    GameKit::GetGameKitDriver().loadPlayersForIdentifiers(ids, [ids, withCallback](GameKit::GKPlayerList players, GameKit::NSErrorPtr error) {
        auto leaderboard = std::make_shared<GameKit::GKLeaderboard>();
        // A failed player lookup is logged and the callback still gets a leaderboard, but one
        // without players. Long id lists are cut to fit the buffer.
        if (error)
        {
            char line[1024];
            std::snprintf(line, sizeof(line), "Failed to init leaderboard with player ids %s\n", LeaderboardIdsDescription(ids).c_str());
            GameCenterNSLog(line);
        }
        else
        {
            leaderboard->initWithPlayers = true;
            if (players)
                leaderboard->players = *players;
        }
        withCallback(leaderboard);
    });
}

void LoadGameCenterScores(const GameKit::GKLeaderboardPtr& leaderboard, ScriptingObjectPtr leaderboardObject, const GameCenterCallback& callback)
{
    // The leaderboard object stays alive until the scores are delivered, also when the script
    // side disposes its native record meanwhile.
    GameCenterCallback heldBoard = leaderboardObject ? HoldGameCenterCallback(leaderboardObject) : nullptr;
    // The lambda shares ownership of the leaderboard, which must survive until completion because
    // its local score, range and title are read afterwards.
    GameKit::GetGameKitDriver().loadScoresWithCompletionHandler(leaderboard, [leaderboard, heldBoard, callback](GameKit::GKScoreList scores, GameKit::NSErrorPtr error) {
        ScriptingThreadAttachScope attach;
        // An error or a missing list counts as zero scores, so the loop below is skipped and the
        // list is not dereferenced.
        const size_t count = !error && scores ? scores->size() : 0;
        ScriptingArrayPtr array = NewGameCenterRecordArray(kGcScoreDataClass, count, sizeof(GcScoreData));
        if (error)
        {
            char line[1024];
            std::snprintf(line, sizeof(line), "Failed to load scores %s\n", error->localizedDescription.c_str());
            GameCenterNSLog(line);
            // With a board the failure is queued as false and its setters are left alone. Without
            // one, control falls through and script receives the empty array as its answer.
            if (heldBoard)
            {
                QueueGameCenterCallback("LeaderboardCallbackWrapper", callback,
                                        {{GameCenterQueuedArgument::kCallback, 0, {}}, {GameCenterQueuedArgument::kBoolean, 0, {}}});
                return;
            }
        }
        for (size_t i = 0; i < count; ++i)
        {
            const GameKit::GKScore& score = (*scores)[i];
            char line[1024];
            std::snprintf(line, sizeof(line), "Nr %d: %s - %s - %s\n", (int)i, (score.player ? score.player->playerID : score.playerID).c_str(),
                          score.formattedValue.c_str(), score.date.description().c_str());
            GameCenterNSLog(line);
            // The array can be null when the record class is not available; the scores are then
            // still logged but not copied.
            if (array != nullptr)
                FillScoreRecord(*static_cast<GcScoreData*>(ScriptingArrayElementPtr(array, i, sizeof(GcScoreData))), score);
        }
        if (heldBoard)
        {
            ScriptingObjectPtr board = heldBoard->Resolve();
            // The setters run now and the callback is queued after them, so the board is already
            // filled in when script is told of the success.
            InvokeOnLeaderboardObject(board, "SetScores", [&](ScriptingInvocation& call) { call.AddArray(array); });
            if (leaderboard->localPlayerScore)
            {
                // A stack record is enough, since the invocation that receives its address
                // finishes inside this block. With no local score the setter is not called.
                GcScoreData local = {};
                FillScoreRecord(local, *leaderboard->localPlayerScore);
                InvokeOnLeaderboardObject(board, "SetLocalScore", [&](ScriptingInvocation& call) { call.AddStruct(&local); });
            }
            InvokeOnLeaderboardObject(board, "SetMaxRange", [&](ScriptingInvocation& call) { call.AddUInt64(leaderboard->maxRange); });
            InvokeOnLeaderboardObject(board, "SetTitle", [&](ScriptingInvocation& call) { call.AddString(leaderboard->title.c_str()); });
            QueueGameCenterCallback("LeaderboardCallbackWrapper", callback,
                                    {{GameCenterQueuedArgument::kCallback, 0, {}}, {GameCenterQueuedArgument::kBoolean, 1, {}}});
            return;
        }
        // Invoked directly because a queued argument can hold numbers, text or the callback but no
        // script array.
        GameCenterPlatformCall call("ScoreLoaderCallbackWrapper");
        call.AddCallback(callback);
        call.AddArray(array);
        call.Invoke();
    });
}

void LeaderboardWrapper::showLeaderboardUI(const std::string* identifier, int32_t withTimeScope)
{
    m_LeaderboardController = std::make_shared<GameKit::GKGameCenterViewController>();
    m_LeaderboardController->kind = "GKGameCenterViewController";
    // The controller refers back to this object, so the owner must stay alive until
    // gameCenterViewControllerDidFinish.
    m_LeaderboardController->gameCenterDelegate = this;
    m_LeaderboardController->viewState = 0;
    if (identifier != nullptr)
    {
        // The kit's controller takes the board's name in one of two properties, depending on what
        // it supports.
        if (m_LeaderboardController->respondsToLeaderboardIdentifier)
            m_LeaderboardController->leaderboardIdentifier = *identifier;
        else
            m_LeaderboardController->leaderboardCategory = *identifier;
        m_LeaderboardController->leaderboardTimeScope = withTimeScope;
    }
    GameKit::GetGameKitDriver().presentViewController(m_LeaderboardController, true);
    SetGameCenterFocus(false);
}

void LeaderboardWrapper::gameCenterViewControllerDidFinish(const GameKit::GKGameCenterViewControllerPtr& controller)
{
    // The local share keeps the controller alive even after the reset below destroys this object
    // and its member.
    GameKit::GKGameCenterViewControllerPtr closed = controller ? controller : m_LeaderboardController;
    GameKit::GetGameKitDriver().dismissViewController(closed, true);
    SetGameCenterFocus(true);
    GameCenterWrapperState& state = GetGameCenterWrapperState();
    // Must stay last: the reset deletes this object, so no member may be used after it. The next
    // request for the screen makes a new owner.
    if (state.leaderboardOwner.get() == this)
        state.leaderboardOwner.reset();
}
