// Script filters on the mixer: the shared script sample buffers (their sizes and the visible
// length they lend), a listener chaining the script filters of its game object into FX_IgnoreVol
// (at enable and when a component is added at run time), a playing source chaining a filter added
// to its game object at once, a filter that throws, a filter a source already uses, the release
// of the filters' DSPs, and a mixer thread that allocates nothing. Own process: the scripting
// runtime starts once.

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleBuffers.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

// Drives the mixer by hand and reads what script filters did from the level of the blocks that
// come out. The fixture starts an AudioManager with 256-frame blocks and plays a constant 0.5 into
// its FX_UseVolume group, so an untouched block reads 0.5 and one halved once reads 0.25. Native
// functions registered as methods of script classes act as the filters and clip readers; they
// write call counts, lengths and positions into the script object or a global log, which the tests
// compare with the mix. A test that closes or resets the kit first releases the tone, and starts
// it again if it needs sound afterwards.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// One name serves the class registrations, the scripting start in SetUpTestSuite and the image
// lookups; if they differ, the lookups of ASF.Filter and ASF.Reader have no image to search.
const char kAsfAssembly[] = "AudioScriptFilterTests.dll";

// Halving has to stay at zero: a component added with AddComponent gets no mode written, so its
// zeroed field selects it, and the tests that add filters at run time count on that.
enum AsfMode : int32_t
{
    kAsfHalve = 0,
    kAsfThrow = 1,
    kAsfGenerate = 2,
};

// What a generating filter writes on its n-th call (counted from 1), sample i of the block.
float AsfGenerated(int32_t call, uint32_t i)
{
    // The values run from -0.25 to 0.2475. Call 1 gives (37 + 0) % 200 / 400 - 0.25 = -0.1575 for
    // sample 0. The call number shifts the pattern, so a block that was repeated or came from
    // another call does not match the expected one.
    return (float)(((uint32_t)call * 37u + i * 5u) % 200u) / 400.0f - 0.25f;
}

// The native view of an ASF.Filter object. Script casts the instance pointer to this struct, so
// the object header and m_CachedPtr must stay ahead of the script's own fields, and a new script
// field needs both a member here and a KAVRIN_FIELD entry in the registration.
struct AsfFilter
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t mode;
    int32_t calls;
    int32_t lastChannels;
    int32_t lastLength;
};

// The counters are updated before the data is looked at, so a call with a null array still counts
// and shows as length -1. As the count goes up first, the first generated block is the one of call
// 1, and a test can work out the block it just mixed from the current value of calls.
void AsfFilter_OnAudioFilterRead(AsfFilter* self, kavrin::ArrayOf<float>* data, int32_t channels)
{
    ++self->calls;
    self->lastChannels = channels;
    self->lastLength = data != nullptr ? (int32_t)data->length : -1;
    if (data == nullptr)
        return;
    for (uint32_t i = 0; i < data->length; ++i)
        (*data)[i] = self->mode == kAsfThrow ? 99.0f : self->mode == kAsfGenerate ? AsfGenerated(self->calls, i) : (*data)[i] * 0.5f;
    // Raised after the whole array has been overwritten with 99: if the mixer copied the array
    // back in spite of the exception, the block would read 99 and not the 0.5 that came in.
    if (self->mode == kAsfThrow)
        kavrin_raise_invalid_operation("filter failed");
}
}

namespace
{
// What the clip reader and set-position handlers saw (the handlers are static script methods).
struct AsfReaderLog
{
    int calls = 0;
    // Stays -1 when the handler was not called and is also -1 after a call with a null array;
    // calls tells the two apart.
    int lastLength = -1;
    bool raise = false;
    std::vector<int32_t> positions;
};
// The handlers are static and have no object to write to, so they share this log. A test that uses
// it assigns a fresh AsfReaderLog first, or counts and positions of an earlier use would carry
// over.
AsfReaderLog g_AsfReader;

// Sample i of a request is i / 8 + 1.
float AsfReaderSample(uint32_t i) { return (float)i / 8.0f + 1.0f; }

void AsfReader_Fill(kavrin::ArrayOf<float>* data)
{
    ++g_AsfReader.calls;
    g_AsfReader.lastLength = data != nullptr ? (int)data->length : -1;
    if (data == nullptr)
        return;
    // The values are multiples of 1/8, which a float holds exactly at these lengths, so the test
    // can compare them with plain equality. They start at 1 and are never zero, so bytes cleared
    // by the callback cannot pass for samples.
    for (uint32_t i = 0; i < data->length; ++i)
        (*data)[i] = AsfReaderSample(i);
    // The array is already filled when this raises, which lets the test see that none of these
    // samples reach the kit's buffer.
    if (g_AsfReader.raise)
        kavrin_raise_invalid_operation("reader failed");
}

void AsfReader_Seek(int32_t position) { g_AsfReader.positions.push_back(position); }
}

