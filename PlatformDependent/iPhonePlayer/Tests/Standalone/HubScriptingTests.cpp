// The hub with the scripting runtime up: the natives of the script class AsyncOperation, the
// managed completion event raised by the preload integration, the preload thread joining the
// scripting domain, and the display list and string arrays handed to scripts. The script classes
// are registered here, in this program's own assembly, as the script layer writes them. Own process: the runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"
#include "PlatformDependent/iPhonePlayer/KeyboardBindings.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TextInputFocus.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/PreloadManager/AsyncOperationBindings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

// ---- the script classes, as the script layer declares them ----

struct ScriptAsyncOperation
{
    kavrin::Object header;
    // The native operation's address, kept as an integer. It is 0 when there is no operation,
    // which the natives have to detect.
    intptr_t m_Ptr;
    int32_t completions;
    bool doneSeenByEvent;
};
// Ties this layout to the offset the native side uses. A field inserted before m_Ptr stops the
// build here instead of making natives read the wrong memory.
static_assert(offsetof(ScriptAsyncOperation, m_Ptr) == kAsyncOperationScriptPtrOffset);

struct ScriptDisplay
{
    kavrin::Object header;
};

namespace
{
    std::vector<intptr_t> gDisplayHandlesSeen;
    int gDisplayListCalls = 0;
    int gDisplaysUpdatedCalls = 0;

    // Natives are named by their full managed signature. The text has to agree with the name under
    // which the native is registered, and the C++ type with its parameters.
    KAVRIN_EXTERN(AsyncOperation_get_isDone, "ZolvaEngine.AsyncOperation::get_isDone()", bool(ScriptAsyncOperation*));
    KAVRIN_EXTERN(AsyncOperation_InternalDestroy, "ZolvaEngine.AsyncOperation::InternalDestroy(System.IntPtr)", void(intptr_t));

    void AsyncOperation_InvokeCompletionEvent(ScriptAsyncOperation* self)
    {
        // A count and not a flag, so that a second event would show. The done state is asked from
        // inside the event, to prove that the operation is already done when scripts hear of it.
        ++self->completions;
        self->doneSeenByEvent = AsyncOperation_get_isDone(self);
    }

    void Display_RecreateDisplayList(kavrin::ArrayOf<intptr_t>* handles)
    {
        ++gDisplayListCalls;
        gDisplayHandlesSeen.clear();
        // Copies the handles, so the later checks do not depend on a managed array that the
        // collector may reclaim.
        gDisplayHandlesSeen.assign(handles->data(), handles->data() + handles->length);
    }

    void Display_FireDisplaysUpdated() { ++gDisplaysUpdatedCalls; }
}

