// The state toggles over real game objects in a canvas, in their own process: the colours and
// sprites each form shows for each state, when it shows them, the search for the secondary graphic,
// the colour transitions that tint the target and the secondary graphic together, the underline
// toggle's text, and the linked toggle's references. The graphics are images that record their
// colour cross-fades; sprites are script objects standing on a fake native.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/App/Widgets/PreferenceToggle.h"
#include "Scripts/App/Widgets/StateToggle.h"
#include "Scripts/App/Widgets/ToggleBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds real game objects under an overlay canvas, attaches toggle scripts to them, drives the
// toggles through their own functions and checks what they show or store. Scripting starts once
// for the suite; each test then gets a fresh canvas root and an empty fade list, and teardown
// destroys the root before it frees the sprite handles. Colours set on a graphic are read back
// from it, while cross-fades land in one global list that tests clear before the step under
// examination. The preference test works on a test store and counts saves and events in globals.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace StateToggleTests
{
// Startup, the class registrations and the lookup by name in Image() share this name; if they
// differed, the fixture could not find FadeImage.
const char kAssembly[] = "AppStateToggleTests.dll";
using ZolvaEngine::Color;
using ZolvaEngine::UI::Graphic;

// An image that records its colour cross-fades: which image, to what, over how long.
struct FadeImage
{
    // Has to stay the first member: the script instance pointer is used both as a FadeImage and as
    // the engine's image, so the two must start at the same address.
    ZolvaEngine::UI::Image base;
    // Tells the images apart in the fade records: 1 is the toggle's target, 2 the child that the
    // search finds, 3 an extra image.
    int32_t tag;
};
struct FadeRecord
{
    int32_t tag;
    Color color;
    float duration;
};
// Records stay in call order, so a test can check not only which images faded but which came
// first.
std::vector<FadeRecord> g_StateFades;
// Records the request and starts no tween, so a cross-fade leaves the graphic's own colour alone.
// The two flags are dropped, so no test can check them.
void FadeImage_CrossFadeColor(FadeImage* self, Color color, float duration, bool, bool) { g_StateFades.push_back({self->tag, color, duration}); }

// Takes the place of the sprite's texture getter. The test sprites stand on plain integers, which
// hold no texture to read, so the answer is always null.
kavrin::Object* StateNoTexture(kavrin::Object*) { return nullptr; }
}

// The method line declares the recorder as an override of CrossFadeColor, which is how a fade
// requested by a toggle through the base Graphic ends up in g_StateFades.
KAVRIN_BEGIN_CLASS(StateToggleTests_FadeImage, StateToggleTests::FadeImage, StateToggleTests::kAssembly,
                   "public class StateToggleTests.FadeImage : ZolvaEngine.UI.Image")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(StateToggleTests::FadeImage_CrossFadeColor, "public override CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha)")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace StateToggleTests
{
using NativeRect = ::UI::RectTransform;

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};
// Differs from every other colour here, so finding it on a graphic shows that nothing has coloured
// that graphic since Image() set it up.
const Color kUntouched{0.5f, 0.25f, 0.75f, 1};
const Color kOff{0.2f, 0.4f, 0.6f, 1};
// The only state colour with an alpha other than 1, so comparing against it also shows whether
// alpha is carried over.
const Color kOn{0.9f, 0.1f, 0.3f, 0.5f};

// Compares colours as text with six decimals, as std::to_string prints them: 0.2f becomes
// 0.200000. A failure is readable, and rounding noise below that precision does not count as a
// difference.
std::string StateColorText(Color c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
}
// Expands to a plain EXPECT_EQ, so a message can still be streamed after it with <<.
#define EXPECT_COLOR(expected, actual) EXPECT_EQ(StateColorText(expected), StateColorText(actual))

