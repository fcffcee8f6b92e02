// The widget library's colour block and tweens: the default block and its equality, the colour
// modes and clamping of a tween value, and the tween coroutine stepped on a fake frame clock
// (scaled and unscaled frame times answered by the test), including zero duration, a tween without
// target and a runner without container.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/UI.h"

#include <string>
#include <vector>

// Checks the colour block's values and equality, then drives tweens whose callbacks append each
// applied value to a global list. The fixture builds the tweens and binds their callbacks to a
// static sink class registered at the end of the file. Time comes from two global frame deltas
// that replace the runtime's time bindings, so a test sets the deltas first and then steps the
// coroutine by hand. The lists, the deltas and the log records are reset before each test.
KAVRIN_DECLARE_CLASS(UITweenTests_Sink);

namespace UITweenTests
{
using namespace scripttest;
using namespace ZolvaEngine::UI;
using namespace ZolvaEngine::UI::CoroutineTween;
using ZolvaEngine::Color;
namespace Events = ZolvaEngine::Events;

// The fake frame clock the tween step reads through the time bindings.
float g_TweenScaledDelta = 0.0f;
float g_TweenUnscaledDelta = 0.0f;
// These two functions stand behind the time bindings once SetUp has registered them. Each step
// reads the globals anew, so a delta set before a step counts for that step.
float TweenFakeDeltaTime() { return g_TweenScaledDelta; }
float TweenFakeUnscaledDeltaTime() { return g_TweenUnscaledDelta; }

// Applied values are kept in call order, which lets a test check how often a tween applied
// something as well as what it applied.
std::vector<Color> g_TweenColors;
std::vector<float> g_TweenFloats;
void TweenTakeColor(Color value) { g_TweenColors.push_back(value); }
void TweenTakeFloat(float value) { g_TweenFloats.push_back(value); }

class UITweens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
        // The static initialiser runs once per process, so the bindings are added by the first
        // test and shared by the later ones. Only the deltas behind them change from test to test.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Time::get_deltaTime", &TweenFakeDeltaTime);
            kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledDeltaTime", &TweenFakeUnscaledDeltaTime);
            return true;
        }();
        (void)registered;
        InstallLogSink();
        // The runner test expects exactly one record, so messages from earlier tests have to go
        // first.
        LogRecords().clear();
        g_TweenColors.clear();
        g_TweenFloats.clear();
        g_TweenScaledDelta = 0.0f;
        g_TweenUnscaledDelta = 0.0f;
    }

    void TearDown() override
    {
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    // Builds a delegate without a target object, as the sink's methods are static. The method is
    // found by its name and its single parameter, so T must be the parameter type of the named
    // method: Color for TakeColor, float for TakeFloat.
    template <class T>
    Events::EventCallback1<T>* Callback(const char* method)
    {
        auto* callback = reinterpret_cast<Events::EventCallback1<T>*>(
            kavrin_delegate_new(Events::EventCallbackClass<T>(), nullptr, kavrin_class_get_method_from_name(UITweenTests_Sink, method, 1)));
        m_Keep.push_back(kavrin_gchandle_new(&callback->base.header, false));
        return callback;
    }

    ColorTween ColourTween(ColorTweenMode mode, float duration, bool withTarget = true)
    {
        ColorTween tween{};
        // Start and target differ in red, green and alpha, so the result shows which channels a
        // mode moved. Blue is 0 at both ends.
        tween.m_StartColor = Color{1.0f, 0.0f, 0.0f, 0.0f};
        tween.m_TargetColor = Color{0.0f, 1.0f, 0.0f, 1.0f};
        tween.m_TweenMode = mode;
        tween.m_Duration = duration;
        // Without a callback m_Target stays null from the value initialisation above, which is the
        // state the tests without target need.
        if (withTarget)
        {
            Invoke<void>(FindMember(ZolvaEngine_UI_CoroutineTween_ColorTween, "AddOnChangedCallback", {"callback"}), &tween,
                         Callback<Color>("TakeColor"));
            // The tween is a plain struct that is returned by value, and its copies share this one
            // m_Target. The handle keeps that object alive until TearDown.
            m_Keep.push_back(kavrin_gchandle_new(&tween.m_Target->base.base.header, false));
        }
        return tween;
    }

    // The number counterpart of ColourTween. It always has a target, and ignoreTimeScale decides
    // which of the two fake deltas drives it.
    FloatTween NumberTween(float from, float to, float duration, bool ignoreTimeScale)
    {
        FloatTween tween{};
        tween.m_StartValue = from;
        tween.m_TargetValue = to;
        tween.m_Duration = duration;
        tween.m_IgnoreTimeScale = ignoreTimeScale;
        FloatTween_AddOnChangedCallback(&tween, Callback<float>("TakeFloat"));
        m_Keep.push_back(kavrin_gchandle_new(&tween.m_Target->base.base.header, false));
        return tween;
    }

    // Advances the coroutine by one frame. MoveNext is looked up on the object's own class,
    // because the caller holds it only as an interface. True means that the coroutine wants
    // another step, false that it has finished.
    static bool Step(kavrin::IEnumerator* routine)
    {
        return Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }

    std::vector<uint32_t> m_Keep;
};