// Carries the engine's namespace and class name but lives in this program's assembly, which is
// where ManagerGetScriptingClass looks first.
KAVRIN_BEGIN_CLASS(TestScript_AsyncOperation, ScriptAsyncOperation, "HubScriptingTests.dll", "public class ZolvaEngine.AsyncOperation")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(completions, "public")
    KAVRIN_FIELD(doneSeenByEvent, "public")
    KAVRIN_METHOD(AsyncOperation_get_isDone, "public get_isDone()")
    KAVRIN_METHOD(AsyncOperation_InternalDestroy, "private static InternalDestroy(ptr)")
    KAVRIN_METHOD(AsyncOperation_InvokeCompletionEvent, "internal InvokeCompletionEvent()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(TestScript_Display, ScriptDisplay, "HubScriptingTests.dll", "public class ZolvaEngine.Display")
    KAVRIN_METHOD(Display_RecreateDisplayList, "private static RecreateDisplayList(nativeDisplay)")
    KAVRIN_METHOD(Display_FireDisplaysUpdated, "private static FireDisplaysUpdated()")
KAVRIN_END_CLASS()

struct ScriptFinalizable
{
    kavrin::Object header;
    int32_t id;
};

namespace
{
    // Two atomic counters, because a finalizer that ran on another thread would race with the
    // test. The second exists to show that this does not happen.
    std::atomic<int> gFinalizedOnMainThread{0};
    std::atomic<int> gFinalizedElsewhere{0};
    std::thread::id gMainThread;

    // The conditional picks one of the two counters by reference and the increment applies to that
    // one, so each finalizer is counted exactly once.
    void Finalizable_Finalize(ScriptFinalizable*)
    {
        (std::this_thread::get_id() == gMainThread ? gFinalizedOnMainThread : gFinalizedElsewhere)++;
    }
}

KAVRIN_BEGIN_CLASS(TestScript_Finalizable, ScriptFinalizable, "HubScriptingTests.dll", "public class HubTests.Finalizable")
    KAVRIN_FIELD(id, "public")
    KAVRIN_METHOD(Finalizable_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()

namespace
{
    // The scripting manager's class lookup, by assembly file name (the player's manager comes
    // with the player).
    // This program's stand-ins for the engine's script classes answer first.
    ScriptingClassPtr ManagerGetScriptingClass(const char* assemblyName, const char* nameSpace, const char* className)
    {
        // Asked for ZolvaEngine.Display in some engine assembly, this returns the class declared
        // above. Other names fall through to the requested assembly, and the result is null when
        // that is not loaded.
        if (kavrin::Image* own = kavrin_image_loaded("HubScriptingTests.dll"))
            if (ScriptingClassPtr klass = kavrin_class_from_name(own, nameSpace, className))
                return klass;
        kavrin::Image* image = kavrin_image_loaded(assemblyName);
        return image != nullptr ? kavrin_class_from_name(image, nameSpace, className) : nullptr;
    }
    // Only the class lookup is provided. The table has static lifetime because its address stays
    // registered for the whole run.
    const ScriptingManagerQueries kManager = {&ManagerGetScriptingClass, nullptr, nullptr, nullptr, nullptr, nullptr};

    class HubScriptingEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            // The order matters: the class and object layers come up first, then the bridge and
            // the natives, then the runtime. googletest runs this once, before the first test.
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
            InitializeScriptingBridge();
            // As the scripting start-up does: the natives, then the runtime.
            RegisterAsyncOperationBindings();
            RegisterKeyboardBindings();
            kavrin_init("KAVRIN Root Domain");
            // A fatal check, because no test here means anything on a runtime that came up with
            // errors.
            ASSERT_EQ(0, kavrin_startup_error_count());
            SetScriptingManagerQueries(&kManager);
        }
    };
    // Registered while globals are initialised, so it is in place before the tests start.
    // googletest takes ownership of the object and deletes it.
    testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new HubScriptingEnvironment);

    // An operation whose background part records whether its thread could touch script objects.
    class ScriptTouchingOperation : public PreloadManagerOperation
    {
    public:
        ScriptTouchingOperation() : PreloadManagerOperation(kMemTempAlloc) {}
        void RunOnPreloadThread() override
        {
            attached = ScriptingThreadIsAttached();
            // Allocating is what a background part of a load does with script objects.
            kavrin::String* text = kavrin_string_new("loaded on the preload thread");
            // The text has 28 characters, so the length confirms a complete string and not just a
            // non-null result.
            allocated = text != nullptr && text->length == 28;
        }
        // Both flags are written on the preload thread and read by the test, hence atomic. They
        // start false, so a background part that never ran fails the checks.
        std::atomic<bool> attached{false};
        std::atomic<bool> allocated{false};
    };

    // Stores the bare address without taking a reference: the script object takes over the one the
    // creator holds. With nullptr it yields a script object whose m_Ptr is 0.
    ScriptAsyncOperation* NewScriptCounterpart(AsyncOperation* operation)
    {
        ScriptAsyncOperation* script = reinterpret_cast<ScriptAsyncOperation*>(kavrin_object_new(TestScript_AsyncOperation));
        script->m_Ptr = reinterpret_cast<intptr_t>(operation);
        return script;
    }

    // Completion happens in UpdatePreloading on the calling thread, so waiting alone would never
    // finish. Returns false after ten seconds, and true at once for an operation that is already
    // done.
    bool PumpUntilDone(PreloadManager& manager, AsyncOperation& operation)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!operation.IsDone())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            manager.UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
}

