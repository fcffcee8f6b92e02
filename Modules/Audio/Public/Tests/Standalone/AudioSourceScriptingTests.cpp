// Script code driving an engine AudioSource through ZolvaEngine.AudioSource: the clip, Play with
// and without a delay, isPlaying, and the receiver check. Own process: the scripting runtime
// starts once.

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Static init is switched off for the boot; the scripting runtime is started later, once for the
// whole suite, by SetUpTestSuite.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    const char kAssembly[] = "AudioSourceScriptingTests.dll";
    struct AssProbe
    {
        kavrin::Object header;
    };
    void AssProbeNothing() {}
}

// No test calls Nothing. The class registers a member under kAssembly, the same name
// SetUpTestSuite hands to the scripting start-up.
KAVRIN_BEGIN_CLASS(ASS_Probe, AssProbe, kAssembly, "public class ASS.Probe")
    KAVRIN_METHOD(AssProbeNothing, "public static Nothing()")
KAVRIN_END_CLASS()

using scripttest::FindMember;
using scripttest::Invoke;
using scripttest::RaisedBy;

namespace
{
    // Looks a method up by class, name and parameter names. The parameter names matter because
    // Play has two overloads: an empty list picks Play(), while {"delay"} picks the delayed one.
    kavrin::Method* AudioMember(const char* klass, const char* name, std::initializer_list<const char*> params)
    {
        kavrin::Class* c = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.AudioModule.dll"), "ZolvaEngine", klass);
        EXPECT_NE(nullptr, c) << klass;
        return FindMember(c, name, params);
    }

    // Appends v with its lowest byte first, as WAVE headers require. For example 48000, which is
    // 0xBB80, becomes 80 BB 00 00.
    void AssPut32(std::vector<unsigned char>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    }

    class AudioSourceScripting : public testing::Test
    {
    protected:
        // The audio module has to be named here, because AudioMember looks its classes up in that
        // image.
        static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(kAssembly, 0, {.modules = {"ZolvaEngine.AudioModule.dll"}}); }

        void SetUp() override
        {
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            // Kept so that TearDown can put the previous manager back in the context.
            m_Saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
            m_Manager = CreateObjectFromCode<AudioManager>();
            m_Manager->Reset();
            // Set before ApplySettings. The playback test relies on this size: one mixed block is
            // 256 frames.
            m_Manager->SetDSPBufferSize(256);
            SetManagerInContext(ManagerContext::kAudioManager, m_Manager);
            m_Manager->ApplySettings();

            // A 16-bit mono 48 kHz WAVE of 4800 frames of 0.25.
            std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
            // The RIFF size leaves out the first 8 bytes: 36 header bytes plus 9600 bytes of
            // samples is 9636, for a file of 9644 bytes.
            AssPut32(b, 36 + 4800 * 2);
            // The format chunk is 16 bytes long; format 1 is PCM, and the next field is one
            // channel.
            b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
            AssPut32(b, 48000);
            // Bytes per second: 48000 frames of one 2-byte sample.
            AssPut32(b, 96000);
            // 2 bytes per frame and 16 bits per sample, then the data chunk.
            b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
            AssPut32(b, 4800 * 2);
            // The bytes 00 20 are 0x2000, or 8192, and 8192 / 32768 is 0.25.
            for (int i = 0; i < 4800; ++i)
                b.insert(b.end(), {0x00, 0x20});
            m_Path = ::testing::TempDir() + "audio-source-scripting.wav";
            FILE* out = std::fopen(m_Path.c_str(), "wb");
            ASSERT_NE(nullptr, out);
            std::fwrite(b.data(), 1, b.size(), out);
            std::fclose(out);
            m_Clip = CreateObjectFromCode<AudioClip>();
            // The clip is pointed straight at the file, so its format fields are filled in by hand
            // and must agree with the header above: 4800 frames at 48000 Hz last 0.1 s.
            m_Clip->m_Resource.m_Source = m_Path.c_str();
            m_Clip->m_Resource.m_Size = b.size();
            m_Clip->m_Channels = 1;
            m_Clip->m_Frequency = 48000;
            m_Clip->m_Length = 0.1f;

            m_GameObject = CreateObjectFromCode<GameObject>();
            m_GameObject->AddComponentInternal(CreateObjectFromCode<Transform>());
            m_Source = CreateObjectFromCode<AudioSource>();
            m_Source->Reset();
            // Turned off before Activate, so that activation does not start the source and each
            // test decides when it plays.
            m_Source->SetPlayOnAwake(false);
            m_GameObject->AddComponentInternal(m_Source);
            m_GameObject->Activate();
        }
        void TearDown() override
        {
            // Takes things apart in the reverse of their use: the object is deactivated before its
            // components go, the source is destroyed before the clip it may refer to, and the
            // saved manager is back in the context before the test's own is destroyed.
            m_GameObject->Deactivate(0);
            Transform* transform = m_GameObject->QueryComponent<Transform>();
            DestroySingleObject(m_Source);
            DetachTransformForDestroy(*transform);
            DestroySingleObject(transform);
            DestroySingleObject(m_GameObject);
            DestroySingleObject(m_Clip);
            m_Manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            std::remove(m_Path.c_str());
        }

