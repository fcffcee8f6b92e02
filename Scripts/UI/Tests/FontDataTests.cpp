// The widget library's font settings record and font update tracker: the defaults, the repair of
// a stored record's sizes at and one past each limit, and the tracker over stand-in text elements
// (a font getter and a rebuilt notice): one subscription to the font event while any font has
// texts, rebuilds reaching only the texts of the rebuilt font, and texts that untrack or fail
// while a rebuild walks them.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/FontData.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

KAVRIN_DECLARE_CLASS(UIFontDataTests_StandInText);

namespace UIFontDataTests
{
using namespace scripttest;
using namespace ZolvaEngine::UI;
using ZolvaEngine::Font;

// A text element as the tracker sees it: a font and the rebuilt notice.
struct StandInText
{
    // The header comes first because the tracker is handed this struct as a plain runtime object.
    kavrin::Object header;
    Font* font;
    int32_t tag;
    // The two flags are behaviours a test can switch on for the next notice: raising an error, or
    // leaving the tracker in the middle of the walk.
    bool raise;
    bool untrackSelf;
};

// Holds the tags of notified texts in the order of the calls. SetUp empties it, and tests clear it
// between two rebuilds.
std::vector<int32_t> g_Changed;

Font* StandInText_get_font(StandInText* self) { return self->font; }
// The tag is recorded first, so a text that leaves or fails during the notice is still seen as
// reached. Untracking comes before raising, so a text with both flags set would leave the tracker
// and then fail.
void StandInText_FontTextureChanged(StandInText* self)
{
    g_Changed.push_back(self->tag);
    if (self->untrackSelf)
        FontUpdateTracker_UntrackText(&self->header);
    if (self->raise)
        kavrin_raise_invalid_operation("text failed");
}
}

// The signatures give the font getter and the notice the names under which the runtime knows them.
// The field list must stay in step with the struct.
KAVRIN_BEGIN_CLASS(UIFontDataTests_StandInText, UIFontDataTests::StandInText, "ScriptLayerTests.dll", "public class UIFontDataTests.StandInText")
    KAVRIN_FIELD(font, "public")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(raise, "public")
    KAVRIN_FIELD(untrackSelf, "public")
    KAVRIN_METHOD(UIFontDataTests::StandInText_get_font, "public virtual get_font()")
    KAVRIN_METHOD(UIFontDataTests::StandInText_FontTextureChanged, "public virtual FontTextureChanged()")
KAVRIN_END_CLASS()