// AsfReaderClip finds these methods by the names Fill and Seek with one parameter each, so
// renaming them or changing the parameters here needs the same change there.
KAVRIN_BEGIN_CLASS(ASF_Reader, kavrin::Object, kAsfAssembly, "public static class ASF.Reader")
    KAVRIN_METHOD(AsfReader_Fill, "public static Fill(data)")
    KAVRIN_METHOD(AsfReader_Seek, "public static Seek(position)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ASF_Filter, AsfFilter, kAsfAssembly, "public class ASF.Filter : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(mode, "public")
    KAVRIN_FIELD(calls, "public")
    KAVRIN_FIELD(lastChannels, "public")
    KAVRIN_FIELD(lastLength, "public")
    KAVRIN_METHOD(AsfFilter_OnAudioFilterRead, "private OnAudioFilterRead(data, channels)")
KAVRIN_END_CLASS()

namespace
{
// A voice that plays a constant level, standing in for any source.
FMOD_RESULT AsfConstantRead(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outChannels)
{
    // Input is ignored and every output channel gets the same value, so the level holds for
    // whatever number of channels the mixer asks for. The count is frames times channels, since
    // the samples are interleaved.
    for (size_t i = 0; i < (size_t)length * (size_t)outChannels; ++i)
        out[i] = 0.5f;
    return FMOD_OK;
}

// Owns the manager, the tone and the game objects of one test. The tone sits in the FX_UseVolume
// group, whose output goes on through the listener's filters, so one voice is enough to hear both
// a filter on that group and one chained by a listener.
class AudioScriptFilter : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(kAsfAssembly, 0, {.modules = {"ZolvaEngine.AudioModule.dll"}}); }

    void SetUp() override
    {
        FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
        // The manager found in the context is kept and put back by TearDown, so the test's own
        // manager is in place just for the length of one test.
        m_Saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
        m_Manager = CreateObjectFromCode<AudioManager>();
        m_Manager->Reset();
        // Must be set before ApplySettings starts the kit. Mix and the expected filter lengths are
        // written for this size: 256 frames of 2 channels are 512 samples.
        m_Manager->SetDSPBufferSize(256);
        SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
        m_Manager->ApplySettings();
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        // Buffers left from before are dropped, so the first GetScriptAudioBuffers call in a test
        // makes them anew for the kit just started.
        DestroyScriptAudioBuffers();
        StartTone();
    }

    // Kept apart from SetUp because a kit reset ends the DSP and its channel: a test calls this
    // again to get a tone on the new system. It overwrites m_Tone, so the old DSP must have been
    // released by then.
    void StartTone()
    {
        FMOD_DSP_DESCRIPTION description = {};
        // Copies at most one character less than the array holds; the zeroed description then
        // supplies the terminator.
        std::strncpy(description.name, "constant", sizeof(description.name) - 1);
        description.read = &AsfConstantRead;
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->createDSP(&description, &m_Tone));
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, m_Tone, false, &m_Voice));
        ASSERT_EQ(FMOD_OK, m_Voice->setChannelGroup(m_Manager->GetChannelGroup_FX_UseVolume()));
    }

    // The order matters. Game objects go first, while the kit still runs, so filters and sources
    // can give up their DSPs and channels on a live system. The shared buffers and the tone
    // follow, then the kit closes, and the manager is destroyed only after the context no longer
    // points to it.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
        DestroyScriptAudioBuffers();
        // Null after a test that closed the kit itself and started no new tone; without the check
        // the DSP would be released through a null pointer.
        if (m_Tone != nullptr)
            m_Tone->release();
        m_Manager->CloseFMOD();
        SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
        DestroySingleObject(m_Manager);
    }

    // The returned object belongs to the fixture, which destroys it in TearDown, so a test must
    // not destroy it. Tests attach components first and then call Activate, so the components are
    // enabled together.
    GameObject& NewObject()
    {
        GameObject* go = CreateGameObject("Ear", nullptr);
        m_Objects.push_back(go);
        return *go;
    }

    static ScriptingClassPtr FilterClass()
    {
        return kavrin_class_from_name(kavrin_image_loaded(kAsfAssembly), "ASF", "Filter");
    }

    // A script component made the way loading makes one (no add message).
    static MonoBehaviour& AttachFilter(GameObject& go, int32_t mode)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(FilterClass());
        // Follows SetScriptFromClass because the script object that Script reaches through
        // GetInstance comes from the class, and precedes the attaching so that the mode is there
        // before any block can run the filter.
        Script(*behaviour).mode = mode;
        go.AddComponentInternal(behaviour);
        return *behaviour;
    }

    static AsfFilter& Script(MonoBehaviour& behaviour) { return *reinterpret_cast<AsfFilter*>(behaviour.GetInstance()); }

    // One block of the mix; every sample of it.
    std::vector<float> Mix()
    {
        // The buffer starts at -7, a level no test expects, so samples the mixer left unwritten
        // show up as wrong. The size is fixed to 256 stereo frames: a test that changes the block
        // size must not call this, as the mixer would write past the end.
        std::vector<float> out(256 * 2, -7.0f);
        EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
        return out;
    }

    // The assertion leaves just this helper at the first wrong sample, which keeps a bad block to
    // one message; the calling test is marked failed but carries on.
    static void ExpectLevel(const std::vector<float>& block, float level)
    {
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_FLOAT_EQ(level, block[i]) << "sample " << i;
    }

    Object* m_Saved = nullptr;
    AudioManager* m_Manager = nullptr;
    // Null means already released. A test that releases the tone before closing the kit has to
    // clear this too, or TearDown would release it a second time.
    FMOD::DSP* m_Tone = nullptr;
    FMOD::Channel* m_Voice = nullptr;
    std::vector<GameObject*> m_Objects;
};
}

TEST_F(AudioScriptFilter, ReaderBufferLendsTheRequestedLengthAndRefusesOnePastItsAllocation)
{
    ScriptSampleBuffers* buffers = GetScriptAudioBuffers();
    ASSERT_NE(nullptr, buffers);
    ASSERT_EQ(4096, buffers->GetReaderBufferLength());
    // A previous of -1 marks a request that must be refused, because that is what
    // AcquireReaderBuffer answers then.
    struct Case { int count; int previous; uint32_t visible; };
    // Each request answers the length the one before left; a refused one changes nothing.
    const Case cases[] = {{1024, 4096, 1024}, {4096, 1024, 4096}, {0, 4096, 0}, {4097, -1, 0}, {-1, -1, 0}, {4096, 0, 4096}};
    // The last case shows that refusals leave the state alone: the request for 0 samples sets the
    // length to 0, then 4097 and -1 are refused, and the final request for 4096 still answers 0.
    for (const Case& c : cases)
    {
        LogCapture log;
        log.ForbidUnexpected();
        if (c.previous < 0)
            log.Expect(kLogTypeError, std::string("Script audio buffers: ") + std::to_string(c.count) +
                                          " samples asked of the reader buffer, which holds 4096");
        // The array is shared and each request changes its visible length, so the lock is held
        // from the request until the length has been read.
        Mutex::AutoLock lock(buffers->GetReaderMutex());
        ScriptingArrayPtr array = nullptr;
        EXPECT_EQ(c.previous, buffers->AcquireReaderBuffer(c.count, &array)) << c.count;
        EXPECT_TRUE(log.Verify()) << c.count;
        if (c.previous < 0)
        {
            EXPECT_EQ(nullptr, array);
            continue;
        }
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(c.visible, ScriptingArrayGetLength(array)) << c.count;
    }
}