TEST_F(UITweens, TheDefaultBlockIsTheEightBitTableAndEqualityToleratesOnlyColourNoise)
{
    ColorBlock block = Invoke<ColorBlock>(FindMember(ZolvaEngine_UI_ColorBlock, "get_defaultColorBlock", {}), nullptr);
    struct Case
    {
        Color actual;
        Color expected;
    };
    // The expected colours are written as eight-bit steps: 245 / 255 is about 0.9607843, 200 / 255
    // about 0.7843137 and 128 / 255 about 0.5019608.
    const Case cases[] = {
        {block.m_NormalColor, {1.0f, 1.0f, 1.0f, 1.0f}},
        {block.m_HighlightedColor, {245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f}},
        {block.m_PressedColor, {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f}},
        {block.m_DisabledColor, {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 128.0f / 255.0f}},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(c.expected.r, c.actual.r);
        EXPECT_FLOAT_EQ(c.expected.g, c.actual.g);
        EXPECT_FLOAT_EQ(c.expected.b, c.actual.b);
        EXPECT_FLOAT_EQ(c.expected.a, c.actual.a);
    }
    // Floats between 0.5 and 1 lie about 6e-8 apart, so this tolerance admits a neighbouring value
    // at most and is tighter than the four steps EXPECT_FLOAT_EQ allows.
    EXPECT_NEAR(0.9607843f, block.m_HighlightedColor.r, 1e-7f);
    EXPECT_NEAR(0.5019608f, block.m_DisabledColor.a, 1e-7f);
    EXPECT_EQ(1.0f, block.m_ColorMultiplier);
    EXPECT_EQ(0.1f, block.m_FadeDuration);

    kavrin::Method* equality = FindMember(ZolvaEngine_UI_ColorBlock, "op_Equality", {"point1", "point2"});
    // A block typed in from seven-digit decimals must equal the computed default. The multiplier
    // and the fade duration are given as the same literals the default is checked against, since
    // the duration gets no tolerance.
    ColorBlock built{{1, 1, 1, 1}, {0.9607843f, 0.9607843f, 0.9607843f, 1}, {0.7843137f, 0.7843137f, 0.7843137f, 1},
                     {0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f}, 1.0f, 0.1f};
    EXPECT_TRUE(Invoke<bool>(equality, nullptr, block, built));
    ColorBlock noisy = block;
    noisy.m_PressedColor.g += 1e-6f;
    EXPECT_TRUE(Invoke<bool>(equality, nullptr, block, noisy)) << "colours compare with the engine's colour equality";
    ColorBlock slower = block;
    // Near 0.1 floats lie about 7e-9 apart, so adding 1e-6 really changes the stored duration. The
    // same step on a colour channel just above was still accepted as equal.
    slower.m_FadeDuration += 1e-6f;
    EXPECT_FALSE(Invoke<bool>(equality, nullptr, block, slower)) << "the fade duration compares exactly";
    EXPECT_TRUE(Invoke<bool>(FindMember(ZolvaEngine_UI_ColorBlock, "op_Inequality", {"point1", "point2"}), nullptr, block, slower));
    ColorBlock brighter = block;
    brighter.m_ColorMultiplier = 2.0f;
    EXPECT_FALSE(Invoke<bool>(equality, nullptr, block, brighter));

    // The boxed overload has to look at the type before the value: an equal boxed block matches,
    // while a boxed colour and null give false and raise nothing.
    kavrin::Method* equalsObject = FindMember(ZolvaEngine_UI_ColorBlock, "Equals", {"obj"});
    EXPECT_TRUE(Invoke<bool>(equalsObject, &block, kavrin_value_box(ZolvaEngine_UI_ColorBlock, &built)));
    EXPECT_FALSE(Invoke<bool>(equalsObject, &block, kavrin_value_box(ZolvaEngine_Color, &built.m_NormalColor)));
    EXPECT_FALSE(Invoke<bool>(equalsObject, &block, static_cast<kavrin::Object*>(nullptr)));
}