TEST(AsyncOperationScripting, TheIntegrationRaisesTheManagedCompletionEventOnceAndUnpins)
{
    PreloadManager manager;
    ScriptTouchingOperation* operation = new (kMemTempAlloc, alignof(ScriptTouchingOperation), __FILE__, __LINE__) ScriptTouchingOperation();
    // The script object owns the creator's reference; the test keeps one more to look afterwards.
    operation->Retain();
    ScriptAsyncOperation* script = NewScriptCounterpart(operation);
    // Pins the script object, which completion or InternalDestroy later undoes. From here on the
    // operation knows whom to notify.
    operation->SetScriptingObject(reinterpret_cast<ScriptingObjectPtr>(script));
    EXPECT_FALSE(AsyncOperation_get_isDone(script));

    manager.QueueOperation(operation);
    ASSERT_TRUE(PumpUntilDone(manager, *operation));

    EXPECT_EQ(1, script->completions);
    EXPECT_TRUE(script->doneSeenByEvent) << "the event sees the operation done";
    EXPECT_FALSE(operation->HasScriptingObject()) << "completion releases the pin";
    // The background part ran on a thread that joined the scripting domain.
    EXPECT_TRUE(operation->attached.load());
    EXPECT_TRUE(operation->allocated.load());

    // A second completion raises nothing: the handle is gone.
    operation->InvokeCoroutine();
    EXPECT_EQ(1, script->completions);

    // The script object's finaliser drops its reference: only the test's remains.
    AsyncOperation_InternalDestroy(script->m_Ptr);
    // The count was 1 from the creation and 2 after Retain. InternalDestroy takes one away, which
    // leaves the test's.
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
    manager.Stop();
}

TEST(AsyncOperationScripting, FinalisingBeforeCompletionReleasesThePinAndTheReference)
{
    PreloadManager manager;
    ScriptTouchingOperation* operation = new (kMemTempAlloc, alignof(ScriptTouchingOperation), __FILE__, __LINE__) ScriptTouchingOperation();
    operation->Retain();
    ScriptAsyncOperation* script = NewScriptCounterpart(operation);
    operation->SetScriptingObject(reinterpret_cast<ScriptingObjectPtr>(script));
    ASSERT_TRUE(operation->HasScriptingObject());

    // The operation was never queued, so no completion has removed the pin. InternalDestroy has to
    // drop both the pin and the script object's reference.
    AsyncOperation_InternalDestroy(script->m_Ptr);
    EXPECT_FALSE(operation->HasScriptingObject());
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
}