TEST_F(AudioScriptFilter, FilterBufferHoldsTheBlockTimesTheWiderOfOutputAndInputChannels)
{
    // The expected length is the block times the larger channel count: 1024 x max(2, 6) = 6144,
    // 256 x max(2, 1) = 512, 256 x max(6, 2) = 1536 and 64 x max(1, 8) = 512. Inputs win in the
    // first and last case, outputs in the other two.
    struct Case { unsigned int block; int maxInputs; int speakerMode; int expected; };
    const Case cases[] = {{1024, 6, FMOD_SPEAKERMODE_STEREO, 6144},
                          {256, 1, FMOD_SPEAKERMODE_STEREO, 512},
                          {256, 2, FMOD_SPEAKERMODE_5POINT1, 1536},
                          {64, 8, FMOD_SPEAKERMODE_MONO, 512}};
    for (const Case& c : cases)
    {
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD_System_Create(&system));
        ASSERT_EQ(FMOD_OK, system->setDSPBufferSize(c.block, 4));
        ASSERT_EQ(FMOD_OK, system->setSpeakerMode(c.speakerMode));
        ASSERT_EQ(FMOD_OK, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, c.maxInputs, FMOD_DSP_RESAMPLER_LINEAR));
        ASSERT_EQ(FMOD_OK, system->init(8, 0, nullptr));
        {
            // Lives in an inner scope so that the buffers, the lock and the log capture are gone
            // before the system they were made from is released.
            ScriptSampleBuffers buffers(system, false);
            EXPECT_EQ(c.expected, buffers.GetFilterBufferLength()) << c.block << " x " << c.maxInputs;
            EXPECT_EQ(4096, buffers.GetReaderBufferLength());
            Mutex::AutoLock lock(buffers.GetFilterMutex());
            ScriptingArrayPtr array = nullptr;
            // A new buffer starts with its whole length visible, so asking for all of it answers
            // that same length as the previous one.
            EXPECT_EQ(c.expected, buffers.AcquireFilterBuffer(c.expected, &array));
            LogCapture log;
            log.ForbidUnexpected();
            log.Expect(kLogTypeError, "Script audio buffers: " + std::to_string(c.expected + 1) +
                                          " samples asked of the filter buffer, which holds " + std::to_string(c.expected));
            EXPECT_EQ(-1, buffers.AcquireFilterBuffer(c.expected + 1, &array));
            EXPECT_TRUE(log.Verify());
            EXPECT_EQ(nullptr, array);
        }
        system->release();
    }
}

// A kit restarted with blocks twice as long: the manager's helper allocates its filter array for
// the new length (the reset's refresh), keeping the reader array's size.
TEST_F(AudioScriptFilter, AKitRestartReallocatesTheManagersFilterArrayForTheNewBlock)
{
    ScriptSampleBuffers* buffers = GetScriptAudioBuffers();
    ASSERT_NE(nullptr, buffers);
    const int before = buffers->GetFilterBufferLength();
    ASSERT_GT(before, 0);
    ASSERT_EQ(0, before % 256) << "a whole number of 256-frame channels";
    m_Manager->SetDSPBufferSize(512);
    // Released while its system still exists, since the reset below closes that system.
    m_Tone->release();
    m_Tone = nullptr;
    {
        // Takes in what the reset logs; nothing is expected or forbidden here, because this test
        // is about the lengths alone.
        LogCapture quiet;
        m_Manager->ResetFMOD();
    }
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    StartTone();
    // The helper object stays and only its array is replaced, so the pointer taken before the
    // reset can still be used for the checks below.
    EXPECT_EQ(buffers, GetScriptAudioBuffers());
    EXPECT_EQ(before * 2, buffers->GetFilterBufferLength()) << "the same channels, blocks twice as long";
    EXPECT_EQ(4096, buffers->GetReaderBufferLength());
}

TEST_F(AudioScriptFilter, DisabledAudioMakesNoArrays)
{
    // The system passed is a running one, so the zero lengths come from the second argument alone.
    ScriptSampleBuffers buffers(m_Manager->GetFMODSystem(), true);
    EXPECT_EQ(0, buffers.GetReaderBufferLength());
    EXPECT_EQ(0, buffers.GetFilterBufferLength());
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeError, "Script audio buffers: 1 samples asked of the reader buffer, which holds 0");
    ScriptingArrayPtr array = nullptr;
    EXPECT_EQ(-1, buffers.AcquireReaderBuffer(1, &array));
    EXPECT_TRUE(log.Verify());
}

