/*
 * Drives AudioSource and AudioListener through a real AudioManager and its FMOD system, and
 * compares cached values, calls to FMOD, serialized bytes and mixed samples with figures worked
 * out by hand. The fixtures build on one another: the base one owns the manager, the objects and a
 * wave file, the next adds a time manager, and the last two register effect plug-ins. A test that
 * listens calls ApplySettings, makes a source through a fixture helper, then runs Play, Update and
 * MixBlocks in that order, since Update is what starts a waiting channel. Notification and plug-in
 * callbacks report through file-level globals, which a test sets before the update and reads after
 * it.
 */
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Appends v with its least significant byte first, the order a RIFF file needs, whatever the
    // byte order of the host. 48000 is 0xBB80, so it goes out as 80 BB 00 00.
    void AudioSourceTestPut32(std::vector<unsigned char>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    }

    // A 16-bit mono 48 kHz WAVE of `frames` frames, every sample 8192 (0.25).
    std::string AudioSourceTestWriteWave(const char* name, uint32_t frames)
    {
        std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
        // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8
        // for the header of the data chunk, then 2 bytes a frame. For 4800 frames that is 36 +
        // 9600 = 9636, in a file of 9644 bytes.
        AudioSourceTestPut32(b, 36 + frames * 2);
        // After the tags come the size of the fmt body (16), format 1 for integer PCM and one
        // channel, each with its low byte first.
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
        AudioSourceTestPut32(b, 48000);
        // Bytes a second: 48000 frames of one 2-byte sample. It has to change together with the
        // rate, the channel count or the sample size.
        AudioSourceTestPut32(b, 96000);
        // A frame is 2 bytes and a sample 16 bits. With the data tag and its size the header comes
        // to 44 bytes, the figure that Clip adds to the sample bytes for the resource size.
        b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
        AudioSourceTestPut32(b, frames * 2);
        // The two bytes are 0x2000, or 8192 of 32768. A constant signal lets a test expect the
        // same product of gains at whatever frame of the clip it mixes, so it need not follow the
        // play position.
        for (uint32_t i = 0; i < frames; ++i)
            b.insert(b.end(), {0x00, 0x20});
        std::string path = ::testing::TempDir() + name;
        FILE* out = std::fopen(path.c_str(), "wb");
        // A fatal ASSERT needs a function returning void, so a failed open is only recorded here
        // and the path is returned all the same; the test goes on to fail where it uses the clip.
        EXPECT_NE(nullptr, out);
        if (out)
        {
            std::fwrite(b.data(), 1, b.size(), out);
            std::fclose(out);
        }
        return path;
    }

    // Set to 0 by SetUp and raised by the function below, which SetUp installs as the play
    // notification. The notification receives the source alone, so the count has to live outside
    // the fixture.
    int g_AudioSourceTestNotifications = 0;
    void AudioSourceTestCountNotification(AudioSource&) { ++g_AudioSourceTestNotifications; }

    // Gives each test a fresh AudioManager in the manager context and puts back what was there
    // before. What the helpers create belongs to the fixture: game objects with their components
    // through m_Objects, and objects on no game object through m_Loose. A test that destroys a
    // component itself must first take it off its game object, or TearDown destroys it a second
    // time.
    class AudioSourceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AudioTestsStartObjectLayer();
            // A default output replaces whatever an earlier test chose, and it is in place before
            // a test body calls ApplySettings.
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            // m_Saved takes the manager that was current, for TearDown to put back. The tests size
            // their buffers by the same 256: blocks x 256 frames x 2 interleaved channels.
            m_Manager = MakeCurrentAudioTestManager(m_Saved, 256);
            m_PreviousNotification = AudioSource::SetPlayNotification(&AudioSourceTestCountNotification);
            g_AudioSourceTestNotifications = 0;
        }
        void TearDown() override
        {
            for (GameObject* go : m_Objects)
            {
                // Deactivated while its components are still whole: this is when a source leaves
                // the playing list and a listener the list of active listeners, so neither list is
                // left with a pointer to a destroyed object.
                go->Deactivate(0);
                // Copied out first, so that the loop that destroys the components does not depend
                // on the game object's indices while they go.
                std::vector<Object*> components;
                for (size_t c = 0; c < go->GetComponentCount(); ++c)
                    components.push_back(go->GetComponentAtIndex(c));
                for (Object* component : components)
                {
                    // A transform can be linked to a parent or to children that live on another
                    // game object of the fixture, so its links are cut before it is destroyed.
                    if (Transform* t = dynamic_zolva_cast<Transform>(component))
                        DetachTransformForDestroy(*t);
                    DestroySingleObject(component);
                }
                DestroySingleObject(go);
            }
            // Clips are kept here, and the sources on game objects that used them are gone by now.
            for (Object* o : m_Loose)
                DestroySingleObject(o);
            // Also drops a callback that a test installed and left in place, as several below do.
            AudioSource::SetPlayNotification(m_PreviousNotification);
            // The order matters: FMOD is closed while this manager is still the current one, then
            // the saved one goes back into the context, and only then is this one destroyed. The
            // context is thus never left pointing at a destroyed manager.
            m_Manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            // The file goes after the clips and the FMOD system that read it. The path stays empty
            // in a test that never called Clip, and then there is nothing to remove.
            if (!m_WavePath.empty())
                std::remove(m_WavePath.c_str());
            // A test may tear down and set up again between its cases.
            m_Objects.clear();
            m_Loose.clear();
            m_WavePath.clear();
        }

        // A source on its own active game object (added to its manager), after Reset.
        AudioSource& ActiveSource()
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            // The transform has to be there before the source is activated, because the source
            // takes its position and matrix from it.
            go->AddComponentInternal(CreateObjectFromCode<Transform>());
            AudioSource* source = CreateObjectFromCode<AudioSource>();
            source->Reset();
            // Off, so that Activate starts nothing by itself and the test decides when Play runs.
            // Reset leaves it on, which AwakeSource relies on.
            source->SetPlayOnAwake(false);
            go->AddComponentInternal(source);
            go->Activate();
            // Only the game object is noted; TearDown finds the transform and the source through
            // it. The source must therefore not be put into m_Loose as well.
            m_Objects.push_back(go);
            return *source;
        }
        // A source on no game object: neither active nor enabled.
        AudioSource& LooseSource()
        {
            AudioSource* source = CreateObjectFromCode<AudioSource>();
            // Without Reset the source would have no rolloff keys and a spatial blend of 1 instead
            // of 0, which the test of the curves' defaults shows.
            source->Reset();
            m_Loose.push_back(source);
            return *source;
        }
        // Makes a clip over the fixture's wave file, which the first call writes and later calls
        // share. Each call returns a new object, so two calls give two different clips to
        // SetAudioClip even though the samples are the same. The arguments are stored as they are:
        // the pitch test uses 1, 1 for a compressed clip kept compressed and 1, 0 for one
        // decompressed on load.
        AudioClip& Clip(int compression = 0, int loadType = 0)
        {
            if (m_WavePath.empty())
                m_WavePath = AudioSourceTestWriteWave("audio-source-clip.wav", 4800);
            AudioClip* clip = CreateObjectFromCode<AudioClip>();
            clip->m_Resource.m_Source = m_WavePath.c_str();
            clip->m_Resource.m_Offset = 0;
            // The 44-byte header plus 4800 frames of 2 bytes, 9644 bytes: the whole file from
            // offset 0. The count has to match the one given to AudioSourceTestWriteWave.
            clip->m_Resource.m_Size = 44 + 4800 * 2;
            clip->m_Channels = 1;
            clip->m_Frequency = 48000;
            // 4800 frames at 48000 Hz. That is 18.75 blocks of 256, so a test that mixes for
            // longer runs past the end of the clip unless its source loops.
            clip->m_Length = 0.1f;
            clip->m_CompressionFormat = compression;
            clip->m_LoadType = loadType;
            m_Loose.push_back(clip);
            return *clip;
        }

        // The manager found in the context by SetUp, which may be null. It is put back, not
        // destroyed.
        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
        AudioSource::PlayNotification m_PreviousNotification = nullptr;
        // Game objects owned by the fixture. A test may deactivate one or remove a component from
        // it, but must leave the object itself to TearDown.
        std::vector<GameObject*> m_Objects;
        // Owned objects that are on no game object: clips and the sources made by LooseSource.
        std::vector<Object*> m_Loose;
        std::string m_WavePath;
    };

    const char kAudioSourceTestPitchInfinite[] = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
    const char kAudioSourceTestPitchNaN[] = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
    const char kAudioSourceTestPitchNegative[] =
        "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips "
        "which are stored in an uncompressed format or will be decompressed at load time.";
}

// A refused pitch logs one warning that names the source and leaves the 1 that Reset gave. A
// negative pitch is refused only when the clip is both compressed and kept compressed, so a source
// without a clip takes it. 3.5 is stored unchanged, since the upper limit of 3 is applied by
// CheckConsistency.
TEST_F(AudioSourceTest, PitchIsRefusedWhenNotFiniteOrNegativeOnACompressedClipKeptCompressed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool clip;
        int compression, loadType;
        float pitch;
        float expected;
        const char* warning;
    };
    const Case cases[] = {
        {"+infinity", false, 0, 0, inf, 1.0f, kAudioSourceTestPitchInfinite},
        {"-infinity", false, 0, 0, -inf, 1.0f, kAudioSourceTestPitchInfinite},
        {"NaN", false, 0, 0, nan, 1.0f, kAudioSourceTestPitchNaN},
        {"NaN with a clip", true, 1, 1, nan, 1.0f, kAudioSourceTestPitchNaN},
        {"negative on a compressed clip kept compressed", true, 1, 1, -0.5f, 1.0f, kAudioSourceTestPitchNegative},
        {"negative on a compressed clip decompressed on load", true, 1, 0, -0.5f, -0.5f, nullptr},
        {"negative on an uncompressed clip kept in memory", true, 0, 1, -0.5f, -0.5f, nullptr},
        {"negative without a clip", false, 0, 0, -0.5f, -0.5f, nullptr},
        {"zero on a compressed clip", true, 1, 1, 0.0f, 0.0f, nullptr},
        {"above three is stored as it is", false, 0, 0, 3.5f, 3.5f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new source for each case, so that a refusal is compared with the initial 1 and not
        // with what the case before it stored.
        AudioSource& source = LooseSource();
        if (c.clip)
            source.SetAudioClip(&Clip(c.compression, c.loadType));
        // Opened after the clip is set, so that the rule against unexpected messages covers
        // SetPitch alone.
        LogCapture log;
        log.ForbidUnexpected();
        if (c.warning)
            log.Expect(kLogTypeWarning, c.warning).InstanceID(source.GetInstanceID());
        source.SetPitch(c.pitch);
        EXPECT_TRUE(log.Verify());
        // The pitch is stored and not computed, so an exact comparison holds. A NaN that got
        // through would fail it too, since NaN equals nothing.
        EXPECT_EQ(c.expected, source.GetPitch());
    }
}