        kavrin::Object* Source() { return ScriptingWrapperFor(m_Source); }

        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
        AudioClip* m_Clip = nullptr;
        GameObject* m_GameObject = nullptr;
        AudioSource* m_Source = nullptr;
        std::string m_Path;
    };
}

TEST_F(AudioSourceScripting, ClipSetAndReadFromScriptReachesTheEngineSource)
{
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(AudioMember("AudioSource", "get_clip", {}), Source()));
    Invoke<void>(AudioMember("AudioSource", "set_clip", {"value"}), Source(), ScriptingWrapperFor(m_Clip));
    EXPECT_EQ(m_Clip, m_Source->GetAudioClip());
    kavrin::Object* read = Invoke<kavrin::Object*>(AudioMember("AudioSource", "get_clip", {}), Source());
    ASSERT_NE(nullptr, read);
    // Compares instance IDs, so the check is about the engine object behind the wrapper and not
    // about getting the same wrapper back.
    EXPECT_EQ(m_Clip->GetInstanceID(), GetInstanceIDFromScriptingWrapper(read));
    Invoke<void>(AudioMember("AudioSource", "set_clip", {"value"}), Source(), (kavrin::Object*)nullptr);
    EXPECT_EQ(nullptr, m_Source->GetAudioClip());
}

TEST_F(AudioSourceScripting, PlayFromScriptStartsTheClipAndIsPlayingFollowsIt)
{
    m_Source->SetAudioClip(m_Clip);
    m_Source->SetVolume(0.5f);
    EXPECT_FALSE(Invoke<bool>(AudioMember("AudioSource", "get_isPlaying", {}), Source()));
    {
        // Play without an argument must log nothing, unlike the overload with a delay.
        LogCapture log;
        log.ForbidAll();
        Invoke<void>(AudioMember("AudioSource", "Play", {}), Source());
        EXPECT_TRUE(log.Verify());
    }
    ASSERT_TRUE(m_Source->GetChannel().IsValid());
    EXPECT_TRUE(Invoke<bool>(AudioMember("AudioSource", "get_isPlaying", {}), Source()));
    // The channel waits for the next audio update.
    m_Manager->Update();
    // One block of 256 stereo frames, interleaved, so index 511 is the right sample of the last
    // frame.
    std::vector<float> out(256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
    // Sample level 0.25 times volume 0.5 gives 0.125, expected at both ends of the block.
    EXPECT_FLOAT_EQ(0.125f, out[0]);
    EXPECT_FLOAT_EQ(0.125f, out[511]);
}

TEST_F(AudioSourceScripting, PlayWithADelayWarnsAndStartsThatManySamplesOf44100HzLater)
{
    m_Source->SetAudioClip(m_Clip);
    const int rate = m_Manager->GetOutputSampleRate();
    ASSERT_GT(rate, 0);
    // Read before Play, because the expected start is counted from this clock value.
    const uint64_t now = m_Manager->GetDSPClock();
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!")
        .InstanceID(m_Source->GetInstanceID());
    // 44100 samples: one second.
    Invoke<void>(AudioMember("AudioSource", "Play", {"delay"}), Source(), kavrin::UInt64{44100});
    EXPECT_TRUE(log.Verify());
    ASSERT_TRUE(m_Source->GetChannel().IsValid());
    m_Manager->Update();
    unsigned int hi = 0, lo = 0;
    // The start time comes back as two 32-bit halves of a 64-bit clock.
    ASSERT_EQ(FMOD_OK, m_Source->GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    // The delay counts samples at 44100 Hz, but the clock runs at the output rate. So 44100
    // becomes exactly rate ticks, for example 48000 on a 48000 Hz output.
    EXPECT_EQ(now + (uint64_t)rate, ((uint64_t)hi << 32) | lo);
}

TEST_F(AudioSourceScripting, TheNativesAreRealAndADestroyedReceiverRaises)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.AudioSource", "ZolvaEngine.AudioListener", "ZolvaEngine.AudioClip", "ZolvaEngine.AudioSettings",
         "ZolvaEngine.AudioExtensionManager"});
    // The total over the five classes, so adding or removing a binding means updating this number.
    EXPECT_EQ(19, coverage.listed);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(coverage.unimplemented.empty()) << coverage.unimplemented.front();
    EXPECT_FALSE(Invoke<bool>(AudioMember("AudioSource", "get_spatializeInternal", {}), Source()));
    EXPECT_EQ(0, Invoke<int32_t>(AudioMember("AudioSource", "GetNumExtensionProperties", {}), Source()));
    // An index of -1 reads as 0 and does not raise.
    EXPECT_EQ(0.0f, Invoke<float>(AudioMember("AudioSource", "ReadExtensionPropertyValue", {"sourceIndex"}), Source(), int32_t{-1}));

    AudioSource* gone = CreateObjectFromCode<AudioSource>();
    // The wrapper is made while the source is alive, so that it outlives the engine object and can
    // serve as a dead receiver.
    kavrin::Object* wrapper = ScriptingWrapperFor(gone);
    DestroySingleObject(gone);
    const scripttest::Raised raised =
        RaisedBy([&] { Invoke<bool>(AudioMember("AudioSource", "get_isPlaying", {}), wrapper); });
    EXPECT_EQ("System.NullReferenceException", raised.type);

    // A delayed Play on a receiver that is gone warns with instance 0, then raises.
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!")
        .InstanceID(0);
    const scripttest::Raised played =
        RaisedBy([&] { Invoke<void>(AudioMember("AudioSource", "Play", {"delay"}), wrapper, kavrin::UInt64{1}); });
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ("System.NullReferenceException", played.type);
}