TEST(AsyncOperationScripting, IsDoneOnAScriptObjectWithoutItsOperationRaisesTheArgumentException)
{
    ScriptAsyncOperation* script = NewScriptCounterpart(nullptr);
    ScriptingExceptionPtr exception = nullptr;
    void* noArguments[1] = {nullptr};
    kavrin::Method* getter = kavrin_class_get_method_from_name(TestScript_AsyncOperation, "get_isDone", 0);
    ASSERT_NE(nullptr, getter);
    // An invoke through the runtime hands the exception back in the last argument instead of
    // throwing it, so no try block is needed here.
    kavrin_runtime_invoke(getter, &script->header, noArguments, reinterpret_cast<kavrin::Object**>(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentNullException", kavrin_class_get_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(exception))));
}

TEST(DisplayListScripting, TheListGoesToScriptsAsHandlesInEntryOrder)
{
    // The display list is global to the process, so the test starts from an empty one and empties
    // it again at the end.
    ResetDisplayListForTests();
    // The four variables serve only as distinct addresses to use as display handles.
    int a = 0, b = 0, c = 0, d = 0;
    void* three[] = {&a, &b, &c};
    ZolvaUpdateDisplayList(three, 3);
    void* dropMiddle[] = {&a, &c};
    // Dropping b does not move c forward: the entries become a, 0, c, so a display keeps its index
    // for as long as it is listed.
    ZolvaUpdateDisplayList(dropMiddle, 2);

    gDisplayListCalls = 0;
    ZolvaSendDisplayListToScripts();
    ASSERT_EQ(1, gDisplayListCalls);
    // The emptied middle entry is a 0 handle.
    EXPECT_EQ((std::vector<intptr_t>{(intptr_t)&a, 0, (intptr_t)&c}), gDisplayHandlesSeen);

    void* refill[] = {&a, &c, &d};
    // a and c stay where they are and d takes the free middle entry, which gives a, d, c although
    // the call passed a, c, d.
    ZolvaUpdateDisplayList(refill, 3);
    gDisplaysUpdatedCalls = 0;
    ZolvaDisplayListChanged();
    // One call from the explicit send above and one from this change, which also fires the updated
    // event.
    EXPECT_EQ(2, gDisplayListCalls);
    EXPECT_EQ((std::vector<intptr_t>{(intptr_t)&a, (intptr_t)&d, (intptr_t)&c}), gDisplayHandlesSeen);
    EXPECT_EQ(1, gDisplaysUpdatedCalls);

    // Loading the application hands the current list to scripts first.
    static PlayerServices services = GetPlayerServices();
    // The table is static because it stays installed after this test. The null operation means
    // that no scene gets loaded.
    services.loadFirstScene = [](bool) -> AsyncOperation* { return nullptr; };
    SetPlayerServices(&services);
    GetPlayerSettingsView().splashScreenEnabled = false;
    gDisplayListCalls = 0;
    ZolvaLoadApplication();
    EXPECT_EQ(1, gDisplayListCalls);
    EXPECT_EQ(3u, gDisplayHandlesSeen.size());

    // A change reaches scripts through the platform-events step of the next frame, once.
    void* two[] = {&a, &d};
    // c is gone, so its entry at the end becomes 0. The list keeps its length of three and is not
    // shortened.
    ZolvaUpdateDisplayList(two, 2);
    gDisplaysUpdatedCalls = 0;
    // The first call delivers the pending change and clears it; the second finds nothing to do.
    DeliverIosPlatformEvents();
    DeliverIosPlatformEvents();
    EXPECT_EQ(1, gDisplaysUpdatedCalls);
    EXPECT_EQ((std::vector<intptr_t>{(intptr_t)&a, (intptr_t)&d, 0}), gDisplayHandlesSeen);

    // One frame with all three pending: the display list first, then the pause, then the resume
    // message; each is delivered once.
    static std::vector<std::string> messages;
    messages.clear();
    services.sendMessageToAllGameObjects = [](const char* message, bool value) {
        // Notes how many list updates had happened when the message was sent. A message that
        // overtook the display list would read "after 0" and fail the comparison.
        messages.push_back(std::string(message) + (value ? "(true)" : "(false)") + " after " + std::to_string(gDisplaysUpdatedCalls) + " list update");
    };
    SetPlayerServices(&services);
    void* refreshed[] = {&a, &d, &c};
    // c returns to the free last entry, which leaves a list change pending. The pause and resume
    // messages are then queued behind it before a single delivery.
    ZolvaUpdateDisplayList(refreshed, 3);
    gDisplaysUpdatedCalls = 0;
    ZolvaQueuePauseMessage();
    ZolvaQueueResumeMessage();
    DeliverIosPlatformEvents();
    DeliverIosPlatformEvents();
    EXPECT_EQ((std::vector<std::string>{"OnApplicationPause(true) after 1 list update", "OnApplicationPause(false) after 1 list update"}), messages);
    EXPECT_EQ(1, gDisplaysUpdatedCalls);
    ResetDisplayListForTests();
}

TEST(PlatformServicesScripting, StringsBecomeAScriptStringArrayInOrder)
{
    dynamic_array<core::string> none(kMemTempAlloc);
    // No strings still give a real array, of length 0, and not null.
    ScriptingArrayPtr empty = ZolvaStringsToScriptArray(none);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, reinterpret_cast<kavrin::Array*>(empty)->length);

    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("bundle-a"));
    // A name with a two-byte UTF-8 character, so that the conversion to managed text and back is
    // tested on more than ASCII. The slash also ends the hex escape; a b directly after A9 would
    // be read as part of it.
    names.push_back(core::string("caf\xC3\xA9/b"));
    // An empty name has to arrive as an empty string object; a null element would fail the check
    // in the loop.
    names.push_back(core::string());
    ScriptingArrayPtr array = ZolvaStringsToScriptArray(names);
    ASSERT_NE(nullptr, array);
    kavrin::Array* raw = reinterpret_cast<kavrin::Array*>(array);
    ASSERT_EQ(3u, raw->length);
    EXPECT_STREQ("String", kavrin_class_get_name(kavrin_class_get_element_class(kavrin_object_get_class(&raw->header))));
    for (size_t i = 0; i < 3; ++i)
    {
        // Reads the element straight from the array's memory: the first pointer lies 32 bytes from
        // the start and the others follow one pointer apart, so with 8-byte pointers element 2 is
        // at 32 + 16 = 48.
        kavrin::String* element = *reinterpret_cast<kavrin::String**>(reinterpret_cast<char*>(raw) + 32 + i * sizeof(void*));
        ASSERT_NE(nullptr, element) << i;
        size_t length = 0;
        char* utf8 = kavrin_string_to_utf8(element, &length);
        EXPECT_EQ(std::string(names[i].c_str(), names[i].size()), std::string(utf8, length)) << i;
        // The converted buffer belongs to the caller and goes back to the runtime's own allocator.
        kavrin_free(utf8);
    }
}