class AppStateToggle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(
            kAssembly, 0,
            {.modules = {"ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"}, .tagManager = true, .jobSystem = true});
        // The startup options ask only for the tag manager and the job system, so the time and
        // delayed-call managers are created and put in the context by hand.
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_texture", &StateNoTexture);
        // Read last, so that an error counted during startup or while the internal call was added
        // fails the suite's setup.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        // The list is global and outlives each fixture, so records from the previous test would
        // otherwise still be in it.
        g_StateFades.clear();
        GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        // Only the root is recorded. Everything Make() creates hangs below it and goes when the
        // root is destroyed.
        m_Created.push_back(root->GetInstanceID());
        root->QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kRenderModeOverlay);
        // Default parent for Make(). The pointer is borrowed from the root object and is valid
        // only until TearDown destroys it.
        m_Root = root->QueryComponent<NativeRect>();
    }

    void TearDown() override
    {
        // Goes from newest to oldest and looks each object up by its ID, so one that is already
        // gone is skipped instead of being reached through a dangling pointer.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        m_Created.clear();
        // Freed after the objects, so the sprites stay alive for as long as images that refer to
        // them exist.
        for (uint32_t handle : m_SpriteHandles)
            kavrin_gchandle_free(handle);
        m_SpriteHandles.clear();
    }

    // A null parent means the canvas root. The new object is not added to m_Created, so it must
    // stay below the root to be cleaned up.
    NativeRect& Make(const char* name, NativeRect* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        NativeRect& rect = *gameObject->QueryComponent<NativeRect>();
        rect.SetParent(parent != nullptr ? parent : m_Root, false);
        return rect;
    }

    // Creates a behaviour, gives it its script class, then attaches it and returns the script
    // instance. The cast is unchecked: T must be the struct that describes the layout of klass, or
    // the fields read through the result are wrong.
    template <class T>
    T* Add(NativeRect& node, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        node.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // The colour goes through the graphic's virtual setter once the component is attached, so each
    // image starts at kUntouched whatever its default is.
    FadeImage* Image(NativeRect& node, int32_t tag)
    {
        FadeImage* image = Add<FadeImage>(node, kavrin_class_from_name(kavrin_image_loaded(kAssembly), "StateToggleTests", "FadeImage"));
        image->tag = tag;
        ZolvaEngine::UI::Graphic_Virtual_set_color(Of(image), kUntouched);
        return image;
    }
    // Walks up the embedded bases without a cast: the first base is the Image, and two further up
    // is the Graphic that toggles refer to.
    static Graphic* Of(FadeImage* image) { return &image->base.base.base; }

    // A toggle of class `klass` whose target graphic is an image (tag 1) on the toggle's own object,
    // with a child object carrying an image (tag 2) that the children search finds.
    template <class T>
    T* MakeToggle(kavrin::Class* klass, FadeImage** target, FadeImage** child)
    {
        NativeRect& node = Make("toggle");
        T* toggle = Add<T>(node, klass);
        // Relies on T beginning with a StateToggle, as the same-colours and own-colours forms used
        // with this helper do.
        auto* state = reinterpret_cast<App::StateToggle*>(toggle);
        *target = Image(node, 1);
        *child = Image(Make("label", &node), 2);
        // The toggle was added before its object had any image, so the target is assigned
        // explicitly here.
        state->base.base.m_TargetGraphic = Of(*target);
        // searchSelf keeps its default. With both flags on, the search would return the target
        // image itself instead of the child, as the search test shows.
        state->searchChildren = true;
        return toggle;
    }

    // A sprite: a script object standing on a native that never goes away.
    ZolvaEngine::Sprite* NewSprite()
    {
        // Each slot lends a distinct non-zero address for the sprite's native pointer; nothing is
        // stored in it. After eight sprites the slots repeat, so a ninth would share the first
        // one's address. The state mode test uses exactly eight: two for each of three cases with
        // sprites, and one preset for each of two without.
        static intptr_t natives[8];
        auto* sprite = reinterpret_cast<ZolvaEngine::Object*>(kavrin_object_new(ZolvaEngine_Sprite));
        sprite->m_CachedPtr = reinterpret_cast<intptr_t>(&natives[m_Sprites++ % 8]);
        // The tests hold sprites by raw pointers that the collector does not know about; the
        // handle keeps each one alive until TearDown.
        m_SpriteHandles.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(sprite), false));
        return reinterpret_cast<ZolvaEngine::Sprite*>(sprite);
    }

    NativeRect* m_Root = nullptr;
    std::vector<InstanceID> m_Created;
    std::vector<uint32_t> m_SpriteHandles;
    int32_t m_Sprites = 0;
};
}

