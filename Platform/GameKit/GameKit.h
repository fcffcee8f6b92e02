#pragma once

// Our stand-in for the platform's Game Center kit. The engine's Game Center module reaches the
// kit only through this layer: the framework is "loaded" by path, its classes are looked up by
// name, and every request goes to the installed driver, which answers through completion
// handlers on threads of its choosing. Linux has no such service: the default driver refuses to
// load the framework, so every class lookup answers nil. Tests install a driver of their own.
//
// The kit's objects are plain records here (the driver fills them); optional results (a photo, a
// player list, an error) are shared pointers that may be null, as the kit's nil answers are.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GameKit
{
// An error of the kit: only its description reaches the engine.
struct NSError
{
    std::string localizedDescription;
};
using NSErrorPtr = std::shared_ptr<const NSError>;

// A photo or image: its size in points and its PNG form.
struct UIImage
{
    double width = 0;
    double height = 0;
    std::vector<uint8_t> png;
};
using UIImagePtr = std::shared_ptr<const UIImage>;

// The PNG form of an image (empty for a nil image).
std::vector<uint8_t> UIImagePNGRepresentation(const UIImagePtr& image);

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct NSDate
{
    double seconds = 0;
    double timeIntervalSince1970() const { return seconds; }
    // The kit's text form ("2001-02-03 04:05:06 +0000"), as its logs print dates.
    std::string description() const;
};

struct GKPlayer
{
    std::string alias;
    std::string playerID;
    bool hasPlayerID = true;   // false: the player's id is nil
    bool isFriend = false;     // what the old is-friend query answers
};
using GKPlayerList = std::shared_ptr<const std::vector<GKPlayer>>;
using NSStringList = std::shared_ptr<const std::vector<std::string>>;

struct GKAchievement
{
    std::string identifier;
    double percentComplete = 0;
    bool isHidden = false;
    NSDate lastReportedDate;
    bool showsCompletionBanner = false;

    bool isCompleted() const { return percentComplete >= 100.0; }
};
using GKAchievementList = std::shared_ptr<const std::vector<GKAchievement>>;

// The achievement cache: identifier to achievement.
using NSMutableDictionary = std::map<std::string, GKAchievement>;
// The kit's mutable string array, as identifier lists are handed over.
using NSMutableArray = std::vector<std::string>;

struct GKAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool isHidden = false;
    int32_t maximumPoints = 0;
};
using GKAchievementDescriptionList = std::shared_ptr<const std::vector<GKAchievementDescription>>;

struct GKScore
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    NSDate date;
    std::string formattedValue;
    std::string playerID;                 // the score's own player id
    std::optional<GKPlayer> player;       // set when the score responds to `player`
    int32_t rank = 0;
};
using GKScoreList = std::shared_ptr<const std::vector<GKScore>>;

struct NSRange
{
    int32_t location = 0;
    int32_t length = 0;
};

// A leaderboard request: what the engine sets, and what the kit fills while loading.
struct GKLeaderboard
{
    bool initWithPlayers = false;          // made with initWithPlayers: (else init)
    std::vector<GKPlayer> players;
    std::string identifier;
    int32_t timeScope = 2;                 // 0 today, 1 week, 2 all time
    int32_t playerScope = 0;
    NSRange range{1, 10};
    bool isLoading = false;
    std::optional<GKScore> localPlayerScore;
    uint64_t maxRange = 0;
    std::string title;
};
using GKLeaderboardPtr = std::shared_ptr<GKLeaderboard>;

// A view controller the kit hands out (sign-in) or the engine makes (the Game Center screen).
struct UIViewController
{
    std::string kind;   // "GKSignIn", "GKGameCenterViewController"
};
using UIViewControllerPtr = std::shared_ptr<UIViewController>;

class GKGameCenterControllerDelegate;

struct GKGameCenterViewController : UIViewController
{
    GKGameCenterControllerDelegate* gameCenterDelegate = nullptr;
    int32_t viewState = 0;                 // 0 leaderboards, 1 achievements
    std::string leaderboardIdentifier;     // set when the controller responds to it
    std::string leaderboardCategory;       // the older name of the same setting
    int32_t leaderboardTimeScope = 2;
    bool respondsToLeaderboardIdentifier = true;
};
using GKGameCenterViewControllerPtr = std::shared_ptr<GKGameCenterViewController>;

class GKGameCenterControllerDelegate
{
public:
    virtual ~GKGameCenterControllerDelegate() = default;
    virtual void gameCenterViewControllerDidFinish(const GKGameCenterViewControllerPtr& controller) = 0;
};