// The rows come in pairs, at a limit and just past it, so that both a wrong limit and a missing
// clamp show. The setters are called first and CheckConsistency last, because it works on the
// stored values together: the maximum distance depends on the minimum.
TEST_F(AudioSourceTest, CheckConsistencyClampsEachSettingAtAndPastItsLimits)
{
    struct Case
    {
        const char* name;
        float volume, pitch, doppler, minDistance, maxDistance;
        int priority;
        float wantVolume, wantPitch, wantDoppler, wantMin, wantMax;
        int wantPriority;
    };
    // The maximum distance is kept at least 0.000001 above the minimum, counted after the minimum
    // has been clamped. A minimum of 2 with a maximum of 1 gives 2.000001; a minimum of -1 first
    // becomes 0, and the maximum of -1 then becomes 0.000001.
    const Case cases[] = {
        {"all at their upper limits", 1.0f, 3.0f, 5.0f, 2.0f, 2.000001f, 256, 1.0f, 3.0f, 5.0f, 2.0f, 2.000001f, 256},
        {"one past the upper limits", 1.01f, 3.01f, 5.01f, 2.0f, 1.0f, 257, 1.0f, 3.0f, 5.0f, 2.0f, 2.000001f, 256},
        {"all at their lower limits", 0.0f, -3.0f, 0.0f, 0.0f, 0.000001f, 0, 0.0f, -3.0f, 0.0f, 0.0f, 0.000001f, 0},
        {"one past the lower limits", -0.01f, -3.01f, -0.01f, -1.0f, -1.0f, -1, 0.0f, -3.0f, 0.0f, 0.0f, 0.000001f, 0},
        {"a maximum well above the minimum is kept", 0.5f, 1.0f, 1.0f, 2.0f, 40.0f, 128, 0.5f, 1.0f, 1.0f, 2.0f, 40.0f, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource& source = LooseSource();
        source.SetVolume(c.volume);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        source.SetDopplerLevel(c.doppler);
        source.SetPriority(c.priority);
        // SetPitch would refuse nothing here; the clamp is CheckConsistency's own.
        source.SetPitch(c.pitch);
        source.CheckConsistency();
        EXPECT_EQ(c.wantVolume, source.GetVolume());
        EXPECT_EQ(c.wantPitch, source.GetPitch());
        EXPECT_EQ(c.wantDoppler, source.GetDopplerLevel());
        EXPECT_EQ(c.wantMin, source.GetMinDistance());
        EXPECT_EQ(c.wantMax, source.GetMaxDistance());
        EXPECT_EQ(c.wantPriority, source.GetPriority());
    }
}

// CheckConsistency gives an empty rolloff curve a fall from 1 at time 0 to 0 at time 1, and leaves
// a blend curve that has a key alone. A single key is clamped to 0..1 for spread and blend and to
// 0..1.1 for the reverb-zone mix.
TEST_F(AudioSourceTest, CurvesGetTheirDefaultsWhenEmptyAndSingleKeysAreClamped)
{
    // Not made by LooseSource, which would call Reset; it is put into m_Loose by hand so that
    // TearDown still destroys it.
    AudioSource* fresh = CreateObjectFromCode<AudioSource>();
    m_Loose.push_back(fresh);
    // Before Reset: no rolloff keys and a fully 3D blend.
    EXPECT_EQ(0, fresh->GetRolloffCurve().GetKeyCount());
    ASSERT_EQ(1, fresh->GetSpatialBlendCurve().GetKeyCount());
    EXPECT_EQ(1.0f, fresh->GetSpatialBlendCurve().GetKey(0).value);
    fresh->CheckConsistency();
    ASSERT_EQ(2, fresh->GetRolloffCurve().GetKeyCount());
    EXPECT_EQ(0.0f, fresh->GetRolloffCurve().GetKey(0).time);
    EXPECT_EQ(1.0f, fresh->GetRolloffCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, fresh->GetRolloffCurve().GetKey(1).time);
    EXPECT_EQ(0.0f, fresh->GetRolloffCurve().GetKey(1).value);
    EXPECT_EQ(1.0f, fresh->GetSpatialBlendCurve().GetKey(0).value);

    AudioSource& reset = LooseSource();
    ASSERT_EQ(1, reset.GetSpatialBlendCurve().GetKeyCount());
    EXPECT_EQ(0.0f, reset.GetSpatialBlendCurve().GetKey(0).value);
    EXPECT_EQ(2, reset.GetRolloffCurve().GetKeyCount());

    struct Case
    {
        const char* name;
        AnimationCurve& (AudioSource::*curve)();
        float value, expected;
    };
    const Case cases[] = {
        {"spread at 1", &AudioSource::GetSpreadCurve, 1.0f, 1.0f},
        {"spread past 1", &AudioSource::GetSpreadCurve, 1.5f, 1.0f},
        {"spread below 0", &AudioSource::GetSpreadCurve, -0.2f, 0.0f},
        {"spatial blend past 1", &AudioSource::GetSpatialBlendCurve, 1.01f, 1.0f},
        {"reverb-zone mix at 1.1", &AudioSource::GetReverbZoneMixCurve, 1.1f, 1.1f},
        {"reverb-zone mix past 1.1", &AudioSource::GetReverbZoneMixCurve, 1.2f, 1.1f},
        {"reverb-zone mix below 0", &AudioSource::GetReverbZoneMixCurve, -0.1f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource& source = LooseSource();
        // Calls the getter the case names. It returns a reference, so the Assign below changes the
        // curve inside the source.
        AnimationCurve& curve = (source.*c.curve)();
        Keyframe key(0.0f, c.value);
        // Assign takes a half-open range of keys, and the address one past a single object is a
        // valid end for a range of one.
        curve.Assign(&key, &key + 1);
        source.CheckConsistency();
        ASSERT_EQ(1, curve.GetKeyCount());
        EXPECT_FLOAT_EQ(c.expected, curve.GetKey(0).value);
    }
}

// The readers accept an index on either side of the list and answer 0, so a caller needs no check
// of its own. Clearing goes by the extension's name, not the property's, and does not keep the
// order of the entries that stay.
TEST_F(AudioSourceTest, ExtensionPropertiesReadZeroOutsideTheListAndClearSwapsInTheLast)
{
    AudioSource& source = LooseSource();
    const AudioSource::ExtensionProperty entries[] = {{7, 100, 0.5f}, {9, 101, 1.5f}, {7, 102, 2.5f}, {9, 103, 3.5f}};
    for (const AudioSource::ExtensionProperty& e : entries)
        source.AddExtensionProperty(e);
    ASSERT_EQ(4, source.GetNumExtensionProperties());
    // Both ends of the list and the index just outside each of them.
    const int indices[] = {-1, 0, 3, 4};
    for (int i : indices)
    {
        SCOPED_TRACE(i);
        const bool inside = i >= 0 && i < 4;
        EXPECT_EQ(inside ? entries[i].extensionName : 0, source.ReadExtensionName(i));
        EXPECT_EQ(inside ? entries[i].propertyName : 0, source.ReadExtensionPropertyName(i));
        EXPECT_EQ(inside ? entries[i].value : 0.0f, source.ReadExtensionPropertyValue(i));
    }
    // From the last index down, a match is overwritten by the last entry: 102 goes (103 takes
    // its place), then 100 goes (103 again moves), leaving 103 before 101.
    source.ClearExtensionProperties(7);
    ASSERT_EQ(2, source.GetNumExtensionProperties());
    EXPECT_EQ(103, source.ReadExtensionPropertyName(0));
    EXPECT_EQ(101, source.ReadExtensionPropertyName(1));
    // No entry has the name 8, so the list has to stay as it is.
    source.ClearExtensionProperties(8);
    EXPECT_EQ(2, source.GetNumExtensionProperties());
    source.Reset();
    EXPECT_EQ(0, source.GetNumExtensionProperties());
}

// A source on no game object is not enabled. Play then stops at the warning: it makes no channel
// and no groups and tells nobody.
TEST_F(AudioSourceTest, PlayOnADisabledSourceWarnsAndSendsNoNotification)
{
    m_Manager->ApplySettings();
    // Shows that FMOD is there, so that the refusal can only come from the source being disabled.
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    AudioSource& source = LooseSource();
    source.SetAudioClip(&Clip());
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "Can not play a disabled audio source").InstanceID(source.GetInstanceID());
    source.Play(0.0);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(0, g_AudioSourceTestNotifications);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(nullptr, source.GetDryGroup());
}

// Missing a clip is not an error for an enabled source: nothing is logged and no channel is made,
// but the notification goes out, unlike for a disabled source.
TEST_F(AudioSourceTest, PlayWithoutClipPlaysNothingButStillNotifies)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    LogCapture log;
    log.ForbidAll();
    source.Play(0.0);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, g_AudioSourceTestNotifications);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

// Follows one Play from the channel through the dry group and the wet group to the manager's
// effects group, then listens. With the blend of 0 that Reset gives, neither distance nor pan
// enters, so both channels carry 0.25 x 0.5 = 0.125.
TEST_F(AudioSourceTest, PlayRoutesThroughTheSourceGroupsAndMixesTheClipAtTheSourceVolume)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetVolume(0.5f);
    source.SetAudioClip(&Clip());
    LogCapture log;
    log.ForbidAll();
    source.Play(0.0);
    // Play leaves the channel paused on the manager's waiting list and this update starts it.
    // Mixing without it would give silence.
    m_Manager->Update();
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, g_AudioSourceTestNotifications);
    ASSERT_TRUE(source.GetChannel().IsValid());
    ASSERT_NE(nullptr, source.GetDryGroup());
    ASSERT_NE(nullptr, source.GetWetGroup());
    char name[32] = {};
    source.GetDryGroup()->getName(name, sizeof(name));
    EXPECT_STREQ("ASrcDryGroup", name);
    FMOD::ChannelGroup* parent = nullptr;
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(source.GetWetGroup(), parent);
    source.GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parent);

    // Two blocks of 256 frames with left and right interleaved, 1024 samples.
    std::vector<float> out(2 * 256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(2, out.data()));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(0.25f * 0.5f, out[i]) << i;
    EXPECT_TRUE(source.IsPlaying());

    // The same clip again changes nothing; another clip stops the channel.
    AudioClip* clip = source.GetAudioClip();
    source.SetAudioClip(clip);
    EXPECT_TRUE(source.GetChannel().IsValid());
    // Clip returns a new object over the same file, and that is enough to count as another clip:
    // the comparison is not by content.
    source.SetAudioClip(&Clip());
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

// A negative schedule is a delay from now. 300 frames end inside the second block, which runs from
// frame 256 to 511, so the test also shows that a start is not rounded to the edge of a block.
TEST_F(AudioSourceTest, NegativeScheduleStartsThatManySecondsLater)
{
    m_Manager->ApplySettings();
    const int rate = m_Manager->GetOutputSampleRate();
    ASSERT_GT(rate, 0);
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    const int delayFrames = 300;
    source.Play(-(double)delayFrames / rate);
    m_Manager->Update();
    std::vector<float> out(4 * 256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(4, out.data()));
    // Only the left samples are read, at even indices.
    for (int frame = 0; frame < 4 * 256; ++frame)
        ASSERT_FLOAT_EQ(frame < delayFrames ? 0.0f : 0.25f, out[frame * 2]) << frame;
}

// A pause stops the count towards a scheduled start. The 512 frames mixed during it are silent and
// do not use up the delay, so the full 300 frames still have to pass afterwards.
TEST_F(AudioSourceTest, PauseBeforeAScheduledStartMovesTheStartByThePausedTime)
{
    m_Manager->ApplySettings();
    const int rate = m_Manager->GetOutputSampleRate();
    ASSERT_GT(rate, 0);
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    const int delayFrames = 300;
    source.Play(-(double)delayFrames / rate);
    m_Manager->Update();
    m_Manager->SetPause(true);
    // Filled with 1, so that a zero read back must have been written by the mix.
    std::vector<float> paused(2 * 256 * 2, 1.0f);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(2, paused.data()));
    for (size_t i = 0; i < paused.size(); ++i)
        ASSERT_EQ(0.0f, paused[i]) << i;
    EXPECT_FALSE(source.IsPlaying());
    m_Manager->SetPause(false);
    // 512 frames went by paused: the start is 300 + 512 frames after Play.
    std::vector<float> out(4 * 256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(4, out.data()));
    // Frame 0 of this buffer is clock 512, so with the 512 on both sides the comparison comes down
    // to frame < 300.
    for (int frame = 0; frame < 4 * 256; ++frame)
        ASSERT_FLOAT_EQ(512 + frame < delayFrames + 512 ? 0.0f : 0.25f, out[frame * 2]) << frame;
}

// The second Play finds the paused channel, lets it go and returns early, which is why the count
// stays at 1. No Update runs in this test, yet the clip is heard from the first frame after the
// pause: the second Play has already done what an update would do.
TEST_F(AudioSourceTest, SecondPlayOnAPausedChannelKeepsTheChannel)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    m_Manager->SetPause(true);
    source.Play(0.0);
    ASSERT_TRUE(source.GetChannel().IsValid());
    SoundChannelInstance* first = source.GetChannel().Get();
    source.Play(0.0);
    EXPECT_EQ(first, source.GetChannel().Get());
    EXPECT_EQ(1, g_AudioSourceTestNotifications) << "the second Play returns before the notification";
    m_Manager->SetPause(false);
    std::vector<float> out(256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
    EXPECT_FLOAT_EQ(0.25f, out[0]);
    // Index 511 is the right sample of frame 255, the last of the block.
    EXPECT_FLOAT_EQ(0.25f, out[511]);
}

namespace
{
    // Adds a TimeManager of its own to the base fixture, so that velocities and Doppler pitch are
    // worked out with a known frame time of 1/50 s and not with the clock of the machine. Its
    // helpers make listeners, and sources placed relative to a listener at the origin.
    class AudioListenerTest : public AudioSourceTest
    {
    protected:
        void SetUp() override
        {
            AudioSourceTest::SetUp();
            // Read before the new one is put in, as this is the only record of what has to go
            // back.
            m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->Reset();
            m_Time->AwakeFromLoad(kAwakeFromLoadDefault);
            m_Time->RestartClock();
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        }
        void TearDown() override
        {
            // The base fixture goes first, so that sources and listeners are deactivated and
            // destroyed while the time manager is still current. It then leaves the context before
            // it is destroyed.
            AudioSourceTest::TearDown();
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
        }
        AudioListener& Listener(const Vector3f& position)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            Transform* transform = CreateObjectFromCode<Transform>();
            go->AddComponentInternal(transform);
            // Placed before Activate, because enabling pushes the ear to FMOD at once. Moved
            // afterwards, the listener would start in one place and pick up a velocity at the next
            // update.
            transform->SetPosition(position);
            AudioListener* listener = CreateObjectFromCode<AudioListener>();
            listener->Reset();
            go->AddComponentInternal(listener);
            go->Activate();
            m_Objects.push_back(go);
            return *listener;
        }
        // A source that plays its clip on awake, on its own game object, activated.
        AudioSource& AwakeSource()
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->AddComponentInternal(CreateObjectFromCode<Transform>());
            AudioSource* source = CreateObjectFromCode<AudioSource>();
            source->Reset();
            // The clip has to be set before Activate, since activation itself plays it if a
            // listener is active, or else leaves it pending for the next update.
            source->SetAudioClip(&Clip());
            go->AddComponentInternal(source);
            m_Objects.push_back(go);
            go->Activate();
            return *source;
        }
        // A play on awake still waiting, first in the playing list, and a second source playing
        // 4 units from a listener at the origin: the pass updates the waiting one (and tells
        // scripts) before the heard one.
        struct AwakeThenHeard
        {
            AudioSource* waiting;
            AudioListener* listener;
            AudioSource* heard;
        };
        // The order of the steps makes the state. The first source is activated while there is no
        // listener, since with one it would play at once; the listener comes next, and the second
        // source plays last and so stands behind the waiting one. Failures are recorded without
        // stopping, because the function returns a value, so callers check HasFailure before they
        // use the pointers.
        AwakeThenHeard AwakeSourceThenAHeardOne(bool fullyPositional = false)
        {
            m_Manager->ApplySettings();
            EXPECT_TRUE(IsWorldPlaying());
            AwakeThenHeard made{&AwakeSource(), nullptr, nullptr};
            EXPECT_TRUE(made.waiting->IsPlayOnAwakePending());
            made.listener = &Listener(Vector3f(0.0f, 0.0f, 0.0f));
            made.heard = &ActiveSource();
            // Reset leaves the blend at 0. The distance in the cache is worked out even so; a
            // blend of 1 makes the source fully 3D as well.
            if (fullyPositional)
            {
                Keyframe full(0.0f, 1.0f);
                made.heard->GetSpatialBlendCurve().Assign(&full, &full + 1);
            }
            made.heard->SetAudioClip(&Clip());
            made.heard->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
            made.heard->Play(0.0);
            // No update has run yet: Play itself has filled the cache.
            EXPECT_EQ(4.0f, made.heard->GetCache().distance);
            EXPECT_EQ(2u, m_Manager->GetPlayingSources().size());
            EXPECT_EQ(made.waiting, m_Manager->GetPlayingSources()[0]);
            return made;
        }
        // A fully 3D source 4 units in front of the listener at the origin, with its clip, a spread
        // of half the circle, a pan of -0.25 and distances 1 to 50 (not playing); logarithmic
        // roll-off from 1 gives an attenuation of 1/4.
        AudioSource& FrontSource()
        {
            // The listener is made here too, so a test that uses this helper has its ear at the
            // origin already.
            Listener(Vector3f(0.0f, 0.0f, 0.0f));
            AudioSource& source = ActiveSource();
            // One key makes a curve constant, so its value is the same at 4 units as at any other
            // distance. A spread of 0.5 stands for 0.5 x 360 = 180 degrees.
            Keyframe full(0.0f, 1.0f), spread(0.0f, 0.5f);
            source.GetSpatialBlendCurve().Assign(&full, &full + 1);
            source.GetSpreadCurve().Assign(&spread, &spread + 1);
            source.SetPan2D(-0.25f);
            source.SetMinDistance(1.0f);
            source.SetMaxDistance(50.0f);
            source.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
            source.SetAudioClip(&Clip());
            return source;
        }
        // Reads the first listener back from FMOD itself, not from the component. The argument
        // must be 0 to 3 and picks, in the order of the FMOD call, the position, the velocity, the
        // forward axis or the up axis.
        FMOD_VECTOR KitListener(int which)
        {
            FMOD_VECTOR v[4] = {};
            EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &v[0], &v[1], &v[2], &v[3]));
            return v[which];
        }
        // The time manager that was current before, possibly null; put back by TearDown and not
        // destroyed.
        Object* m_SavedTime = nullptr;
        TimeManager* m_Time = nullptr;
    };
}