namespace StateToggleTests
{
using Fades = std::vector<std::string>;
// Turns the records into text so that a whole sequence is compared at once, order and length
// included, and prints readably on failure.
Fades StateFadesText()
{
    Fades out;
    for (const FadeRecord& f : g_StateFades)
        out.push_back(std::to_string(f.tag) + " " + StateColorText(f.color) + " " + std::to_string(f.duration));
    return out;
}
// Must format exactly as StateFadesText does, since expected and actual fades are compared as
// strings.
std::string StateFade(int32_t tag, Color c, float duration) { return std::to_string(tag) + " " + StateColorText(c) + " " + std::to_string(duration); }

TEST_F(AppStateToggle, EachStateModeShowsItsColoursAndSpritesOnEveryChange)
{
    // The same-colours form shows every change at once; the expected look is worked out here from
    // the mode: colours unless sprite-only, sprites unless colour-only (and only when one is set).
    struct Case
    {
        int32_t mode;
        bool withSprites;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{1, false}, Case{2, false}})
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.withSprites ? " with sprites" : " without sprites"));
        FadeImage *target = nullptr, *label = nullptr;
        // A new toggle for each case, so its images start at kUntouched again and nothing carries
        // over from the previous mode.
        auto* toggle = MakeToggle<App::StateToggleSameColors>(App_StateToggleSameColors, &target, &label);
        App::StateToggle* state = &toggle->base;
        state->stateMode = c.mode;
        state->offColor = kOff;
        state->onColor = kOn;
        ZolvaEngine::Sprite* offSprite = c.withSprites ? NewSprite() : nullptr;
        ZolvaEngine::Sprite* onSprite = c.withSprites ? NewSprite() : nullptr;
        state->offSprite = offSprite;
        state->onSprite = onSprite;
        // Without sprites of its own the toggle leaves the image's sprite as it is.
        ZolvaEngine::Sprite* preset = c.withSprites ? nullptr : NewSprite();
        // With sprites the image starts empty, so a sprite on it must come from the toggle.
        // Without them it starts with a preset, which shows whether the toggle overwrites it with
        // null.
        ZolvaEngine::UI::Image_set_sprite(&target->base, preset);
        // The values alternate, so the second and third steps are real changes in both directions
        // whatever state the toggle begins in.
        for (const bool on : {true, false, true})
        {
            App::ToggleBase_SetIsOn(&state->base, on);
            const bool colours = c.mode != App::kStateToggleSpriteOnly;
            // For a sprite-only toggle with sprites, switched on, colours is false and sprites
            // true: both images stay kUntouched and the target shows onSprite. For colour-only the
            // sprites are ignored, so the target keeps its null preset.
            const bool sprites = c.mode != App::kStateToggleColorOnly && c.withSprites;
            EXPECT_COLOR(colours ? (on ? kOn : kOff) : kUntouched, ZolvaEngine::UI::Graphic_get_color(Of(target))) << "on " << on;
            EXPECT_COLOR(colours ? (on ? kOn : kOff) : kUntouched, ZolvaEngine::UI::Graphic_get_color(Of(label))) << "on " << on;
            EXPECT_EQ(sprites ? (on ? onSprite : offSprite) : preset, ZolvaEngine::UI::Image_get_sprite(&target->base)) << "on " << on;
            EXPECT_EQ(nullptr, ZolvaEngine::UI::Image_get_sprite(&label->base)) << "the secondary graphic takes no sprite";
        }
    }
    EXPECT_TRUE(g_StateFades.empty()) << "state changes set colours, they do not fade them";
}