TEST_F(UITweens, ColourModesMoveOnlyTheirChannelsAndPercentagesAreClamped)
{
    struct Case
    {
        ColorTweenMode mode;
        float percentage;
        Color expected;
    };
    // At 0.5 the Alpha mode moves alpha from 0 to 0.5 and leaves red at its start value, while RGB
    // does the reverse. A percentage of 1.5 is treated as 1 and gives the target, and -0.5 is
    // treated as 0 and gives the start colour, so nothing overshoots.
    const Case cases[] = {
        {ColorTweenMode::Alpha, 0.5f, {1.0f, 0.0f, 0.0f, 0.5f}},
        {ColorTweenMode::RGB, 0.5f, {0.5f, 0.5f, 0.0f, 0.0f}},
        {ColorTweenMode::All, 0.5f, {0.5f, 0.5f, 0.0f, 0.5f}},
        {ColorTweenMode::All, 1.5f, {0.0f, 1.0f, 0.0f, 1.0f}},
        {ColorTweenMode::All, -0.5f, {1.0f, 0.0f, 0.0f, 0.0f}},
        {ColorTweenMode::All, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
        {ColorTweenMode::All, 1.0f, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " at " + std::to_string(c.percentage));
        g_TweenColors.clear();
        ColorTween tween = ColourTween(c.mode, 1.0f);
        Invoke<void>(FindMember(ZolvaEngine_UI_CoroutineTween_ColorTween, "TweenValue", {"floatPercentage"}), &tween, c.percentage);
        // One call must apply one value. The assertion also guards the indexing that follows.
        ASSERT_EQ(1u, g_TweenColors.size());
        EXPECT_FLOAT_EQ(c.expected.r, g_TweenColors[0].r);
        EXPECT_FLOAT_EQ(c.expected.g, g_TweenColors[0].g);
        EXPECT_FLOAT_EQ(c.expected.b, g_TweenColors[0].b);
        EXPECT_FLOAT_EQ(c.expected.a, g_TweenColors[0].a);
    }

    g_TweenColors.clear();
    // The colour tween has a duration and colours but no callback, and the number tween below is
    // entirely zero. Both must take a percentage quietly.
    ColorTween bare = ColourTween(ColorTweenMode::All, 1.0f, false);
    EXPECT_FALSE(Invoke<bool>(FindMember(ZolvaEngine_UI_CoroutineTween_ColorTween, "ValidTarget", {}), &bare));
    ColorTween_TweenValue(&bare, 0.5f);
    FloatTween bareNumber{};
    FloatTween_TweenValue(&bareNumber, 0.5f);
    EXPECT_TRUE(g_TweenColors.empty()) << "a tween without target applies nothing";
    EXPECT_TRUE(g_TweenFloats.empty());
}

TEST_F(UITweens, TheCoroutineStepsByFrameTimeUntilTheDurationHasPassed)
{
    // The applied list holds one value per step that returns true, plus one for the finishing
    // step, which applies the end value again.
    struct Case
    {
        const char* name;
        float duration;
        bool ignoreTimeScale;
        float scaled;
        float unscaled;
        std::vector<float> applied;   // after each step, all values applied so far
        size_t steps;                 // steps that return true
        bool finishes;                // the step after those returns false
    };
    // With 0.04 s frames and 0.1 s the steps reach 0.04, 0.08 and 0.12, giving 4, 8 and a clamped
    // 10. The time is compared at the start of a step, so a fourth one is needed to see that 0.12
    // has passed 0.1, and it applies 10 once more and returns false. Zero duration goes straight
    // to that last part. In the paused row the elapsed time stays 0, so the coroutine never ends.
    // The two deltas differ where reading the wrong clock would show.
    const Case cases[] = {
        {"0.1 s at 0.04 s frames", 0.1f, false, 0.04f, 0.5f, {4.0f, 8.0f, 10.0f, 10.0f}, 3, true},
        {"zero duration", 0.0f, false, 0.04f, 0.04f, {10.0f}, 0, true},
        {"exactly one frame", 0.04f, false, 0.04f, 0.0f, {10.0f, 10.0f}, 1, true},
        {"ignoring the time scale", 0.1f, true, 0.0f, 0.05f, {5.0f, 10.0f, 10.0f}, 2, true},
        {"paused by the time scale", 0.1f, false, 0.0f, 0.05f, {0.0f, 0.0f, 0.0f}, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_TweenFloats.clear();
        g_TweenScaledDelta = c.scaled;
        g_TweenUnscaledDelta = c.unscaled;
        FloatTween tween = NumberTween(0.0f, 10.0f, c.duration, c.ignoreTimeScale);
        auto* routine = Invoke<kavrin::IEnumerator*>(
            FindMember(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween, "CreateTweenCoroutine", {"tweenInfo"}), nullptr, tween);
        ASSERT_NE(nullptr, routine);
        // The local pointer is all this test holds, so a handle keeps the coroutine alive from
        // step to step.
        uint32_t keep = kavrin_gchandle_new(&routine->header, false);
        tween.m_Duration = 99.0f;   // the coroutine runs on its own copy
        EXPECT_TRUE(g_TweenFloats.empty()) << "nothing runs before the first step";
        for (size_t i = 0; i < c.steps; ++i)
            EXPECT_TRUE(Step(routine)) << "step " << i;
        // The paused case is left unfinished on purpose, since one more step would return true
        // again.
        if (c.finishes)
        {
            EXPECT_FALSE(Step(routine)) << "the last step finishes";
        }
        // The sizes must agree before the loop below reads both lists by index.
        ASSERT_EQ(c.applied.size(), g_TweenFloats.size());
        for (size_t i = 0; i < c.applied.size(); ++i)
            EXPECT_NEAR(c.applied[i], g_TweenFloats[i], 1e-5f) << "value " << i;
        kavrin_gchandle_free(keep);
    }
}

TEST_F(UITweens, ATweenWithoutTargetFinishesAtOnceAndARunnerWithoutContainerWarns)
{
    g_TweenScaledDelta = 0.04f;
    FloatTween bare{};
    // A full second remains and the frame is 0.04 s, so a finish on the first step can come only
    // from the missing target.
    bare.m_Duration = 1.0f;
    auto* routine = TweenRunner_CreateTweenCoroutine(bare);
    uint32_t keep = kavrin_gchandle_new(&routine->header, false);
    EXPECT_FALSE(Step(routine));
    kavrin_gchandle_free(keep);

    // Init is not called on this runner, so it has no container to run a coroutine on.
    auto* runner = reinterpret_cast<FloatTweenRunner*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween));
    keep = kavrin_gchandle_new(&runner->header, false);
    FloatTween tween = NumberTween(0.0f, 10.0f, 0.1f, false);
    Invoke<void>(FindMember(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween, "StartTween", {"info"}), runner, tween);
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(2, LogRecords()[0].type);
    EXPECT_EQ("Coroutine container not configured... did you forget to call Init?", LogRecords()[0].text);
    EXPECT_TRUE(g_TweenFloats.empty()) << "the end value is not applied";
    // After the warning nothing was started, so the runner remembers no running tween.
    EXPECT_EQ(nullptr, runner->m_Tween);
    kavrin_gchandle_free(keep);
}
}

// Callback looks these methods up by the names given here, so a rename has to be made in both
// places.
KAVRIN_BEGIN_CLASS(UITweenTests_Sink, kavrin::Object, "ScriptLayerTests.dll", "public static class UITweenTests.Sink")
    KAVRIN_METHOD(UITweenTests::TweenTakeColor, "public static TakeColor(value)")
    KAVRIN_METHOD(UITweenTests::TweenTakeFloat, "public static TakeFloat(value)")
KAVRIN_END_CLASS()