namespace UIFontDataTests
{
// A native font's first words: the engine object's address is all the script side asks of it.
struct FakeNativeFont
{
    void* vtable;
    int32_t instanceID;
};

class UIFontData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
        g_Changed.clear();
    }

    void TearDown() override
    {
        // Several tests end with texts still tracked. The reset drops them and the subscription,
        // the two checks confirm it, and only then are the handles freed, so the static table does
        // not keep entries for released objects.
        FontUpdateTracker_ResetForTests();
        EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(FontUpdateTracker_TrackedTexts()));
        EXPECT_EQ(0, SubscriberCount()) << "every test leaves the font event without the tracker";
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    // Takes a handle on the object and returns the same pointer, so it can be wrapped around an
    // allocation. T must begin with the object header, since the pointer is cast without a check.
    template <class T>
    T* Keep(T* object)
    {
        m_Keep.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(object), false));
        return object;
    }

    // A nonzero m_CachedPtr is what makes the font count as alive. The native record has to
    // outlive its use, which holds for the fixture's members and for a local of the test.
    Font* NewFont(FakeNativeFont* native)
    {
        auto* font = Keep(reinterpret_cast<Font*>(kavrin_object_new(ZolvaEngine_Font)));
        font->base.m_CachedPtr = reinterpret_cast<intptr_t>(native);
        return font;
    }

    // Creates a text with its tag and font but does not track it. Both flags are left for the test
    // to set.
    StandInText* NewText(int32_t tag, Font* font)
    {
        auto* text = Keep(reinterpret_cast<StandInText*>(kavrin_object_new(UIFontDataTests_StandInText)));
        text->tag = tag;
        text->font = font;
        return text;
    }

    // The entries of the font's static rebuilt event.
    static int SubscriberCount()
    {
        kavrin::Object* handlers = nullptr;
        kavrin_field_static_get_value(kavrin_class_get_field_from_name(ZolvaEngine_Font, "textureRebuilt"), &handlers);
        // An event without subscribers is a null delegate, so null has to be read as zero before
        // anything is counted.
        return handlers == nullptr ? 0 : kavrin_delegate_count(handlers);
    }

    static int32_t TextsOf(Font* font)
    {
        // A font without an entry gives 0, the same as an empty set would. Tests that care whether
        // the entry itself is gone count the tracker's table instead.
        FontTrackedTextSet* set = nullptr;
        if (!kavrin::dictionary_detail::TryGetValue(FontUpdateTracker_TrackedTexts(), font, set))
            return 0;
        return kavrin::hashset_detail::GetCount(set);
    }

    static void Track(StandInText* text)
    {
        // The pointer is passed on unchecked, so a null text reaches the tracker and its error can
        // be tested.
        Invoke<void>(FindMember(ZolvaEngine_UI_FontUpdateTracker, "TrackText", {"t"}), nullptr, reinterpret_cast<kavrin::Object*>(text));
    }
    static void Untrack(StandInText* text)
    {
        Invoke<void>(FindMember(ZolvaEngine_UI_FontUpdateTracker, "UntrackText", {"t"}), nullptr, reinterpret_cast<kavrin::Object*>(text));
    }
    // What native code calls after it rebuilt a font's texture: the static event first.
    static void RaiseRebuilt(Font* font)
    {
        // The class is taken from the font object, so the font must not be null. The test for a
        // missing font calls RebuildForFont directly for that reason.
        kavrin::Class* klass = kavrin_object_get_class(&font->base.header);
        Invoke<void>(FindMember(klass, "InvokeTextureRebuilt_Internal", {"font"}), nullptr, font);
    }

    // Two records with different addresses and ids, so that fonts A and B are distinct to the
    // tracker.
    FakeNativeFont m_NativeA{nullptr, 1};
    FakeNativeFont m_NativeB{nullptr, 2};
    std::vector<uint32_t> m_Keep;
};

TEST_F(UIFontData, TheDefaultRecordAndThePlainOne)
{
    auto* defaults = Invoke<FontData*>(FindMember(ZolvaEngine_UI_FontData, "get_defaultFontData", {}), nullptr);
    ASSERT_NE(nullptr, defaults);
    EXPECT_EQ(nullptr, defaults->m_Font);
    EXPECT_EQ(14, defaults->m_FontSize);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, defaults->m_FontStyle);
    EXPECT_FALSE(defaults->m_BestFit);
    EXPECT_EQ(10, defaults->m_MinSize);
    EXPECT_EQ(40, defaults->m_MaxSize);
    EXPECT_EQ(ZolvaEngine::TextAnchor::UpperLeft, defaults->m_Alignment);
    EXPECT_FALSE(defaults->m_AlignByGeometry);
    EXPECT_TRUE(defaults->m_RichText);
    EXPECT_EQ(ZolvaEngine::HorizontalWrapMode::Wrap, defaults->m_HorizontalOverflow);
    EXPECT_EQ(ZolvaEngine::VerticalWrapMode::Truncate, defaults->m_VerticalOverflow);
    EXPECT_EQ(1.0f, defaults->m_LineSpacing);
    auto* again = Invoke<FontData*>(FindMember(ZolvaEngine_UI_FontData, "get_defaultFontData", {}), nullptr);
    EXPECT_NE(defaults, again) << "each call makes a new record";

    // The constructor alone leaves the sizes, the rich text flag and the line spacing at zero. The
    // usable values such as size 14 and maximum 40 come from get_defaultFontData.
    auto* plain = reinterpret_cast<FontData*>(kavrin_object_new(ZolvaEngine_UI_FontData));
    Invoke<void>(FindMember(ZolvaEngine_UI_FontData, ".ctor", {}), plain);
    EXPECT_EQ(0, plain->m_FontSize);
    EXPECT_EQ(0, plain->m_MaxSize);
    EXPECT_FALSE(plain->m_RichText);
    EXPECT_EQ(0.0f, plain->m_LineSpacing);
}

