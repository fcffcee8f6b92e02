/*
 * Holds the process-wide choice of driver and remembers which kit classes exist. Requests go to
 * the installed driver, or to a built-in one that refuses the framework while none is installed.
 * The first class query loads the framework through the current driver and stores an answer for
 * each class; later queries read the stored answers. Installing a driver clears them, so the next
 * query asks again. One mutex guards this shared state.
 */
#include "Platform/GameKit/GameKit.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace GameKit
{
std::vector<uint8_t> UIImagePNGRepresentation(const UIImagePtr& image)
{
    return image ? image->png : std::vector<uint8_t>();
}

std::string NSDate::description() const
{
    // The cast drops the fraction, so 981173106.9 prints as 2001-02-03 04:05:06 +0000. gmtime_r
    // fills the local struct, so threads formatting dates share no buffer.
    const time_t whole = static_cast<time_t>(seconds);
    struct tm parts = {};
    gmtime_r(&whole, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: the values 101 and 1 print as 2001-02.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

namespace
{
// No kit on this platform: the framework never loads, so nothing below is ever asked.
class AbsentGameKitDriver final : public GameKitDriver
{
public:
    bool LoadBundle(const std::string&) override { return false; }
    bool HasClass(const std::string&) override { return false; }
    bool isAuthenticated() override { return false; }
    std::string alias() override { return {}; }
    std::string playerID() override { return {}; }
    bool isUnderage() override { return false; }
    // Handlers given to this driver are dropped without a call, so code that waits for a
    // completion must check the class lookup before it asks.
    void setAuthenticateHandler(AuthenticateHandler) override {}
    bool respondsToLoadFriendPlayers() override { return false; }
    void loadFriendPlayersWithCompletionHandler(PlayersHandler) override {}
    void loadFriendsWithCompletionHandler(IdentifiersHandler) override {}
    void loadPhotoForSize(const GKPlayer&, int32_t, ImageHandler) override {}
    void loadLocalPlayerPhotoForSize(int32_t, ImageHandler) override {}
    void loadPlayersForIdentifiers(const NSMutableArray&, PlayersHandler) override {}
    void loadAchievementDescriptionsWithCompletionHandler(DescriptionsHandler) override {}
    void loadImageWithCompletionHandler(const GKAchievementDescription&, ImageHandler) override {}
    void loadAchievementsWithCompletionHandler(AchievementsHandler) override {}
    void reportAchievements(const std::vector<GKAchievement>&, ErrorHandler) override {}
    void resetAchievementsWithCompletionHandler(ErrorHandler) override {}
    void reportScores(const std::vector<GKScore>&, ErrorHandler) override {}
    void loadScoresWithCompletionHandler(const GKLeaderboardPtr&, ScoresHandler) override {}
    void presentViewController(const UIViewControllerPtr&, bool) override {}
    void dismissViewController(const UIViewControllerPtr&, bool) override {}
};

struct GameKitState
{
    std::mutex mutex;
    GameKitDriver* driver = nullptr;
    bool lookedUp = false;
    bool classes[kGameKitClassCount] = {};
    int lookups = 0;
};

GameKitState& State()
{
    // Built on first use, which the language does once even when several threads arrive together,
    // so static initialisers elsewhere may already call in.
    static GameKitState state;
    return state;
}

AbsentGameKitDriver& AbsentDriver()
{
    static AbsentGameKitDriver driver;
    return driver;
}

// Indexed by GameKitClass, so the order must follow the enum. A class added there without a name
// here would leave a null entry, which HasClass cannot take as a string.
const char* const kGameKitClassNames[kGameKitClassCount] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard",
                                                             "GKPlayer", "GKGameCenterViewController", "GKLocalPlayer"};
}

GameKitDriver& GetGameKitDriver()
{
    GameKitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.driver ? *state.driver : AbsentDriver();
}

void SetGameKitDriver(GameKitDriver* driver)
{
    GameKitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.driver = driver;
    state.lookedUp = false;
    state.lookups = 0;
    for (bool& present : state.classes)
        present = false;
}

const char* GameKitClassName(GameKitClass klass)
{
    return klass >= 0 && klass < kGameKitClassCount ? kGameKitClassNames[klass] : "";
}

bool NSClassFromString(GameKitClass klass)
{
    if (klass < 0 || klass >= kGameKitClassCount)
        return false;
    GameKitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The lookup runs at most once, also when the framework does not load.
    if (!state.lookedUp && !state.classes[klass])
    {
        state.lookedUp = true;
        ++state.lookups;
        // The driver is called with the mutex held, so its LoadBundle and HasClass must not call
        // back into the functions here that lock it.
        GameKitDriver& driver = state.driver ? *state.driver : AbsentDriver();
        if (driver.LoadBundle(kGameKitFrameworkPath))
            for (int i = 0; i < kGameKitClassCount; ++i)
                state.classes[i] = driver.HasClass(kGameKitClassNames[i]);
    }
    return state.classes[klass];
}

int GameKitLookupCount()
{
    GameKitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lookups;
}
}
