// Achievement descriptions with their images, achievements, progress reports through the
// achievement cache, and the achievements screen.

#include "Modules/GameCenter/Public/GameCenter.h"

#include "Runtime/Scripting/ScriptingRuntime.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
// Guards the achievement cache: the kit answers on threads of its choosing.
std::recursive_mutex& AchievementCacheMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::string AchievementLogLine(const char* format, const std::string& text)
{
    char line[512];
    std::snprintf(line, sizeof(line), format, text.c_str());
    return line;
}

GameCenterQueuedArgument AchievementCallbackArgument() { return {GameCenterQueuedArgument::kCallback, 0, {}}; }
}

void AchievementWrapper::loadAchievementDescriptions(const GameCenterCallback& callback)
{
    if (!GameKit::NSClassFromString(GameKit::kGKAchievementDescription))
        return;
    GameKit::GetGameKitDriver().loadAchievementDescriptionsWithCompletionHandler(
        [callback](GameKit::GKAchievementDescriptionList descriptions, GameKit::NSErrorPtr error) {
            if (error)
            {
                GameCenterNSLog(AchievementLogLine("Failed to load achievement descriptions %s\n", error->localizedDescription));
                QueueGameCenterCallback("ClearAchievementDescriptions", nullptr, {{GameCenterQueuedArgument::kInt, 0, {}}});
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {AchievementCallbackArgument()});
                return;
            }
            const int32_t count = descriptions ? static_cast<int32_t>(descriptions->size()) : 0;
            {
                GameCenterPlatformCall clear("ClearAchievementDescriptions");
                clear.AddInt(count);
                clear.Invoke();
            }
            if (count == 0)
            {
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {AchievementCallbackArgument()});
                return;
            }
            struct ImageBatch
            {
                int32_t total;
                std::atomic<int32_t> arrived{0};
            };
            auto batch = std::make_shared<ImageBatch>();
            batch->total = count;
            for (int32_t i = 0; i < count; ++i)
            {
                const GameKit::GKAchievementDescription& description = (*descriptions)[i];
                {
                    ScriptingThreadAttachScope attach;
                    GcAchievementDescriptionData record = {};
                    record.identifier = ScriptingStringNew(description.identifier.c_str());
                    record.title = ScriptingStringNew(description.title.c_str());
                    record.image = nullptr;
                    record.achievedDescription = ScriptingStringNew(description.achievedDescription.c_str());
                    record.unachievedDescription = ScriptingStringNew(description.unachievedDescription.c_str());
                    record.hidden = description.isHidden ? 1 : 0;
                    record.points = description.maximumPoints;
                    GameCenterPlatformCall set("SetAchievementDescription");
                    set.AddStruct(&record);
                    set.AddInt(i);
                    set.Invoke();
                }
                GameKit::GetGameKitDriver().loadImageWithCompletionHandler(description, [i, batch, callback](GameKit::UIImagePtr image, GameKit::NSErrorPtr imageError) {
                    if (!imageError)
                    {
                        GameCenterPlatformCall set("SetAchievementDescriptionImage");
                        set.AddObject(CreateTextureFromGameKitImage(image));
                        set.AddInt(i);
                        set.Invoke();
                    }
                    if (batch->arrived.fetch_add(1) + 1 == batch->total)
                        QueueGameCenterCallback("TriggerAchievementDescriptionCallback", callback, {AchievementCallbackArgument()});
                });
            }
        });
}

void AchievementWrapper::loadAchievements(const GameCenterCallback& callback)
{
    if (!GameKit::NSClassFromString(GameKit::kGKAchievement))
        return;
    GameKit::GetGameKitDriver().loadAchievementsWithCompletionHandler([callback](GameKit::GKAchievementList achievements, GameKit::NSErrorPtr error) {
        ScriptingThreadAttachScope attach;
        const size_t count = !error && achievements ? achievements->size() : 0;
        if (error)
            GameCenterNSLog(AchievementLogLine("Failed to load achievements %s\n", error->localizedDescription));
        ScriptingArrayPtr array = NewGameCenterRecordArray(kGcAchievementDataClass, count, sizeof(GcAchievementData));
        if (!error && achievements)
        {
            std::lock_guard<std::recursive_mutex> lock(AchievementCacheMutex());
            GameCenterWrapperState& state = GetGameCenterWrapperState();
            state.achievementCache = std::make_unique<GameKit::NSMutableDictionary>();
            for (size_t i = 0; i < count; ++i)
            {
                const GameKit::GKAchievement& achievement = (*achievements)[i];
                char line[512];
                std::snprintf(line, sizeof(line), "Nr %d: %s - %d - %s\n", (int)i, achievement.identifier.c_str(), achievement.isCompleted() ? 1 : 0,
                              achievement.lastReportedDate.description().c_str());
                GameCenterNSLog(line);
                (*state.achievementCache)[achievement.identifier] = achievement;
                if (array == nullptr)
                    continue;
                GcAchievementData* element = static_cast<GcAchievementData*>(ScriptingArrayElementPtr(array, i, sizeof(GcAchievementData)));
                element->identifier = ScriptingStringNew(achievement.identifier.c_str());
                element->percentCompleted = achievement.percentComplete;
                element->completed = achievement.isCompleted() ? 1 : 0;
                element->hidden = achievement.isHidden ? 1 : 0;
                element->lastReportedDate = static_cast<int32_t>(achievement.lastReportedDate.timeIntervalSince1970());
            }
        }
        GameCenterPlatformCall call("AchievementCallbackWrapper");
        call.AddCallback(callback);
        call.AddArray(array);
        call.Invoke();
    });
}