TEST_F(UIFontData, TheAccessorsStoreWithoutChecks)
{
    FontData* data = FontData_New();
    // All three values lie outside what a sensible record would hold, and come back unchanged.
    // Limits are applied to the sizes only when a stored record is read.
    Invoke<void>(FindMember(ZolvaEngine_UI_FontData, "set_fontSize", {"value"}), data, int32_t{-7});
    Invoke<void>(FindMember(ZolvaEngine_UI_FontData, "set_maxSize", {"value"}), data, int32_t{9000});
    Invoke<void>(FindMember(ZolvaEngine_UI_FontData, "set_lineSpacing", {"value"}), data, -2.5f);
    EXPECT_EQ(-7, Invoke<int32_t>(FindMember(ZolvaEngine_UI_FontData, "get_fontSize", {}), data));
    EXPECT_EQ(9000, Invoke<int32_t>(FindMember(ZolvaEngine_UI_FontData, "get_maxSize", {}), data));
    EXPECT_EQ(-2.5f, Invoke<float>(FindMember(ZolvaEngine_UI_FontData, "get_lineSpacing", {}), data));
}

TEST_F(UIFontData, AStoredRecordsSizesAreRepairedAfterItIsRead)
{
    struct Case
    {
        const char* name;
        int32_t size, min, max;
        int32_t wantSize, wantMin, wantMax;
    };
    // Afterwards 0 <= minimum <= size <= maximum <= 300 must hold. The size is limited first,
    // because the other two depend on the result: 500, 0, 40 gives size 300, and the maximum then
    // has to rise from 40 to 300. For 20, 30, 10 the size stays 20, the minimum drops to it and
    // the maximum rises to it. For -5, 3, -8 the size becomes 0 and pulls the minimum down to 0 as
    // well.
    const Case cases[] = {
        {"size too large", 500, 0, 40, 300, 0, 300},
        {"minimum above, maximum below", 20, 30, 10, 20, 20, 20},
        {"negative size", -5, 3, -8, 0, 0, 0},
        {"size at the largest", 300, 10, 300, 300, 10, 300},
        {"size one past the largest", 301, 10, 301, 300, 10, 300},
        {"size at zero", 0, 0, 0, 0, 0, 0},
        {"size one below zero", -1, 0, 0, 0, 0, 0},
        {"minimum at the size", 20, 20, 40, 20, 20, 40},
        {"minimum one past the size", 20, 21, 40, 20, 20, 40},
        {"minimum at zero", 20, 0, 40, 20, 0, 40},
        {"minimum one below zero", 20, -1, 40, 20, 0, 40},
        {"maximum at the size", 20, 10, 20, 20, 10, 20},
        {"maximum one below the size", 20, 10, 19, 20, 10, 20},
        {"maximum at the largest", 20, 10, 300, 20, 10, 300},
        {"maximum one past the largest", 20, 10, 301, 20, 10, 300},
        {"consistent record", 14, 10, 40, 14, 10, 40},
    };
    kavrin::Method* after = FindMember(ZolvaEngine_UI_FontData, "OnAfterDeserialize", {});
    kavrin::Method* before = FindMember(ZolvaEngine_UI_FontData, "OnBeforeSerialize", {});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FontData* data = FontData_New();
        data->m_FontSize = c.size;
        data->m_MinSize = c.min;
        data->m_MaxSize = c.max;
        // The write hook runs on the unrepaired values first, which shows that the repair belongs
        // to reading alone.
        Invoke<void>(before, data);
        EXPECT_EQ(c.size, data->m_FontSize) << "writing changes nothing";
        Invoke<void>(after, data);
        EXPECT_EQ(c.wantSize, data->m_FontSize);
        EXPECT_EQ(c.wantMin, data->m_MinSize);
        EXPECT_EQ(c.wantMax, data->m_MaxSize);
    }
}