TEST_F(AudioScriptFilter, ListenerChainsItsScriptFilterIntoTheIgnoreVolumeGroup)
{
    ExpectLevel(Mix(), 0.5f);
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    // The filter is already on the object when the listener joins, and Activate enables both, so
    // the listener has to find existing filters by itself as it is enabled.
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    ASSERT_NE(nullptr, GetAudioFilterDSP(filter));
    EXPECT_EQ(go.QueryComponent<AudioListener>(), filter.GetAudioCustomFilter()->m_Listener);
    ExpectLevel(Mix(), 0.25f);
    // The block mixed at the start of the test came before the filter existed, so this is its
    // first call.
    EXPECT_EQ(1, Script(filter).calls);
    EXPECT_EQ(2, Script(filter).lastChannels);
    EXPECT_EQ(512, Script(filter).lastLength) << "the block's frames times its channels";
    // A disabled component leaves the block as it comes.
    filter.SetEnabled(false);
    ExpectLevel(Mix(), 0.5f);
    // The count stands still, so the script is not called at all while disabled; a filter that ran
    // and had its result thrown away would give the same level but a count of 2.
    EXPECT_EQ(1, Script(filter).calls);
}

TEST_F(AudioScriptFilter, AFilterAddedAtRunTimeJoinsAtOnce)
{
    GameObject& go = NewObject();
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    ExpectLevel(Mix(), 0.5f);
    // AddComponent takes the run-time path, unlike AttachFilter, which sends no add message. The
    // test calls neither ApplyFilters nor Activate again, so the quarter level below can only come
    // from the listener being told of the new component.
    Zolva::Component* added = AddComponent(go, TypeOf<MonoBehaviour>(), FilterClass());
    ASSERT_NE(nullptr, added);
    MonoBehaviour& filter = *static_cast<MonoBehaviour*>(added);
    ASSERT_NE(nullptr, GetAudioFilterDSP(filter));
    ExpectLevel(Mix(), 0.25f);
}

TEST_F(AudioScriptFilter, AThrowingFilterLeavesEveryBlockAsItCame)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfThrow);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    LogCapture log;
    log.ForbidUnexpected();
    // One exception for each of the three blocks: a filter that threw stays in the chain and is
    // called again for the next block.
    log.Expect(LogExpectation().Type(kLogTypeException).MessageContains("filter failed").InstanceID(filter.GetInstanceID()).Times(3));
    for (int block = 0; block < 3; ++block)
        ExpectLevel(Mix(), 0.5f);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(3, Script(filter).calls);
}

TEST_F(AudioScriptFilter, AFilterASourceUsesStaysWithTheSource)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    go.Activate();
    AudioCustomFilter* custom = GetOrCreateAudioCustomFilter(filter);
    ASSERT_NE(nullptr, custom);
    // Any non-null source marks the filter as taken; the listener never reads it.
    custom->m_PlayingSource = reinterpret_cast<AudioSource*>(&go);
    LogCapture log;
    log.ForbidUnexpected();
    AudioListener* listener = CreateObjectFromCode<AudioListener>();
    // The expectation names the listener's instance ID, so the listener is created before it, and
    // it is attached and activated after it, when the warning is logged.
    log.Expect(kLogTypeWarning,
               "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass "
               "are instantiated separately, the custom script DSP filter components may only be used by either the "
               "AudioSource or AudioListener at a time. In this case it was attached to the AudioSource firstly, so it "
               "remains connected to that.")
        .InstanceID(listener->GetInstanceID());
    go.Deactivate(0);
    go.AddComponentInternal(listener);
    go.Activate();
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(nullptr, custom->m_Listener);
    ExpectLevel(Mix(), 0.5f);
    // The pointer is really a game object, so it must be cleared before TearDown: a filter that
    // lets go of its DSP stops the source it points to.
    custom->m_PlayingSource = nullptr;
}

TEST_F(AudioScriptFilter, ReleasedFilterDSPsLeaveTheChainAndComeBackOnDemand)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    ExpectLevel(Mix(), 0.25f);
    AudioListener* listener = go.QueryComponent<AudioListener>();
    // Only the DSP goes; the AudioCustomFilter stays with its component and makes a new DSP when
    // ApplyFilters asks for it below.
    listener->ReleaseFilterDSPs();
    EXPECT_EQ(nullptr, GetAudioFilterDSP(filter));
    ASSERT_NE(nullptr, filter.GetAudioCustomFilter()) << "the filter lives on with its component";
    ExpectLevel(Mix(), 0.5f);
    listener->ApplyFilters();
    EXPECT_NE(nullptr, GetAudioFilterDSP(filter));
    ExpectLevel(Mix(), 0.25f);
}

TEST_F(AudioScriptFilter, TheMixerThreadAllocatesNothingForAScriptFilter)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    // Starts at the largest value, so the test fails if the thread never gets to store its count.
    uint64_t allocations = ~0ull;
    std::vector<float> out(256 * 2 * 8);
    std::thread mixer([&] {
        // The first block attaches the thread to the script runtime, once.
        m_Manager->GetFMODSystem()->MixBlocks(1, out.data());
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        m_Manager->GetFMODSystem()->MixBlocks(8, out.data());
        allocations = MemoryManager::GetThreadAllocationCount() - before;
    });
    mixer.join();
    EXPECT_EQ(0u, allocations);
    // One block to attach the thread plus the eight counted ones, which shows the filter really
    // ran while allocations were being counted.
    EXPECT_EQ(9, Script(filter).calls);
    // The first 512 samples are the first of the eight blocks, as the second MixBlocks call wrote
    // over the warm-up block.
    ExpectLevel(std::vector<float>(out.begin(), out.begin() + 512), 0.25f);
}