TEST_F(AppStateToggle, TheOwnColoursFormTintsItsOwnSecondaryGraphicOnlyWhenTheEffectRuns)
{
    FadeImage *target = nullptr, *label = nullptr;
    auto* toggle = MakeToggle<App::StateToggleOwnColors>(App_StateToggleOwnColors, &target, &label);
    // Read before the fields are overwritten below, so these are the defaults a new toggle comes
    // with.
    EXPECT_COLOR(kWhite, toggle->secondaryOffColor);
    EXPECT_COLOR(kBlack, toggle->secondaryOnColor);
    // Placed under the canvas root and not under the toggle, so the search cannot reach it; a
    // colour on it can only come through secondaryGraphic.
    FadeImage* chosen = Image(Make("chosen"), 3);
    toggle->secondaryGraphic = Of(chosen);
    toggle->secondaryOffColor = kOff;
    toggle->secondaryOnColor = kOn;
    App::StateToggle* state = &toggle->base;
    state->stateMode = App::kStateToggleSpriteOnly;
    // The base pair differs from the secondary pair, so the colour that appears tells which of the
    // two was used.
    state->offColor = kBlack;
    state->onColor = kWhite;

    App::ToggleBase_SetIsOn(&state->base, true);
    EXPECT_COLOR(kUntouched, ZolvaEngine::UI::Graphic_get_color(Of(chosen))) << "the base's after-change hook shows nothing";
    // Setting the group runs the effect step.
    App::ToggleBase_set_group(&state->base, nullptr);
    EXPECT_COLOR(kOn, ZolvaEngine::UI::Graphic_get_color(Of(chosen))) << "its colours follow the state even in sprite-only mode";
    EXPECT_COLOR(kUntouched, ZolvaEngine::UI::Graphic_get_color(Of(target))) << "sprite-only: the target keeps its colour";
    EXPECT_COLOR(kUntouched, ZolvaEngine::UI::Graphic_get_color(Of(label))) << "the searched child is not its secondary graphic";
    // The silent switch is followed by Start, which runs the effect step again; the chosen graphic
    // then moves from kOn to kOff.
    App::ToggleBase_SetIsOnSilently(&state->base, false);
    App::ToggleBase_Start(&state->base);
    EXPECT_COLOR(kOff, ZolvaEngine::UI::Graphic_get_color(Of(chosen)));

    // In a mode with colours, a state toggle without a secondary graphic colours only its target.
    toggle->secondaryGraphic = nullptr;
    // The toggle is still off from the silent switch, so the target is expected to take offColor,
    // which is black here.
    state->stateMode = App::kStateToggleColorOnly;
    App::ToggleBase_Start(&state->base);
    EXPECT_COLOR(kBlack, ZolvaEngine::UI::Graphic_get_color(Of(target)));
}

TEST_F(AppStateToggle, TheSearchFollowsTheTwoFlags)
{
    // toggle (own image 1)
    //   first  (no image)
    //     deep (image 3)
    //   second (image 2)
    NativeRect& node = Make("toggle");
    auto* toggle = Add<App::StateToggleSameColors>(node, App_StateToggleSameColors);
    App::StateToggle* state = &toggle->base;
    NativeRect& first = Make("first", &node);
    FadeImage* deep = Image(Make("deep", &first), 3);
    FadeImage* second = Image(Make("second", &node), 2);
    struct Case
    {
        bool self, children, ownImage;
        FadeImage* expected;
    };
    // The own image is added last, after the bare-object cases.
    FadeImage* own = nullptr;
    // With both flags on, the walk visits toggle, first, deep, second and stops at deep. With
    // children only, first has no image and deep is a grandchild, so second is the first match.
    const Case bare[] = {
        {false, false, false, nullptr},
        {true, false, false, nullptr},  // the object itself only
        {false, true, false, second},   // direct children only: the deep image is not looked at
        {true, true, false, deep},      // all descendants, depth first
    };
    // The comma expression sets both flags and then searches; its parts run from left to right, so
    // each search sees its own row's flags.
    for (const Case& c : bare)
        EXPECT_EQ(reinterpret_cast<ZolvaEngine::Component*>(c.expected), (state->searchSelf = c.self, state->searchChildren = c.children,
                                                                             App::StateToggle_FindComponent(state, ZolvaEngine_UI_Image)))
            << "self " << c.self << " children " << c.children;
    // Must wait until the bare rows have run: with an image on the toggle's object, the self-only
    // and both-flags rows would find it instead of null and deep.
    own = Image(node, 1);
    const Case owning[] = {
        {false, false, true, nullptr},
        {true, false, true, own},
        {false, true, true, second},
        {true, true, true, own},
    };
    for (const Case& c : owning)
        EXPECT_EQ(reinterpret_cast<ZolvaEngine::Component*>(c.expected), (state->searchSelf = c.self, state->searchChildren = c.children,
                                                                             App::StateToggle_FindComponent(state, ZolvaEngine_UI_Image)))
            << "with its own image: self " << c.self << " children " << c.children;
    // Uses the flags left by the last row, both on, so the toggle's own image is the answer.
    EXPECT_EQ(reinterpret_cast<ZolvaEngine::Component*>(own), App::StateToggle_FindComponentOfType(state, ZolvaEngine::TypeOf(ZolvaEngine_UI_Image)))
        << "the script form takes the class of the type";
    // The own image is still there, so searching the object itself has to be off for the result to
    // be the child.
    state->searchSelf = false;
    state->searchChildren = true;
    EXPECT_EQ(&second->base.base.base, StateToggle_get_SecondaryGraphic_Virtual(state)) << "the secondary graphic is the search's";
}