TEST_F(AudioListenerTest, AStillListenerHasNoVelocityAndAMovedOneItsStepOverTheFrameTime)
{
    m_Manager->ApplySettings();
    // The expected velocities below are steps multiplied by this 50, so the test stops here if the
    // frame time is another one.
    ASSERT_EQ(50.0f, m_Time->GetInvDeltaTime());
    AudioListener& listener = Listener(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(1u, AudioListener::GetActiveListeners().size());
    EXPECT_EQ(&listener, AudioListener::GetActiveListeners().back());
    // Enabling pushes the ear at once, with no velocity.
    const FMOD_VECTOR enabled = KitListener(0);
    EXPECT_EQ(1.0f, enabled.x);
    EXPECT_EQ(2.0f, enabled.y);
    EXPECT_EQ(3.0f, enabled.z);
    // The second push finds the listener where it was, so its velocity stays 0.
    m_Manager->Update();
    EXPECT_EQ(AudioListener::kFrame, listener.GetUpdateMode());
    const FMOD_VECTOR still = KitListener(1);
    EXPECT_EQ(0.0f, still.x);
    EXPECT_EQ(0.0f, still.y);
    EXPECT_EQ(0.0f, still.z);

    Transform* transform = listener.GetGameObject()->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(1.5f, 2.0f, 2.0f));
    // The step since the last push is (0.5, 0, -1) in one frame of 1/50 s, which makes (25, 0,
    // -50) a second.
    m_Manager->Update();
    const FMOD_VECTOR moved = KitListener(1);
    EXPECT_FLOAT_EQ(0.5f * 50.0f, moved.x);
    EXPECT_FLOAT_EQ(0.0f, moved.y);
    EXPECT_FLOAT_EQ(-1.0f * 50.0f, moved.z);
    EXPECT_EQ(1.5f, KitListener(0).x);
    // The axes of an unrotated transform.
    EXPECT_EQ(1.0f, KitListener(2).z);
    EXPECT_EQ(1.0f, KitListener(3).y);

    // A deactivated listener leaves the active list at once, without an update.
    listener.GetGameObject()->Deactivate(0);
    EXPECT_TRUE(AudioListener::GetActiveListeners().empty());
}

TEST_F(AudioListenerTest, PlayOnAwakeWithoutAListenerIsPendingUntilTheNextUpdate)
{
    m_Manager->ApplySettings();
    ASSERT_TRUE(IsWorldPlaying());
    // While it is pending the source counts as playing, though it has no channel and nobody has
    // been told. The next update plays it and sends the notification even with no listener in the
    // scene, so a pending play is late and not lost.
    AudioSource* source = &AwakeSource();
    EXPECT_TRUE(source->IsPlayOnAwakePending());
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FALSE(source->GetChannel().IsValid());
    EXPECT_EQ(0, g_AudioSourceTestNotifications);
    m_Manager->Update();
    EXPECT_FALSE(source->IsPlayOnAwakePending());
    EXPECT_TRUE(source->GetChannel().IsValid());
    EXPECT_EQ(1, g_AudioSourceTestNotifications);

    // With a listener, enabling plays at once.
    Listener(Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource& second = AwakeSource();
    EXPECT_FALSE(second.IsPlayOnAwakePending());
    EXPECT_TRUE(second.GetChannel().IsValid());
}

namespace
{
    // Set for the length of one update. The callback stays installed until TearDown, so the null
    // check in it keeps a later notification from doing anything.
    GameObject* g_AudioSourceTestEarToSilence = nullptr;
    // Runs in the middle of the manager's pass over its playing sources, which is the moment the
    // test needs the listener to vanish.
    void AudioSourceTestSilenceTheEar(AudioSource&)
    {
        if (g_AudioSourceTestEarToSilence != nullptr)
            g_AudioSourceTestEarToSilence->Deactivate(0);
    }
}

// The update's pass reads the listener once for all its sources, and again after a source whose
// play on awake it told scripts of: here the notification disables the only listener, and the
// source updated after that one in the same pass is heard by none.
TEST_F(AudioListenerTest, TheUpdatePassReadsTheListenerAgainAfterAPlayOnAwakeItToldScriptsOf)
{
    const AwakeThenHeard made = AwakeSourceThenAHeardOne(true);
    // The helper records its failures and returns all the same, so nothing it made is used after
    // one.
    ASSERT_FALSE(HasFailure());
    AudioSource* waiting = made.waiting;
    AudioSource& heard = *made.heard;

    g_AudioSourceTestEarToSilence = made.listener->GetGameObject();
    AudioSource::SetPlayNotification(&AudioSourceTestSilenceTheEar);
    m_Manager->Update();
    g_AudioSourceTestEarToSilence = nullptr;
    EXPECT_FALSE(waiting->IsPlayOnAwakePending());
    EXPECT_TRUE(AudioListener::GetActiveListeners().empty());
    // The helper left 4 in this cache, so 0 shows that the source was updated after the listener
    // had gone. With no ear, a source counts as being at the ear.
    EXPECT_EQ(0.0f, heard.GetCache().distance);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), heard.GetCache().relativePosition);
    // No listener: the listener matrix is the source's own.
    EXPECT_EQ(0, std::memcmp(heard.GetCache().sourceMatrix.GetPtr(), heard.GetCache().listenerMatrix.GetPtr(), sizeof(float) * 16));
}

namespace
{
    // The game object whose transform the callback replaces, or null for a callback that does
    // nothing.
    GameObject* g_AudioSourceTestObjectToRebuild = nullptr;
    void AudioSourceTestReplaceTheTransform(AudioSource&)
    {
        if (g_AudioSourceTestObjectToRebuild == nullptr)
            return;
        Transform* replacement = CreateObjectFromCode<Transform>();
        g_AudioSourceTestObjectToRebuild->ReplaceTransform(*replacement);
        // Moved once it is on the game object. The old transform stands at 4, so only the
        // replacement can give a distance of 9.
        replacement->SetPosition(Vector3f(0.0f, 0.0f, 9.0f));
    }
}

// The pass finds each source's transform a few sources ahead; a play on awake told to scripts
// may replace a later source's transform meanwhile, and that source then reads its new one.
TEST_F(AudioListenerTest, TheUpdatePassFindsTheTransformAgainAfterAPlayOnAwakeItToldScriptsOf)
{
    const AwakeThenHeard made = AwakeSourceThenAHeardOne();
    ASSERT_FALSE(HasFailure());
    AudioSource* waiting = made.waiting;
    AudioSource& heard = *made.heard;

    // The source at the back of the list is the one to rebuild, because the pass reaches it after
    // the notification of the one in front.
    g_AudioSourceTestObjectToRebuild = heard.GetGameObject();
    AudioSource::SetPlayNotification(&AudioSourceTestReplaceTheTransform);
    m_Manager->Update();
    g_AudioSourceTestObjectToRebuild = nullptr;
    EXPECT_FALSE(waiting->IsPlayOnAwakePending());
    EXPECT_EQ(9.0f, heard.GetCache().distance);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 9.0f), heard.GetCache().position);
    EXPECT_EQ(9.0f, heard.GetCache().sourceMatrix.GetPosition().z);
}

// Between updates the pass keeps each playing source's transform; what changed since the last
// pass is found again: a source whose transform was replaced reads its new one, and a source that
// joined the playing list (its objects made before that pass, so no component list moved) is
// updated too. Each source is moved after the change, so an update from a kept entry shows.
TEST_F(AudioListenerTest, TheUpdatePassFindsItsSourcesAndTheirTransformsAgainAfterTheyChangedBetweenUpdates)
{
    struct Case
    {
        const char* what;
        bool replaceTransform; // else: the source is enabled and played between the two updates
    };
    const Case cases[] = {{"the transform is replaced", true}, {"the source joins the playing list", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Manager->ApplySettings();
        Listener(Vector3f(0.0f, 0.0f, 0.0f));
        AudioSource& first = ActiveSource();
        AudioSource& changed = ActiveSource();
        for (AudioSource* source : {&first, &changed})
        {
            source->SetAudioClip(&Clip());
            source->SetLoop(true);
            source->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
        }
        first.Play(0.0);
        // In the second case the source is taken off the playing list while its objects already
        // exist, so that its later return changes the list and nothing else.
        if (c.replaceTransform)
            changed.Play(0.0);
        else
            changed.GetGameObject()->Deactivate(0);
        m_Manager->Update();
        // Nothing changes between the two updates, so the second one runs from what the pass has
        // kept. Only from that state does the change below test that the entries are found again.
        m_Manager->Update();
        ASSERT_EQ(c.replaceTransform ? 2u : 1u, m_Manager->GetPlayingSources().size());

        if (c.replaceTransform)
        {
            Transform* replacement = CreateObjectFromCode<Transform>();
            changed.GetGameObject()->ReplaceTransform(*replacement);
        }
        else
        {
            changed.GetGameObject()->Activate();
            changed.Play(0.0);
        }
        ASSERT_EQ(2u, m_Manager->GetPlayingSources().size());
        changed.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 9.0f));
        m_Manager->Update();
        EXPECT_EQ(9.0f, changed.GetCache().distance);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 9.0f), changed.GetCache().position);
        EXPECT_EQ(9.0f, changed.GetCache().sourceMatrix.GetPosition().z);
        // The source that did not change still reads its own transform. Entries mixed up between
        // the two would show 9 here.
        EXPECT_EQ(4.0f, first.GetCache().distance);

        // Off the playing list for the next case.
        first.GetGameObject()->Deactivate(0);
        changed.GetGameObject()->Deactivate(0);
        ASSERT_TRUE(m_Manager->GetPlayingSources().empty());
    }
}

namespace
{
    // What the play notification saw of the kit: whether another thread could take the kit's lock
    // (a batch of its own) while the script ran.
    FMOD::System* g_AudioSourceTestKit = nullptr;
    // At file level because the future of std::async waits in its destructor. As a local of the
    // callback it would hold up the pass until the probe had ended, while a blocked probe waits
    // for the pass to let go of the lock.
    std::future<void> g_AudioSourceTestProbe;
    bool g_AudioSourceTestKitFree = false;
    // Runs inside the update. It has a second thread open and close a channel batch and gives it
    // five seconds: a result in that time means that the lock was free while the script ran.
    void AudioSourceTestProbeTheKit(AudioSource&)
    {
        if (g_AudioSourceTestKit == nullptr)
            return;
        // A local copy for the thread, since the test sets the global back to null after the
        // update and the probe may still be running then.
        FMOD::System* kit = g_AudioSourceTestKit;
        // The async policy is needed: a deferred task would run on the waiting thread, or not at
        // all, and would say nothing about another thread and the lock.
        g_AudioSourceTestProbe = std::async(std::launch::async, [kit] {
            if (kit->beginChannelBatch() == FMOD_OK)
                kit->endChannelBatch();
        });
        // Kept after the wait: a probe still blocked finishes once the pass lets go of the lock.
        g_AudioSourceTestKitFree = g_AudioSourceTestProbe.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
}

// Scripts told of a play on awake may make or destroy objects, whose locks are taken before the
// kit's elsewhere: they run with the kit's lock free.
TEST_F(AudioListenerTest, APlayOnAwakeIsToldToScriptsOutsideTheChannelBatch)
{
    const AwakeThenHeard made = AwakeSourceThenAHeardOne();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    AudioSource* waiting = made.waiting;
    AudioSource& heard = *made.heard;

    g_AudioSourceTestKit = m_Manager->GetFMODSystem();
    g_AudioSourceTestKitFree = false;
    AudioSource::SetPlayNotification(&AudioSourceTestProbeTheKit);
    m_Manager->Update();
    g_AudioSourceTestKit = nullptr;
    // The future is valid only if the callback ran, and get on an invalid one is undefined, so the
    // test stops here if nobody was told.
    ASSERT_TRUE(g_AudioSourceTestProbe.valid()) << "the play on awake was told";
    // Waits for the probe to end and empties the future, so no thread of this test goes on into
    // the next.
    g_AudioSourceTestProbe.get();
    EXPECT_FALSE(waiting->IsPlayOnAwakePending());
    EXPECT_TRUE(g_AudioSourceTestKitFree) << "another thread could not take the kit's lock while the script ran";
    EXPECT_TRUE(heard.IsPlaying()) << "the pass goes on in a batch of its own";
}

namespace
{
    // The sources a play notification takes off the playing list, destroying them if asked.
    std::vector<AudioSource*> g_AudioSourceTestToTakeOff;
    bool g_AudioSourceTestDestroyTakenOff = false;
    // Deactivating takes a source off the playing list. The list of sources is emptied at the end,
    // so that a further notification does nothing and the test can tell that the callback ran.
    void AudioSourceTestTakeSourcesOff(AudioSource&)
    {
        for (AudioSource* source : g_AudioSourceTestToTakeOff)
        {
            GameObject* go = source->GetGameObject();
            go->Deactivate(0);
            if (g_AudioSourceTestDestroyTakenOff)
            {
                // Taken off its game object before it is destroyed; TearDown destroys the
                // components it still finds there and would otherwise meet this one again.
                go->RemoveComponentAtIndex(go->GetComponentIndex(source));
                DestroySingleObject(source);
            }
        }
        g_AudioSourceTestToTakeOff.clear();
    }
}

// A script told of a play on awake may take later sources of the same pass off the list, or
// destroy them: the pass passes over them (the next one and one it has not yet started loading),
// and updates every other source after them.
TEST_F(AudioListenerTest, TheUpdatePassPassesOverSourcesAScriptTookOffTheList)
{
    const bool destroyCases[] = {false, true};
    for (const bool destroy : destroyCases)
    {
        SCOPED_TRACE(destroy ? "destroyed" : "deactivated");
        const AwakeThenHeard made = AwakeSourceThenAHeardOne();
        ASSERT_FALSE(HasFailure());
        std::vector<AudioSource*> heard{made.heard};
        // Eleven sources behind the waiting one, so that the last lies well beyond the one that
        // comes next. The two that go are one directly after the notifying source and one at the
        // very end.
        while (heard.size() < 11)
        {
            AudioSource& source = ActiveSource();
            source.SetAudioClip(&Clip());
            source.Play(0.0);
            heard.push_back(&source);
        }
        ASSERT_EQ(12u, m_Manager->GetPlayingSources().size());
        // Moved after their Play, so a cached distance of 6 can only come from the coming pass.
        for (AudioSource* source : heard)
            source->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 6.0f));
        AudioSource* next = heard[0];
        AudioSource* last = heard[10];
        g_AudioSourceTestToTakeOff = {next, last};
        g_AudioSourceTestDestroyTakenOff = destroy;
        AudioSource::SetPlayNotification(&AudioSourceTestTakeSourcesOff);
        m_Manager->Update();
        EXPECT_TRUE(g_AudioSourceTestToTakeOff.empty()) << "the play on awake was told";
        EXPECT_FALSE(made.waiting->IsPlayOnAwakePending());
        // Twelve less the two taken off. The source that was waiting stays and now plays.
        EXPECT_EQ(10u, m_Manager->GetPlayingSources().size());
        // Indices 0 and 10 are left out: those are the two taken off, and in the second case their
        // pointers no longer refer to objects.
        for (size_t i = 1; i < 10; ++i)
            EXPECT_EQ(6.0f, heard[i]->GetCache().distance) << "source " << i;