// The mixer holds the kit's lock while a script filter takes the shared buffer's; making the buffers
// again must not hold the buffer's lock while it asks the kit for its format.
TEST_F(AudioScriptFilter, TheBuffersCanBeMadeAgainWhileTheMixerRunsAScriptFilter)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    const int filterLength = GetScriptAudioBuffers()->GetFilterBufferLength();
    std::atomic<bool> stop{false};
    std::vector<float> out(256 * 2);
    std::thread mixer([&] {
        // A pause between blocks, as the output's pace leaves one: a mixer that takes the kit's
        // lock back at once can keep the other thread from it for long in an instrumented build.
        while (!stop)
        {
            m_Manager->GetFMODSystem()->MixBlocks(1, out.data());
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // Signals the maker's end, so the test can wait with a time limit; joining a deadlocked thread
    // directly would hang for good.
    std::promise<void> reallocated;
    std::future<void> done = reallocated.get_future();
    std::thread maker([&] {
        // Allocate makes script arrays, so this thread has to be attached to the scripting runtime
        // before the loop.
        ScriptingThreadAttach(GetScriptingRootDomain());
        // Many rounds, so that reallocations fall at different points of the mixer's block, among
        // them the moment it holds the kit's lock and wants the buffer's.
        for (int i = 0; i < 500; ++i)
            GetScriptAudioBuffers()->Allocate(m_Manager->GetFMODSystem(), false);
        reallocated.set_value();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        // Both threads wait on each other's lock for good: nothing can be cleaned up.
        std::fprintf(stderr, "the buffers' maker and the mixer deadlocked\n");
        // Ends the process at once with a failing status. Returning would run the destructors of
        // threads that are still joinable, which terminates the program, and TearDown would need
        // the locks that are stuck.
        std::_Exit(1);
    }
    // Set only after the maker is done, so the mixer keeps running filters through all the
    // reallocations.
    stop = true;
    maker.join();
    mixer.join();
    EXPECT_GT(Script(filter).calls, 0);
    EXPECT_EQ(filterLength, GetScriptAudioBuffers()->GetFilterBufferLength());
    ExpectLevel(Mix(), 0.25f);
}

TEST_F(AudioScriptFilter, ClosingTheKitReleasesEveryFilterDSPAndKeepsItsBypassState)
{
    GameObject& go = NewObject();
    MonoBehaviour& enabled = AttachFilter(go, kAsfHalve);
    MonoBehaviour& disabled = AttachFilter(go, kAsfHalve);
    disabled.SetEnabled(false);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    ASSERT_NE(nullptr, GetAudioFilterDSP(enabled));
    // A disabled component gets a DSP as well, one that is bypassed; that is the state the checks
    // after the close look for.
    ASSERT_NE(nullptr, GetAudioFilterDSP(disabled));
    m_Tone->release();
    m_Tone = nullptr;
    m_Manager->CloseFMOD();
    EXPECT_EQ(nullptr, GetAudioFilterDSP(enabled));
    EXPECT_EQ(nullptr, GetAudioFilterDSP(disabled));
    // With the DSPs gone, the bypass state is kept in the filter itself: false for the enabled
    // component, true for the disabled one.
    EXPECT_FALSE(enabled.GetAudioCustomFilter()->m_SavedBypassState);
    EXPECT_TRUE(disabled.GetAudioCustomFilter()->m_SavedBypassState);
}

TEST_F(AudioScriptFilter, AKitResetChainsTheFiltersAgainWithTheBypassStatesTheyHad)
{
    GameObject& go = NewObject();
    MonoBehaviour& running = AttachFilter(go, kAsfHalve);
    MonoBehaviour& bypassed = AttachFilter(go, kAsfHalve);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    // Set on the DSP and not by disabling the component, so a bypass seen after the reset must
    // come from the state saved at the close, not from the component's enabled flag.
    ASSERT_EQ(FMOD_OK, GetAudioFilterDSP(bypassed)->setBypass(true));
    // Two halving filters would give 0.125; 0.25 shows that just one of them is at work.
    ExpectLevel(Mix(), 0.25f);
    m_Tone->release();
    m_Tone = nullptr;
    m_Manager->ResetFMOD();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    StartTone();
    ASSERT_NE(nullptr, GetAudioFilterDSP(running));
    ASSERT_NE(nullptr, GetAudioFilterDSP(bypassed));
    bool bypass = false;
    ASSERT_EQ(FMOD_OK, GetAudioFilterDSP(bypassed)->getBypass(&bypass));
    EXPECT_TRUE(bypass);
    ASSERT_EQ(FMOD_OK, GetAudioFilterDSP(running)->getBypass(&bypass));
    EXPECT_FALSE(bypass);
    const int before = Script(running).calls;
    ExpectLevel(Mix(), 0.25f);
    EXPECT_EQ(before + 1, Script(running).calls);
}

TEST_F(AudioScriptFilter, ABlockLargerThanTheFilterBufferPassesThroughAndIsReportedOnce)
{
    GameObject& go = NewObject();
    MonoBehaviour& filter = AttachFilter(go, kAsfHalve);
    go.AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go.Activate();
    ExpectLevel(Mix(), 0.25f);
    // The shared buffer sized for another kit: 256-frame stereo blocks hold the block exactly,
    // 255-frame ones fall two samples short.
    struct Case { unsigned int block; int speakerMode; bool fits; };
    const Case cases[] = {{256, FMOD_SPEAKERMODE_STEREO, true}, {255, FMOD_SPEAKERMODE_STEREO, false}};
    for (const Case& c : cases)
    {
        FMOD::System* small = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD_System_Create(&small));
        ASSERT_EQ(FMOD_OK, small->setDSPBufferSize(c.block, 4));
        ASSERT_EQ(FMOD_OK, small->setSpeakerMode(c.speakerMode));
        ASSERT_EQ(FMOD_OK, small->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 1, FMOD_DSP_RESAMPLER_LINEAR));
        ASSERT_EQ(FMOD_OK, small->init(8, 0, nullptr));
        // Sizes the shared buffer after the small system's format while the manager's kit goes on
        // mixing 256-frame blocks. The buffer needs that system only during the call, so it is
        // released right after.
        GetScriptAudioBuffers()->Allocate(small, false);
        small->release();
        ASSERT_EQ((int)c.block * 2, GetScriptAudioBuffers()->GetFilterBufferLength());
        LogCapture log;
        log.ForbidUnexpected();
        // Three blocks are refused but one message is expected: the error must not be logged again
        // for each block on the mixer thread.
        if (!c.fits)
            log.Expect(kLogTypeError, "Script filter: a block of 512 samples does not fit the script filter buffer of 510; the "
                                      "block passes through unfiltered").Times(1);
        const int before = Script(filter).calls;
        for (int block = 0; block < 3; ++block)
            ExpectLevel(Mix(), c.fits ? 0.25f : 0.5f);
        EXPECT_TRUE(log.Verify()) << c.block;
        // In the case that does not fit, the script is not called at all, not even with a
        // shortened block.
        EXPECT_EQ(before + (c.fits ? 3 : 0), Script(filter).calls) << c.block;
    }
}

namespace
{
// A clip whose script object reads through ASF.Reader.Fill and seeks through ASF.Reader.Seek.
AudioClip* AsfReaderClip()
{
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    auto* script = reinterpret_cast<ZolvaEngine::AudioClip*>(ScriptingWrapperFor(clip));
    // An ASSERT cannot be used in a function that returns a value, so the null case is checked
    // again and the clip is returned without its callbacks.
    EXPECT_NE(nullptr, script);
    if (script == nullptr)
        return clip;
    kavrin::Class* reader = kavrin_class_from_name(kavrin_image_loaded(kAsfAssembly), "ASF", "Reader");
    // The delegates have no target object because Fill and Seek are static. The clip itself
    // belongs to the caller, which must destroy it.
    script->pcmReaderCallback = reinterpret_cast<ZolvaEngine::PCMReaderCallback*>(
        kavrin_delegate_new(ZolvaEngine_AudioClip_PCMReaderCallback, nullptr, kavrin_class_get_method_from_name(reader, "Fill", 1)));
    script->pcmSetPositionCallback = reinterpret_cast<ZolvaEngine::PCMSetPositionCallback*>(
        kavrin_delegate_new(ZolvaEngine_AudioClip_PCMSetPositionCallback, nullptr, kavrin_class_get_method_from_name(reader, "Seek", 1)));
    return clip;
}
}

TEST_F(AudioScriptFilter, UserSampleClipsAskTheirScriptReaderThroughTheReaderArray)
{
    g_AsfReader = AsfReaderLog();
    AudioClip* clip = AsfReaderClip();
    {
        LogCapture log;
        log.ForbidAll();
        // A sound made as a whole is filled at once: 1000 frames of 2 channels in one request.
        ASSERT_TRUE(clip->InitUserPCM(1000, 2, 48000, false));
        EXPECT_EQ(1, g_AsfReader.calls);
        // 1000 frames times 2 channels are 2000 samples, which fit the reader array of 4096, so
        // one call is enough.
        EXPECT_EQ(2000, g_AsfReader.lastLength);
    }
    FMOD::Sound* sound = clip->GetSoundHandle().Get()->m_Sound;
    ASSERT_NE(nullptr, sound);
    const int limit = ScriptSampleBuffers::kReaderBufferLength;
    struct Case
    {
        unsigned int bytes;
        FMOD_RESULT answer;
        int seen;       // the length the script saw; -1: not called
        unsigned int filled; // bytes written
    };
    // Bytes turn into whole 4-byte samples: 16 give 4, and 10 give 2 with 2 bytes left over. The
    // last case asks for one sample more than the array holds and is answered with end of file,
    // with no script call and nothing written.
    const Case cases[] = {
        {16, FMOD_OK, 4, 16},
        {10, FMOD_OK, 2, 10}, // two whole samples, the rest cleared
        {(unsigned int)limit * 4u, FMOD_OK, limit, (unsigned int)limit * 4u},
        {(unsigned int)limit * 4u + 4u, FMOD_ERR_FILE_EOF, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        g_AsfReader.calls = 0;
        g_AsfReader.lastLength = -1;
        // Eight extra bytes and the 0xAB pattern reveal writes beyond the request, and also a
        // write in the refused case, where not one byte may change.
        std::vector<uint8_t> out(c.bytes + 8, 0xAB);
        LogCapture log;
        if (c.seen < 0)
            log.Expect(kLogTypeError, "Script audio buffers: " + std::to_string(limit + 1) + " samples asked of the reader buffer, which holds " +
                                          std::to_string(limit));
        log.ForbidUnexpected();
        EXPECT_EQ(c.answer, AudioClip::ScriptPCMReadCallback(sound, out.data(), c.bytes));
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(c.seen < 0 ? 0 : 1, g_AsfReader.calls);
        EXPECT_EQ(c.seen, g_AsfReader.lastLength);
        for (unsigned int i = 0; i < c.bytes / 4u && i < c.filled / 4u; ++i)
        {
            float value;
            std::memcpy(&value, out.data() + (size_t)i * 4u, 4);
            ASSERT_EQ(AsfReaderSample(i), value) << "sample " << i;
        }
        // Looks at the tail that makes no whole sample: for 10 bytes these are bytes 8 and 9. When
        // the size divides by 4, or nothing was filled, the loop does not run.
        for (unsigned int i = c.bytes / 4u * 4u; i < c.filled; ++i)
            EXPECT_EQ(0, out[i]) << "byte " << i;
        for (size_t i = c.filled; i < out.size(); ++i)
            ASSERT_EQ(0xAB, out[i]) << "byte " << i << " past what was filled";
    }

    // A reader that throws leaves the kit's buffer as it was; the exception is logged for the clip.
    g_AsfReader.raise = true;
    std::vector<uint8_t> out(16, 0xAB);
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeException).MessageContains("reader failed").InstanceID(clip->GetInstanceID()));
        log.ForbidUnexpected();
        // The answer is still FMOD_OK although the reader threw. Since Fill had already written
        // its samples, the unchanged bytes show that the copy to the kit's buffer happens only
        // after a reader that returned normally.
        EXPECT_EQ(FMOD_OK, AudioClip::ScriptPCMReadCallback(sound, out.data(), 16));
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_EQ(std::vector<uint8_t>(16, 0xAB), out);
    g_AsfReader.raise = false;

    // The set-position handler receives the position as it came.
    for (unsigned int position : {0u, 321u, 4799u})
        EXPECT_EQ(FMOD_OK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, position, FMOD_TIMEUNIT_PCM));
    // Comparing the whole list also shows that making the clip and reading from it sent no seek of
    // their own.
    EXPECT_EQ((std::vector<int32_t>{0, 321, 4799}), g_AsfReader.positions);
    // The clip is not among the fixture's game objects, so TearDown would not destroy it.
    DestroySingleObject(clip);
}