namespace
{
    // Kept out of line so that the object pointers live in a frame that is gone when the
    // collection starts. Inlined, they could linger in the test's frame and keep the objects
    // reachable.
    [[gnu::noinline]] void DropFinalizables(int count)
    {
        for (int i = 0; i < count; ++i)
            reinterpret_cast<ScriptFinalizable*>(kavrin_object_new(TestScript_Finalizable))->id = i;
    }

    // Not instrumented: under AddressSanitizer the buffer would sit on a fake frame.
    [[gnu::noinline, gnu::no_sanitize_address]] void ScrubStackForCollection()
    {
        volatile char buffer[64 * 1024];
        // Overwrites 64 KB of stack below the caller, where pointers left by DropFinalizables
        // could still be taken for references.
        std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
        // Makes the compiler assume that the buffer is read, so it cannot drop the memset as a
        // write without effect.
        asm volatile("" : : "r"(buffer) : "memory");
    }
}

// Finalizers of unreachable script objects wait for the frame's delayed-task step and then run
// there, on the main thread, and nowhere else.
TEST(ScriptFinalizers, RunInTheDelayedTaskStepOnTheMainThread)
{
    gMainThread = std::this_thread::get_id();
    gFinalizedOnMainThread = 0;
    gFinalizedElsewhere = 0;
    // Fills the step table; without it RunNativeStep would have no function to run for the
    // delayed-task step.
    InstallPlayerLoopStepFunctions();
    DropFinalizables(16);
    // Tries up to three times and stops as soon as finalizers are pending, since a stale pointer
    // can keep objects alive through one collection.
    for (int i = 0; i < 3 && !kavrin_gc_finalizers_pending(); ++i)
    {
        ScrubStackForCollection();
        kavrin_gc_collect(0);
    }
    ASSERT_TRUE(kavrin_gc_finalizers_pending()) << "the collection finds the dropped objects";
    EXPECT_EQ(0, gFinalizedOnMainThread.load()) << "nothing runs inside the collection";

    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("Update", "ScriptRunDelayedTasks"));
    // Asks for more than zero and not for 16, because a leftover pointer may still hold some of
    // the dropped objects.
    EXPECT_GT(gFinalizedOnMainThread.load(), 0);
    EXPECT_EQ(0, gFinalizedElsewhere.load());
    EXPECT_FALSE(kavrin_gc_finalizers_pending());
}