        // Off the playing list for the next case.
        AudioSource::SetPlayNotification(&AudioSourceTestCountNotification);
        // This takes the listener out as well. If it stayed active, the awake source of the next
        // case would play at once instead of waiting.
        for (GameObject* go : m_Objects)
            go->Deactivate(0);
        ASSERT_TRUE(m_Manager->GetPlayingSources().empty());
    }
}

// The listener keeps the same kind of list as the source, with the same rules: 0 for an index on
// either side, removal by the extension's name, and an empty list after Reset.
TEST_F(AudioListenerTest, ExtensionPropertiesReadZeroOutsideTheList)
{
    AudioListener& listener = Listener(Vector3f(0.0f, 0.0f, 0.0f));
    listener.AddExtensionProperty({4, 40, 0.25f});
    listener.AddExtensionProperty({5, 50, 0.75f});
    EXPECT_EQ(0, listener.ReadExtensionName(-1));
    EXPECT_EQ(0.0f, listener.ReadExtensionPropertyValue(2));
    EXPECT_EQ(0, listener.ReadExtensionPropertyName(2));
    EXPECT_EQ(5, listener.ReadExtensionName(1));
    EXPECT_EQ(50, listener.ReadExtensionPropertyName(1));
    EXPECT_EQ(0.75f, listener.ReadExtensionPropertyValue(1));
    listener.ClearExtensionProperties(4);
    ASSERT_EQ(1, listener.GetNumExtensionProperties());
    EXPECT_EQ(5, listener.ReadExtensionName(0));
    listener.Reset();
    EXPECT_EQ(0, listener.GetNumExtensionProperties());
}

// ComputeAttenuation is given the distance directly, so a source without a game object or a
// channel will do. A mode other than the three named ones leaves the sound unattenuated, and so
// does a range or a maximum that would make the division meaningless. A NaN distance gives 0, so
// that no NaN reaches the mix.
TEST_F(AudioListenerTest, AttenuationFollowsEachRolloffModeAndTheRolloffScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int mode;
        float rolloffScale, minDistance, maxDistance, distance, expected;
    };
    // Logarithmic is minimum / distance, at most 1. The scale stretches only what lies beyond the
    // minimum: at 3, with minimum 1 and scale 2, the distance is 1 + 2 x 2 = 5, and 1/5 = 0.2.
    // Linear halfway is (11 - 6) / (11 - 1) = 0.5. Custom reads the curve at distance / maximum,
    // 250 / 500 = 0.5.
    const Case cases[] = {
        {"logarithmic at 4", 0, 1.0f, 1.0f, 500.0f, 4.0f, 0.25f},
        {"logarithmic, scale 2, at 3: the distance becomes 5", 0, 2.0f, 1.0f, 500.0f, 3.0f, 0.2f},
        {"logarithmic, scale 2, inside the minimum: unscaled", 0, 2.0f, 2.0f, 500.0f, 1.0f, 1.0f},
        {"logarithmic at the minimum", 0, 1.0f, 2.0f, 500.0f, 2.0f, 1.0f},
        {"logarithmic at 0 is clamped to 1", 0, 1.0f, 1.0f, 500.0f, 0.0f, 1.0f},
        {"linear halfway", 1, 1.0f, 1.0f, 11.0f, 6.0f, 0.5f},
        {"linear at the maximum", 1, 1.0f, 1.0f, 11.0f, 11.0f, 0.0f},
        {"linear past the maximum is clamped to 0", 1, 1.0f, 1.0f, 11.0f, 12.0f, 0.0f},
        {"linear with no range", 1, 1.0f, 5.0f, 5.0f, 100.0f, 1.0f},
        {"custom at its start", 2, 1.0f, 1.0f, 500.0f, 0.0f, 1.0f},
        {"custom halfway (symmetric keys)", 2, 1.0f, 1.0f, 500.0f, 250.0f, 0.5f},
        {"custom with no maximum", 2, 1.0f, 1.0f, 0.0f, 250.0f, 1.0f},
        {"an unknown mode", 3, 1.0f, 1.0f, 500.0f, 250.0f, 1.0f},
        {"a NaN distance is silent", 1, 1.0f, 1.0f, 11.0f, nan, 0.0f},
    };
    AudioSource& source = LooseSource();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scale belongs to the manager and not to the source, so it is set again for each row.
        m_Manager->SetRolloffScale(c.rolloffScale);
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        EXPECT_FLOAT_EQ(c.expected, source.ComputeAttenuation(c.distance));
    }
    // A custom curve without keys is silent.
    source.GetRolloffCurve().Assign(nullptr, nullptr);
    source.SetRolloffMode(2);
    source.SetMaxDistance(500.0f);
    EXPECT_EQ(0.0f, source.ComputeAttenuation(10.0f));
}

// Both curve values are clamped before use and turned into FMOD's units: degrees for the spread
// and whole millibels for the reverb room level.
TEST_F(AudioListenerTest, SpreadAndReverbRoomLevelFromTheirCurves)
{
    Listener(Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource& source = ActiveSource();
    struct Case
    {
        const char* name;
        float spread, mix;
        bool bypass;
        float wantSpread;
        int wantRoom;
    };
    // The spread is the clamped value x 360, so 0.25 gives 90. A mix up to 1 becomes 2000 x
    // log10(mix) with a floor of -10000: 0.5 gives -602.06, cut to -602. Above 1 the excess counts
    // 10000 each: 0.0625 gives 625, and 1.2, clamped to 1.1, gives 1000. Bypassing the zones gives
    // the floor whatever the mix.
    const Case cases[] = {
        // 1.0625 is exact in binary (1.05 is not: its excess is 499.9995 mB, truncated to 499).
        {"spread 1.5 and mix 1.0625", 1.5f, 1.0625f, false, 360.0f, 625},
        {"spread -0.2 and mix 0.5", -0.2f, 0.5f, false, 0.0f, -602},
        {"spread 0.25 and mix 0", 0.25f, 0.0f, false, 90.0f, -10000},
        {"mix 1.2 is clamped to 1.1", 0.0f, 1.2f, false, 0.0f, 1000},
        {"mix 1 is 0 mB", 0.0f, 1.0f, false, 0.0f, 0},
        {"bypassed reverb zones", 0.0f, 1.0f, true, 0.0f, -10000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Keyframe spread(0.0f, c.spread), mix(0.0f, c.mix);
        source.GetSpreadCurve().Assign(&spread, &spread + 1);
        source.GetReverbZoneMixCurve().Assign(&mix, &mix + 1);
        source.SetBypassReverbZones(c.bypass);
        source.UpdateCache();
        EXPECT_FLOAT_EQ(c.wantSpread, source.GetCache().spread);
        EXPECT_EQ(c.wantRoom, source.GetCache().reverbRoomLevel);
    }
}

// The pitch is (340 + level x approach speed) / 340, with 340 as the speed of sound: 374 / 340 =
// 1.1. The speed comes from the step between two updates of the cache and the time manager's 1/50
// s, so each UpdateCache here stands for one frame.
TEST_F(AudioListenerTest, ApproachingAt34UnitsASecondGivesDopplerPitch1Point1AndALevelChangeActsAnUpdateLater)
{
    m_Manager->ApplySettings();
    Listener(Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource& source = ActiveSource();
    Keyframe full(0.0f, 1.0f);
    source.GetSpatialBlendCurve().Assign(&full, &full + 1);
    Transform* transform = source.GetGameObject()->QueryComponent<Transform>();
    // 34 units a second at 50 frames a second: 0.68 a frame, toward the listener.
    float x = 10.0f;
    transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
    // Gives the cache its starting position. The pitch stays 1 although the source has only just
    // been put at x = 10.
    source.UpdateCache();
    EXPECT_FLOAT_EQ(1.0f, source.GetCache().dopplerPitch) << "a still source";
    x -= 0.68f;
    transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
    source.UpdateCache();
    EXPECT_NEAR(1.1f, source.GetCache().dopplerPitch, 1e-5f);
    // One step of -0.68 in 1/50 s is -34 a second; the sign is negative because x shrinks towards
    // the listener.
    EXPECT_NEAR(-34.0f, source.GetCache().relativeVelocity.x, 1e-3f);

    // An update uses the level cached by the one before and then stores the new one. The next
    // update therefore still gives 1.1, and the one after it 1 + 0.5 x 34 / 340 = 1.05. The step
    // goes on at the same speed, so that only the level can change the result.
    source.SetDopplerLevel(0.5f);
    x -= 0.68f;
    transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
    source.UpdateCache();
    EXPECT_NEAR(1.1f, source.GetCache().dopplerPitch, 1e-5f) << "the level cached by the previous update";
    x -= 0.68f;
    transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
    source.UpdateCache();
    EXPECT_NEAR((340.0f + 0.5f * 34.0f) / 340.0f, source.GetCache().dopplerPitch, 1e-5f);

    // Without blend there is no doppler.
    Keyframe flat(0.0f, 0.0f);
    // Unlike the level, the blend acts in the same update. The source still moves by its 0.68, so
    // the pitch of 1 does not come from standing still.
    source.GetSpatialBlendCurve().Assign(&flat, &flat + 1);
    x -= 0.68f;
    transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
    source.UpdateCache();
    EXPECT_EQ(1.0f, source.GetCache().dopplerPitch);
}

// With neither a spatializer record nor an ambisonic one on the source, both matrices are still
// worked out, so code that reads the cache does not depend on a plug-in being there.
TEST_F(AudioListenerTest, EveryUpdateCachesTheTransformsAndTheListenersMatricesWithoutAPlugIn)
{
    AudioListener& listener = Listener(Vector3f(1.0f, 2.0f, 3.0f));
    AudioSource& source = ActiveSource();
    ASSERT_EQ(nullptr, source.GetSpatializerData());
    ASSERT_EQ(nullptr, source.GetAmbisonicData());
    Transform* transform = source.GetGameObject()->QueryComponent<Transform>();
    const Vector3f places[] = {Vector3f(4.0f, 0.0f, -2.0f), Vector3f(-3.0f, 1.0f, 5.0f)};
    float angle = 0.5f;
    for (const Vector3f& place : places)
    {
        SCOPED_TRACE(place.x);
        transform->SetPosition(place);
        // Turned as well as moved, and by another angle each time, so that a matrix holding only
        // the position, or one kept from the last round, would not match.
        transform->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), angle));
        angle += 0.75f;
        source.UpdateCache();
        EXPECT_EQ(transform->GetLocalToWorldMatrix(), source.GetCache().sourceMatrix);
        EXPECT_EQ(listener.GetWorldMatrix(), source.GetCache().listenerMatrix);
        // Elements 12, 13 and 14 of the column-major matrix are its translation.
        EXPECT_EQ(place, Vector3f(source.GetCache().sourceMatrix.GetPtr()[12], source.GetCache().sourceMatrix.GetPtr()[13],
                                  source.GetCache().sourceMatrix.GetPtr()[14]));
    }

    // The matrix of a root is kept while its values stay: each change below, also one that only
    // a parent makes, reaches the next update's matrix, and the position read with it is the
    // transform's world position, bit for bit, root or child.
    GameObject* parentObject = CreateObjectFromCode<GameObject>();
    Transform* parent = CreateObjectFromCode<Transform>();
    parentObject->AddComponentInternal(parent);
    m_Objects.push_back(parentObject);
    parent->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    // The steps run in order on one transform, each starting from what the last one left. The two
    // that change nothing check a kept matrix, and the parent's move checks a change that does not
    // touch the source's own transform.
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } steps[] = {
        {"none", [] {}},
        {"scale", [&] { transform->SetLocalScale(Vector3f(2.0f, 1.0f, 0.5f)); }},
        {"rotation", [&] { transform->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 0.3f)); }},
        {"position on zero", [&] { transform->SetPosition(Vector3f(0.0f, 1.0f, 5.0f)); }},
        {"zero's sign", [&] { transform->SetPosition(Vector3f(-0.0f, 1.0f, 5.0f)); }},
        {"parented", [&] { EXPECT_TRUE(transform->SetParent(parent, false)); }},
        {"parent moved", [&] { parent->SetPosition(Vector3f(1.0f, 3.0f, 0.0f)); }},
        {"root again", [&] { EXPECT_TRUE(transform->SetParent(nullptr, false)); }},
        {"none again", [] {}},
        {"position", [&] { transform->SetPosition(Vector3f(-3.0f, 1.0f, 5.0f)); }},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.change);
        step.apply();
        source.UpdateCache();
        const Matrix4x4f expected = transform->GetLocalToWorldMatrix();
        // Compared byte by byte, because -0.0 == 0.0 is true: a kept matrix that missed the change
        // of a zero's sign would pass a comparison by value.
        EXPECT_EQ(0, std::memcmp(expected.GetPtr(), source.GetCache().sourceMatrix.GetPtr(), sizeof(float) * 16));
        const Vector3f position = transform->GetPosition();
        EXPECT_EQ(0, std::memcmp(&position, &source.GetCache().position, sizeof(position)));
    }
}