TEST_F(AudioScriptFilter, TheModuleMakesAFilterWithItsDSPAndDestroyingItTakesTheDSPOut)
{
    GameObject& go = NewObject();
    MonoBehaviour& behaviour = AttachFilter(go, kAsfHalve);
    go.Activate();
    AudioModule module;
    AudioCustomFilter* filter = module.CreateCustomFilter(&behaviour);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(&behaviour, filter->GetBehaviour());
    FMOD::DSP* dsp = filter->GetDSP();
    ASSERT_NE(nullptr, dsp) << "made at once";
    // The test puts the DSP into the group itself. There is no listener on the object that could
    // chain it, so the change in level comes from this one DSP.
    ASSERT_EQ(FMOD_OK, m_Manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr));
    ExpectLevel(Mix(), 0.25f);
    module.DestroyCustomFilter(filter);
    // Destroying the filter also took its DSP out of the group, although the component that it was
    // made for lives on.
    ExpectLevel(Mix(), 0.5f);
    module.DestroyCustomFilter(nullptr);
    ExpectLevel(Mix(), 0.5f);
}

namespace
{
// A source on a fresh game object whose script components come first, in the given modes.
AudioSource& AsfSourceWithFilters(GameObject& go, std::initializer_list<int32_t> modes, std::vector<MonoBehaviour*>& filters)
{
    go.AddComponentInternal(CreateObjectFromCode<Transform>());
    // The script components are attached before the source and in the order of the list, which
    // decides their roles: without a clip the first one becomes the sound and the later ones
    // filter it.
    for (int32_t mode : modes)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(kavrin_class_from_name(kavrin_image_loaded(kAsfAssembly), "ASF", "Filter"));
        reinterpret_cast<AsfFilter*>(behaviour->GetInstance())->mode = mode;
        go.AddComponentInternal(behaviour);
        filters.push_back(behaviour);
    }
    AudioSource* source = CreateObjectFromCode<AudioSource>();
    source->Reset();
    // Comes after Reset, which sets the defaults, and before Activate, so the source stays quiet
    // until the test calls Play.
    source->SetPlayOnAwake(false);
    go.AddComponentInternal(source);
    go.Activate();
    return *source;
}
}