TEST_F(AudioSourceScripting, ClipListenerAndSettingsNativesAnswerTheEngineState)
{
    kavrin::Method* ambisonic = AudioMember("AudioClip", "get_ambisonic", {});
    EXPECT_FALSE(Invoke<bool>(ambisonic, ScriptingWrapperFor(m_Clip)));
    // The flag is changed on the engine object between two calls of the same method, which shows
    // that script reads the current value.
    m_Clip->m_Ambisonic = true;
    EXPECT_TRUE(Invoke<bool>(ambisonic, ScriptingWrapperFor(m_Clip)));

    m_Manager->SetSpatializerPluginName("Test spatializer");
    m_Manager->SetAmbisonicDecoderPluginName("Test decoder");
    // These methods are static, hence the null receiver.
    EXPECT_EQ("Test spatializer",
              scripttest::Utf8(Invoke<kavrin::String*>(AudioMember("AudioSettings", "GetSpatializerPluginName", {}), nullptr)));
    EXPECT_EQ("Test decoder",
              scripttest::Utf8(Invoke<kavrin::String*>(AudioMember("AudioSettings", "GetAmbisonicDecoderPluginName", {}), nullptr)));

    kavrin::Method* current = AudioMember("AudioExtensionManager", "GetAudioListener", {});
    // The fixture creates no listener, so script gets null until one joins the active object.
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(current, nullptr));
    AudioListener* listener = CreateObjectFromCode<AudioListener>();
    listener->Reset();
    m_GameObject->AddComponentInternal(listener);
    kavrin::Object* heard = Invoke<kavrin::Object*>(current, nullptr);
    ASSERT_NE(nullptr, heard);
    EXPECT_EQ(listener->GetInstanceID(), GetInstanceIDFromScriptingWrapper(heard));

    listener->AddExtensionProperty({11, 21, 0.5f});
    listener->AddExtensionProperty({12, 22, 1.5f});
    kavrin::Object* self = ScriptingWrapperFor(listener);
    EXPECT_EQ(2, Invoke<int32_t>(AudioMember("AudioListener", "GetNumExtensionProperties", {}), self));
    EXPECT_EQ(1.5f, Invoke<float>(AudioMember("AudioListener", "ReadExtensionPropertyValue", {"listenerIndex"}), self, int32_t{1}));
    // With two properties the valid indices are 0 and 1; index 2, one past the end, reads as 0.
    EXPECT_EQ(0.0f, Invoke<float>(AudioMember("AudioListener", "ReadExtensionPropertyValue", {"listenerIndex"}), self, int32_t{2}));
    // Deactivating the object withdraws its listener. The listener is then destroyed here because
    // TearDown does not know of it.
    m_GameObject->Deactivate(0);
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(current, nullptr));
    DestroySingleObject(listener);
}