// The gain is the minimum distance over the distance, at most 1. With a minimum of 2, the
// distances 1 and 2 leave the 0.25 as it is, 8 gives 0.25 x 2 / 8 = 0.0625 and 5 gives 0.1.
TEST_F(AudioListenerTest, AFully3DSourceIsMixedAtMinDistanceOverItsDistance)
{
    m_Manager->ApplySettings();
    Listener(Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource& source = ActiveSource();
    Keyframe full(0.0f, 1.0f);
    source.GetSpatialBlendCurve().Assign(&full, &full + 1);
    source.SetMinDistance(2.0f);
    source.SetAudioClip(&Clip());
    Transform* transform = source.GetGameObject()->QueryComponent<Transform>();
    const float distances[] = {1.0f, 2.0f, 8.0f, 5.0f};
    for (float d : distances)
    {
        SCOPED_TRACE(d);
        transform->SetPosition(Vector3f(0.0f, 0.0f, d));
        // Played in the first round, once the position is set. The later rounds keep the same
        // channel, so they show that an update carries a move over to a channel that is already
        // playing.
        if (!source.GetChannel().IsValid())
            source.Play(0.0);
        m_Manager->Update();
        std::vector<float> out(256 * 2);
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
        const float expected = 0.25f * std::min(1.0f, 2.0f / d);
        EXPECT_FLOAT_EQ(expected, out[0]);
        EXPECT_FLOAT_EQ(expected, out[511]);
    }
}

// A channel remembers what it last gave FMOD, and a push sends only what differs. The observer
// writes each call as text and whole lists are compared, so a call too many, a missing one and a
// wrong order each fail.
TEST_F(AudioListenerTest, ApplyToChannelPushesInItsOrderAndLeavesOutWhatTheChannelHolds)
{
    m_Manager->ApplySettings();
    AudioSource& source = FrontSource();
    AudioClip& clip = *source.GetAudioClip();
    source.UpdateCache();
    // A channel of its own that this source has given nothing yet.
    SoundChannel channel = clip.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    // The push changes the room level and leaves Direct as it finds it, so the value read here
    // goes into the expected text.
    FMOD_REVERB_CHANNELPROPERTIES before = {};
    ASSERT_EQ(FMOD_OK, channel->getReverbProperties(&before));
    SoundChannelCallLog calls;
    // Installed after the channel has been made, so that the calls of its binding are not in the
    // log.
    FMOD::SetChannelCallObserver(&SoundChannelCallLog::Observe, &calls);
    // One round: empty the log, refresh the cache from the source and the transforms, push, and
    // return a copy of the calls. The push reads the cache, so without UpdateCache a moved source
    // would send nothing new.
    auto apply = [&] {
        calls.calls.clear();
        source.UpdateCache();
        source.ApplyToChannel(channel);
        return calls.calls;
    };
    // Everything, in the push order: logarithmic roll-off from 1 at 4 units is 1/4; the volume
    // pushed at the first step is already the final one (the source's is 1), so it goes once, and
    // the channel got its frequency (48000 × 1 × 1) when it was bound.
    const std::string reverb = "setReverbProperties(" + std::to_string(before.Direct) + ", 0)";
    EXPECT_EQ((std::vector<std::string>{"setVolume(0.25)", "set3DAttributes(0 0 4, 0 0 0)", "set3DPanLevel(1)", "set3DSpread(180)",
                                        "setPan(-0.25)", "set3DMinMaxDistance(1, 50)", reverb, "setMute(0)",
                                        "setPriority(128)"}),
              apply());
    // Nothing changed: nothing is sent.
    EXPECT_TRUE(apply().empty());
    // One change sends that one value; a volume change goes at both volume steps' order.
    source.SetPan2D(0.5f);
    EXPECT_EQ((std::vector<std::string>{"setPan(0.5)"}), apply());
    source.SetVolume(0.5f);
    EXPECT_EQ((std::vector<std::string>{"setVolume(0.125)"}), apply());
    source.SetMute(true);
    source.SetPriority(3);
    EXPECT_EQ((std::vector<std::string>{"setMute(1)", "setPriority(3)"}), apply());
    source.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 2.0f));
    // Moved: the attenuation, the position and velocity, and the Doppler pitch of that velocity.
    const std::vector<std::string> moved = apply();
    ASSERT_EQ(3u, moved.size());
    EXPECT_EQ("setVolume(0.25)", moved[0]) << "1/2 of the source's 0.5";
    // rfind with position 0 only looks at the start of the string, so this asks how the call
    // begins. The velocity and the frequency that follow are left open.
    EXPECT_EQ(0u, moved[1].rfind("set3DAttributes(0 0 2, ", 0)) << moved[1];
    EXPECT_EQ(0u, moved[2].rfind("setFrequency(", 0)) << moved[2];
    apply(); // the velocity of that step goes back to 0

    // A refused call is sent again at the next push, and only until the kit takes it.
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("setPan").Times(2));
        calls.refuse = "setPan";
        // One refusal only: the push below is refused, the one after it is taken, and the third
        // has nothing left to send.
        calls.refusals = 1;
        calls.refusal = FMOD_ERR_INTERNAL;
        source.SetPan2D(0.75f);
        EXPECT_EQ((std::vector<std::string>{"setPan(0.75)"}), apply());
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_EQ((std::vector<std::string>{"setPan(0.75)"}), apply());
    EXPECT_TRUE(apply().empty());

    // Each other value alone, from 2 units away: that change's calls and nothing else.
    const Keyframe quarter(0.0f, 0.25f), half(0.0f, 0.5f);
    // The rows build on one another and on the source's volume of 0.5, seen from 2 units. A
    // minimum of 1.5 gives 0.5 x 1.5 / 2 = 0.375. A blend of 0.5 takes half of that attenuation,
    // (1 + 0.75) / 2 = 0.875, and gives 0.4375. The maximum plays no part in the logarithmic
    // volume, so that row sends one call.
    const struct
    {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> calls;
    } changes[] = {
        {"min distance", [&] { source.SetMinDistance(1.5f); }, {"setVolume(0.375)", "set3DMinMaxDistance(1.5, 50)"}},
        {"max distance", [&] { source.SetMaxDistance(40.0f); }, {"set3DMinMaxDistance(1.5, 40)"}},
        {"spread", [&] { source.GetSpreadCurve().Assign(&quarter, &quarter + 1); }, {"set3DSpread(90)"}},
        {"reverb-zone mix", [&] { source.GetReverbZoneMixCurve().Assign(&half, &half + 1); },
         {"setReverbProperties(" + std::to_string(before.Direct) + ", -602)"}},
        {"the channel's pitch", [&] { channel->m_Pitch = 2.0f; }, {"setFrequency(96000)"}},
        {"spatial blend", [&] { source.GetSpatialBlendCurve().Assign(&half, &half + 1); }, {"setVolume(0.4375)", "set3DPanLevel(0.5)"}},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.change);
        change.apply();
        EXPECT_EQ(change.calls, apply());
        EXPECT_TRUE(apply().empty());
    }

    // A kit channel bound anew holds only what the binding gave it (volume and frequency): the
    // rest is sent again.
    FMOD::SetChannelCallObserver(nullptr, nullptr);
    // The same FMOD channel is bound again, and still what was remembered about it starts over.
    // The observer is off meanwhile, since the calls the binding makes are not part of the push.
    channel->SetFMODChannel(channel->GetFMODChannel());
    FMOD::SetChannelCallObserver(&SoundChannelCallLog::Observe, &calls);
    EXPECT_EQ((std::vector<std::string>{"set3DAttributes(0 0 2, 0 0 0)", "set3DPanLevel(0.5)", "set3DSpread(90)", "setPan(0.75)",
                                        "set3DMinMaxDistance(1.5, 40)",
                                        "setReverbProperties(" + std::to_string(before.Direct) + ", -602)", "setMute(1)",
                                        "setPriority(3)"}),
              apply());
    // The log is a local of this test, so the observer has to go before it does, and before Stop
    // makes further calls.
    FMOD::SetChannelCallObserver(nullptr, nullptr);
    channel->Stop();
}

// Checks the written bytes at fixed offsets and then reads them into a second source. The offsets
// catch a change of order, size or alignment that writing and reading would agree on between
// themselves.
TEST_F(AudioSourceTest, SettingsSerializeInTheirOrderWithTheirAlignmentsAndReadBack)
{
    AudioSource& source = LooseSource();
    // A source after Reset has this on, so false is told apart from a default both in the bytes
    // and after reading back.
    source.SetPlayOnAwake(false);
    source.SetVolume(0.25f);
    source.SetPitch(1.5f);
    source.SetLoop(true);
    source.SetPriority(7);
    source.SetDopplerLevel(2.5f);
    source.SetMinDistance(3.0f);
    source.SetMaxDistance(40.0f);
    source.SetPan2D(-0.5f);
    source.SetRolloffMode(1);
    source.SetBypassReverbZones(true);
    WrittenData data;
    WriteObject(source, data);
    const dynamic_array<uint8_t> bytes = data.Bytes();
    // Copied out instead of cast, so the offset needs no alignment and no float or integer is read
    // through a pointer of another type.
    auto f32 = [&](size_t at) { float v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    auto i32 = [&](size_t at) { int32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
    // The behaviour part: the game object reference (12) and the enabled byte, aligned: 16.
    // Then two references (24), the play-on-awake byte aligned to 4.
    const size_t volume = 16 + 24 + 4;
    // The last value read below is the four-byte key count at volume + 40. The buffer must reach
    // beyond it, so this stops the test before a read past the end.
    ASSERT_GT(bytes.size(), volume + 44);
    EXPECT_EQ(0, bytes[volume - 4]) << "m_PlayOnAwake";
    EXPECT_EQ(0.25f, f32(volume));
    EXPECT_EQ(1.5f, f32(volume + 4));
    // Loop and Mute take one byte each, and the padding after them brings the priority to offset
    // 12. In the same way the bypass bytes after the mode end at 38, and the curve starts at 40.
    EXPECT_EQ(1, bytes[volume + 8]) << "Loop";
    EXPECT_EQ(0, bytes[volume + 9]) << "Mute";
    EXPECT_EQ(7, i32(volume + 12));
    EXPECT_EQ(2.5f, f32(volume + 16));
    EXPECT_EQ(3.0f, f32(volume + 20));
    EXPECT_EQ(40.0f, f32(volume + 24));
    EXPECT_EQ(-0.5f, f32(volume + 28));
    EXPECT_EQ(1, i32(volume + 32));
    EXPECT_EQ(1, bytes[volume + 38]) << "BypassReverbZones";
    // The rolloff curve's key count follows the aligned bypass bytes.
    EXPECT_EQ(2, i32(volume + 40));

    AudioSource& back = LooseSource();
    // The number of bytes read equals the number written, so reading neither stopped early nor ran
    // on.
    ASSERT_EQ(bytes.size(), ReadObject(back, data));
    EXPECT_FALSE(back.GetPlayOnAwake());
    EXPECT_EQ(0.25f, back.GetVolume());
    EXPECT_EQ(1.5f, back.GetPitch());
    EXPECT_TRUE(back.GetLoop());
    EXPECT_EQ(7, back.GetPriority());
    EXPECT_EQ(2.5f, back.GetDopplerLevel());
    EXPECT_EQ(3.0f, back.GetMinDistance());
    EXPECT_EQ(40.0f, back.GetMaxDistance());
    EXPECT_EQ(-0.5f, back.GetPan2D());
    EXPECT_EQ(1, back.GetRolloffMode());
    EXPECT_EQ(2, back.GetRolloffCurve().GetKeyCount());
    EXPECT_EQ(1, back.GetReverbZoneMixCurve().GetKeyCount());
}

namespace
{
    // Records of older versions, written through routines of their own with their own trees.
    struct AudioSourceTestVersion1
    {
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        PPtr<Object> clip;
        bool playOnAwake = true;
        // The minimum and maximum volume and the roll-off factor are not settings the source
        // keeps. When such a record is read they are turned into the keys of its custom rolloff
        // curve.
        float volume = 0.8f, pitch = 1.0f, minVolume = 0.1f, maxVolume = 0.9f, rolloffFactor = 0.5f;
        bool loop = true;
        // One routine describes the record for two uses: writing its bytes and building its type
        // tree. The order, the names and the Align calls are therefore the format itself, and a
        // change here alters both together.
        template<class T>
        void Transfer(T& transfer)
        {
            // The version number tells the reading source which conversion the data needs. Here it
            // is the one that builds a rolloff curve.
            transfer.SetVersion(1);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            // A single byte was written before, so this pads to the next four-byte boundary.
            // Without it the fields after it would shift.
            transfer.Align();
            transfer.Transfer(clip, "m_audioClip");
            transfer.Transfer(playOnAwake, "m_PlayOnAwake");
            transfer.Align();
            transfer.Transfer(volume, "m_Volume");
            transfer.Transfer(pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(loop, "Loop");
            transfer.Align();
        }
    };

    // Only the fields the conversion needs. The rest are absent from the record, and the source
    // that reads it still has to take the ones that are there.
    struct AudioSourceTestVersion2
    {
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        float maxDistance = 50.0f;
        AnimationCurve rolloff;
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.Transfer(maxDistance, "MaxDistance");
            transfer.Transfer(rolloff, "rolloffCustomCurve");
        }
    };

    // Writes the record under the class name AudioSource, builds the tree of the same record and
    // reads the bytes by that tree. The source thus sees the old layout and version instead of its
    // own. Bytes and tree must come from one record type, or the tree would describe other data.
    template<class T>
    void AudioSourceTestReadOld(T& record, AudioSource& into)
    {
        WrittenData data;
        WriteRoutine(record, "AudioSource", data);
        TypeTree tree;
        BuildRoutineTree(record, "AudioSource", tree);
        ReadObjectWithTree(into, tree, data);
    }
}

// The old law is gain = volume / ((t - 1) x factor + 1), held between the minimum and maximum
// volume, and it becomes keys at 0, at 0.1 doubled again and again, and at the maximum distance.
// At t = 0 the factor 0.5 gives 0.8 / 0.5 = 1.6, clamped to 0.9. The factor 1 would divide by zero
// there, and the first key takes the volume, 0.8.
TEST_F(AudioSourceTest, Version1DataGetsTheOldVolumeLawAsItsCustomRolloffCurve)
{
    struct Case
    {
        const char* name;
        float maxDistance, rolloffFactor;
        int keys;
        float firstValue;
    };
    const Case cases[] = {
        // 0, then 0.1 x 2^k for k = 0..12 (409.6 < 500), then 500.
        {"maximum 500", 500.0f, 0.5f, 15, 0.9f},
        // 409.6 itself is the maximum: the doubling stops before it and the last key takes it.
        {"maximum exactly 409.6", 409.6f, 0.5f, 14, 0.9f},
        {"maximum just past 409.6", 409.7f, 0.5f, 15, 0.9f},
        {"roll-off factor 1: the first key is the volume", 500.0f, 1.0f, 15, 0.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource& source = LooseSource();
        // Set beforehand because the record carries no maximum distance. The source keeps this one
        // while reading, and the curve ends at it.
        source.SetMaxDistance(c.maxDistance);
        AudioSourceTestVersion1 old;
        old.rolloffFactor = c.rolloffFactor;
        AudioSourceTestReadOld(old, source);
        EXPECT_EQ(2, source.GetRolloffMode());
        EXPECT_EQ(0.8f, source.GetVolume());
        EXPECT_TRUE(source.GetLoop());
        const AnimationCurve& curve = source.GetRolloffCurve();
        ASSERT_EQ(c.keys, curve.GetKeyCount());
        EXPECT_EQ(0.0f, curve.GetKey(0).time);
        EXPECT_FLOAT_EQ(c.firstValue, curve.GetKey(0).value);
        // Doubling a float is exact, so the times computed here follow those of the curve without
        // drifting apart over the twelve doublings.
        float t = 0.1f;
        for (int k = 1; k < c.keys - 1; ++k, t *= 2.0f)
        {
            EXPECT_FLOAT_EQ(t, curve.GetKey(k).time) << k;
            // For t = 1.6 and a factor of 0.5 this is 0.8 / 1.3, about 0.615. At 409.6 it is about
            // 0.004, and the minimum of 0.1 holds instead.
            const float gain = 0.8f / ((t - 1.0f) * c.rolloffFactor + 1.0f);
            EXPECT_FLOAT_EQ(std::max(0.1f, std::min(0.9f, gain)), curve.GetKey(k).value) << k;
        }
        EXPECT_FLOAT_EQ(c.maxDistance, curve.GetKey(c.keys - 1).time);
    }
}

// In this version the time of a key is a distance, and reading divides it by the maximum: 25 / 50
// = 0.5. A slope is value per time, so it is multiplied by the same 50: -0.04 becomes -2. Scaling
// the times alone would bend the curve between its keys.
TEST_F(AudioSourceTest, Version2CurvesOverDistanceAreRescaledToTheMaximum)
{
    AudioSource& source = LooseSource();
    AudioSourceTestVersion2 old;
    Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(25.0f, 0.0f)};
    keys[1].inSlope = -0.04f;
    old.rolloff.Assign(keys, keys + 2);
    AudioSourceTestReadOld(old, source);
    EXPECT_EQ(50.0f, source.GetMaxDistance());
    ASSERT_EQ(2, source.GetRolloffCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, source.GetRolloffCurve().GetKey(1).time);
    EXPECT_FLOAT_EQ(-2.0f, source.GetRolloffCurve().GetKey(1).inSlope);
}

// A reset leaves the source without its groups and its channel, which belonged to the FMOD system
// before it. The source stays enabled, and the next Play makes new groups under the manager's
// present effects group, with no need to activate it again.
TEST_F(AudioSourceTest, AKitResetReleasesTheSourceGroupsAndTheNextPlayMakesNewOnes)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    source.Play(0.0);
    ASSERT_NE(nullptr, source.GetDryGroup());
    {
        // Takes in whatever the reset logs, which is not what this test is about. It ends with its
        // block, so the stricter capture below starts afresh.
        LogCapture quiet;
        m_Manager->ResetFMOD();
    }
    ASSERT_EQ(1, m_Manager->GetResetCount());
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_EQ(nullptr, source.GetWetGroup());
    EXPECT_FALSE(source.GetChannel().IsValid());
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    LogCapture log;
    log.ForbidAll();
    source.Play(0.0);
    m_Manager->Update();
    EXPECT_TRUE(log.Verify());
    ASSERT_NE(nullptr, source.GetDryGroup());
    FMOD::ChannelGroup* parent = nullptr;
    // Compared with the group the manager has now: a source still attached to the one from before
    // the reset would fail here.
    source.GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parent);
    std::vector<float> out(256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
    EXPECT_FLOAT_EQ(0.25f, out[0]);
}

namespace
{
    // The DSP clock a channel's start waits for (0: none).
    uint64_t AudioSourceTestStartClock(const AudioSource& source)
    {
        unsigned int hi = 0, lo = 0;
        if (source.GetChannel().IsValid())
            source.GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. The shift binds more tightly than the |, so the low word is joined
        // afterwards.
        return (uint64_t)hi << 32 | lo;
    }

    // Mixes `blocks` blocks of 256 stereo frames; the first frame (counted from the first mixed)
    // whose left sample is not silent, or -1.
    long AudioSourceTestFirstSound(FMOD::System* kit, int blocks)
    {
        std::vector<float> out((size_t)blocks * 256 * 2);
        // A failed mix gives -2 and not -1, so that a test expecting silence is not satisfied by a
        // mix that did not happen.
        if (kit->MixBlocks(blocks, out.data()) != FMOD_OK)
            return -2;
        for (size_t frame = 0; frame < (size_t)blocks * 256; ++frame)
            if (out[frame * 2] != 0.0f)
                return (long)frame;
        return -1;
    }
}

// Between Play and the next update the source is on the waiting list with a paused channel, and
// already counts as playing. The update unpauses it, takes it off that list and leaves it on the
// playing list.
TEST_F(AudioSourceTest, PlayWaitsPausedOnTheWaitingListUntilTheNextUpdateStartsIt)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    source.Play(0.0);
    EXPECT_TRUE(m_Manager->IsSourceScheduled(&source));
    EXPECT_EQ(1u, m_Manager->GetScheduledSourceCount());
    EXPECT_TRUE(source.IsPlaying()) << "a waiting source counts as playing";
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_TRUE(source.GetChannel()->m_Paused);
    EXPECT_EQ(-1, AudioSourceTestFirstSound(m_Manager->GetFMODSystem(), 1)) << "nothing is heard before the update";
    m_Manager->Update();
    EXPECT_FALSE(m_Manager->IsSourceScheduled(&source));
    EXPECT_EQ(0u, m_Manager->GetScheduledSourceCount());
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    EXPECT_FALSE(source.HasScheduledStartDelay());
    // A start at once puts no clock on the channel, unlike a schedule, so nothing has to be moved
    // for it when the manager is paused later.
    EXPECT_EQ(0u, AudioSourceTestStartClock(source));
    EXPECT_EQ(0, AudioSourceTestFirstSound(m_Manager->GetFMODSystem(), 1)) << "a start at once begins on the next mixed frame";
    EXPECT_TRUE(source.IsPlaying());
    ASSERT_EQ(1u, m_Manager->GetPlayingSources().size());
    EXPECT_EQ(&source, m_Manager->GetPlayingSources()[0]);
}