TEST_F(AudioScriptFilter, ASourceWithoutAClipPlaysItsFirstFilterAsTheSoundThroughTheOthersOnItsWetGroup)
{
    // Stops the fixture's constant voice, so what is mixed from here on comes from the source
    // alone.
    ASSERT_EQ(FMOD_OK, m_Voice->stop());
    GameObject& go = NewObject();
    std::vector<MonoBehaviour*> filters;
    AudioSource& source = AsfSourceWithFilters(go, {kAsfGenerate, kAsfHalve}, filters);
    MonoBehaviour& generator = *filters[0];
    MonoBehaviour& halve = *filters[1];
    source.Play(0.0);
    ASSERT_NE(nullptr, source.GetCustomFilter());
    EXPECT_EQ(generator.GetAudioCustomFilter(), source.GetCustomFilter());
    EXPECT_EQ(&source, generator.GetAudioCustomFilter()->m_PlayingSource);
    EXPECT_EQ(&source, halve.GetAudioCustomFilter()->m_PlayingSource) << "the wet group's filter is the source's";
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_EQ(48000.0f, source.GetChannel()->m_BaseFrequency) << "played at the output's rate";
    ASSERT_NE(nullptr, source.GetChannel()->GetFMODChannel());
    m_Manager->Update(); // takes the waiting list: the channel starts
    EXPECT_TRUE(source.IsPlaying());
    for (int block = 0; block < 3; ++block)
    {
        SCOPED_TRACE(block);
        const int32_t generatedBefore = Script(generator).calls;
        const int32_t halvedBefore = Script(halve).calls;
        const std::vector<float> out = Mix();
        // One call each per block: the generator's DSP is the voice, never also in the chain.
        ASSERT_EQ(generatedBefore + 1, Script(generator).calls);
        ASSERT_EQ(halvedBefore + 1, Script(halve).calls);
        EXPECT_EQ(2, Script(generator).lastChannels);
        EXPECT_EQ(512, Script(generator).lastLength);
        // Each sample is generated and then halved: in the generator's first call sample 0 is
        // -0.1575, so the mix holds -0.07875. The generator's count is read after the mix, when it
        // already names the block just made.
        for (uint32_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(0.5f * AsfGenerated(Script(generator).calls, i), out[i]) << "sample " << i;
    }
    // Stopped, the generator is let go, the chain leaves the wet group and the mix is silent.
    source.Stop();
    EXPECT_EQ(nullptr, source.GetCustomFilter());
    EXPECT_EQ(nullptr, generator.GetAudioCustomFilter()->m_PlayingSource);
    EXPECT_EQ(nullptr, halve.GetAudioCustomFilter()->m_PlayingSource);
    const int32_t halvedAtStop = Script(halve).calls;
    ExpectLevel(Mix(), 0.0f);
    // The unchanged count shows that the halving filter left the chain; a silent block alone would
    // not, since halving silence is silence too.
    EXPECT_EQ(halvedAtStop, Script(halve).calls);
}

TEST_F(AudioScriptFilter, AGeneratorWhoseFilterLetsGoOfItsDSPStopsItsSource)
{
    ASSERT_EQ(FMOD_OK, m_Voice->stop());
    GameObject& go = NewObject();
    std::vector<MonoBehaviour*> filters;
    AudioSource& source = AsfSourceWithFilters(go, {kAsfGenerate}, filters);
    source.Play(0.0);
    m_Manager->Update();
    const std::vector<float> playing = Mix();
    EXPECT_FLOAT_EQ(AsfGenerated(Script(*filters[0]).calls, 7), playing[7]);
    AudioCustomFilter* filter = filters[0]->GetAudioCustomFilter();
    ASSERT_NE(nullptr, filter);
    // The DSP is the source's voice here and not a step in a chain, so giving it up has to stop
    // the source as well.
    filter->ReleaseDSP();
    EXPECT_EQ(nullptr, source.GetCustomFilter());
    EXPECT_FALSE(source.IsPlaying());
    ExpectLevel(Mix(), 0.0f);
    // Played again, the filter makes a DSP anew and sounds.
    source.Play(0.0);
    m_Manager->Update();
    const std::vector<float> again = Mix();
    EXPECT_FLOAT_EQ(AsfGenerated(Script(*filters[0]).calls, 3), again[3]);
}

TEST_F(AudioScriptFilter, AFilterAddedToAPlayingSourceJoinsItsChainAtOnce)
{
    ASSERT_EQ(FMOD_OK, m_Voice->stop());
    GameObject& go = NewObject();
    std::vector<MonoBehaviour*> filters;
    AudioSource& source = AsfSourceWithFilters(go, {kAsfGenerate}, filters);
    MonoBehaviour& generator = *filters[0];
    source.Play(0.0);
    m_Manager->Update();
    const std::vector<float> before = Mix();
    for (uint32_t i = 0; i < before.size(); ++i)
        ASSERT_FLOAT_EQ(AsfGenerated(Script(generator).calls, i), before[i]) << "sample " << i;

    // Added while the source plays (a new script component halves by default): the very next
    // block goes through it, with no Play in between.
    Zolva::Component* added = AddComponent(go, TypeOf<MonoBehaviour>(), FilterClass());
    ASSERT_NE(nullptr, added);
    MonoBehaviour& halve = *static_cast<MonoBehaviour*>(added);
    ASSERT_EQ(kAsfHalve, Script(halve).mode);
    const std::vector<float> after = Mix();
    // The filter ran for the first block after it was added, with no Update or Play needed to
    // bring it in.
    EXPECT_EQ(1, Script(halve).calls);
    for (uint32_t i = 0; i < after.size(); ++i)
        ASSERT_FLOAT_EQ(0.5f * AsfGenerated(Script(generator).calls, i), after[i]) << "sample " << i;
    ASSERT_NE(nullptr, halve.GetAudioCustomFilter());
    EXPECT_EQ(&source, halve.GetAudioCustomFilter()->m_PlayingSource);

    // A stopped source takes no filter that comes: it stays free until the next Play.
    source.Stop();
    Zolva::Component* later = AddComponent(go, TypeOf<MonoBehaviour>(), FilterClass());
    ASSERT_NE(nullptr, later);
    const AudioCustomFilter* free = static_cast<MonoBehaviour*>(later)->GetAudioCustomFilter();
    // Both outcomes are accepted: the stopped source may leave the component without a filter
    // object, or with one that no source has claimed.
    EXPECT_TRUE(free == nullptr || free->m_PlayingSource == nullptr);
    ExpectLevel(Mix(), 0.0f);
    EXPECT_EQ(0, Script(*static_cast<MonoBehaviour*>(later)).calls);
}

TEST_F(AudioScriptFilter, ASourceWithNeitherClipNorFilterPlaysNothing)
{
    GameObject& go = NewObject();
    std::vector<MonoBehaviour*> filters;
    AudioSource& source = AsfSourceWithFilters(go, {}, filters);
    LogCapture log;
    // Having nothing to play is a normal case: Play must return without a channel and without
    // logging.
    log.ForbidAll();
    source.Play(0.0);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(nullptr, source.GetCustomFilter());
    EXPECT_TRUE(log.Verify());
}

TEST_F(AudioScriptFilter, ASourceDestroyedWhileItPlaysAFilterLeavesTheFilterFree)
{
    ASSERT_EQ(FMOD_OK, m_Voice->stop());
    GameObject& go = NewObject();
    std::vector<MonoBehaviour*> filters;
    AudioSource& source = AsfSourceWithFilters(go, {kAsfGenerate, kAsfHalve}, filters);
    source.Play(0.0);
    m_Manager->Update();
    // One block is mixed so that both filters are really in use by the mixer when the source is
    // destroyed.
    Mix();
    // Only the source goes; the game object and its script components stay, so their filters must
    // not keep a pointer to the destroyed source.
    DestroyObjectHighLevel(&source);
    for (MonoBehaviour* behaviour : filters)
        EXPECT_EQ(nullptr, behaviour->GetAudioCustomFilter()->m_PlayingSource);
    ExpectLevel(Mix(), 0.0f);
    // The filters live on and let go of their DSPs without a source to tell.
    for (MonoBehaviour* behaviour : filters)
        behaviour->GetAudioCustomFilter()->ReleaseDSP();
    ExpectLevel(Mix(), 0.0f);
}
