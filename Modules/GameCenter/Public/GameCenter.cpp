#include "Modules/GameCenter/Public/GameCenter.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/Mutex.h"

#include <deque>
#include <mutex>

// Entries of the module's scripting class table (ModuleScriptingClassEntries.cpp).
namespace
{
enum
{
    kGameCenterTablePlatform = 0,
    kGameCenterTableAchievementData = 22,
    kGameCenterTableAchievementDescriptionData = 23,
    kGameCenterTableScoreData = 24,
    kGameCenterTableUserProfileData = 25,
};
}

GameCenter& GetGameCenter()
{
    // Created on first use and never destroyed: the kit's threads may still answer at exit.
    static GameCenter* gameCenter = [] {
        GameCenter* created = new GameCenter();
        created->available = GameKit::NSClassFromString(GameKit::kGKLocalPlayer);
        created->rootDomain = GetScriptingRootDomain();
        return created;
    }();
    // A driver installed after the first use is looked up again (tests change the kit).
    gameCenter->available = GameKit::NSClassFromString(GameKit::kGKLocalPlayer);
    return *gameCenter;
}

GameCenterWrapperState& GetGameCenterWrapperState()
{
    static GameCenterWrapperState* state = new GameCenterWrapperState();
    return *state;
}

GameCenterCallback HoldGameCenterCallback(ScriptingObjectPtr callback)
{
    // The handle goes with the last holder of the request (its delivery or its abandonment).
    GameCenterCallback held(new ScriptingGCHandle(), [](ScriptingGCHandle* handle) {
        handle->ReleaseAndClear();
        delete handle;
    });
    held->AcquireStrong(callback);
    return held;
}

// ---- the script class and its records ----

ScriptingClassPtr GetGameCenterPlatformClass()
{
    void** table = GetGameCenterScriptingClasses();
    return table ? static_cast<ScriptingClassPtr>(table[kGameCenterTablePlatform]) : nullptr;
}

ScriptingClassPtr GetGameCenterRecordClass(GameCenterRecordClass record)
{
    static const int kEntries[] = {kGameCenterTableAchievementData, kGameCenterTableAchievementDescriptionData, kGameCenterTableScoreData,
                                   kGameCenterTableUserProfileData};
    void** table = GetGameCenterScriptingClasses();
    return table ? static_cast<ScriptingClassPtr>(table[kEntries[record]]) : nullptr;
}

ScriptingArrayPtr NewGameCenterRecordArray(GameCenterRecordClass record, size_t count, size_t elementSize)
{
    ScriptingClassPtr klass = GetGameCenterRecordClass(record);
    if (klass == nullptr)
        return nullptr;
    if ((size_t)ScriptingClassGetValueSize(klass) != elementSize)
    {
        ErrorStringFormat("Game Center: the script record %s is %d bytes, the engine writes %d", ScriptingClassGetName(klass),
                          ScriptingClassGetValueSize(klass), (int)elementSize);
        return nullptr;
    }
    return ScriptingArrayNew(klass, (int)elementSize, count);
}

// ---- calls now ----

GameCenterPlatformCall::GameCenterPlatformCall(const char* method)
    : m_Method(method), m_Invocation(GetGameCenterPlatformClass(), method)
{
}

void GameCenterPlatformCall::AddInt(int32_t value) { m_Invocation.AddInt(value); }
void GameCenterPlatformCall::AddBoolean(bool value) { m_Invocation.AddBoolean(value); }
void GameCenterPlatformCall::AddString(const char* utf8OrNull)
{
    if (utf8OrNull == nullptr)
        m_Invocation.AddString(static_cast<ScriptingStringPtr>(nullptr));
    else
        m_Invocation.AddString(utf8OrNull);
}
void GameCenterPlatformCall::AddObject(ScriptingObjectPtr object) { m_Invocation.AddObject(object); }
void GameCenterPlatformCall::AddCallback(const GameCenterCallback& callback)
{
    m_Held.push_back(callback);
    m_Invocation.AddObject(callback ? callback->Resolve() : nullptr);
}
void GameCenterPlatformCall::AddStruct(void* data) { m_Invocation.AddStruct(data); }
void GameCenterPlatformCall::AddArray(ScriptingArrayPtr array) { m_Invocation.AddArray(array); }

