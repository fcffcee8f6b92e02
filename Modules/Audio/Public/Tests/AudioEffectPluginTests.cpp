/*
 * Checks how audio effect plug-ins are published, wrapped, turned into FMOD DSPs and run by the
 * mixer, using plug-ins that live in the test program itself. A test registers a plug-in function,
 * finds a wrapper by effect name, makes a DSP from it and, where sound matters, puts it on a
 * channel group fed by a constant voice. The plug-in callbacks record what they see in one global
 * struct, which the tests read after mixing. The fixture clears that struct and the wrappers
 * before a test, and releases the collected DSPs before the plug-ins afterwards.
 */
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---- in-process plug-ins: a gain effect, a spatializer and an ambisonic decoder ----

struct EffectPluginTestGain
{
    // Until EffectPluginTestSetFloat changes it, the effect passes samples through unchanged, so a
    // voice of 0.5 mixes to 0.5.
    float gain = 1.0f;
};

// Shared by every definition in these tests, so the numbers are totals over all DSPs a test makes,
// not per effect. SetUp replaces the whole struct, which also switches the failure flags off.
struct EffectPluginTestCounts
{
    int creates = 0, releases = 0, resets = 0, processes = 0;
    // Non-zero makes the create or process callback answer 1, a failure; a flag stays on until the
    // test or the next SetUp clears it.
    int failCreate = 0, failProcess = 0;
    // -1 means that no process call has had a side-chain buffer yet; it cannot be mistaken for a
    // cleared buffer (0) or for the 0.75 a test sends.
    float sideChainSeen = -1.0f; // the side-chain buffer's first value as the process call saw it
    AudioEffectState lastState = {};
};
EffectPluginTestCounts g_EffectPluginTestCounts;

int EffectPluginTestCreate(AudioEffectState* state)
{
    // Counted before the failure check, so a refused create still shows up as an attempt.
    ++g_EffectPluginTestCounts.creates;
    if (g_EffectPluginTestCounts.failCreate)
        return 1;
    // One gain block per DSP instance, owned by the state and freed in EffectPluginTestRelease.
    // The failing path returns before this line, so it has nothing to free.
    state->effectdata = new EffectPluginTestGain();
    return 0;
}

int EffectPluginTestRelease(AudioEffectState* state)
{
    ++g_EffectPluginTestCounts.releases;
    delete static_cast<EffectPluginTestGain*>(state->effectdata);
    return 0;
}

int EffectPluginTestReset(AudioEffectState*)
{
    ++g_EffectPluginTestCounts.resets;
    return 0;
}

int EffectPluginTestProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    ++g_EffectPluginTestCounts.processes;
    g_EffectPluginTestCounts.lastState = *state;
    // Read during the call because the host clears the buffer once the call is over; afterwards
    // the value would be gone.
    if (state->sidechainbuffer != nullptr)
        g_EffectPluginTestCounts.sideChainSeen = state->sidechainbuffer[0];
    if (g_EffectPluginTestCounts.failProcess)
    {
        // The output is spoilt on purpose before failing: if the host used the block of a failed
        // call, 99 would reach the mix instead of the expected sample.
        for (unsigned int i = 0; i < length * (unsigned int)outChannels; ++i)
            out[i] = 99.0f;
        return 1;
    }
    const float gain = state->effectdata != nullptr ? static_cast<EffectPluginTestGain*>(state->effectdata)->gain : 1.0f;
    // The length is in frames, so it is multiplied by the channels to get samples: 256 frames of 2
    // channels are 512. The smaller channel count keeps the loop inside both buffers.
    for (unsigned int i = 0; i < length * (unsigned int)std::min(inChannels, outChannels); ++i)
        out[i] = in[i] * gain;
    return 0;
}

int EffectPluginTestSetFloat(AudioEffectState* state, int index, float value)
{
    // Index 0 is the one parameter the definitions declare; another index, or a state without its
    // gain block, is answered as a failure.
    if (index != 0 || state->effectdata == nullptr)
        return 1;
    static_cast<EffectPluginTestGain*>(state->effectdata)->gain = value;
    return 0;
}

int EffectPluginTestGetFloat(AudioEffectState* state, int index, float* value, char* text)
{
    if (index != 0 || state->effectdata == nullptr)
        return 1;
    *value = static_cast<EffectPluginTestGain*>(state->effectdata)->gain;
    std::strcpy(text, "gain");
    return 0;
}