// ---- the touch-screen keyboard's natives over a recording shell keyboard ----

namespace
{
    struct ScriptTouchScreenKeyboard
    {
        kavrin::Object header;
        intptr_t m_Ptr;
    };

    // The fakes that change something append a line here, in call order. The plain getters log
    // nothing, so they can be called without disturbing the expected list.
    std::vector<std::string> gKeyboardCalls;
    std::string gKeyboardText = "from the field";
    void KeyboardCreate(unsigned type, int autocorrection, int multiline, int secure, int alert, const char* text, const char* placeholder, int limit)
    {
        // The four flags are written without separators, in parameter order, so 1010 means
        // autocorrection on, multiline off, secure on and alert off.
        gKeyboardCalls.push_back("create " + std::to_string(type) + " " + std::to_string(autocorrection) + std::to_string(multiline) +
                                 std::to_string(secure) + std::to_string(alert) + " '" + text + "' '" + placeholder + "' " + std::to_string(limit));
    }
    void KeyboardShow() { gKeyboardCalls.push_back("show"); }
    void KeyboardHide() { gKeyboardCalls.push_back("hide"); }
    void KeyboardSetText(const char* text) { gKeyboardCalls.push_back(std::string("text '") + text + "'"); }
    std::string KeyboardGetText() { return gKeyboardText; }
    bool KeyboardIsActive() { return true; }
    int KeyboardStatus() { return 2; }
    void KeyboardSetLimit(unsigned limit) { gKeyboardCalls.push_back("limit " + std::to_string(limit)); }
    // Two different values, so that a swap of location and length on the way to scripts would
    // show.
    void KeyboardGetSelection(int* location, int* length) { *location = 3, *length = 4; }
    void KeyboardSetSelection(int location, int length) { gKeyboardCalls.push_back("select " + std::to_string(location) + "," + std::to_string(length)); }
    void ShowKeyboardRequest() { gKeyboardCalls.push_back("show request"); }

    KAVRIN_EXTERN(Keyboard_Construct,
                  "ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(ZolvaEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                  intptr_t(TouchScreenKeyboard_InternalConstructorHelperArguments&, kavrin::String*, kavrin::String*));
    KAVRIN_EXTERN(Keyboard_Destroy, "ZolvaEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)", void(intptr_t));
    KAVRIN_EXTERN(Keyboard_get_text, "ZolvaEngine.TouchScreenKeyboard::get_text()", kavrin::String*(ScriptTouchScreenKeyboard*));
    KAVRIN_EXTERN(Keyboard_set_text, "ZolvaEngine.TouchScreenKeyboard::set_text(System.String)", void(ScriptTouchScreenKeyboard*, kavrin::String*));
    KAVRIN_EXTERN(Keyboard_get_active, "ZolvaEngine.TouchScreenKeyboard::get_active()", bool(ScriptTouchScreenKeyboard*));
    KAVRIN_EXTERN(Keyboard_set_active, "ZolvaEngine.TouchScreenKeyboard::set_active(System.Boolean)", void(ScriptTouchScreenKeyboard*, bool));
    KAVRIN_EXTERN(Keyboard_get_status, "ZolvaEngine.TouchScreenKeyboard::get_status()", int32_t(ScriptTouchScreenKeyboard*));
    KAVRIN_EXTERN(Keyboard_set_characterLimit, "ZolvaEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)", void(ScriptTouchScreenKeyboard*, int32_t));
    KAVRIN_EXTERN(Keyboard_GetSelection, "ZolvaEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)", void(int32_t&, int32_t&));
    KAVRIN_EXTERN(Keyboard_SetSelection, "ZolvaEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)", void(int32_t, int32_t));
    KAVRIN_EXTERN(Keyboard_get_visible, "ZolvaEngine.TouchScreenKeyboard::get_visible()", bool());

    std::string Utf8(kavrin::String* text) { return ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)).c_str(); }
}