TEST_F(AppStateToggle, ColourTransitionsTintTheTargetAndTheSecondaryGraphicTogether)
{
    FadeImage *target = nullptr, *label = nullptr;
    auto* toggle = MakeToggle<App::StateToggleSameColors>(App_StateToggleSameColors, &target, &label);
    App::StateToggle* state = &toggle->base;
    ZolvaEngine::UI::Selectable* selectable = &state->base.base;
    selectable->m_Transition = ZolvaEngine::UI::SelectableTransition::ColorTint;
    selectable->m_Colors.m_PressedColor = Color{0.5f, 0.4f, 0.2f, 1.0f};
    selectable->m_Colors.m_ColorMultiplier = 2.0f;
    selectable->m_Colors.m_FadeDuration = 0.3f;
    // The pressed colour times the multiplier of 2: 0.5, 0.4, 0.2 and 1.0 become 1.0, 0.8, 0.4 and
    // 2.0. Alpha is multiplied too, and nothing is clamped to 1.
    const Color pressed{1.0f, 0.8f, 0.4f, 2.0f};

    g_StateFades.clear();
    ZolvaEngine::UI::Selectable_DoStateTransition_Virtual(selectable, ZolvaEngine::UI::SelectionState::Pressed, false);
    // The target is tinted first and the secondary graphic second, both with the selectable's own
    // fade duration.
    EXPECT_EQ((Fades{StateFade(1, pressed, 0.3f), StateFade(2, pressed, 0.3f)}), StateFadesText());
    g_StateFades.clear();
    // The value 7 is cast in to reach the fallback colour. Black times the multiplier gives an
    // alpha of 2, and the instant flag turns the duration into 0.
    ZolvaEngine::UI::Selectable_DoStateTransition_Virtual(selectable, static_cast<ZolvaEngine::UI::SelectionState>(7), true);
    EXPECT_EQ((Fades{StateFade(1, Color{0, 0, 0, 2}, 0.0f), StateFade(2, Color{0, 0, 0, 2}, 0.0f)}), StateFadesText())
        << "an unknown state tints black";

    g_StateFades.clear();
    ZolvaEngine::UI::Selectable_InstantClearState_Virtual(selectable);
    // Its own white tween over both, then the selectable's own clearing on the target.
    EXPECT_EQ((Fades{StateFade(1, kWhite, 0.0f), StateFade(2, kWhite, 0.0f), StateFade(1, kWhite, 0.0f)}), StateFadesText());
    EXPECT_FALSE(selectable->isPointerDown);

    g_StateFades.clear();
    selectable->m_Transition = ZolvaEngine::UI::SelectableTransition::SpriteSwap;
    ZolvaEngine::UI::Selectable_DoStateTransition_Virtual(selectable, ZolvaEngine::UI::SelectionState::Pressed, false);
    EXPECT_TRUE(g_StateFades.empty()) << "only colour tints are performed";

    selectable->m_Transition = ZolvaEngine::UI::SelectableTransition::ColorTint;
    // The child image is still in place and can still be found, so an empty list shows that the
    // missing target stops the whole transition.
    selectable->m_TargetGraphic = nullptr;
    ZolvaEngine::UI::Selectable_DoStateTransition_Virtual(selectable, ZolvaEngine::UI::SelectionState::Pressed, false);
    EXPECT_TRUE(g_StateFades.empty()) << "without a target the secondary graphic is not tinted either";
}