void GameCenterPlatformCall::Invoke()
{
    if (m_Invocation.method == nullptr)
    {
        ErrorStringFormat("Game Center: the script method GameCenterPlatform.%s is missing", m_Method);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    m_Invocation.InvokeChecked(&exception);
}

// ---- the queue ----

namespace
{
struct GameCenterQueueEntry
{
    const char* method;
    GameCenterCallback callback;
    std::vector<GameCenterQueuedArgument> arguments;
};

struct GameCenterQueue
{
    Mutex mutex;
    std::deque<GameCenterQueueEntry> entries;
};

// Made by the unit's static initialiser, destroyed at process exit.
GameCenterQueue gGameCenterQueue;
}

void QueueGameCenterCallback(const char* method, const GameCenterCallback& callback, std::vector<GameCenterQueuedArgument> arguments)
{
    Mutex::AutoLock lock(gGameCenterQueue.mutex);
    gGameCenterQueue.entries.push_back({method, callback, std::move(arguments)});
}

size_t GetGameCenterQueueSize()
{
    Mutex::AutoLock lock(gGameCenterQueue.mutex);
    return gGameCenterQueue.entries.size();
}

bool ExecuteGameCenterCallbacks()
{
    // The lock is held while the method runs: a script callback may queue new entries on this
    // thread (the mutex is recursive); other threads wait.
    Mutex::AutoLock lock(gGameCenterQueue.mutex);
    if (gGameCenterQueue.entries.empty())
        return false;
    GameCenterQueueEntry entry = gGameCenterQueue.entries.front();
    {
        GameCenterPlatformCall call(entry.method);
        for (const GameCenterQueuedArgument& argument : entry.arguments)
        {
            switch (argument.kind)
            {
                case GameCenterQueuedArgument::kInt: call.AddInt(argument.value); break;
                case GameCenterQueuedArgument::kBoolean: call.AddBoolean(argument.value != 0); break;
                case GameCenterQueuedArgument::kString: call.AddString(argument.text.c_str()); break;
                case GameCenterQueuedArgument::kNullString: call.AddString(nullptr); break;
                case GameCenterQueuedArgument::kCallback: call.AddCallback(entry.callback); break;
            }
        }
        call.Invoke();
    }
    // The entry (and with it the callback's handle) goes after its delivery.
    gGameCenterQueue.entries.pop_front();
    return true;
}

namespace
{
void ExecuteGameCenterCallbacksStep() { ExecuteGameCenterCallbacks(); }
}

bool InstallGameCenterHook()
{
    return PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "ExecuteGameCenterCallbacks", &ExecuteGameCenterCallbacksStep);
}

namespace
{
struct GameCenterHookRegistration
{
    GameCenterHookRegistration() { InstallGameCenterHook(); }
} gGameCenterHookRegistration;
}

// ---- textures ----

namespace
{
// A new texture object (mode 4, the base-object label) initialised at the size, ARGB32, no
// mipmaps, one image; null when it cannot be initialised.
Texture2D* NewGameCenterTexture(int width, int height)
{
    Texture2D* texture = CreateTexture2DObject(kAwakeFromLoadAfterClone, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    if (width <= 0 || height <= 0 || !texture->InitTexture(width, height, TextureFormat::ARGB32, 0, 1))
        return texture;   // an uninitialised empty texture, as the kit's nil photo gives
    return texture;
}
}

ScriptingObjectPtr CreateGameCenterPlaceholderImage()
{
    Texture2D* texture = NewGameCenterTexture(76, 76);
    return texture ? ScriptingWrapperFor(texture) : nullptr;
}

ScriptingObjectPtr CreateTextureFromGameKitImage(const GameKit::UIImagePtr& image)
{
    const int width = image ? static_cast<int>(image->width) : 0;
    const int height = image ? static_cast<int>(image->height) : 0;
    Texture2D* texture = NewGameCenterTexture(width, height);
    if (texture == nullptr)
        return nullptr;
    if (image && width > 0 && height > 0)
    {
        const std::vector<uint8_t> png = GameKit::UIImagePNGRepresentation(image);
        ImageConversion::LoadImage(texture, png.data(), png.size(), false);
    }
    return ScriptingWrapperFor(texture);
}

// ---- focus ----

namespace
{
GameCenterFocusFunction gGameCenterFocus = &SetApplicationFocus;
}

void SetGameCenterFocusFunction(GameCenterFocusFunction function) { gGameCenterFocus = function ? function : &SetApplicationFocus; }
void SetGameCenterFocus(bool focused) { gGameCenterFocus(focused); }

// ---- the kit's log ----

namespace
{
std::mutex gGameCenterNSLogMutex;
std::vector<std::string> gGameCenterNSLogLines;
}

void GameCenterNSLog(const std::string& line)
{
    PrintfConsole("%s", line.c_str());
    std::lock_guard<std::mutex> lock(gGameCenterNSLogMutex);
    gGameCenterNSLogLines.push_back(line);
}

std::vector<std::string> TakeGameCenterNSLogLines()
{
    std::lock_guard<std::mutex> lock(gGameCenterNSLogMutex);
    std::vector<std::string> lines;
    lines.swap(gGameCenterNSLogLines);
    return lines;
}