// The range 0 to 2 is what the gain test leans on: 2.0 is accepted and 2.001 refused.
AudioParameterDefinition g_EffectPluginTestGainParameter = {"Gain", "x", "Linear gain", 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0};

// Builds a definition the host accepts. The effects share these callbacks and differ in name and
// flags, and the refusal tests start from a valid result and then spoil one field.
AudioEffectDefinition EffectPluginTestDefinition(const char* name, uint64_t flags)
{
    // Zeroing first leaves the callbacks that are not set below null and gives the name array its
    // terminator.
    AudioEffectDefinition d = {};
    d.structsize = sizeof(AudioEffectDefinition);
    d.paramstructsize = sizeof(AudioParameterDefinition);
    d.apiversion = kAudioEffectHostAPIVersion;
    d.pluginversion = 7;
    d.channels = 2;
    d.numparameters = 1;
    d.flags = flags;
    // Copies at most one byte less than the array holds, so the last byte stays zero from the
    // initialisation and a long name is cut but still terminated.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.create = &EffectPluginTestCreate;
    d.release = &EffectPluginTestRelease;
    d.reset = &EffectPluginTestReset;
    d.process = &EffectPluginTestProcess;
    d.paramdefs = &g_EffectPluginTestGainParameter;
    d.setfloatparameter = &EffectPluginTestSetFloat;
    d.getfloatparameter = &EffectPluginTestGetFloat;
    return d;
}

// The side-chain flag also tells this definition from its twin, which has the same name and no
// flags.
AudioEffectDefinition g_EffectPluginTestGainDef = EffectPluginTestDefinition("Test Gain", kAudioEffectSideChainTarget);
AudioEffectDefinition g_EffectPluginTestSpatializerDef = EffectPluginTestDefinition("Test Spatializer", kAudioEffectSpatializer);
AudioEffectDefinition g_EffectPluginTestDecoderDef =
    EffectPluginTestDefinition("Test Decoder", kAudioEffectAmbisonicDecoder | kAudioEffectUsesDefaultSpatializerData);
// A second plug-in publishing an effect of the same name as the first.
AudioEffectDefinition g_EffectPluginTestGainTwinDef = EffectPluginTestDefinition("Test Gain", 0);

// The order matters to the tests: SelectPlugins is expected to list the spatializer before the
// decoder.
AudioEffectDefinition* g_EffectPluginTestFirst[] = {&g_EffectPluginTestGainDef, &g_EffectPluginTestSpatializerDef,
                                                    &g_EffectPluginTestDecoderDef};
AudioEffectDefinition* g_EffectPluginTestSecond[] = {&g_EffectPluginTestGainTwinDef};

// The function's address is the plug-in's identity: the same pointer is passed to register and to
// unregister it.
int EffectPluginTestFirstPlugin(AudioEffectDefinition*** definitions)
{
    *definitions = g_EffectPluginTestFirst;
    // Must equal the number of entries in g_EffectPluginTestFirst, as the host has no other way to
    // learn the array's length.
    return 3;
}

int EffectPluginTestSecondPlugin(AudioEffectDefinition*** definitions)
{
    *definitions = g_EffectPluginTestSecond;
    return 1;
}

// A plug-in whose one definition the test rewrites per case.
AudioEffectDefinition g_EffectPluginTestOdd = {};
AudioEffectDefinition* g_EffectPluginTestOddList[] = {&g_EffectPluginTestOdd};
// Kept apart from the list so that a test can answer a count the list does not have, such as -1.
// SetUp does not restore it, so a test that changes it must put 1 back.
int g_EffectPluginTestOddCount = 1;
int EffectPluginTestOddPlugin(AudioEffectDefinition*** definitions)
{
    *definitions = g_EffectPluginTestOddList;
    return g_EffectPluginTestOddCount;
}

class AudioEffectPluginTest : public AudioKitTest
{
protected:
    void SetUp() override
    {
        AudioKitTest::SetUp();
        g_EffectPluginTestCounts = EffectPluginTestCounts();
        // Drops wrappers left from earlier, so the counts RefreshAudioPlugins returns belong to
        // the current test.
        ReleaseAudioPlugins();
    }

    void TearDown() override
    {
        // DSPs go first: releasing one runs the plug-in's release callback and gives up a
        // reference on the wrapper's description, and the base class still has to take down the
        // kit they live in.
        for (FMOD::DSP* dsp : m_DSPs)
            dsp->release();
        // The three are unregistered whether or not the test registered them, so a test that
        // stopped early at a failed ASSERT leaves none behind.
        UnregisterAudioPlugin(&EffectPluginTestFirstPlugin);
        UnregisterAudioPlugin(&EffectPluginTestSecondPlugin);
        UnregisterAudioPlugin(&EffectPluginTestOddPlugin);
        ReleaseAudioPlugins();
        AudioKitTest::TearDown();
    }