TEST_F(AppStateToggle, TheUnderlineToggleColoursAndUnderlinesItsText)
{
    NativeRect& node = Make("toggle");
    auto* toggle = Add<App::UnderlineToggle>(node, App_UnderlineToggle);
    App::StateToggle* state = &toggle->base;
    // No target graphic is assigned in this test; the toggle reaches the text only through the
    // children search switched on below.
    auto* text = Add<App::UnderlinedText>(Make("label", &node), App_UnderlinedText);
    Graphic* textGraphic = &text->base.base.base.base.base;
    // Starts from a known value, so the underline seen after switching on must come from the
    // toggle.
    App::UnderlinedText_set_underline(text, false);
    state->searchChildren = true;
    state->offColor = kOff;
    state->onColor = kOn;

    App::ToggleBase_SetIsOn(&state->base, true);
    EXPECT_COLOR(kOn, ZolvaEngine::UI::Graphic_get_color(textGraphic));
    EXPECT_TRUE(App::UnderlinedText_get_underline(text));
    App::ToggleBase_SetIsOn(&state->base, false);
    EXPECT_COLOR(kOff, ZolvaEngine::UI::Graphic_get_color(textGraphic));
    EXPECT_FALSE(App::UnderlinedText_get_underline(text));

    // With one colour for both states only the underline can dirty the mesh.
    state->onColor = kOff;
    // The colour and underline changes above touch the mesh as well, so the flag is reset to show
    // only what follows.
    textGraphic->m_VertsDirty = false;
    // The toggle is off and the text is not underlined, so this applies the value already there,
    // which must not cost a mesh rebuild.
    App::UnderlineToggle_ApplyUnderline(toggle);
    EXPECT_FALSE(textGraphic->m_VertsDirty) << "nothing changed";
    App::ToggleBase_SetIsOn(&state->base, true);
    EXPECT_TRUE(textGraphic->m_VertsDirty) << "the underline changed";
    EXPECT_TRUE(App::UnderlinedText_get_underline(text));

    // Without a text to find the toggle still switches.
    state->searchChildren = false;
    App::ToggleBase_SetIsOn(&state->base, false);
    EXPECT_FALSE(App::ToggleBase_get_isOn(&state->base));
    // Still underlined from the last on state, because the switch to off found no text to change.
    EXPECT_TRUE(App::UnderlinedText_get_underline(text));
}

TEST_F(AppStateToggle, TheLinkedToggleKeepsItsTwoReferencesApart)
{
    NativeRect& node = Make("toggle");
    auto* toggle = Add<App::LinkedToggle>(node, App_LinkedToggle);
    EXPECT_COLOR(kWhite, toggle->base.offColor);
    EXPECT_COLOR(kBlack, toggle->base.onColor);
    EXPECT_EQ(nullptr, App::LinkedToggle_get_firstTarget(toggle));
    EXPECT_EQ(nullptr, App::LinkedToggle_get_secondTarget(toggle));
    // Two different objects, so a getter or setter that used the other reference's field would
    // return the wrong one.
    auto* a = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(Make("a").GetGameObject()));
    auto* b = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(Make("b").GetGameObject()));
    App::LinkedToggle_set_firstTarget(toggle, a);
    App::LinkedToggle_set_secondTarget(toggle, b);
    EXPECT_EQ(a, App::LinkedToggle_get_firstTarget(toggle));
    EXPECT_EQ(b, App::LinkedToggle_get_secondTarget(toggle));
    // Clearing the first must leave the second alone, which the last check confirms.
    App::LinkedToggle_set_firstTarget(toggle, nullptr);
    EXPECT_EQ(nullptr, App::LinkedToggle_get_firstTarget(toggle));
    EXPECT_EQ(b, App::LinkedToggle_get_secondTarget(toggle));
}
}

namespace StateToggleTests
{
// Counts calls to the save hook, which does nothing else. It is a global, so the test zeroes it
// before the part that reads it.
int s_PreferenceSaves = 0;
void PreferenceSaveCounted() { ++s_PreferenceSaves; }

// The listener of the preference toggle's own event: counts what it hears.
int s_PreferenceChanges = 0;
struct PreferenceListener
{
    // Comes first so that a listener can be handed to the runtime as an ordinary object, here as
    // the delegate's target.
    kavrin::Object header;
};
void PreferenceListener_Changed(PreferenceListener*) { ++s_PreferenceChanges; }
}

KAVRIN_BEGIN_CLASS(StateToggleTests_PreferenceListener, StateToggleTests::PreferenceListener, StateToggleTests::kAssembly,
                   "public class StateToggleTests.PreferenceListener")
    KAVRIN_METHOD(StateToggleTests::PreferenceListener_Changed, "public Changed()")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