TEST_F(AudioSourceTest, TheUpdateStartsEachScheduleOnItsDSPClock)
{
    // 256-frame blocks at 48 kHz. Paused clocks: 375 blocks = 96,000 clocks.
    struct Case
    {
        const char* name;
        int pausedBlocks;   // spent paused before Play
        int blocksBefore;   // mixed, unpaused, between the pause and Play
        double schedule;
        uint64_t start;     // the DSP clock the channel waits for
    };
    // A positive schedule is a time on a clock that leaves out paused time: 1.5 x 48000 = 72000,
    // and the 96000 paused clocks make 168000, whether or not blocks were mixed since. A negative
    // one counts from now: three blocks are 768 clocks, and 0.5 s more gives 24768. A pause before
    // Play is already part of now and is not added again.
    const Case cases[] = {
        {"1.5 s after 96,000 paused clocks", 375, 0, 1.5, 168000},
        {"1.5 s with 4 blocks mixed since the pause", 375, 4, 1.5, 168000},
        {"-0.5 s: 24,000 clocks on", 0, 3, -0.5, 3 * 256 + 24000},
        {"-0.5 s after a pause counts from now", 2, 1, -0.5, 3 * 256 + 24000},
        {"0.5 s with nothing paused", 0, 0, 0.5, 24000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so that the DSP clock and the paused count begin at 0 again.
        // TearDown empties the fixture's lists for this reason.
        TearDown();
        SetUp();
        m_Manager->ApplySettings();
        FMOD::System* kit = m_Manager->GetFMODSystem();
        ASSERT_NE(nullptr, kit);
        // The clocks in the table hold for this rate only.
        ASSERT_EQ(48000, m_Manager->GetOutputSampleRate());
        if (c.pausedBlocks > 0)
        {
            m_Manager->SetPause(true);
            kit->MixBlocks(c.pausedBlocks);
            m_Manager->SetPause(false);
        }
        ASSERT_EQ((uint64_t)c.pausedBlocks * 256u, m_Manager->GetPausedDSPClocks());
        if (c.blocksBefore > 0)
            kit->MixBlocks(c.blocksBefore);
        AudioSource& source = ActiveSource();
        source.SetAudioClip(&Clip());
        source.Play(c.schedule);
        EXPECT_EQ(0u, AudioSourceTestStartClock(source)) << "no start is set before the update";
        m_Manager->Update();
        EXPECT_EQ(c.start, AudioSourceTestStartClock(source));
        EXPECT_TRUE(source.HasScheduledStartDelay());
        // The first sound is heard exactly at that clock.
        const uint64_t now = m_Manager->GetDSPClock();
        // Both are unsigned, so a start already gone by would wrap in the subtraction below and
        // ask for a huge mix.
        ASSERT_LE(now, c.start);
        // Rounded down, plus the block that holds the start and one to spare. 24000 clocks are
        // 93.75 blocks, so 95 are mixed and the sound begins in the 94th.
        const int blocks = (int)((c.start - now) / 256 + 2);
        EXPECT_EQ((long)(c.start - now), AudioSourceTestFirstSound(kit, blocks));
    }
}

// The start is already set on the channel when the pause comes. It is moved when the pause ends,
// with no update in between, so the clock is read straight after SetPause.
TEST_F(AudioSourceTest, APauseAfterAnAbsoluteScheduleMovesItsStartToo)
{
    m_Manager->ApplySettings();
    FMOD::System* kit = m_Manager->GetFMODSystem();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    source.Play(1000.0 / 48000.0);
    m_Manager->Update();
    ASSERT_EQ(1000u, AudioSourceTestStartClock(source));
    kit->MixBlocks(1);
    m_Manager->SetPause(true);
    kit->MixBlocks(2);
    m_Manager->SetPause(false);
    // 512 clocks paused: the start is 1512, 744 frames after the 768 mixed so far.
    EXPECT_EQ(1512u, AudioSourceTestStartClock(source));
    EXPECT_EQ(1512 - 768, AudioSourceTestFirstSound(kit, 4));
}

// The second Play makes no new channel, no second entry on the waiting list and no second
// notification. The entry outlives the early start and goes with the next update, which must not
// start the channel again.
TEST_F(AudioSourceTest, TwoPlaysInOneFrameShareTheWaitingChannelAndOneEntry)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    source.Play(0.0);
    SoundChannelInstance* first = source.GetChannel().Get();
    source.Play(0.0);
    EXPECT_EQ(first, source.GetChannel().Get());
    EXPECT_EQ(1u, m_Manager->GetScheduledSourceCount());
    EXPECT_EQ(1, g_AudioSourceTestNotifications);
    // The second Play found the waiting channel and let it go at once.
    EXPECT_FALSE(source.GetChannel()->m_Paused);
    m_Manager->Update();
    EXPECT_EQ(0u, m_Manager->GetScheduledSourceCount());
    EXPECT_EQ(first, source.GetChannel().Get());
    EXPECT_EQ(0, AudioSourceTestFirstSound(m_Manager->GetFMODSystem(), 1));
}