    AudioPluginWrapper* Wrapper(const char* name)
    {
        AudioPluginWrapper** list = nullptr;
        // Refreshes on every lookup, so the search sees the plug-ins registered at this moment; a
        // name nobody publishes gives null.
        const int count = RefreshAudioPlugins(&list);
        for (int i = 0; i < count; ++i)
            if (std::strcmp(list[i]->GetDefinition().name, name) == 0)
                return list[i];
        return nullptr;
    }

    // A constant 0.5 voice into FX_UseVol with the DSP on that group.
    void PlayThrough(FMOD::DSP* dsp)
    {
        // A fatal gtest check returns from the function it stands in, so a failure here ends the
        // helper while the calling test goes on.
        ASSERT_NE(nullptr, PlayConstant(m_Manager->GetChannelGroup_FX_UseVolume()));
        ASSERT_EQ(FMOD_OK, m_Manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr));
    }

    float MixFirstSample()
    {
        const std::vector<float> out = MixBlock();
        // A constant voice through a constant gain must give one flat block, so the first sample
        // may stand for the whole block once the others are found equal.
        for (float v : out)
            EXPECT_FLOAT_EQ(out[0], v);
        return out[0];
    }

    // DSPs for TearDown to release. A test that releases its DSP itself must not add it here, or
    // it would be released twice.
    std::vector<FMOD::DSP*> m_DSPs;
};
}

TEST_F(AudioEffectPluginTest, TwoPluginsPublishingOneNameGiveOneWrapperThatLivesWhileEitherDoes)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    RegisterAudioPlugin(&EffectPluginTestSecondPlugin);
    AudioPluginWrapper** list = nullptr;
    // Four definitions are published, but the two called "Test Gain" share a wrapper, which leaves
    // three.
    ASSERT_EQ(3, RefreshAudioPlugins(&list));
    ASSERT_NE(nullptr, list);
    AudioPluginWrapper* gain = Wrapper("Test Gain");
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ(kAudioEffectSideChainTarget, gain->GetDefinition().flags) << "the first publisher's definition is kept";
    UnregisterAudioPlugin(&EffectPluginTestFirstPlugin);
    // The spatializer and the decoder go with their plug-in; "Test Gain" stays because the twin
    // still publishes it.
    EXPECT_EQ(1, RefreshAudioPlugins(&list));
    EXPECT_EQ(gain, Wrapper("Test Gain")) << "the twin keeps the same wrapper";
    UnregisterAudioPlugin(&EffectPluginTestSecondPlugin);
    EXPECT_EQ(0, RefreshAudioPlugins(&list));
    // With no wrappers left the list pointer is set to null rather than keeping its earlier value.
    EXPECT_EQ(nullptr, list);
}

TEST_F(AudioEffectPluginTest, SelectPluginsKeepsTheFlagsThatMeetTheMask)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    struct Case { uint64_t mask; std::vector<std::string> names; };
    // One shared flag is enough to be selected: the third mask joins two flags and gets both
    // effects although neither has both. The decoder's extra flag does no harm, and 32 matches
    // none of the definitions, which gives an empty list.
    const Case cases[] = {{kAudioEffectSpatializer, {"Test Spatializer"}},
                          {kAudioEffectAmbisonicDecoder, {"Test Decoder"}},
                          {kAudioEffectSpatializer | kAudioEffectAmbisonicDecoder, {"Test Spatializer", "Test Decoder"}},
                          {kAudioEffectSideChainTarget, {"Test Gain"}},
                          {32, {}}};
    for (const Case& c : cases)
    {
        std::vector<std::string> names;
        for (AudioPluginWrapper* w : SelectPlugins(c.mask))
            names.push_back(w->GetDefinition().name);
        EXPECT_EQ(c.names, names) << c.mask;
    }
}