TEST_F(UIFontData, TheEventIsSubscribedOnceWhileAnyFontHasTexts)
{
    Font* a = NewFont(&m_NativeA);
    Font* b = NewFont(&m_NativeB);
    StandInText* a1 = NewText(1, a);
    StandInText* a2 = NewText(2, a);
    StandInText* b1 = NewText(3, b);
    EXPECT_EQ(0, SubscriberCount());
    Track(a1);
    EXPECT_EQ(1, SubscriberCount());
    Track(a2);
    Track(b1);
    EXPECT_EQ(1, SubscriberCount()) << "a second text and a second font subscribe nothing more";
    EXPECT_EQ(2, TextsOf(a));
    EXPECT_EQ(1, TextsOf(b));

    // Font A keeps one text and font B loses its last, so B's entry must go while the subscription
    // stays for A.
    Untrack(a1);
    Untrack(b1);
    EXPECT_EQ(1, SubscriberCount());
    EXPECT_EQ(1, kavrin::dictionary_detail::GetCount(FontUpdateTracker_TrackedTexts())) << "font B left with its last text";
    Untrack(a2);
    EXPECT_EQ(0, SubscriberCount()) << "the last text unsubscribes";
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(FontUpdateTracker_TrackedTexts()));

    // Subscribing depends on the table being empty, not on a first use, so a tracker that was
    // emptied has to start again.
    Track(b1);
    EXPECT_EQ(1, SubscriberCount()) << "and the next first text subscribes again";
    Untrack(b1);
}

TEST_F(UIFontData, ATextTrackedTwiceHasOneEntryAndAStrangerChangesNothing)
{
    Font* a = NewFont(&m_NativeA);
    StandInText* text = NewText(1, a);
    StandInText* stranger = NewText(2, a);
    // This call finds no entry for the font at all. The later one finds the font's set but not the
    // text in it, and both must change nothing.
    Untrack(stranger);
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(FontUpdateTracker_TrackedTexts()));
    Track(text);
    Track(text);
    EXPECT_EQ(1, TextsOf(a));
    // The stranger shares the tracked text's font, so a removal that went by the font alone would
    // take the wrong text out.
    Untrack(stranger);
    EXPECT_EQ(1, TextsOf(a)) << "untracking a text that is not tracked changes nothing";
    // A single call is enough to undo two Track calls, since tracking is not counted.
    Untrack(text);
    EXPECT_EQ(0, TextsOf(a));
    EXPECT_EQ(0, SubscriberCount());
}

TEST_F(UIFontData, TextsWithoutALiveFontAreIgnored)
{
    FakeNativeFont gone{nullptr, 3};
    Font* destroyed = NewFont(&gone);
    // Clearing the native pointer leaves a script object whose engine side is gone. The reference
    // is not null, yet the tracker must treat it like a missing font.
    destroyed->base.m_CachedPtr = 0;
    StandInText* none = NewText(1, nullptr);
    StandInText* dead = NewText(2, destroyed);
    Track(none);
    Track(dead);
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(FontUpdateTracker_TrackedTexts()));
    EXPECT_EQ(0, SubscriberCount());
    Untrack(none);
    Untrack(dead);
    // A text without a font is ignored, but a missing text is an error.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Track(nullptr); }).type);
}