using AuthenticateHandler = std::function<void(UIViewControllerPtr viewController, NSErrorPtr error)>;
using PlayersHandler = std::function<void(GKPlayerList players, NSErrorPtr error)>;
using IdentifiersHandler = std::function<void(NSStringList identifiers, NSErrorPtr error)>;
using ImageHandler = std::function<void(UIImagePtr image, NSErrorPtr error)>;
using DescriptionsHandler = std::function<void(GKAchievementDescriptionList descriptions, NSErrorPtr error)>;
using AchievementsHandler = std::function<void(GKAchievementList achievements, NSErrorPtr error)>;
using ScoresHandler = std::function<void(GKScoreList scores, NSErrorPtr error)>;
using ErrorHandler = std::function<void(NSErrorPtr error)>;

// What the kit does. Each handler may run at once, later, or on another thread.
class GameKitDriver
{
public:
    virtual ~GameKitDriver() = default;

    // bundleWithPath: + load of the framework; false when it cannot be loaded.
    virtual bool LoadBundle(const std::string& path) = 0;
    // Whether a loaded framework has a class of this name.
    virtual bool HasClass(const std::string& name) = 0;

    // GKLocalPlayer
    virtual bool isAuthenticated() = 0;
    virtual std::string alias() = 0;
    virtual std::string playerID() = 0;
    virtual bool isUnderage() = 0;
    // The handler stays installed; the kit may call it again later.
    virtual void setAuthenticateHandler(AuthenticateHandler handler) = 0;
    virtual bool respondsToLoadFriendPlayers() = 0;
    virtual void loadFriendPlayersWithCompletionHandler(PlayersHandler handler) = 0;
    virtual void loadFriendsWithCompletionHandler(IdentifiersHandler handler) = 0;
    // loadPhotoForSize:withCompletionHandler: of a player; the local player has its own id.
    virtual void loadPhotoForSize(const GKPlayer& player, int32_t size, ImageHandler handler) = 0;
    virtual void loadLocalPlayerPhotoForSize(int32_t size, ImageHandler handler) = 0;

    // GKPlayer
    virtual void loadPlayersForIdentifiers(const NSMutableArray& identifiers, PlayersHandler handler) = 0;

    // GKAchievementDescription and GKAchievement
    virtual void loadAchievementDescriptionsWithCompletionHandler(DescriptionsHandler handler) = 0;
    virtual void loadImageWithCompletionHandler(const GKAchievementDescription& description, ImageHandler handler) = 0;
    virtual void loadAchievementsWithCompletionHandler(AchievementsHandler handler) = 0;
    virtual void reportAchievements(const std::vector<GKAchievement>& achievements, ErrorHandler handler) = 0;
    virtual void resetAchievementsWithCompletionHandler(ErrorHandler handler) = 0;

    // GKScore and GKLeaderboard
    virtual void reportScores(const std::vector<GKScore>& scores, ErrorHandler handler) = 0;
    // Fills the leaderboard's loaded facts (local score, range, title) and answers its scores.
    virtual void loadScoresWithCompletionHandler(const GKLeaderboardPtr& leaderboard, ScoresHandler handler) = 0;

    // Screens, on the application's root view controller.
    virtual void presentViewController(const UIViewControllerPtr& controller, bool animated) = 0;
    virtual void dismissViewController(const UIViewControllerPtr& controller, bool animated) = 0;
};

// The framework path the engine loads.
inline constexpr const char kGameKitFrameworkPath[] = "/System/Library/Frameworks/GameKit.framework";

// The installed driver (never null): the default one refuses to load the framework.
GameKitDriver& GetGameKitDriver();
// Installs a driver (null: back to the default) and forgets the class lookup, so the next class
// accessor loads the framework through the new driver. The caller keeps the driver alive.
void SetGameKitDriver(GameKitDriver* driver);

// The kit's classes, looked up once per driver by name after the framework loaded.
enum GameKitClass
{
    kGKScore,
    kGKAchievement,
    kGKAchievementDescription,
    kGKLeaderboard,
    kGKPlayer,
    kGKGameCenterViewController,
    kGKLocalPlayer,
    kGameKitClassCount
};
const char* GameKitClassName(GameKitClass klass);
// NSClassFromString after the framework loaded: whether the class exists (runs the lookup once).
bool NSClassFromString(GameKitClass klass);
// How many times the framework load was attempted since the driver was installed.
int GameKitLookupCount();
}