TEST_F(AudioEffectPluginTest, DefinitionsThatCannotBeUsedAreRefusedWithTheirReason)
{
    RegisterAudioPlugin(&EffectPluginTestOddPlugin);
    // A null error marks a row that must be accepted and yield one wrapper.
    struct Case { uint32_t structsize; uint32_t paramstructsize; uint32_t parameters; const char* name; const char* error; };
    // One entry more than the limit, so the 257-parameter row still points at real entries. The
    // row with 1000000 does not, so it has to be refused before its parameters are walked.
    static AudioParameterDefinition many[kAudioEffectMaxParameters + 1] = {};
    for (AudioParameterDefinition& p : many)
        p.max = 1.0f;
    // The first row sits exactly on the limit of 256 and passes; the others break one rule each,
    // so the logged reason is unambiguous.
    const Case cases[] = {
        {136, 64, kAudioEffectMaxParameters, "Wide", nullptr},
        {136, 64, kAudioEffectMaxParameters + 1, "Wider", "Audio effect plugin \"Wider\" is ignored: it declares more than 256 parameters"},
        {136, 64, 1000000, "Huge", "Audio effect plugin \"Huge\" is ignored: it declares more than 256 parameters"},
        {135, 64, 0, "Short", "Audio effect plugin \"Short\" is ignored: its structure size is not 136"},
        {136, 32, 1, "Narrow", "Audio effect plugin \"Narrow\" is ignored: its parameter structure size is not 64"},
        {136, 64, 0, "", "Audio effect plugin \"\" is ignored: its name is empty or not terminated"},
    };
    for (const Case& c : cases)
    {
        // Drops the wrappers but not the registration: the plug-in is registered once before the
        // loop and is asked again by each refresh.
        ReleaseAudioPlugins();
        // Starts again from a valid definition so that the field spoilt by the previous row does
        // not carry over.
        g_EffectPluginTestOdd = EffectPluginTestDefinition(c.name, 0);
        g_EffectPluginTestOdd.structsize = c.structsize;
        g_EffectPluginTestOdd.paramstructsize = c.paramstructsize;
        g_EffectPluginTestOdd.numparameters = c.parameters;
        g_EffectPluginTestOdd.paramdefs = many;
        LogCapture log;
        log.ForbidUnexpected();
        if (c.error)
            log.Expect(kLogTypeError, c.error);
        AudioPluginWrapper** list = nullptr;
        EXPECT_EQ(c.error ? 0 : 1, RefreshAudioPlugins(&list)) << c.name;
        EXPECT_TRUE(log.Verify()) << c.name;
    }
    // A name filling all 32 bytes has no terminator.
    ReleaseAudioPlugins();
    g_EffectPluginTestOdd = EffectPluginTestDefinition("x", 0);
    // Overwrites the terminator too; the logged name must then stop after 32 characters instead of
    // running into the next field.
    std::memset(g_EffectPluginTestOdd.name, 'n', sizeof(g_EffectPluginTestOdd.name));
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeError, "Audio effect plugin \"" + std::string(32, 'n') + "\" is ignored: its name is empty or not terminated");
    EXPECT_EQ(0, RefreshAudioPlugins(nullptr));
    EXPECT_TRUE(log.Verify());
}

TEST_F(AudioEffectPluginTest, APluginAnsweringAnImpossibleCountIsIgnored)
{
    RegisterAudioPlugin(&EffectPluginTestOddPlugin);
    g_EffectPluginTestOdd = EffectPluginTestDefinition("Odd", 0);
    // One below zero, one past the limit, and one far beyond. The list behind them has a single
    // entry, so trusting the count would read past its end.
    for (int count : {-1, (int)kAudioPluginMaxDefinitions + 1, 1000000})
    {
        g_EffectPluginTestOddCount = count;
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, "An audio plugin published " + std::to_string(count) + " effect definitions; it is ignored");
        EXPECT_EQ(0, RefreshAudioPlugins(nullptr)) << count;
        EXPECT_TRUE(log.Verify()) << count;
    }
    // Restores the shared count, and shows that the refusal is not permanent: without registering
    // again, the next refresh accepts the plug-in.
    g_EffectPluginTestOddCount = 1;
    EXPECT_EQ(1, RefreshAudioPlugins(nullptr));
}