TEST_F(AudioSourceTest, AWaitingSourceLeavesTheListWhenStoppedDisabledOrDestroyed)
{
    m_Manager->ApplySettings();
    struct Case
    {
        const char* name;
        int how; // 0 Stop, 1 the game object deactivated, 2 the source destroyed, 3 its channel gone
    };
    const Case cases[] = {{"Stop", 0}, {"disabled", 1}, {"destroyed", 2}, {"channel gone", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource& source = ActiveSource();
        source.SetAudioClip(&Clip());
        // Delayed by a quarter of a second, so the source is still waiting when the case takes it
        // away.
        source.Play(-0.25);
        ASSERT_EQ(1u, m_Manager->GetScheduledSourceCount());
        LogCapture log;
        log.ForbidAll();
        if (c.how == 0)
            source.Stop();
        else if (c.how == 1)
            source.GetGameObject()->Deactivate(0);
        else if (c.how == 2)
        {
            // Off its game object first, so that TearDown does not destroy it a second time.
            GameObject* go = source.GetGameObject();
            go->Deactivate(0);
            go->RemoveComponentAtIndex(go->GetComponentIndex(&source));
            DestroySingleObject(&source);
        }
        else
            source.GetChannel()->Stop();
        // Stopping the channel directly does not go through the source, so in that case the entry
        // is only required to be gone after the update.
        if (c.how != 3)
        {
            EXPECT_EQ(0u, m_Manager->GetScheduledSourceCount());
        }
        m_Manager->Update();
        EXPECT_EQ(0u, m_Manager->GetScheduledSourceCount());
        EXPECT_TRUE(log.Verify());
        if (c.how == 1 || c.how == 2)
        {
            for (AudioSource* playing : m_Manager->GetPlayingSources())
                EXPECT_NE(&source, playing);
        }
        // In the destroyed case the reference no longer names an object, so it must not be asked
        // anything.
        if (c.how != 2)
        {
            EXPECT_FALSE(source.IsPlaying());
        }
    }
}

// The cleanup closes FMOD while the source is still on both lists. The source has to come through
// it without groups, and must still answer calls. TearDown then calls CloseFMOD on a manager that
// no longer has a system.
TEST_F(AudioSourceTest, TheManagersCleanupEmptiesItsListsAndLeavesTheSourcesAlive)
{
    m_Manager->ApplySettings();
    AudioSource& source = ActiveSource();
    source.SetAudioClip(&Clip());
    source.Play(0.0);
    ASSERT_EQ(1u, m_Manager->GetScheduledSourceCount());
    ASSERT_EQ(1u, m_Manager->GetPlayingSources().size());
    m_Manager->MainThreadCleanup();
    EXPECT_EQ(0u, m_Manager->GetScheduledSourceCount());
    EXPECT_TRUE(m_Manager->GetPlayingSources().empty());
    EXPECT_EQ(nullptr, m_Manager->GetFMODSystem());
    EXPECT_FALSE(m_Manager->IsSourceScheduled(&source));
    EXPECT_FALSE(source.IsPlaying());
    // The kit closed while the source was listed: it gave back its groups.
    EXPECT_EQ(nullptr, source.GetDryGroup());
    EXPECT_EQ(nullptr, source.GetWetGroup());
}

TEST_F(AudioSourceTest, ASourceWithoutAChannelMayBeStoppedAndGivenAClipOffTheMainThread)
{
    // The content builder sets clips on sources of a scene it writes, and objects are destroyed
    // on the delete thread: with no channel, nothing reaches the main-thread-only channel calls.
    AudioSource& source = LooseSource();
    // Made here and not in the worker, because Clip writes the file and changes the fixture's
    // lists.
    AudioClip& clip = Clip();
    LogCapture log;
    log.ForbidAll();
    std::thread worker([&] {
        source.Stop();
        source.SetAudioClip(&clip);
        source.Stop();
    });
    // Joined before the log and the source are read, so the worker's calls are over and what they
    // did is visible to this thread.
    worker.join();
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(clip.GetInstanceID(), source.GetAudioClipID());
    EXPECT_TRUE(source.GetChannel().IsEmpty());
}

namespace
{
    // An effect plug-in the source's records are tested with: a spatializer (optionally one that
    // attenuates by distance itself) and an ambisonic decoder, both doing nothing to the signal.
    AudioEffectDefinition AudioSourceTestPluginDefinition(const char* name, uint64_t flags)
    {
        AudioEffectDefinition d = {};
        d.structsize = sizeof(AudioEffectDefinition);
        d.paramstructsize = sizeof(AudioParameterDefinition);
        d.flags = flags;
        // Copies the name without its terminator, which the zeroed struct supplies as long as the
        // name is shorter than the array.
        std::memcpy(d.name, name, std::strlen(name));
        return d;
    }
    // These definitions are handed out by address when the plug-in is registered, so they have to
    // live as long as the registration does. As globals they outlive each fixture.
    AudioEffectDefinition g_AudioSourceTestSpatializer = AudioSourceTestPluginDefinition("Source Spatializer", kAudioEffectSpatializer);
    AudioEffectDefinition g_AudioSourceTestSelfAttenuating =
        AudioSourceTestPluginDefinition("Source Self Attenuating", kAudioEffectSpatializer | kAudioEffectAppliesDistanceAttenuation);
    AudioEffectDefinition g_AudioSourceTestDecoder = AudioSourceTestPluginDefinition("Source Decoder", kAudioEffectAmbisonicDecoder);
    // A decoder with three parameters (0 to 10) that keeps what it is given and reads each back,
    // except parameter 1, whose reading fails.
    struct AudioSourceTestDecoderSeen
    {
        // Three different values, so that a parameter read from the wrong index shows.
        float values[3] = {1.5f, 2.5f, 3.5f};
        // The index and value of each set, in the order they came, to tell kept values written to
        // a decoder from values read out of it.
        std::vector<std::pair<int, float>> set;
        std::vector<int> read;
        // The address the create callback found in its state, kept so that a test can compare it
        // with the source's own record.
        const void* effectData = nullptr;
    };
    AudioSourceTestDecoderSeen g_AudioSourceTestDecoderSeen;
    int AudioSourceTestDecoderCreate(AudioEffectState* state)
    {
        g_AudioSourceTestDecoderSeen.effectData = state->effectdata;
        return 0;
    }
    int AudioSourceTestDecoderSet(AudioEffectState*, int index, float value)
    {
        g_AudioSourceTestDecoderSeen.set.push_back({index, value});
        g_AudioSourceTestDecoderSeen.values[index] = value;
        return 0;
    }
    // Notes the request before it refuses index 1, so the test sees that the parameter was asked
    // for although no value came back.
    int AudioSourceTestDecoderGet(AudioEffectState*, int index, float* value, char*)
    {
        g_AudioSourceTestDecoderSeen.read.push_back(index);
        if (index == 1)
            return 1;
        *value = g_AudioSourceTestDecoderSeen.values[index];
        return 0;
    }
    AudioParameterDefinition AudioSourceTestDecoderParameter(const char* name)
    {
        AudioParameterDefinition p = {};
        std::memcpy(p.name, name, std::strlen(name));
        p.min = 0.0f;
        p.max = 10.0f;
        p.displayscale = 1.0f;
        p.displayexponent = 1.0f;
        return p;
    }
    // The array has to stay as long as the count given in the definition that points to it.
    AudioParameterDefinition g_AudioSourceTestDecoderParameters[3] = {
        AudioSourceTestDecoderParameter("Order"), AudioSourceTestDecoderParameter("Width"), AudioSourceTestDecoderParameter("Gain")};
    AudioEffectDefinition AudioSourceTestParameterDecoder()
    {
        AudioEffectDefinition d = AudioSourceTestPluginDefinition("Source Parameter Decoder", kAudioEffectAmbisonicDecoder);
        d.numparameters = 3;
        d.paramdefs = g_AudioSourceTestDecoderParameters;
        d.create = &AudioSourceTestDecoderCreate;
        d.setfloatparameter = &AudioSourceTestDecoderSet;
        d.getfloatparameter = &AudioSourceTestDecoderGet;
        return d;
    }
    AudioEffectDefinition g_AudioSourceTestParameterDecoder = AudioSourceTestParameterDecoder();
    AudioEffectDefinition* g_AudioSourceTestPlugins[] = {&g_AudioSourceTestSpatializer, &g_AudioSourceTestSelfAttenuating,
                                                         &g_AudioSourceTestDecoder, &g_AudioSourceTestParameterDecoder};
    // Hands over the list and returns its length; the 4 has to follow the number of entries above.
    int AudioSourceTestPlugin(AudioEffectDefinition*** definitions)
    {
        *definitions = g_AudioSourceTestPlugins;
        return 4;
    }
    // Answers 0.5 whatever the distance, a figure that the roll-off of 1/4 at 4 units cannot be
    // mistaken for.
    int AudioSourceTestHalfAttenuation(AudioEffectState*, float, float, float* out)
    {
        *out = 0.5f;
        return 0;
    }

    // Adds a configured manager and the four effect definitions to the listener fixture. The DSPs
    // that Effect makes belong to the fixture, even while a source or a channel uses them.
    class AudioSourcePluginRecordTest : public AudioListenerTest
    {
    protected:
        void SetUp() override
        {
            AudioListenerTest::SetUp();
            m_Manager->ApplySettings();
            RegisterAudioPlugin(&AudioSourceTestPlugin);
        }
        void TearDown() override
        {
            // Released while their definitions are still registered and FMOD is still open. The
            // registration goes next, and the base fixture closes FMOD last.
            for (FMOD::DSP* dsp : m_DSPs)
                dsp->release();
            UnregisterAudioPlugin(&AudioSourceTestPlugin);
            ReleaseAudioPlugins();
            AudioListenerTest::TearDown();
        }
        // Makes a DSP of the registered spatializer or decoder with exactly this name and returns
        // null if there is none. The address of the spatializer's record comes back through the
        // second argument, which may be null for a decoder.
        FMOD::DSP* Effect(const char* name, AudioSpatializerData** data)
        {
            for (AudioPluginWrapper* w : SelectPlugins(kAudioEffectSpatializer | kAudioEffectAmbisonicDecoder))
                if (std::strcmp(w->GetDefinition().name, name) == 0)
                {
                    FMOD::DSP* dsp = CreateEffectDSP(*w, m_Manager->GetFMODSystem(), nullptr, nullptr, nullptr, data);
                    m_DSPs.push_back(dsp);
                    return dsp;
                }
            return nullptr;
        }
        // The front source, playing.
        AudioSource& PlayingSource()
        {
            AudioSource& source = FrontSource();
            source.Play(0.0);
            return source;
        }
        // Mixes one block and returns its first left sample. FrontSource pans to the left, which
        // leaves the left channel at full level, so a test can compare the result with the product
        // of the volumes alone.
        float MixLevel()
        {
            std::vector<float> out(256 * 2);
            EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
            return out[0];
        }
        std::vector<FMOD::DSP*> m_DSPs;
    };
}

// Where the attenuation of 1/4 goes depends on the routing. By default it is in the source's
// volume, after the effects it is in the spatializer's input mix, and without a spatializer it is
// in the channel's attenuation. It must act in one of them at a time, or the sound would fall off
// twice.
TEST_F(AudioSourcePluginRecordTest, ASpatializerRecordReceivesTheSourceAndTheVolumeTakesTheDistance)
{
    AudioSource& source = PlayingSource();
    AudioSpatializerData* data = nullptr;
    FMOD::DSP* dsp = Effect("Source Spatializer", &data);
    ASSERT_NE(nullptr, dsp);
    ASSERT_NE(nullptr, data);
    source.SetSpatializer(dsp, data);
    m_Manager->Update();
    SoundChannelInstance* channel = source.GetChannel().Get();
    ASSERT_NE(nullptr, channel);
    // The record's blend is last update's: 0 at first, so the distance acts from the second.
    EXPECT_FLOAT_EQ(1.0f, data->spatialblend);
    EXPECT_FLOAT_EQ(180.0f, data->spread);
    EXPECT_FLOAT_EQ(-0.25f, data->stereopan);
    EXPECT_FLOAT_EQ(1.0f, data->minDistance);
    EXPECT_FLOAT_EQ(50.0f, data->maxDistance);
    // Element 14 is the z of the matrix's translation, and the source stands 4 units in front of
    // the ear.
    EXPECT_FLOAT_EQ(4.0f, data->sourcematrix[14]);
    EXPECT_FLOAT_EQ(0.0f, data->listenermatrix[14]);
    EXPECT_EQ(2u, channel->m_ChannelFlags & 2u);
    EXPECT_FLOAT_EQ(1.0f, channel->m_AttenuationVolume) << "the spatializer attenuates, not the channel";
    m_Manager->Update();
    EXPECT_FLOAT_EQ(0.25f, source.GetCache().volume);
    EXPECT_FLOAT_EQ(1.0f, source.GetSpatializerInputMix());
    // The clip's 0.25 times the attenuation of 1/4, that is 0.0625. Attenuated by the channel as
    // well, it would be a quarter of that.
    EXPECT_FLOAT_EQ(0.25f * 0.25f, MixLevel());
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    ASSERT_EQ(FMOD_OK, channel->getReverbProperties(&props));
    // The channel's room level is at the floor of -10000 while a spatializer is on the source.
    EXPECT_EQ(-10000, props.Room);

    // Routed after the effects, the distance goes to the spatializer's input and the dry group.
    source.SetSpatializePostEffects(true);
    m_Manager->Update();
    EXPECT_FLOAT_EQ(1.0f, source.GetCache().volume);
    EXPECT_FLOAT_EQ(0.25f, source.GetSpatializerInputMix());
    EXPECT_FLOAT_EQ(0.25f, source.GetAudibility());

    // The plug-in's own attenuation replaces the roll-off.
    data->distanceattenuationcallback = &AudioSourceTestHalfAttenuation;
    // Back to the default routing, where the attenuation shows in the volume again: 0.5 there is
    // the answer of the callback.
    source.SetSpatializePostEffects(false);
    m_Manager->Update();
    EXPECT_FLOAT_EQ(0.5f, source.GetCache().attenuation);
    EXPECT_FLOAT_EQ(0.5f, source.GetCache().volume);

    // Without the spatializer the channel attenuates again and the flag goes.
    source.SetSpatializer(nullptr, nullptr);
    m_Manager->Update();
    EXPECT_EQ(0u, channel->m_ChannelFlags & 2u);
    EXPECT_FLOAT_EQ(0.25f, channel->m_AttenuationVolume);
}

// The plug-in declares that it attenuates by distance itself, so the volume and the input mix stay
// at 1. The audibility still takes the 1/4, so the source reports how faint it is. Two updates are
// needed because the blend acts one update after it reaches the record.
TEST_F(AudioSourcePluginRecordTest, ASelfAttenuatingSpatializerKeepsTheVolumeAndScalesTheDryGroup)
{
    AudioSource& source = PlayingSource();
    AudioSpatializerData* data = nullptr;
    FMOD::DSP* dsp = Effect("Source Self Attenuating", &data);
    ASSERT_NE(nullptr, data);
    source.SetSpatializer(dsp, data);
    m_Manager->Update();
    m_Manager->Update();
    EXPECT_FLOAT_EQ(1.0f, source.GetCache().volume);
    EXPECT_FLOAT_EQ(1.0f, source.GetSpatializerInputMix());
    EXPECT_FLOAT_EQ(0.25f, source.GetAudibility());
}

TEST_F(AudioSourcePluginRecordTest, AnAmbisonicRecordTakesTheChannelsAndTheDecoderTheDistance)
{
    AudioSource& source = PlayingSource();
    FMOD::DSP* decoder = Effect("Source Decoder", nullptr);
    ASSERT_NE(nullptr, decoder);
    AudioAmbisonicData data = {};
    source.SetAmbisonicData(&data);
    SoundChannelInstance* channel = source.GetChannel().Get();
    ASSERT_NE(nullptr, channel);
    // Put on the channel by hand, next to a record that is a local of the test; the test of a
    // played ambisonic clip lets the source make both.
    channel->m_AmbisonicDecoder = decoder;
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetSpeakerModeChannelCount(), data.ambisonicOutChannels);
    EXPECT_FLOAT_EQ(4.0f, data.sourcematrix[14]);
    EXPECT_FLOAT_EQ(1.0f, data.volume);
    // The distance acts from the second update, as with a spatializer. It goes to the decoder's
    // attenuation, and the channel's own stays at 1.
    m_Manager->Update();
    EXPECT_FLOAT_EQ(0.25f, channel->m_AmbisonicAttenuation);
    EXPECT_FLOAT_EQ(1.0f, channel->m_AttenuationVolume);
    EXPECT_FLOAT_EQ(0.25f, channel->m_SourceVolume);
    EXPECT_FLOAT_EQ(0.25f * 0.25f, MixLevel());
    source.SetMute(true);
    m_Manager->Update();
    EXPECT_EQ(0.0f, data.volume);
    // The fixture owns this decoder and releases it in TearDown. A channel releases the decoder it
    // holds when it stops, so it has to let go of this one first.
    channel->m_AmbisonicDecoder = nullptr;
}

// The record and the parameter values belong to the source, the decoder to the channel. A new
// channel therefore gets a new decoder that is given the kept values, while a parameter whose
// value is not known is read from the decoder instead.
TEST_F(AudioSourcePluginRecordTest, PlayingAnAmbisonicClipPutsTheChosenDecoderOnTheChannelWithTheKeptParameters)
{
    const char* const kNoDecoder = "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
                                   "created successfully. Make sure an ambisonic decoder is selected in the audio settings.";
    // The decoder's state is global, so values and calls left by another test are cleared first.
    g_AudioSourceTestDecoderSeen = AudioSourceTestDecoderSeen();
    m_Manager->SetAmbisonicDecoderPluginName("Source Parameter Decoder");
    AudioSource& source = ActiveSource();
    AudioClip& clip = Clip();
    clip.m_Ambisonic = true;
    source.SetAudioClip(&clip);
    {
        LogCapture log;
        log.ForbidUnexpected();
        source.Play(0.0);
        EXPECT_TRUE(log.Verify());
    }
    SoundChannelInstance* channel = source.GetChannel().Get();
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->m_AmbisonicDecoder);
    AudioAmbisonicData* record = source.GetAmbisonicData();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(record, g_AudioSourceTestDecoderSeen.effectData) << "the decoder reads the source's record";
    EXPECT_STREQ("Source Parameter Decoder", GetEffectState(channel->m_AmbisonicDecoder)->description->definition.name);
    // Nothing was known: every value is read back, and the one that cannot be read stays unknown.
    EXPECT_TRUE(g_AudioSourceTestDecoderSeen.set.empty());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), g_AudioSourceTestDecoderSeen.read);
    ASSERT_EQ(3u, source.GetAmbisonicParameters().size());
    EXPECT_EQ(1.5f, source.GetAmbisonicParameters()[0]);
    // Infinity marks a value that is not known. It lies outside a parameter's range of 0 to 10, so
    // it cannot be confused with a real one.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), source.GetAmbisonicParameters()[1]);
    EXPECT_EQ(3.5f, source.GetAmbisonicParameters()[2]);
    // The decoder takes the distance: the channel does not attenuate.
    EXPECT_FLOAT_EQ(1.0f, channel->m_AttenuationVolume);
    EXPECT_EQ(m_Manager->GetSpeakerModeChannelCount(), record->ambisonicOutChannels);

    // Played again on a new channel: the kept values go to the new decoder, the unknown one is
    // read again; the record is the same.
    source.Stop();
    // The decoder now holds other values than the source kept. If the source read them back
    // instead of writing its own, 9 would replace 1.5 and 3.5.
    g_AudioSourceTestDecoderSeen.values[0] = 9.0f;
    g_AudioSourceTestDecoderSeen.values[2] = 9.0f;
    g_AudioSourceTestDecoderSeen.read.clear();
    source.Play(0.0);
    ASSERT_TRUE(source.GetChannel().IsValid());
    EXPECT_NE(nullptr, source.GetChannel()->m_AmbisonicDecoder);
    EXPECT_EQ(record, source.GetAmbisonicData());
    EXPECT_EQ((std::vector<std::pair<int, float>>{{0, 1.5f}, {2, 3.5f}}), g_AudioSourceTestDecoderSeen.set);
    EXPECT_EQ((std::vector<int>{1}), g_AudioSourceTestDecoderSeen.read);

    // Disabled, the source frees its record with the values.
    source.GetGameObject()->Deactivate(0);
    // From here on the pointer taken above refers to freed memory; a record made later has to be
    // fetched again.
    EXPECT_EQ(nullptr, source.GetAmbisonicData());
    EXPECT_TRUE(source.GetAmbisonicParameters().empty());
    source.GetGameObject()->Activate();

    // Without a decoder of the chosen name an ambisonic clip gets the record, the channel no
    // decoder, and a warning.
    struct Case
    {
        const char* chosen;
        bool ambisonic;
        bool warned;
    };
    const Case cases[] = {
        {"Source Parameter Decoder", false, false}, // not an ambisonic clip: nothing is made
        {"", true, true},
        {"Source Spatializer", true, true}, // a plug-in of another kind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        m_Manager->SetAmbisonicDecoderPluginName(c.chosen);
        clip.m_Ambisonic = c.ambisonic;
        // Stopped first, because the decoder is made with a new channel.
        source.Stop();
        LogCapture log;
        log.ForbidUnexpected();
        if (c.warned)
            log.Expect(kLogTypeWarning, kNoDecoder).InstanceID(source.GetInstanceID());
        source.Play(0.0);
        EXPECT_TRUE(log.Verify());
        ASSERT_TRUE(source.GetChannel().IsValid());
        EXPECT_EQ(nullptr, source.GetChannel()->m_AmbisonicDecoder);
        EXPECT_EQ(c.ambisonic, source.GetAmbisonicData() != nullptr);
        EXPECT_TRUE(source.GetAmbisonicParameters().empty()) << "no definition gives the values a count";
    }
    m_Manager->SetAmbisonicDecoderPluginName("");
}