TEST_F(UIFontData, ARebuildReachesOnlyTheTextsOfThatFontInTrackingOrder)
{
    Font* a = NewFont(&m_NativeA);
    Font* b = NewFont(&m_NativeB);
    StandInText* a1 = NewText(1, a);
    StandInText* b1 = NewText(2, b);
    StandInText* a2 = NewText(3, a);
    Track(a1);
    Track(b1);
    Track(a2);
    RaiseRebuilt(a);
    // Text 2 was tracked between these two but belongs to font B, so it is skipped and the order
    // of the others is kept.
    EXPECT_EQ((std::vector<int32_t>{1, 3}), g_Changed);
    g_Changed.clear();
    RaiseRebuilt(b);
    EXPECT_EQ((std::vector<int32_t>{2}), g_Changed);
    g_Changed.clear();

    // A text moving to another font: untracked under the old one, tracked under the new one.
    Untrack(a1);
    // The font changes only after Untrack, because the tracker files a text under the font its
    // getter returns. Changing it first would make Untrack look under B and leave the text behind
    // in A's set.
    a1->font = b;
    Track(a1);
    RaiseRebuilt(a);
    EXPECT_EQ((std::vector<int32_t>{3}), g_Changed);
    g_Changed.clear();
    RaiseRebuilt(b);
    // The moved text joined B after text 2 and is therefore notified after it.
    EXPECT_EQ((std::vector<int32_t>{2, 1}), g_Changed);
}

TEST_F(UIFontData, ARebuildOfAnUntrackedOrMissingFontReachesNobody)
{
    Font* a = NewFont(&m_NativeA);
    Font* b = NewFont(&m_NativeB);
    StandInText* a1 = NewText(1, a);
    Track(a1);
    // Font A has a tracked text, so the tracker is subscribed and does receive the event, but
    // finds no entry for B.
    RaiseRebuilt(b);
    kavrin::Method* rebuild = FindMember(ZolvaEngine_UI_FontUpdateTracker, "RebuildForFont", {"f"});
    // An empty type from RaisedBy means that nothing was raised.
    EXPECT_EQ("", RaisedBy([&] { Invoke<void>(rebuild, nullptr, static_cast<Font*>(nullptr)); }).type) << "no font: nothing to look up";
    EXPECT_TRUE(g_Changed.empty());
}

TEST_F(UIFontData, ATextUntrackingItselfDuringARebuildLetsTheOthersRegenerate)
{
    Font* a = NewFont(&m_NativeA);
    StandInText* first = NewText(1, a);
    StandInText* leaving = NewText(2, a);
    StandInText* last = NewText(3, a);
    // The middle text leaves while its set is being walked. That must neither raise an error nor
    // skip the text after it, so all three tags are expected although only two texts remain
    // tracked.
    leaving->untrackSelf = true;
    Track(first);
    Track(leaving);
    Track(last);
    EXPECT_EQ("", RaisedBy([&] { RaiseRebuilt(a); }).type);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), g_Changed);
    EXPECT_EQ(2, TextsOf(a));
}

TEST_F(UIFontData, ATextsErrorEndsTheRebuildAndReachesTheRaiser)
{
    Font* a = NewFont(&m_NativeA);
    StandInText* failing = NewText(1, a);
    StandInText* after = NewText(2, a);
    // The first text in tracking order fails, so the second is not reached. The error passes
    // through the tracker and the event back to the caller, and both texts stay tracked for a
    // later rebuild.
    failing->raise = true;
    Track(failing);
    Track(after);
    Raised raised = RaisedBy([&] { RaiseRebuilt(a); });
    EXPECT_EQ("System.InvalidOperationException", raised.type);
    EXPECT_EQ("text failed", raised.message);
    EXPECT_EQ((std::vector<int32_t>{1}), g_Changed);
    EXPECT_EQ(2, TextsOf(a)) << "the tracker is left as it was";
}
}