TEST_F(AudioEffectPluginTest, AGainEffectRunsOnTheMixerWithItsStateAndParameters)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    AudioPluginWrapper* gain = Wrapper("Test Gain");
    ASSERT_NE(nullptr, gain);
    int effectData = 0, extraData = 0;
    // Room for one mixer block: 256 frames of 2 channels, matching the dspbufferlength of 256
    // checked below.
    float sideChain[256 * 2] = {};
    FMOD::DSP* dsp = CreateEffectDSP(*gain, m_Manager->GetFMODSystem(), &effectData, sideChain, &extraData, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(1, g_EffectPluginTestCounts.creates);
    AudioEffectState* state = GetEffectState(dsp);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(80u, state->structsize);
    EXPECT_EQ(66562u, state->hostapiversion);
    EXPECT_EQ(&GetAudioProcessWide(), state->clockblock);
    EXPECT_EQ(sideChain, state->sidechainbuffer);
    EXPECT_EQ(&extraData, state->extradata);
    // Masks out one bit, so other flags set on the state do not affect the check.
    EXPECT_EQ(8u, state->flags & 8u) << "a side-chain target's state clears its buffer";
    EXPECT_EQ((uint32_t)m_Manager->GetOutputSampleRate(), state->samplerate);
    EXPECT_EQ(256u, state->dspbufferlength);
    EXPECT_EQ(nullptr, state->spatializerdata);

    int parameters = 0;
    ASSERT_EQ(FMOD_OK, dsp->getNumParameters(&parameters));
    EXPECT_EQ(1, parameters);
    PlayThrough(dsp);
    EXPECT_FLOAT_EQ(0.5f, MixFirstSample());
    EXPECT_EQ(FMOD_OK, dsp->setParameter(0, 0.5f));
    // The voice of 0.5 times the gain of 0.5.
    EXPECT_FLOAT_EQ(0.25f, MixFirstSample());
    float value = 0.0f;
    char text[16] = {};
    EXPECT_EQ(FMOD_OK, dsp->getParameter(0, &value, text, sizeof(text)));
    EXPECT_FLOAT_EQ(0.5f, value);
    EXPECT_STREQ("gain", text);
    // The declared range: its maximum is taken, one past it and a second index are refused.
    EXPECT_EQ(FMOD_OK, dsp->setParameter(0, 2.0f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, dsp->setParameter(0, 2.001f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, dsp->setParameter(1, 1.0f));
    // The two refused calls left the gain at 2.0, so 0.5 becomes 1.0.
    EXPECT_FLOAT_EQ(1.0f, MixFirstSample());
    EXPECT_EQ(FMOD_OK, dsp->reset());
    EXPECT_EQ(1, g_EffectPluginTestCounts.resets);

    // A failing process call is answered as unsupported: the kit passes the block on.
    g_EffectPluginTestCounts.failProcess = 1;
    // Neither the 99 written by the failing callback nor the gain of 2.0 is heard; the input of
    // 0.5 comes through as it was.
    EXPECT_FLOAT_EQ(0.5f, MixFirstSample());
    g_EffectPluginTestCounts.failProcess = 0;

    const int before = gain->GetDescription()->references.load();
    m_Manager->GetChannelGroup_FX_UseVolume()->getNumChannels(&parameters);
    // Released by the test itself so that the counts can be checked, which is why this DSP was not
    // added to m_DSPs.
    dsp->release();
    EXPECT_EQ(1, g_EffectPluginTestCounts.releases);
    EXPECT_EQ(before - 1, gain->GetDescription()->references.load()) << "the state's reference goes with it";
}

TEST_F(AudioEffectPluginTest, SideChainIsClearedAfterAContiguousBlockAndBeforeOneAfterAGap)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    float sideChain[256 * 2] = {};
    FMOD::DSP* dsp = CreateEffectDSP(*Wrapper("Test Gain"), m_Manager->GetFMODSystem(), nullptr, sideChain, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    m_DSPs.push_back(dsp);
    PlayThrough(dsp);
    // A first block, so that the next one directly follows a block the effect has already
    // processed.
    MixFirstSample();
    // Contiguous: what was sent for this block is seen, then cleared.
    sideChain[0] = 0.75f;
    MixFirstSample();
    EXPECT_FLOAT_EQ(0.75f, g_EffectPluginTestCounts.sideChainSeen);
    EXPECT_EQ(0.0f, sideChain[0]);
    // After a gap longer than one block the stale content is dropped before the call.
    sideChain[0] = 0.75f;
    AudioEffectState* state = GetEffectState(dsp);
    // Fakes the gap by moving the previous tick back two blocks of 256 frames; the comparison
    // keeps the subtraction from going below zero.
    state->prevdsptick = state->currdsptick > 2 * 256 ? state->currdsptick - 2 * 256 : 0;
    MixFirstSample();
    // The value changed from 0.75 to 0, so the callback did run and was handed a cleared buffer,
    // not a missing one.
    EXPECT_FLOAT_EQ(0.0f, g_EffectPluginTestCounts.sideChainSeen);
}

TEST_F(AudioEffectPluginTest, SpatializerDataIsOwnDefaultOrNoneByFlags)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    struct Case { const char* name; int kind; }; // 0 none, 1 its own block, 2 the default block
    const Case cases[] = {{"Test Gain", 0}, {"Test Spatializer", 1}, {"Test Decoder", 2}};
    for (const Case& c : cases)
    {
        // A non-null marker that is never dereferenced: the gain effect must overwrite it with
        // null, which a pointer starting at null could not show.
        AudioSpatializerData* data = reinterpret_cast<AudioSpatializerData*>(1);
        FMOD::DSP* dsp = CreateEffectDSP(*Wrapper(c.name), m_Manager->GetFMODSystem(), nullptr, nullptr, nullptr, &data);
        ASSERT_NE(nullptr, dsp) << c.name;
        m_DSPs.push_back(dsp);
        if (c.kind == 0)
        {
            EXPECT_EQ(nullptr, data) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, data) << c.name;
        EXPECT_EQ(c.kind == 2, data == &GetDefaultSpatializerData()) << c.name;
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so a fresh block must hold
        // the identity.
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->sourcematrix[i]) << c.name << " " << i;
            // The default block's listener matrix is shared and follows the heard listener, so its
            // content depends on what ran before; it is checked for a block of its own only.
            if (c.kind == 1)
            {
                EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, data->listenermatrix[i]) << c.name << " " << i;
            }
        }
    }
}