// Asks the channel directly, without a source. A name has to match completely and belong to a
// plug-in of the kind asked for, and a channel that has a decoder returns it without making
// another.
TEST_F(AudioSourcePluginRecordTest, AChannelMakesTheChosenDecoderOnceWithTheCallersParameterBlock)
{
    struct Case
    {
        const char* chosen;
        uint64_t kind;
        bool made;
    };
    const Case cases[] = {
        {"", kAudioEffectAmbisonicDecoder, false},                   // nothing chosen
        {"Source Spatializer", kAudioEffectAmbisonicDecoder, false}, // chosen, but not a decoder
        {"Source Decode", kAudioEffectAmbisonicDecoder, false},      // a name's beginning is not the name
        {"Source Decoder", kAudioEffectAmbisonicDecoder, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        m_Manager->SetAmbisonicDecoderPluginName(c.chosen);
        SoundChannel channel = SoundChannel::Create(SoundHandle(), false);
        ASSERT_TRUE(channel.IsValid());
        int parameters = 7;
        // Only the address matters: it becomes the effect data of the decoder's state. The
        // variable must therefore live until the channel stops.
        FMOD::DSP* dsp = channel->AttachAmbisonicDecoder(c.kind, &parameters);
        EXPECT_EQ(c.made, dsp != nullptr);
        EXPECT_EQ(dsp, channel->m_AmbisonicDecoder);
        if (dsp != nullptr)
        {
            AudioEffectState* state = GetEffectState(dsp);
            ASSERT_NE(nullptr, state);
            EXPECT_EQ(&parameters, state->effectdata);
            EXPECT_STREQ("Source Decoder", state->description->definition.name);
            // A second ask keeps the decoder the channel has.
            int other = 0;
            EXPECT_EQ(dsp, channel->AttachAmbisonicDecoder(c.kind, &other));
            EXPECT_EQ(&parameters, GetEffectState(dsp)->effectdata);
        }
        channel->Stop(); // releases the decoder with the instance
    }
    m_Manager->SetAmbisonicDecoderPluginName("");
}

namespace
{
    // A spatializer that attenuates by distance itself: it scales each block by 1 / (1 + d), d
    // the distance between the matrices' positions in the record its state points to, and keeps
    // what it read.
    struct AudioSourceTestSpatializerSeen
    {
        // Counts the process calls, so that a test can tell a block that went through the plug-in
        // from one that did not. The -1 in the fields below cannot be a distance, so a field that
        // was never written shows.
        int blocks = 0;
        const AudioSpatializerData* record = nullptr;
        float distance = -1.0f, minDistance = -1.0f, maxDistance = -1.0f, spatialBlend = -1.0f, sourceZ = -1.0f;
    };
    AudioSourceTestSpatializerSeen g_AudioSourceTestSpatializerSeen;

    // Works from the record alone and multiplies the input by 1 / (1 + distance): at 4 units 0.25
    // becomes 0.05. Without a record the gain stays 1. It has to write the whole output block.
    int AudioSourceTestDistanceProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        const AudioSpatializerData* data = state->spatializerdata;
        AudioSourceTestSpatializerSeen& seen = g_AudioSourceTestSpatializerSeen;
        ++seen.blocks;
        seen.record = data;
        float gain = 1.0f;
        if (data != nullptr)
        {
            // Elements 12 to 14 are the translations of the two matrices, so this is the distance
            // in world space, whichever way the ear is turned.
            const float dx = data->sourcematrix[12] - data->listenermatrix[12];
            const float dy = data->sourcematrix[13] - data->listenermatrix[13];
            const float dz = data->sourcematrix[14] - data->listenermatrix[14];
            seen.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            seen.minDistance = data->minDistance;
            seen.maxDistance = data->maxDistance;
            seen.spatialBlend = data->spatialblend;
            seen.sourceZ = data->sourcematrix[14];
            gain = 1.0f / (1.0f + seen.distance);
        }
        // Samples are interleaved by channel, and the two buffers may have different channel
        // counts, so each has its own stride. Output channels that the input does not have are set
        // to 0.
        for (unsigned int f = 0; f < length; ++f)
            for (int c = 0; c < outChannels; ++c)
                out[(size_t)f * outChannels + c] = c < inChannels ? in[(size_t)f * inChannels + c] * gain : 0.0f;
        return 0;
    }
    // A result other than 0 makes the creation fail.
    int AudioSourceTestRefuseCreate(AudioEffectState*) { return 1; }

    AudioEffectDefinition AudioSourceTestDistanceDefinition()
    {
        AudioEffectDefinition d = AudioSourceTestPluginDefinition("Source Distance Spatializer", kAudioEffectSpatializer | kAudioEffectAppliesDistanceAttenuation);
        d.process = &AudioSourceTestDistanceProcess;
        return d;
    }
    AudioEffectDefinition g_AudioSourceTestDistanceSpatializer = AudioSourceTestDistanceDefinition();
    AudioEffectDefinition AudioSourceTestRefusingDefinition()
    {
        AudioEffectDefinition d = AudioSourceTestPluginDefinition("Source Refusing Spatializer", kAudioEffectSpatializer);
        d.create = &AudioSourceTestRefuseCreate;
        return d;
    }
    AudioEffectDefinition g_AudioSourceTestRefusingSpatializer = AudioSourceTestRefusingDefinition();
    AudioEffectDefinition* g_AudioSourceTestSpatializerPlugins[] = {&g_AudioSourceTestDistanceSpatializer, &g_AudioSourceTestRefusingSpatializer};
    int AudioSourceTestSpatializerPlugin(AudioEffectDefinition*** definitions)
    {
        *definitions = g_AudioSourceTestSpatializerPlugins;
        return 2;
    }

    // Registers a second list of plug-ins beside the first: a spatializer that really processes
    // the signal and one that refuses to be created. Here the source makes its own spatializer
    // through SetSpatialize, instead of being given a DSP by the test.
    class AudioSourceSpatializerTest : public AudioSourcePluginRecordTest
    {
    protected:
        void SetUp() override
        {
            AudioSourcePluginRecordTest::SetUp();
            RegisterAudioPlugin(&AudioSourceTestSpatializerPlugin);
            g_AudioSourceTestSpatializerSeen = AudioSourceTestSpatializerSeen();
        }
        void TearDown() override
        {
            // Taken out before the base fixture unregisters its own list and releases the
            // plug-ins.
            UnregisterAudioPlugin(&AudioSourceTestSpatializerPlugin);
            AudioSourcePluginRecordTest::TearDown();
        }
        // A fully 3D source at (0, 0, z) with its listener at the origin, spatialized, playing.
        AudioSource& SpatializedSource(float z)
        {
            Listener(Vector3f(0.0f, 0.0f, 0.0f));
            AudioSource& source = ActiveSource();
            Keyframe full(0.0f, 1.0f);
            source.GetSpatialBlendCurve().Assign(&full, &full + 1);
            source.SetPan2D(-0.25f);
            source.SetMinDistance(1.0f);
            source.SetMaxDistance(50.0f);
            source.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, z));
            source.SetAudioClip(&Clip());
            // Switched on before Play, with the plug-in's name already chosen by the test, because
            // the lookup happens in this call.
            source.SetSpatialize(true);
            source.Play(0.0);
            // This update starts the channel and brings the blend into the record, so the distance
            // acts fully from the next one.
            m_Manager->Update();
            return source;
        }
    };
}

// The distance must be taken once, by the plug-in, so the mix is 0.25 / (1 + z): 0.05 at 4 units,
// 0.025 at 9 and about 0.167 at 0.5. The last is inside the minimum distance, where the channel's
// roll-off would leave the sound as it is.
TEST_F(AudioSourceSpatializerTest, ASpatializedSourcePlaysThroughTheChosenPluginWhichReadsItsDistances)
{
    m_Manager->SetSpatializerPluginName("Source Distance Spatializer");
    LogCapture log;
    log.ForbidAll();
    AudioSource& source = SpatializedSource(4.0f);
    ASSERT_NE(nullptr, source.GetSpatializerDSP());
    ASSERT_NE(nullptr, source.GetSpatializerData());
    AudioEffectState* state = GetEffectState(source.GetSpatializerDSP());
    ASSERT_NE(nullptr, state);
    // The DSP's state points at the very record the source fills, so an update needs no further
    // call to reach the plug-in.
    EXPECT_EQ(source.GetSpatializerData(), state->spatializerdata);
    for (float z : {4.0f, 9.0f, 0.5f})
    {
        SCOPED_TRACE(z);
        source.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, z));
        m_Manager->Update();
        // Read after the update and before the mix: one mixed block has to be exactly one call of
        // the plug-in.
        const int before = g_AudioSourceTestSpatializerSeen.blocks;
        // The clip's samples are 0.25; the plug-in attenuates, the channel does not, and pans flat.
        std::vector<float> out(256 * 2);
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
        const AudioSourceTestSpatializerSeen& seen = g_AudioSourceTestSpatializerSeen;
        EXPECT_EQ(before + 1, seen.blocks);
        EXPECT_EQ(source.GetSpatializerData(), seen.record);
        EXPECT_FLOAT_EQ(z, seen.distance);
        EXPECT_FLOAT_EQ(z, seen.sourceZ);
        EXPECT_FLOAT_EQ(1.0f, seen.minDistance);
        EXPECT_FLOAT_EQ(50.0f, seen.maxDistance);
        EXPECT_FLOAT_EQ(1.0f, seen.spatialBlend);
        EXPECT_FLOAT_EQ(0.25f / (1.0f + z), out[0]);
        EXPECT_FLOAT_EQ(0.25f / (1.0f + z), out[1]);
        EXPECT_EQ(2u, source.GetChannel()->m_ChannelFlags & 2u);
    }
    // Off again: the plug-in goes, and the channel attenuates (logarithmic from 1: 1/8 at 8) and
    // pans (-0.25 keeps the left, takes a quarter off the right); the plug-in sees no more blocks.
    source.SetSpatialize(false);
    EXPECT_EQ(nullptr, source.GetSpatializerDSP());
    EXPECT_EQ(nullptr, source.GetSpatializerData());
    source.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, 8.0f));
    m_Manager->Update();
    // Taken before the mix, to compare with the count after it. The spatializer's DSP is gone, so
    // the two must be equal.
    const int blocks = g_AudioSourceTestSpatializerSeen.blocks;
    std::vector<float> out(256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
    EXPECT_EQ(blocks, g_AudioSourceTestSpatializerSeen.blocks);
    EXPECT_FLOAT_EQ(0.25f / 8.0f, out[0]);
    // 0.25 / 8 = 0.03125 on the left, and three quarters of it, 0.0234375, on the right. While the
    // spatializer was on, the same pan had no effect on the right channel.
    EXPECT_FLOAT_EQ(0.25f / 8.0f * 0.75f, out[1]);
    EXPECT_TRUE(log.Verify());
}

// The warning comes from SetSpatialize and not from Play. The setting stays on although there is
// no DSP, and the source still gets a channel, so a missing plug-in costs the effect and not the
// sound.
TEST_F(AudioSourceSpatializerTest, ASpatializerThatCannotBeHadIsWarnedOfAndTheSourcePlaysWithoutIt)
{
    struct Case
    {
        const char* plugin;
        bool refused;
        const char* warning;
    };
    const Case cases[] = {
        {"Source Refusing Spatializer", true,
         "Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure "
         "that the selected spatializer is compatible with the target."},
        {"No Such Spatializer", false,
         "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project "
         "settings, but the associated plugin was not found or initialized properly. Please make sure that the selected "
         "spatializer is compatible with the target."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plugin);
        m_Manager->SetSpatializerPluginName(c.plugin);
        AudioSource& source = ActiveSource();
        source.SetAudioClip(&Clip());
        LogCapture log;
        log.Expect(kLogTypeWarning, c.warning).InstanceID(source.GetInstanceID());
        // A plug-in that is found but refuses is also reported by the failed call that creates the
        // DSP. One that is not found never gets that far, so it gives the warning alone.
        if (c.refused)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(
                "Error executing system->createDSP(&desc, &dsp) (This is not supported by the kit or its output.)"));
        log.ForbidUnexpected();
        source.SetSpatialize(true);
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(nullptr, source.GetSpatializerDSP());
        EXPECT_TRUE(source.GetSpatialize());
        source.Play(0.0);
        EXPECT_TRUE(source.GetChannel().IsValid());
        // Stopped, so that the next case begins with no channel left playing from this one.
        source.Stop();
    }
    // No plug-in named: spatializing asks for none and says nothing.
    m_Manager->SetSpatializerPluginName("");
    AudioSource& plain = ActiveSource();
    LogCapture quiet;
    quiet.ForbidAll();
    plain.SetSpatialize(true);
    EXPECT_EQ(nullptr, plain.GetSpatializerDSP());
    EXPECT_TRUE(quiet.Verify());
}
