/*
 * Runs the application shell once from a command line: it parses the options, checks the bundle,
 * prepares sandbox, window and rendering back end, starts the engine, and hands control to the
 * application's main loop. Engine callbacks are plain function pointers, so small forwarding
 * functions reach the controller and settings through file-level variables set before that loop.
 * Player services are wrapped: the wrappers call the saved originals and add scene requests,
 * logging and the first-scene check. A tick observer drives the scripted session and ends the run,
 * while a present observer counts and captures frames. Afterwards the hooks are detached before
 * the objects they use are released.
 */
#include "Classes/ShellMain.h"

#include "Classes/ShellSandbox.h"
#include "Classes/ZolvaAppController.h"
#include "Classes/Sensors/ZolvaSensors.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Classes/Zolva/GlesHelper.h"
#include "Classes/Zolva/MetalHelper.h"
#include "Platform/Metal/Metal.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/Fonts/FontLookup.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/SdlWindow.h"
#include "Platform/UIKit/SessionScript.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"
#include "PlatformDependent/iPhonePlayer/KeyboardBindings.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <syslog.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Reset at the start of each ZolvaShellMain call and filled while the run goes on, so it
    // describes the latest run, including one that stopped early.
    ShellRunSummary gSummary;

    // Used as a printf format whose single %s takes the program name, so a literal percent sign
    // added to this text must be doubled.
    const char* const kUsage =
        "Usage: %s <bundle folder> [options] [-option value ...]\n"
        "\n"
        "Runs the application shell on a bundle folder (holding Data/), headless or in a window.\n"
        "\n"
        "Options:\n"
        "  --frames N          run N display-link frames, then terminate (default 300)\n"
        "  --capture DIR       write presented frames as PNG files into DIR\n"
        "  --capture-every K   capture every Kth presented frame (default 1)\n"
        "  --input FILE        replay a scripted session (touches and life-cycle events by frame)\n"
        "  --window            open a window (SDL2); the default when a display is reachable\n"
        "  --headless          no window, even when a display is reachable\n"
        "  --screen WxH[@S]    the screen's size in points and its scale (default 375x667@2)\n"
        "  --msaa N            anti-aliasing samples of the rendering surface (1, 2 or 4)\n"
        "  --renderer NAME     gles (OpenGL ES 3 through EGL, the default), metal (the Metal display\n"
        "                      surface on the recording Metal layer; the build's API list becomes\n"
        "                      Metal alone) or cpu (pixels in memory)\n"
        "  --clear-color R,G,B the colour each frame starts from (0-255 each; default 0,0,0)\n"
        "  --sandbox DIR       keep the application's Documents, Library and Caches in DIR\n"
        "                      (default: $XDG_DATA_HOME/zolva-player/<app>, or\n"
        "                      ~/.local/share/zolva-player/<app>; kept between runs)\n"
        "  --temporary-sandbox a private sandbox for this run only, removed at exit\n"
        "  --languages A,B     the device's preferred languages, most preferred first (as de,en;\n"
        "                      at most 64 are kept)\n"
        "  --device-model ID   the device's hardware model identifier, a family name, the major\n"
        "                      number, a comma and the minor number (default iPhone10,1)\n"
        "  --reachable         report a network connection (Wi-Fi) to the application; without it\n"
        "                      the device reports none\n"
        "  --mail-outbox       offer mail to the application: each mail it composes is kept as a\n"
        "                      draft in the sandbox's Documents/Outbox, never sent\n"
        "  --load-scene-additive NAME@FRAME  load the build scene NAME additively before player\n"
        "                      loop pass FRAME (0 is the first); may repeat\n"
        "  --unload-scene NAME@FRAME  unload the loaded scene NAME before pass FRAME; may repeat\n"
        "  --verbose           log the loaded scene, a line per frame and the shut-down steps (and\n"
        "                      after each scene request the lightmaps and renderers' indices)\n"
        "  --audio-out FILE    write the sound mix to FILE as a 32-bit float WAV\n"
        "  --help              this text\n"
        "\n"
        "The remaining \"-option value\" pairs override the bundle's boot configuration.\n"
        "Exit status: 0 after a clean run, 1 when start-up fails, 2 for a usage error.\n";

    // Prints the problem, if there is one, above the help text and returns 2, so that option
    // parsing can pass the result straight on as the exit status.
    int Usage(const char* program, const char* problem)
    {
        if (problem != nullptr)
            std::fprintf(stderr, "%s\n", problem);
        std::fprintf(stderr, kUsage, program);
        return 2;
    }

    // Returns null for a folder that can be opened, else words that complete a message. The words
    // are either a literal or stand in the caller's buffer, so they last only until that buffer is
    // reused. Callers compare with "missing" to tell an absent path from one that exists but
    // cannot be used.
    const char* FolderProblem(const char* path, char* buffer, size_t bufferSize)
    {
        struct stat status;
        if (::stat(path, &status) != 0)
        {
            const int error = errno;
            // ENOTDIR means that a parent in the path is a file, so nothing can exist at this path
            // and it counts as missing too.
            if (error == ENOENT || error == ENOTDIR)
                return "missing";
            std::snprintf(buffer, bufferSize, "cannot be used: %s", std::strerror(error));
            return buffer;
        }
        if (!S_ISDIR(status.st_mode))
            return "is not a folder";
        // stat also succeeds on a folder whose entries may not be listed, so the folder is opened
        // once to find that out now.
        DIR* folder = ::opendir(path);
        if (folder == nullptr)
        {
            std::snprintf(buffer, bufferSize, "cannot be read: %s", std::strerror(errno));
            return buffer;
        }
        ::closedir(folder);
        return nullptr;
    }

    // Accepts a whole decimal number from low to high inclusive and writes out only on success, so
    // a refused text leaves the old value. With the range 1 to 4, "2" gives 2, "2x" is refused
    // because strtol stops at the x, and "9" is out of range.
    bool ParseLong(const char* text, long low, long high, long& out)
    {
        if (text == nullptr || *text == '\0')
            return false;
        char* end = nullptr;
        // strtol reports overflow through errno but never clears it, so an old error would make a
        // good number look bad.
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high)
            return false;
        out = value;
        return true;
    }

    // Reads WxH with an optional @S. For "375x667@2", %n stores 7, the character at index 7 is the
    // @, and the scale is read from index 8. The three outputs are written together at the end, so
    // a refused text changes none of them.
    bool ParseScreen(const char* text, double& w, double& h, double& scale)
    {
        if (text == nullptr)
            return false;
        int width = 0, height = 0, consumed = 0;
        double s = 1;
        if (std::sscanf(text, "%dx%d%n", &width, &height, &consumed) != 2)
            return false;
        if (text[consumed] == '@')
        {
            int more = 0;
            if (std::sscanf(text + consumed + 1, "%lf%n", &s, &more) != 1 || text[consumed + 1 + more] != '\0')
                return false;
        }
        else if (text[consumed] != '\0')
            return false;
        // The scale test is a negated range so that a NaN, which sscanf can read and which fails
        // every comparison, is refused as well. The side limit applies to pixels and not to
        // points: 375x667@2 is tested as 750 by 1334.
        if (width < 1 || height < 1 || !(s >= 1 && s <= 4) || width * s > double(uikit::kMaxSurfaceSide) || height * s > double(uikit::kMaxSurfaceSide))
            return false;
        w = width;
        h = height;
        scale = s;
        return true;
    }

    // A model identifier as the device reports it: a family name of letters, the major number and
    // optionally a comma and the minor number; at most 32 characters.
    bool ParseDeviceModel(const char* text)
    {
        if (text == nullptr)
            return false;
        const size_t length = std::strlen(text);
        if (length == 0 || length > 32)
            return false;
        size_t i = 0;
        // The cast is needed because isalpha and isdigit are undefined for negative values, which
        // a plain char can hold for bytes above 127.
        while (i < length && std::isalpha(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t digitsStart = i;
        while (i < length && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        // Both the family name and the major number must be there: "10,1" leaves digitsStart at 0,
        // and "iPhone" leaves i equal to digitsStart at 6.
        if (digitsStart == 0 || i == digitsStart)
            return false;
        if (i == length)
            return true;
        // A comma promises a minor number, so "iPad8," is refused here, while "iPad8,1" goes on to
        // the digit check.
        if (text[i] != ',' || i + 1 == length)
            return false;
        for (++i; i < length; ++i)
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }

    // A scene to load additively or unload before a pass of the player loop.
    struct ShellSceneRequest
    {
        std::string scene;
        // Counted from 0 for the first pass and compared with gShellPasses.
        long pass = 0;
        bool load = true;
    };

    // "NAME@PASS": a non-empty name and a whole pass number from 0 to 100000000.
    bool ParseSceneRequest(const char* text, bool load, ShellSceneRequest& out)
    {
        if (text == nullptr)
            return false;
        // The last @ divides the text, so a scene name may contain one itself: "a@b@3" gives the
        // scene "a@b" and pass 3.
        const char* at = std::strrchr(text, '@');
        if (at == nullptr || at == text)
            return false;
        long pass = 0;
        if (!ParseLong(at + 1, 0, 100000000, pass))
            return false;
        out.scene.assign(text, (size_t)(at - text));
        out.pass = pass;
        out.load = load;
        return true;
    }

    // The initial values are what a run gets for options not given. The plain character pointers
    // refer to argv or to literals, so argv must outlive this struct.
    struct ShellOptions
    {
        const char* bundle = nullptr;
        long frames = 300;
        std::string captureDir;
        std::string audioOut;
        long captureEvery = 1;
        std::string input;
        int window = -1;   // -1: when a display is reachable
        double screenW = 375, screenH = 667, scale = 2;
        long msaa = 1;
        // Both this and metal are false for the cpu renderer. The parser sets the pair from one
        // name, so they are not true together.
        bool gles = true;
        bool metal = false;
        uint8_t clear[3] = {0, 0, 0};
        bool verbose = false;
        std::string sandbox;
        bool temporarySandbox = false;
        std::vector<std::string> languages;   // empty: the device profile keeps its own
        size_t languagesDropped = 0;
        std::string deviceModel;
        bool reachable = false;
        bool mailOutbox = false;
        std::vector<ShellSceneRequest> sceneRequests;   // in the order given
        // Begins with the program name, as argv does, followed by the arguments meant for the
        // engine in the order they were met.
        std::vector<const char*> engineArguments;
    };

    // Parses the options; 0 to go on, else the exit status (help: 0 after the text, usage: 2).
    int ParseOptions(int argc, char** argv, ShellOptions& o, bool& stop)
    {
        const char* program = argc > 0 ? argv[0] : "zolva-player";
        o.engineArguments.push_back(program);
        // Set before the first return, so that an early exit tells the caller to stop; only a
        // complete parse clears it. The status alone cannot tell, as the help text also returns 0.
        stop = true;
        // Help is looked for before anything else, so it wins over a mistake elsewhere on the
        // line, even where it stands as the value of another option.
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            {
                std::printf(kUsage, program);
                return 0;
            }
        o.bundle = argc > 1 ? argv[1] : nullptr;
        // A leading dash means that an option stands where the folder belongs. A folder whose name
        // does begin with a dash can be given as ./-name.
        if (o.bundle == nullptr || o.bundle[0] == '\0' || o.bundle[0] == '-')
            return Usage(program, "The bundle folder must come first.");
        for (int i = 2; i < argc; ++i)
        {
            const char* a = argv[i];
            // Null at the last argument. Each option that takes a value tests for null, itself or
            // in its parser, and advances i past the value only after accepting it.
            const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
            auto takes = [&](const char* name) { return std::strcmp(a, name) == 0; };
            if (takes("--frames"))
            {
                if (!ParseLong(next, 0, 100000000, o.frames))
                    return Usage(program, "--frames needs a whole number from 0 to 100000000");
                ++i;
            }
            else if (takes("--capture"))
            {
                if (next == nullptr || next[0] == '\0')
                    return Usage(program, "--capture needs a folder");
                o.captureDir = next;
                ++i;
            }
            else if (takes("--capture-every"))
            {
                if (!ParseLong(next, 1, 100000000, o.captureEvery))
                    return Usage(program, "--capture-every needs a whole number from 1 to 100000000");
                ++i;
            }
            else if (takes("--input"))
            {
                if (next == nullptr || next[0] == '\0')
                    return Usage(program, "--input needs a file");
                o.input = next;
                ++i;
            }
            else if (takes("--window"))
                o.window = 1;
            else if (takes("--headless"))
                o.window = 0;
            else if (takes("--screen"))
            {
                if (!ParseScreen(next, o.screenW, o.screenH, o.scale))
                    return Usage(program, "--screen needs WIDTHxHEIGHT in points, optionally @SCALE (1 to 4), as 375x667@2");
                ++i;
            }
            else if (takes("--msaa"))
            {
                // The range lets 3 through, which is not an offered sample count, so it is refused
                // separately.
                if (!ParseLong(next, 1, 4, o.msaa) || o.msaa == 3)
                    return Usage(program, "--msaa needs 1, 2 or 4");
                ++i;
            }
            else if (takes("--renderer"))
            {
                if (next == nullptr || (std::strcmp(next, "gles") != 0 && std::strcmp(next, "cpu") != 0 && std::strcmp(next, "metal") != 0))
                    return Usage(program, "--renderer needs gles, metal or cpu");
                o.gles = std::strcmp(next, "gles") == 0;
                o.metal = std::strcmp(next, "metal") == 0;
                ++i;
            }
            else if (takes("--clear-color"))
            {
                int r = -1, g = -1, b = -1, n = 0;
                // %n does not add to the count of 3 that sscanf returns; it stores the length
                // read. "0,0,0x" therefore matches three numbers but is refused, as next[n] is the
                // x and not the terminator.
                if (next == nullptr || std::sscanf(next, "%d,%d,%d%n", &r, &g, &b, &n) != 3 || next[n] != '\0' || r < 0 || r > 255 || g < 0 ||
                    g > 255 || b < 0 || b > 255)
                    return Usage(program, "--clear-color needs R,G,B with each from 0 to 255");
                o.clear[0] = (uint8_t)r;
                o.clear[1] = (uint8_t)g;
                o.clear[2] = (uint8_t)b;
                ++i;
            }
            else if (takes("--load-scene-additive") || takes("--unload-scene"))
            {
                ShellSceneRequest request;
                const bool load = takes("--load-scene-additive");
                if (!ParseSceneRequest(next, load, request))
                    return Usage(program, load ? "--load-scene-additive needs NAME@FRAME, a scene name and a pass from 0 to 100000000"
                                               : "--unload-scene needs NAME@FRAME, a scene name and a pass from 0 to 100000000");
                o.sceneRequests.push_back(request);
                ++i;
            }
            else if (takes("--verbose"))
            {
                o.verbose = true;
                o.engineArguments.push_back("-verbose"); // the engine's own start-up lines too
            }
            else if (takes("--audio-out"))
            {
                if (next == nullptr || next[0] == '\0')
                    return Usage(program, "--audio-out needs a WAV file");
                // The engine takes this option in its own spelling. The shell also keeps the name,
                // to check the file before the start and to judge the result after the run.
                o.engineArguments.push_back("-audio-out");
                o.engineArguments.push_back(next);
                o.audioOut = next;
                ++i;
            }
            else if (takes("--device-model"))
            {
                if (!ParseDeviceModel(next))
                    return Usage(program, "--device-model needs a model identifier of letters, a number, a comma and a number, as iPad8,1");
                o.deviceModel = next;
                ++i;
            }
            else if (takes("--reachable"))
                o.reachable = true;
            else if (takes("--mail-outbox"))
                o.mailOutbox = true;
            else if (takes("--sandbox"))
            {
                if (next == nullptr || next[0] == '\0')
                    return Usage(program, "--sandbox needs a folder");
                o.sandbox = next;
                ++i;
            }
            else if (takes("--temporary-sandbox"))
                o.temporarySandbox = true;
            else if (takes("--languages"))
            {
                std::string problem;
                if (next == nullptr || !zplatform::ParseLanguageList(next, o.languages, o.languagesDropped, problem))
                {
                    const std::string text = "--languages needs language tags separated by commas, as de,en" +
                                             (problem.empty() ? std::string() : ": " + problem);
                    return Usage(program, text.c_str());
                }
                ++i;
            }
            else if (a[0] == '-' && a[1] == '-')
            {
                // Names with two dashes belong to the shell, so an unknown one is an error.
                // Anything else goes to the engine unchecked, an option and its value as two
                // separate arguments.
                const std::string problem = std::string("Unknown option ") + a;
                return Usage(program, problem.c_str());
            }
            else
                o.engineArguments.push_back(a);
        }
        stop = false;
        return 0;
    }

    // Set once the sandbox is ready and cleared by RemoveSandbox, which makes a second removal do
    // nothing.
    std::filesystem::path gSandbox;
    bool gTemporarySandbox = false;

    // Only a temporary sandbox goes at exit; the stable one keeps what the application saved.
    void RemoveSandbox()
    {
        // The overload taking an error code keeps a failed removal from throwing during the
        // clean-up.
        std::error_code ignored;
        if (!gSandbox.empty() && gTemporarySandbox)
            std::filesystem::remove_all(gSandbox, ignored);
        gSandbox.clear();
        gTemporarySandbox = false;
    }

    // Start-up failures inside the engine end the run with their status (the run loop stops).
    void ExitThroughApplication(int status) { uikit::Application::Shared().Exit(status); }
    // Installed as the application's exit handler. It does nothing, so an exit request does not
    // end the process through it and ZolvaShellMain can go on to its own clean-up.
    void KeepRunning(int) {}

    // Borrowed from ZolvaShellMain, which sets it once the controller exists and clears it in the
    // teardown. The callbacks that use it test for null first, so a call outside that span does
    // nothing.
    ZolvaAppController* gShellController = nullptr;
    // Only its address matters: it is the key under which the screen notifications are added and
    // removed.
    const int gScreenObserver = 0;
    void OnGfxInited() { if (gShellController) gShellController->CallbackGfxInited(); }
    void OnPresent(const ZolvaFrameStats* stats) { if (gShellController) gShellController->CallbackPresent(stats); }
    void OnFramerateChange(int fps) { if (gShellController) gShellController->CallbackFramerateChange(fps); }
    // The controller can exist before its main display does, so both are tested.
    void OnInitMainDisplay() { if (gShellController && gShellController->mainDisplay()) gShellController->mainDisplay()->InitRendering(); }
    void OnMakeCurrent(bool current) { GetRenderingBackend().MakeCurrent(current); }
    void* OnMainDisplayContext() { return MainDisplayContextGLES(); }
    void OnHomeIndicator() { if (gShellController) gShellController->notifyHideHomeButtonChange(); }
    void OnGestureDeferral() { if (gShellController) gShellController->notifyDeferSystemGesturesChange(); }
    void OnReleaseDisplays() { DisplayManager::Instance().ReleaseResources(); }
    void OnRefreshAutorotation() { if (gShellController) gShellController->forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded(); }

    // The player's services as the shell runs them: a failed first scene ends the run with status
    // 1; with --verbose each pass of the player loop logs a line.
    PlayerServices gPlayerBeforeShell;
    // A copy of the saved table in which the first-scene and player-loop entries are replaced; the
    // rest still lead straight to the engine's player.
    PlayerServices gPlayerInShell;
    bool gVerbose = false;
    // Makes ZolvaShellMain call the engine's clean-up itself after the main loop has returned.
    bool gFirstSceneFailed = false;
    // Decides at the end of a run whether the rendering back end is destroyed or kept until exit.
    // A run does not reset it.
    bool gRunEndsProcess = false;
    // Numbers the verbose log lines and advances only in a verbose run, which is why scene
    // requests use gShellPasses instead.
    long gLoopPasses = 0;

    // Opening the on-screen keyboard logs what the engine asked of it, so a scripted session can
    // be checked against the keyboard it typed into.
    void ShellKeyboardCreate(unsigned keyboardType, int autocorrection, int multiline, int secure, int alert, const char* text,
                             const char* placeholder, int characterLimit)
    {
        // Null texts are logged as empty because %s needs a string; the original pointers go on to
        // the keyboard unchanged.
        ShellInfoFormat("Keyboard: opened with type %u, autocorrection %d, multiline %d, secure %d, alert %d, character limit %d, text '%s', "
                        "placeholder '%s'",
                        keyboardType, autocorrection, multiline, secure, alert, characterLimit, text != nullptr ? text : "",
                        placeholder != nullptr ? placeholder : "");
        ZolvaKeyboardCreate(keyboardType, autocorrection, multiline, secure, alert, text, placeholder, characterLimit);
    }

    bool gHeadless = false;

    AsyncOperation* LoadFirstSceneInShell(bool asynchronous)
    {
        AsyncOperation* operation = gPlayerBeforeShell.loadFirstScene(asynchronous);
        // Headless frames run back to back on virtual time: a first scene still loading on the
        // loading thread would land after however many splash frames the machine's load allows,
        // and a scripted session's frame numbers would meet the app at different points. Headless
        // runs finish that load before the next frame, the same on every machine.
        if (asynchronous && gHeadless && operation != nullptr)
            ZolvaCompleteLoadsNow();
        // A synchronous load is over by now, so a scene that is not loaded has failed. An
        // asynchronous load may still be running and is not judged here.
        if (!asynchronous && !ZolvaFirstSceneLoaded())
        {
            gFirstSceneFailed = true;
            uikit::Application::Shared().Exit(1);
        }
        return operation;
    }

    // Copied from the options, as the player-loop wrapper takes no arguments through which it
    // could reach them.
    std::vector<ShellSceneRequest> gSceneRequests;
    // Counts each pass through PlayerLoopInShell, verbose or not.
    long gShellPasses = 0;

    // The requests of this pass, in the order given, before its player loop; each finishes
    // before the next (an additive load is completed at once), so a pass number means the same
    // frame on every machine.
    void RunSceneRequests(long pass)
    {
        for (const ShellSceneRequest& request : gSceneRequests)
        {
            // The list is not shortened after use. As the pass number only grows within a run, the
            // exact match runs a request once, and one for a pass beyond the end of the run is not
            // run at all.
            if (request.pass != pass)
                continue;
            // The result is used for the log alone: a request that fails does not end the run.
            const bool done = request.load ? ZolvaLoadSceneAdditive(request.scene.c_str()) : ZolvaUnloadSceneNamed(request.scene.c_str());
            if (gVerbose)
            {
                ShellInfoFormat("Scene request at pass %ld: %s '%s' %s", pass, request.load ? "load additively" : "unload", request.scene.c_str(),
                                done ? "done" : "failed");
                ZolvaLogSceneLighting();
            }
        }
    }

    void PlayerLoopInShell()
    {
        if (!gSceneRequests.empty())
            RunSceneRequests(gShellPasses);
        // Raised after the requests have run, so the first pass handles those numbered 0 and
        // leaves the counter at 1 for the next.
        ++gShellPasses;
        gPlayerBeforeShell.playerLoop();
        if (gVerbose)
            ZolvaLogPlayerLoopPass(gLoopPasses++);
    }

    // The shell's controller: the main display is set up for the run once it exists.
    class ShellAppController : public ZolvaAppController
    {
    public:
        // The lambda that ZolvaShellMain assigns holds references to that function's locals, so it
        // must not be called after the function has returned.
        std::function<void(DisplayConnection&)> configureMainDisplay;
        void preStartZolva() override
        {
            if (configureMainDisplay && mainDisplay() != nullptr)
                configureMainDisplay(*mainDisplay());
        }
    };

    double RunLoopVirtualNow()
    {
        return uikit::RunLoop::Main().Now();
    }
}

// The reference leads to the one shared summary, which the next run overwrites; copy it to keep a
// result.
const ShellRunSummary& GetShellRunSummary() { return gSummary; }

namespace
{
    // The system log of this platform is syslog: one record per line written.
    ssize_t WriteSystemLogLines(void*, const char* data, size_t size)
    {
        size_t start = 0;
        // The loop includes i == size so that the end of the data closes the last line as a
        // newline would, without reading data[size]. For "a\n\nb" the records are "a" and "b": at
        // the second newline i equals start, so the empty line is skipped.
        for (size_t i = 0; i <= size; ++i)
            if (i == size || data[i] == '\n')
            {
                // The precision bounds the text, which has no terminator of its own, and passing
                // it as an argument keeps percent signs in a message from being read as formats.
                if (i > start)
                    ::syslog(LOG_USER | LOG_NOTICE, "%.*s", (int)(i - start), data + start);
                start = i + 1;
            }
        // syslog reports no failure, so the whole size is claimed; stdio would take 0 as a write
        // error.
        return (ssize_t)size;
    }

    // Wraps syslog in a stdio stream, so that the console copy can be written like any file. The
    // result is null when the stream cannot be made; otherwise the caller must close it.
    FILE* OpenSystemLog()
    {
        cookie_io_functions_t functions = {};
        functions.write = &WriteSystemLogLines;
        FILE* stream = ::fopencookie(nullptr, "w", functions);
        // Line buffering passes text on at each newline, so records follow the lines as they are
        // written. A line longer than the 4096-byte buffer can be split into several records.
        if (stream != nullptr)
            ::setvbuf(stream, nullptr, _IOLBF, 4096);
        return stream;
    }
}

// More than a query: when no debugger is attached, asking also installs the copy of the console to
// the system log.
bool isDebuggerAttachedToConsole()
{
    // InstallSystemLogConsoleHook installs the copy only when no debugger is attached.
    return !ZolvaInstallSystemLogConsoleHook();
}

// Passes the same choice to the engine's player. Call it before the run it is meant for; it then
// holds for later runs until it is called again.
void SetShellRunEndsProcess(bool ends)
{
    gRunEndsProcess = ends;
    SetEnginePlayerFinalizesScriptObjects(ends);
}

// Leaves backend empty either way. When the process goes on, the object is destroyed here; when
// the process is about to end, its destructor is deliberately not run.
void ReleaseRenderingBackendAtRunEnd(std::unique_ptr<RenderingBackend>& backend, bool runEndsProcess)
{
    if (!runEndsProcess)
    {
        backend.reset();
        return;
    }
    // Held from a static list, so that a leak check at exit still sees them reachable.
    static std::vector<RenderingBackend*>* s_KeptUntilExit = new std::vector<RenderingBackend*>();
    // release gives up ownership without destroying the object. The list is itself allocated and
    // never deleted, so no static destructor frees it at exit while the kept pointers are still
    // needed.
    s_KeptUntilExit->push_back(backend.release());
}

// Chooses insets in points by exact model identifier; a model that is not listed keeps the default
// insets. For a listed model, 375 by 812 gives 44 at the top and 34 at the bottom, and 812 by 375
// gives 44 at both sides and 21 at the bottom. A square screen counts as upright.
uikit::EdgeInsets ShellSafeAreaInsetsFor(const std::string& model, double widthPoints, double heightPoints)
{
    static const char* const kHousingModels[] = {"iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone11,4", "iPhone11,6",
                                                 "iPhone11,8", "iPhone12,1", "iPhone12,3", "iPhone12,5"};
    uikit::EdgeInsets insets;
    if (std::find(std::begin(kHousingModels), std::end(kHousingModels), model) == std::end(kHousingModels))
        return insets;
    if (widthPoints > heightPoints)
    {
        insets.left = insets.right = 44;
        insets.bottom = 21;
    }
    else
    {
        insets.top = 44;
        insets.bottom = 34;
    }
    return insets;
}

// One complete run, from the arguments to the exit status. Failures before the main loop print
// their reason and return 1 at once, so each early return must undo whatever has been set up by
// then. Past the main loop there is a single way out, through the teardown at the end.
int ZolvaShellMain(int argc, char** argv)
{
    gSummary = ShellRunSummary();
    ShellOptions options;
    bool stop = false;
    const int parsed = ParseOptions(argc, argv, options, stop);
    if (stop)
        return parsed;
    // Without the option the device profile keeps its own model. This comes before the safe area
    // is chosen, which depends on the model.
    if (!options.deviceModel.empty())
        zplatform::GetDeviceProfile().model = options.deviceModel;
    if (options.reachable)
        zplatform::SetReachabilityFlags(true, zplatform::kReachabilityReachable);
    if (options.mailOutbox)
        NativeViews::SetMailOutboxEnabled(true);

    char absoluteBundle[PATH_MAX];
    char reason[256];
    // The result may point into reason, which is filled again for the Data folder, so it has to be
    // printed before that second check.
    const char* bundleProblem = FolderProblem(options.bundle, reason, sizeof(reason));
    if (bundleProblem != nullptr || ::realpath(options.bundle, absoluteBundle) == nullptr)
    {
        if (bundleProblem == nullptr || std::strcmp(bundleProblem, "missing") == 0)
            std::fprintf(stderr, "Bundle folder '%s' does not exist\n", options.bundle);
        else
            std::fprintf(stderr, "Bundle folder '%s' %s\n", options.bundle, bundleProblem);
        return 1;
    }
    const std::string dataPath = std::string(absoluteBundle) + "/Data";
    // Neither outcome stops the start here: a missing Data folder passes without a message, and
    // one that exists but cannot be used gets a warning.
    if (const char* dataProblem = FolderProblem(dataPath.c_str(), reason, sizeof(reason)); dataProblem != nullptr && std::strcmp(dataProblem, "missing") != 0)
        std::fprintf(stderr, "Data folder '%s' %s\n", dataPath.c_str(), dataProblem);

    // The Info list: absent, the shell's defaults serve; present but damaged, the bundle is refused.
    std::string problem;
    const std::string infoPath = std::string(absoluteBundle) + "/Info.plist";
    struct stat infoStatus;
    // Found out separately, because a failed Load alone does not tell an absent list from a
    // damaged one.
    const bool haveInfo = ::stat(infoPath.c_str(), &infoStatus) == 0;
    if (!zplatform::MainBundle().Load(absoluteBundle, problem))
    {
        if (haveInfo)
        {
            std::fprintf(stderr, "The bundle's Info.plist cannot be used: %s\n", problem.c_str());
            return 1;
        }
        std::fprintf(stderr, "The bundle has no Info.plist: the shell's defaults are used\n");
    }

    if (!options.languages.empty())
    {
        zplatform::GetDeviceProfile().preferredLanguages = options.languages;
        if (options.languagesDropped > 0)
            std::fprintf(stderr, "--languages: %zu further languages are ignored (at most %zu are kept)\n", options.languagesDropped,
                         zplatform::kMaxPreferredLanguages);
    }
    uikit::Screen::Main().Configure(options.screenW, options.screenH, options.scale);
    uikit::Screen::Main().SetSafeAreaInsets(ShellSafeAreaInsetsFor(zplatform::GetDeviceProfile().model, options.screenW, options.screenH));
    // Declared at function level because the tick observer delivers events from it throughout the
    // main loop.
    uikit::SessionScript script;
    if (!options.input.empty() && !script.Load(options.input, options.screenW, options.screenH, problem))
    {
        std::fprintf(stderr, "The input file cannot be used: %s\n", problem.c_str());
        return 1;
    }
    if (!options.captureDir.empty())
    {
        std::error_code error;
        std::filesystem::create_directories(options.captureDir, error);
        // The second test catches a path where no error was reported and yet no folder stands;
        // error is then empty, which selects the "not a folder" text.
        if (error || !std::filesystem::is_directory(options.captureDir))
        {
            std::fprintf(stderr, "The capture folder '%s' cannot be made: %s\n", options.captureDir.c_str(),
                         error ? error.message().c_str() : "not a folder");
            return 1;
        }
    }

    if (!options.audioOut.empty())
    {
        // The sound goes to a file the user asked for: one that cannot be made fails the start
        // (the engine would fall back to another output). Not blocking on a pipe at the name. A
        // file made only for this check goes again: a run whose audio is off writes none.
        int fd = ::open(options.audioOut.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
        // O_EXCL lets the first open succeed only for a new file, which tells the check whether
        // the file is its own to remove. A file that was there before is opened again without
        // O_CREAT or O_TRUNC, so its content stays as it is.
        const bool madeHere = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(options.audioOut.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            std::fprintf(stderr, "The audio output file '%s' cannot be written: %s\n", options.audioOut.c_str(), std::strerror(errno));
            return 1;
        }
        ::close(fd);
        if (madeHere)
            ::unlink(options.audioOut.c_str());
    }

    // The application's own folders: a stable per-user folder (or the one asked for), or a
    // private temporary one for this run.
    std::string sandbox;
    bool sandboxReady = false;
    // The temporary sandbox takes precedence: with both options given, the folder named by
    // --sandbox is not used.
    if (options.temporarySandbox)
        sandboxReady = MakeTemporarySandbox(sandbox, problem);
    else
    {
        if (!options.sandbox.empty())
        {
            std::error_code error;
            sandbox = std::filesystem::absolute(options.sandbox, error).lexically_normal().string();
            sandboxReady = !error;
            if (error)
                problem = error.message();
        }
        else
            sandboxReady = DefaultSandboxFolder(SandboxNameForApplication(zplatform::MainBundle().GetString("CFBundleIdentifier"), absoluteBundle),
                                                sandbox, problem);
        // The && skips the preparation when no folder could be determined, so the first problem is
        // the one reported.
        sandboxReady = sandboxReady && PrepareSandboxFolder(sandbox, true, problem);
    }
    if (!sandboxReady)
    {
        std::fprintf(stderr, "The sandbox cannot be used: %s\n", problem.c_str());
        return 1;
    }
    // From here on RemoveSandbox has a folder to act on, which is why the window failure below
    // calls it and the earlier returns do not.
    gSandbox = sandbox;
    gTemporarySandbox = options.temporarySandbox;
    if (options.verbose)
    {
        std::printf("Sandbox: %s\n", sandbox.c_str());
        std::printf("Device model: %s\n", zplatform::GetDeviceProfile().model.c_str());
    }

    // --window insists on a window, and the run fails if it cannot be opened. With --headless the
    // value is 0 and the display is not even probed; only the default of -1 asks whether one is
    // available.
    const bool windowed = options.window == 1 || (options.window == -1 && uikit::SdlWindow::DisplayAvailable());
    // Declared before the back end, which may hold its address, so that it is destroyed after it.
    uikit::SdlWindow window;
    if (windowed && !window.Open("Zolva", (int)options.screenW, (int)options.screenH, problem))
    {
        std::fprintf(stderr, "The window cannot be opened: %s\n", problem.c_str());
        RemoveSandbox();
        return 1;
    }
    // The rendering back end: its context is made when the API is selected at launch.
    std::unique_ptr<RenderingBackend> backend;
    // Borrowed from backend to read the Metal counters after the main loop; it stays null with the
    // other renderers, whose drawable counts are then reported as 0.
    MetalRenderingBackend* metalBackend = nullptr;
    if (options.metal)
    {
        // The recording layer has a device only when one is configured: the shell configures a
        // third-family device, hands it to the engine's Metal device creation and lists Metal as
        // the build's only API, so the selection keeps it.
        static const mtl::FakeDeviceConfig metalConfig = mtl::FakeDeviceConfig::F4F7();
        // Only the address is handed over, so the configuration is static and stays valid until
        // the teardown passes null. It must be set before the device is created in the next step.
        mtl::SetFakeDeviceConfig(&metalConfig);
        std::shared_ptr<mtl::Device> device = mtl::CreateSystemDefaultDevice();
        SetShellMTLDevice(device);
        InstallMetalShellHooks();
        SetBuildGraphicsAPIs({16});
        auto made = std::make_unique<MetalRenderingBackend>(device);
        // Taken before the move, which leaves made empty.
        metalBackend = made.get();
        backend = std::move(made);
    }
    else if (options.gles)
        backend = std::make_unique<GlesRenderingBackend>(windowed ? &window : nullptr);
    else if (windowed)
        backend = std::make_unique<CpuRenderingBackend>([&window] { return std::make_unique<uikit::WindowLayerStorage>(window); });
    else
        backend = std::make_unique<CpuRenderingBackend>();
    // This hands over a plain pointer while backend keeps the ownership, so the teardown has to
    // set null here before it lets the object go.
    SetRenderingBackend(backend.get());

    ZolvaSetSandboxPaths(absoluteBundle, (gSandbox / "Documents").c_str(), (gSandbox / "Library").c_str(), (gSandbox / "Caches").c_str());
    // The device's own folders for its photo album and mail outbox: the sandbox's Documents.
    if (zplatform::GetDeviceProfile().documentsPath.empty())
        zplatform::GetDeviceProfile().documentsPath = (gSandbox / "Documents").string();

    uikit::Application& app = uikit::Application::Shared();
    app.SetExitHandler(&KeepRunning);
    SetZolvaExitFunction(&ExitThroughApplication);
    ZolvaSetPlayerVerbose(options.verbose);
    ZolvaSetFramesWaitForResults(!windowed);
    ::signal(SIGPIPE, SIG_IGN);
    uikit::RunLoop& loop = uikit::RunLoop::Main();
    // With a window, frames follow real time; only headless runs use the virtual clock.
    loop.SetVirtualTime(!windowed);
    gHeadless = !windowed;
    // Headless frames run back to back: the engine's clock follows the run loop's virtual time,
    // so each frame advances by its display interval and timed waits resume as they would on a
    // device, the same way on every run.
    if (!windowed)
        ZolvaSetStartupClock(&RunLoopVirtualNow);
    if (windowed)
        loop.AddInputSource(&window);
    uikit::RunLoop::InstallTerminationSignal();

    ZolvaInitStartupTime();
    // The console's copy to the system log lasts for this run.
    const ZolvaConsoleLogHandler consoleHookBefore = ZolvaGetConsoleLogHandler();
    FILE* systemLog = OpenSystemLog();
    ZolvaSetSystemLogStream(systemLog);
    // This call can install the console hook, so it comes after the previous handler has been
    // saved and the log stream has been set.
    gSummary.debuggerAttached = isDebuggerAttachedToConsole();
    // The pointers stay valid for the whole run, as engineArguments is not changed after parsing
    // and lives until this function returns.
    ZolvaInitRuntime((int)options.engineArguments.size(), options.engineArguments.data());
    // Once the memory manager is set up: the collector's marker threads before the driver's load
    // ahead, as a thread start waits while a library loads.
    kavrin_gc_start();
    // The OpenGL ES driver loads, and makes the back end's context, while the script layer and
    // the first settings are read, before the device asks for that context. FFmpeg is not opened
    // ahead: the sound kit opens it at the first decode a sound needs (compressed samples wait for
    // their first play).
    if (options.gles)
    {
        // The description comes from the back end's own class, so that the context made ahead
        // matches the one the back end asks for.
        const zplatform::EGLContextDesc context = GlesRenderingBackend::ContextDescription();
        zplatform::EGLDisplayGLES::AcquireAhead(&context);
    }
    // The system fonts' configuration loads beside them (the font set-up asks for the fallback
    // families); started second, it does not hold back the driver's load, which the first frame
    // waits for.
    zplatform::LoadConfigurationAhead();
    ZolvaSetApplicationBundlePath(absoluteBundle);
    InstallEnginePlayer();
    // Saved after the engine's player has installed its services and before the wrapped table
    // replaces them. Saved after the swap, the wrappers would find themselves here and call
    // themselves without end.
    gPlayerBeforeShell = GetPlayerServices();
    gPlayerInShell = gPlayerBeforeShell;
    gPlayerInShell.loadFirstScene = &LoadFirstSceneInShell;
    gPlayerInShell.playerLoop = &PlayerLoopInShell;
    SetPlayerServices(&gPlayerInShell);
    gVerbose = options.verbose;
    gSceneRequests = options.sceneRequests;
    // File-level state outlasts a run, so the pass counters and the failure flag start afresh each
    // time.
    gShellPasses = 0;
    gFirstSceneFailed = false;
    gLoopPasses = 0;
    InstallGraphicsGlue(true);

    // Owns the controller until the function returns; gShellController and the quit handler's
    // caller work with this same object.
    const std::unique_ptr<ShellAppController> ownController = ZolvaAppController::Create<ShellAppController>();
    ShellAppController& controller = *ownController;
    gShellController = &controller;
    // This table and the ones below are locals, so the teardown passes null to their setters
    // before they go out of scope.
    const ShellGraphicsCallbacks graphics = {&OnGfxInited, &OnPresent, &OnFramerateChange, &OnInitMainDisplay, &OnMakeCurrent, &OnMainDisplayContext};
    SetShellGraphicsCallbacks(&graphics);
    const ShellRequestHandlers requests = {&ZolvaKeyboardShow, &OnHomeIndicator, &OnGestureDeferral};
    SetShellRequestHandlers(&requests);
    // Only the create entry is the shell's own wrapper, for its log line; the other entries are
    // the keyboard's functions themselves.
    const ShellKeyboardFunctions keyboard = {&ShellKeyboardCreate, &ZolvaKeyboardShow, &ZolvaKeyboardHide, &ZolvaKeyboardSetText,
                                             &ZolvaKeyboardGetText, &ZolvaKeyboardIsActive, &ZolvaKeyboardStatus, &ZolvaKeyboardSetCharacterLimit,
                                             &ZolvaKeyboardGetSelection, &ZolvaKeyboardSetSelection};
    SetShellKeyboardFunctions(&keyboard);
    SetAutorotationRefreshHandler(&OnRefreshAutorotation);
    // Starts from the services in place, so entries that are not assigned below keep their
    // functions.
    ShellServices services = GetShellServices();
    services.quitApplication = &ZolvaQuit;
    services.destroyDisplayLink = &ZolvaDestroyDisplayLink;
    services.releaseDisplayResources = &OnReleaseDisplays;
    services.readMotionSensors = &UpdateMotionSensors;
    services.readGameControllers = &UpdateGameControllers;
    services.startMotionSensors = &StartMotionSensors;
    SetShellServices(&services);
    // An engine quit request has cleaned up already: the run ends without a second clean-up.
    controller.quitHandler = [&app] { app.Exit(0); };
    ZolvaView::SetRequestedAntiAliasing((int)options.msaa);

    // Set by the first capture that fails. Later frames are still counted but no longer written,
    // and a run that was otherwise fine ends with status 1.
    bool captureFailed = false;
    int exitStatus = 0;
    {
        controller.configureMainDisplay = [&](DisplayConnection& main) {
            // External screens are reported as they come and go (after the display manager has
            // followed them).
            uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
            // Removing first keeps a repeated display set-up from registering the observer twice
            // and printing each line double.
            center.RemoveObserver(&gScreenObserver);
            center.AddObserver(&gScreenObserver, uikit::kScreenDidConnectNotification, nullptr, [](const uikit::Notification& n) {
                const auto* screen = static_cast<const uikit::Screen*>(n.sender);
                std::printf("Screen connected: %g x %g points at scale %g (%d displays)\n", screen->GetBounds().size.width,
                            screen->GetBounds().size.height, screen->GetScale(), DisplayManager::Instance().DisplayCount());
            });
            center.AddObserver(&gScreenObserver, uikit::kScreenDidDisconnectNotification, nullptr, [](const uikit::Notification&) {
                std::printf("Screen disconnected (%d displays)\n", DisplayManager::Instance().DisplayCount());
            });
            main.Surface().clearColor[0] = options.clear[0];
            main.Surface().clearColor[1] = options.clear[1];
            main.Surface().clearColor[2] = options.clear[2];
            main.SetPresentObserver([&](uikit::LayerStorage& layer) {
                // Each presented frame takes a number, captured or not, so file names follow the
                // presented count: with --capture-every 3 the files are frame-000000.png,
                // frame-000003.png, frame-000006.png and so on.
                const long index = gSummary.presented++;
                if (options.captureDir.empty() || captureFailed || index % options.captureEvery != 0)
                    return;
                std::vector<uint8_t> pixels;
                char name[64];
                std::snprintf(name, sizeof(name), "frame-%06ld.png", index);
                std::string error;
                // If ReadPixels fails, WritePng is not called and error stays empty, which selects
                // the fixed text in the message below.
                if (!layer.ReadPixels(pixels) || !uikit::WritePng(options.captureDir + "/" + name, pixels.data(), layer.GetWidth(), layer.GetHeight(), error))
                {
                    std::fprintf(stderr, "Frame capture stopped: %s\n", error.empty() ? "the frame cannot be read back" : error.c_str());
                    captureFailed = true;
                    return;
                }
                ++gSummary.captured;
            });
        };
        // The session types into the on-screen keyboard and closes it as its Done and Cancel would.
        script.SetKeyboardHandler([](const uikit::SessionEvent& e) {
            // Null means that no keyboard has been made yet; the event is then dropped and not
            // kept for later. Of the events that get through, any kind other than text and done is
            // treated as a cancel.
            KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
            if (keyboard == nullptr)
                return;
            if (e.kind == uikit::SessionEvent::kKeyboardText)
                keyboard->SetText(e.text.c_str());
            else if (e.kind == uikit::SessionEvent::kKeyboardDone)
                keyboard->textInputDone();
            else
                keyboard->textInputCancel();
        });
        // Key, mouse and wheel lines reach the engine's input as a keyboard and mouse would; mouse
        // buttons are the key codes from 323 on.
        script.SetPointerKeyHandler([](const uikit::SessionEvent& e) {
            switch (e.kind)
            {
            case uikit::SessionEvent::kKeyDown: ZolvaSetKeyState(e.code, 1); break;
            case uikit::SessionEvent::kKeyUp: ZolvaSetKeyState(e.code, 0); break;
            case uikit::SessionEvent::kMouseDown:
            case uikit::SessionEvent::kMouseUp:
                // The position goes first, so that the button change is seen at the place the
                // script names and not at the previous one.
                ZolvaSetScriptedMousePosition((float)e.x, (float)e.y);
                // The script's button code is an offset: 0 gives key code 323 and 1 gives 324.
                ZolvaSetKeyState(323 + e.code, e.kind == uikit::SessionEvent::kMouseDown ? 1 : 0);
                break;
            case uikit::SessionEvent::kMouseMove: ZolvaSetScriptedMousePosition((float)e.x, (float)e.y); break;
            case uikit::SessionEvent::kWheel: ZolvaAddScrollDelta((float)e.dx, (float)e.dy); break;
            default: break;
            }
        });
        std::chrono::steady_clock::time_point firstTick;
        // Runs at each display-link tick: it records facts about the first frame, delivers the
        // script's events, and then either ends the run or counts the frame.
        uikit::DisplayLink::SetTickObserver([&](uint64_t frame) {
            const auto now = std::chrono::steady_clock::now();
            // The count is raised only at the bottom of this function, so it is still 0 at the
            // first tick. Time is measured from that tick, which leaves the start-up out of
            // frameSeconds.
            if (gSummary.frames == 0)
            {
                firstTick = now;
                gSummary.keyboardAtFirstFrame = KeyboardDelegate::ExistingInstance() != nullptr;
                gSummary.deviceRenderer = ZolvaGetDeviceRenderer();
                gSummary.consoleCopiedToSystemLog = ZolvaConsoleCopiesToSystemLog();
            }
            else
                gSummary.frameSeconds = std::chrono::duration<double>(now - firstTick).count();
            // Events come before the frame limit, so those scripted for the tick that ends the run
            // are still delivered. One of them may terminate the application itself, and the tick
            // then stops without terminating it again.
            script.DeliverThrough(frame, app);
            if (app.GetState() == uikit::Application::kTerminated)
                return;
            // Frames are numbered from 0: with --frames 300, ticks 0 to 299 are counted, tick 299
            // leaves the count at 300, and tick 300 terminates. With --frames 0 the first tick
            // ends the run with a count of 0.
            if ((long)frame >= options.frames)
            {
                app.Terminate();
                return;
            }
            gSummary.frames = (long)frame + 1;
        });
        // Events scripted before the first frame (frame 0) wait for the first tick.
        const uint64_t clearsBefore = GetGlesDeviceClearCount();
        // Returns only when the application has ended; the observers and callbacks set above do
        // their work inside this call.
        exitStatus = app.Main(controller);
        // A difference, so that clears counted before this run are left out.
        gSummary.deviceClears = (long)(GetGlesDeviceClearCount() - clearsBefore);
        gSummary.deviceOnShellContext = GlesDeviceRanOnShellContext();
        gSummary.deviceLevel = GlesDeviceLevel();
        gSummary.renderingAPI = ZolvaSelectedRenderingAPI();
        // The Metal counters must be read here, while the back end still exists; the teardown
        // below lets it go.
        gSummary.drawablesPresented = metalBackend != nullptr ? metalBackend->PresentedDrawables() : 0;
        gSummary.drawablePasses = metalBackend != nullptr ? metalBackend->PassesIntoDrawables() : 0;
        gSummary.drawableDraws = metalBackend != nullptr ? metalBackend->DrawsIntoDrawables() : 0;
        // Added to the OpenGL ES count taken above, so one field covers the clears of whichever
        // API ran.
        if (metalBackend != nullptr)
            gSummary.deviceClears += metalBackend->EngineClears();
        // The observer refers to firstTick, which goes out of scope at the end of this block, so
        // it has to be removed inside it.
        uikit::DisplayLink::SetTickObserver(nullptr);
    }

    // A failed first scene leaves through Exit(1), so the engine's clean-up is called here, before
    // the audio result is asked for.
    if (gFirstSceneFailed)
        ZolvaCleanup();
    // The report lines come before the capture and audio checks, which can still turn the status
    // into 1; such a run therefore prints its counts as well.
    if (exitStatus == 0)
        ZolvaPrintConsole("Player ran %ld frames on '%s'\n", gSummary.frames, absoluteBundle);
    if (exitStatus == 0)
        std::printf("Presented %ld frames (the start-up frame and one per display-link frame), captured %ld\n", gSummary.presented,
                    gSummary.captured);
    if (exitStatus == 0 && windowed)
        std::printf("Window showed %llu frames\n", (unsigned long long)window.GetShownFrames());
    if (exitStatus == 0 && captureFailed)
        exitStatus = 1;
    // Written at the engine's shut-down: a sound file that did not get every byte fails the run.
    if (const std::string audioProblem = ZolvaGetAudioOutputProblem(); !options.audioOut.empty() && !audioProblem.empty())
    {
        std::fprintf(stderr, "%s\n", audioProblem.c_str());
        // A failure found earlier keeps its own status; only a 0 becomes 1.
        exitStatus = exitStatus == 0 ? 1 : exitStatus;
    }
    // The teardown starts here. Functions and tables that lead to the controller or to locals are
    // detached first, and only then are the objects behind them released.
    uikit::RunLoop::UninstallTerminationSignal();
    ZolvaSetStartupClock(nullptr);
    SetShellGraphicsCallbacks(nullptr);
    SetShellRequestHandlers(nullptr);
    SetShellKeyboardFunctions(nullptr);
    SetAutorotationRefreshHandler(nullptr);
    uikit::NotificationCenter::Default().RemoveObserver(&gScreenObserver);
    InstallGraphicsGlue(false);
    // Puts back the table saved before wrapping, so a later run does not wrap the shell's own
    // wrappers.
    SetPlayerServices(&gPlayerBeforeShell);
    SetShellServices(nullptr);
    StopMotionSensors();
    // From here on the forwarding callbacks do nothing, even if one of the releases below should
    // cause a call.
    gShellController = nullptr;
    // The surfaces' GL objects go before the context that owns them.
    DisplayManager::Instance().ReleaseResources();
    // The keyboard's views go with the run (the next run in this process launches afresh).
    KeyboardDelegate::DestroyInstance();
    window.Close();
    // Cleared before the object goes, as the pointer registered at the start would otherwise
    // dangle.
    SetRenderingBackend(nullptr);
    ReleaseRenderingBackendAtRunEnd(backend, gRunEndsProcess);
    // Undone in the reverse of the set-up order: API list, hooks, device, and last the
    // configuration from which the device was made.
    if (options.metal)
    {
        ResetBuildGraphicsAPIs();
        RemoveMetalShellHooks();
        SetShellMTLDevice(nullptr);
        mtl::SetFakeDeviceConfig(nullptr);
    }
    // Deletes a temporary sandbox; a stable one is only forgotten and keeps its files.
    RemoveSandbox();
    // This and the next call finish the loads begun ahead at launch, as a short run can end before
    // they do. Both are called whichever renderer was chosen.
    zplatform::EGLDisplayGLES::FinishAcquireAhead();
    zplatform::FinishLoadingAhead();
    ZolvaSetConsoleLogHandler(consoleHookBefore);
    // The handler is restored and the stream unset before the stream is closed, as writing to a
    // closed stream is undefined.
    ZolvaSetSystemLogStream(nullptr);
    if (systemLog != nullptr)
        std::fclose(systemLog);
    return exitStatus;
}