TEST(TouchScreenKeyboardBindings, TheNativesDriveTheShellKeyboardAndKeepTheLimitOnTheRecord)
{
    const ShellKeyboardFunctions keyboard = {&KeyboardCreate, &KeyboardShow, &KeyboardHide, &KeyboardSetText, &KeyboardGetText, &KeyboardIsActive,
                                             &KeyboardStatus, &KeyboardSetLimit, &KeyboardGetSelection, &KeyboardSetSelection};
    // Both tables are locals of this test, so they have to be unregistered before it returns.
    SetShellKeyboardFunctions(&keyboard);
    const ShellRequestHandlers requests = {&ShowKeyboardRequest, nullptr, nullptr};
    SetShellRequestHandlers(&requests);
    gKeyboardCalls.clear();

    // In order: type 4, autocorrection on, multiline off, secure 7, alert off, limit 12. The 7
    // checks that a nonzero flag is reduced to 1, both on the record and in the call to the shell.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments = {4, 1, 0, 7, 0, 12};
    ScriptTouchScreenKeyboard script = {};
    script.m_Ptr = Keyboard_Construct(arguments, kavrin_string_new("Grüße"), kavrin_string_new("name"));
    ASSERT_NE(script.m_Ptr, 0);
    // The value scripts hold in m_Ptr is the address of this native record, so the test can look
    // at what the natives stored.
    const KeyboardOnScreen* record = reinterpret_cast<const KeyboardOnScreen*>(script.m_Ptr);
    EXPECT_EQ(record->keyboardType, 4);
    EXPECT_STREQ(record->text.c_str(), "Grüße");
    EXPECT_EQ(record->secure, 1);
    EXPECT_EQ(record->characterLimit, 12);
    // The keyboard is made at once and shown by the shell's next repaint.
    EXPECT_EQ(gKeyboardCalls, (std::vector<std::string>{"create 4 1010 'Grüße' 'name' 12"}));
    ProcessShellRequests();
    // The second pass must add nothing, since a show request is used up by the first. The log then
    // holds two lines: the creation and one request.
    ProcessShellRequests();
    EXPECT_EQ(gKeyboardCalls.back(), "show request");
    EXPECT_EQ(gKeyboardCalls.size(), 2u);

    gKeyboardCalls.clear();
    EXPECT_EQ(Utf8(Keyboard_get_text(&script)), "from the field");
    Keyboard_set_text(&script, kavrin_string_new("new"));
    // A null managed string reaches the shell as empty text, so the shell function never sees a
    // null pointer from this call.
    Keyboard_set_text(&script, nullptr);
    Keyboard_set_active(&script, false);
    Keyboard_set_active(&script, true);
    Keyboard_set_characterLimit(&script, 30);
    Keyboard_SetSelection(1, 2);
    EXPECT_EQ(gKeyboardCalls, (std::vector<std::string>{"text 'new'", "text ''", "hide", "show", "limit 30", "select 1,2"}));
    // The limit goes to the shell and is also kept on the record, where it replaces the 12 from
    // the construction.
    EXPECT_EQ(record->characterLimit, 30);
    // Text input losing focus (a scene load that replaces the scenes) hides the keyboard.
    DropTextInputFocus();
    EXPECT_EQ(gKeyboardCalls.back(), "hide");
    // Removes the line for the hide, so that the last entry is "select 1,2" again. The check after
    // the failing call relies on that.
    gKeyboardCalls.pop_back();
    EXPECT_TRUE(Keyboard_get_active(&script));
    EXPECT_TRUE(Keyboard_get_visible());
    EXPECT_EQ(Keyboard_get_status(&script), 2);
    // Start values that the fake never returns, so an output that was not written is noticed.
    int32_t start = -1, length = -1;
    Keyboard_GetSelection(start, length);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 4);

    // An instance call on a script keyboard without its record raises.
    ScriptTouchScreenKeyboard empty = {};
    std::string raised;
    try
    {
        // Called directly, a native reports a managed exception as a C++ exception, which is why
        // this needs a catch.
        Keyboard_set_characterLimit(&empty, 5);
    }
    catch (const kavrin::ManagedException& e)
    {
        raised = kavrin_class_get_name(kavrin_object_get_class(e.exception()));
    }
    EXPECT_EQ(raised, "ArgumentNullException");
    // The last entry is unchanged, so the failing call raised before it reached the shell
    // keyboard.
    EXPECT_EQ(gKeyboardCalls.back(), "select 1,2");

    Keyboard_Destroy(script.m_Ptr);
    // A handle of 0 is accepted and ignored, so destroying a keyboard that has no record does no
    // harm.
    Keyboard_Destroy(0);
    SetShellKeyboardFunctions(nullptr);
    SetShellRequestHandlers(nullptr);
    EXPECT_EQ(GetTextInputFocusDropHandler(), nullptr) << "nothing left to hide";
    // Without a shell keyboard the natives answer as a keyboard that is never shown.
    EXPECT_FALSE(Keyboard_get_visible());
}