// Needed, with the event class above, to build a callback and find AddListener through the
// runtime.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);

namespace StateToggleTests
{
// The preference toggle: the toggle shows the stored value at start without telling anyone, and
// each change writes the key, saves, and raises the toggle's own event.

TEST_F(AppStateToggle, ThePreferenceToggleShowsTheStoredValueAndWritesAndSavesEachChange)
{
    // Has to run before any preference toggle starts, because from here on the stored values are
    // those in AppTestPreferences::g_Ints.
    AppTestPreferences::Install();
    kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::Save", &PreferenceSaveCounted);
    struct Case
    {
        bool stored;
        int32_t value;
        bool shown;
    };
    // Only 1 is on: absent, 0 and 2 are off.
    const Case cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 2, false}};
    for (const Case& c : cases)
    {
        // Removes the previous row's value; otherwise the row for an absent key would not be
        // absent.
        AppTestPreferences::g_Ints.clear();
        if (c.stored)
            AppTestPreferences::g_Ints["JoystickShown"] = c.value;
        NativeRect& node = Make("setting");
        auto* toggle = Add<App::SwitchToggle>(node, App_SwitchToggle);
        // Starts the toggle at the opposite of the expected state, so Start must really set it:
        // for a stored 1 it goes from off to on, for the other rows from on to off. The field is
        // written directly, without going through a setter.
        toggle->base.isOn = !c.shown;
        auto* setting = Add<App::PreferenceToggle>(node, App_PreferenceToggle);
        setting->key = kavrin_string_new("JoystickShown");
        setting->toggle = &toggle->base;
        App::PreferenceToggle_Start(setting);
        EXPECT_EQ(c.shown, toggle->base.isOn) << c.stored << " " << c.value;
        // Uses count because indexing would itself insert a missing key and spoil the check.
        EXPECT_EQ(c.stored ? 1u : 0u, AppTestPreferences::g_Ints.count("JoystickShown")) << "showing writes nothing";
    }

    AppTestPreferences::g_Ints.clear();
    s_PreferenceSaves = 0;
    s_PreferenceChanges = 0;
    NativeRect& node = Make("setting");
    // This one gets no toggle reference, since Set is called directly and takes the new state as
    // its argument.
    auto* setting = Add<App::PreferenceToggle>(node, App_PreferenceToggle);
    setting->key = kavrin_string_new("JoystickShown");
    // Asserted, not just expected, because the event is the object AddListener is invoked on
    // below.
    ASSERT_NE(nullptr, setting->changed);
    auto* listener = reinterpret_cast<PreferenceListener*>(kavrin_object_new(StateToggleTests_PreferenceListener));
    // Looked up by name and by its single parameter, then kept, as the method does not change
    // while the process runs.
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &listener->header,
                                        kavrin_class_get_method_from_name(StateToggleTests_PreferenceListener, "Changed", 0))};
    kavrin_runtime_invoke(add, setting->changed, args, nullptr);
    // On is stored as 1 and off, further down, as 0, which agrees with the reading rule above that
    // only 1 shows as on. Each call saves once and raises the event once.
    App::PreferenceToggle_Set(setting, true);
    EXPECT_EQ(1, AppTestPreferences::g_Ints["JoystickShown"]);
    EXPECT_EQ(1, s_PreferenceSaves);
    EXPECT_EQ(1, s_PreferenceChanges);
    App::PreferenceToggle_Set(setting, false);
    EXPECT_EQ(0, AppTestPreferences::g_Ints["JoystickShown"]);
    EXPECT_EQ(2, s_PreferenceSaves);
    EXPECT_EQ(2, s_PreferenceChanges);

    // No key: a clear line, nothing written, saved or raised.
    setting->key = kavrin_string_new("");
    // Created just before the call, so the one entry it holds must come from that call.
    LogCapture log;
    App::PreferenceToggle_Set(setting, true);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(App::kPreferenceToggleNoKeyLine, log.Entries()[0].message);
    // Still only JoystickShown from the calls above; a write under another key would make it 2.
    // The save and event counts likewise stay at 2.
    EXPECT_EQ(1u, AppTestPreferences::g_Ints.size());
    EXPECT_EQ(2, s_PreferenceSaves);
    EXPECT_EQ(2, s_PreferenceChanges);
}
}