void AchievementWrapper::reportProgress(double progress, const std::string& withIdentifier, std::function<void(bool)> userCallback)
{
    {
        std::lock_guard<std::recursive_mutex> lock(AchievementCacheMutex());
        if (GetGameCenterWrapperState().achievementCache)
        {
            reportProgressWithCache(progress, withIdentifier, userCallback);
            return;
        }
    }
    // No cache yet: every achievement is loaded first.
    GameKit::GetGameKitDriver().loadAchievementsWithCompletionHandler(
        [progress, withIdentifier, userCallback](GameKit::GKAchievementList achievements, GameKit::NSErrorPtr error) {
            if (error)
            {
                userCallback(false);
                return;
            }
            {
                std::lock_guard<std::recursive_mutex> lock(AchievementCacheMutex());
                GameCenterWrapperState& state = GetGameCenterWrapperState();
                if (!state.achievementCache)
                {
                    state.achievementCache = std::make_unique<GameKit::NSMutableDictionary>();
                    if (achievements)
                        for (const GameKit::GKAchievement& achievement : *achievements)
                            (*state.achievementCache)[achievement.identifier] = achievement;
                }
            }
            reportProgressWithCache(progress, withIdentifier, userCallback);
        });
}

void AchievementWrapper::reportProgressWithCache(double progress, const std::string& withIdentifier, std::function<void(bool)> userCallback)
{
    GameKit::GKAchievement achievement;
    {
        std::lock_guard<std::recursive_mutex> lock(AchievementCacheMutex());
        GameCenterWrapperState& state = GetGameCenterWrapperState();
        if (!state.achievementCache)
            state.achievementCache = std::make_unique<GameKit::NSMutableDictionary>();
        GameKit::NSMutableDictionary& cache = *state.achievementCache;
        auto found = cache.find(withIdentifier);
        if (found != cache.end())
        {
            // A complete achievement, or one not below the new progress, is not sent.
            if (found->second.percentComplete >= 100.0 || found->second.percentComplete >= progress)
            {
                userCallback(false);
                return;
            }
            found->second.showsCompletionBanner = state.showsCompletionBanner;
            found->second.percentComplete = progress;
            achievement = found->second;
        }
        else
        {
            achievement.identifier = withIdentifier;
            achievement.percentComplete = progress;
            achievement.showsCompletionBanner = state.showsCompletionBanner;
            cache[withIdentifier] = achievement;
        }
    }
    reportSingleAchievement(achievement, [userCallback](GameKit::NSErrorPtr error) { userCallback(!error); });
}

void AchievementWrapper::reportSingleAchievement(const GameKit::GKAchievement& achievement, GameKit::ErrorHandler completion)
{
    GameKit::GetGameKitDriver().reportAchievements({achievement}, std::move(completion));
}

void AchievementWrapper::showAchievementsUI()
{
    m_AchievementsView = std::make_shared<GameKit::GKGameCenterViewController>();
    m_AchievementsView->kind = "GKGameCenterViewController";
    m_AchievementsView->gameCenterDelegate = this;
    m_AchievementsView->viewState = 1;
    GameKit::GetGameKitDriver().presentViewController(m_AchievementsView, true);
    SetGameCenterFocus(false);
}

void AchievementWrapper::gameCenterViewControllerDidFinish(const GameKit::GKGameCenterViewControllerPtr& controller)
{
    GameKit::GKGameCenterViewControllerPtr closed = controller ? controller : m_AchievementsView;
    GameKit::GetGameKitDriver().dismissViewController(closed, true);
    SetGameCenterFocus(true);
    // Dropping the owner deletes this object: nothing of it is used afterwards.
    GameCenterWrapperState& state = GetGameCenterWrapperState();
    if (state.achievementsOwner.get() == this)
        state.achievementsOwner.reset();
}