// ---- render-texture references ----

namespace
{
    // What the faked lookup reports as the native object behind a script reference. Null plays the
    // part of a destroyed texture.
    void* gCachedTexture = nullptr;
    void* CachedTextureOf(ScriptingObjectPtr) { return gCachedTexture; }

    // Turns the outcome into text that is easy to compare: the exception's class name, or an empty
    // string when the call returned. After an exception *result keeps its old value.
    std::string RaisedBy(kavrin::Object* reference, RenderTexture** result)
    {
        try
        {
            *result = DereferenceRenderTexture(reference);
        }
        catch (const kavrin::ManagedException& e)
        {
            return kavrin_class_get_name(kavrin_object_get_class(e.exception()));
        }
        return "";
    }
}

TEST(RenderTextureScripting, ADestroyedOrNullTextureRaisesTheNullReferenceException)
{
    const ScriptingObjectServices* bridge = GetScriptingObjectServices();
    ASSERT_NE(bridge, nullptr);
    // A copy with one function replaced, so the bridge's other services go on working. The copy is
    // a local, so the bridge's own table has to be put back before the test ends.
    ScriptingObjectServices services = *bridge;
    services.getCachedPtr = &CachedTextureOf;
    SetScriptingObjectServices(&services);
    // The fake ignores which object it is asked about, so a wrapper of any script type will do.
    ScriptDisplay wrapper = {};
    RenderTexture* result = nullptr;
    EXPECT_EQ(RaisedBy(nullptr, &result), "NullReferenceException");
    gCachedTexture = nullptr;
    // The reference itself is valid here but its native object is gone. Scripts get the same
    // exception as for a null reference.
    EXPECT_EQ(RaisedBy(&wrapper.header, &result), "NullReferenceException");
    // Only the address of this variable is used: it must come back unchanged as the texture
    // pointer.
    int texture = 0;
    gCachedTexture = &texture;
    EXPECT_EQ(RaisedBy(&wrapper.header, &result), "");
    EXPECT_EQ(static_cast<void*>(result), &texture);
    SetScriptingObjectServices(bridge);
}