TEST_F(AudioEffectPluginTest, AFailedCreateGivesNoDSPAndKeepsNoReference)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    AudioPluginWrapper* spatializer = Wrapper("Test Spatializer");
    const int before = spatializer->GetDescription()->references.load();
    g_EffectPluginTestCounts.failCreate = 1;
    LogCapture log;
    log.ForbidUnexpected();
    // Matches the start of the message up to the opening bracket, leaving the error text after it
    // open.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("system->createDSP(&desc, &dsp) (").Times(1));
    AudioSpatializerData* data = nullptr;
    EXPECT_EQ(nullptr, CreateEffectDSP(*spatializer, m_Manager->GetFMODSystem(), nullptr, nullptr, nullptr, &data));
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(before, spatializer->GetDescription()->references.load());
    EXPECT_EQ(0, g_EffectPluginTestCounts.releases) << "never created, never released";
}

TEST_F(AudioEffectPluginTest, ProcessingOnTheMixerThreadAllocatesNothing)
{
    RegisterAudioPlugin(&EffectPluginTestFirstPlugin);
    float sideChain[256 * 2] = {};
    FMOD::DSP* dsp = CreateEffectDSP(*Wrapper("Test Gain"), m_Manager->GetFMODSystem(), nullptr, sideChain, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    m_DSPs.push_back(dsp);
    PlayThrough(dsp);
    // Sized before the thread starts, so the buffer for 8 blocks is not part of the count.
    std::vector<float> out(256 * 2 * 8);
    // Starts at the largest value, so the test fails if the thread never stores its result.
    uint64_t allocations = ~0ull;
    // The allocation count is per thread, so mixing on a thread of its own leaves out what the
    // test thread allocates. The join below makes the captured result ready to read.
    std::thread mixer([&] {
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        m_Manager->GetFMODSystem()->MixBlocks(8, out.data());
        allocations = MemoryManager::GetThreadAllocationCount() - before;
    });
    mixer.join();
    EXPECT_EQ(0u, allocations);
    // One call per block, which also proves that the effect was running while the allocations were
    // counted.
    EXPECT_EQ(8, g_EffectPluginTestCounts.processes);
}

TEST_F(AudioEffectPluginTest, TheHeardListenerMovesTheDefaultSpatializerMatrix)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    Transform* transform = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(transform);
    AudioListener* listener = CreateObjectFromCode<AudioListener>();
    go->AddComponentInternal(listener);
    transform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    go->Activate();
    // The matrix is refreshed by the listener's update, so this must follow both the move and the
    // activation.
    listener->DoUpdate();
    const float* m = GetDefaultSpatializerData().listenermatrix;
    // Elements 12 to 14 hold the translation, here the position 1, 2, 3.
    EXPECT_FLOAT_EQ(1.0f, m[12]);
    EXPECT_FLOAT_EQ(2.0f, m[13]);
    EXPECT_FLOAT_EQ(3.0f, m[14]);
    // Taken down in the reverse order of building, after deactivation: the listener, the
    // transform, then the object that held them.
    go->Deactivate(0);
    DestroySingleObject(listener);
    DetachTransformForDestroy(*transform);
    DestroySingleObject(transform);
    DestroySingleObject(go);
}
