/*
 * Drives the on-screen keyboard through the engine's entry points and the text controls, and
 * checks status, text, selection, layout and traits. The fixture gives each test a fresh delegate,
 * a reset system keyboard and a host view of known size, so positions can be worked out by hand.
 * Open creates and shows a keyboard; Settle runs the main loop until the delayed hide has
 * happened. Status changes are visible at once, while removal of the edit view is checked only
 * after Settle.
 */
#include "Classes/ShellAssert.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/UIKit/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // File-level because the assertion handler is a plain function and cannot capture a test's
    // locals.
    std::vector<std::string> gKeyboardAssertions;
    void RecordKeyboardAssertion(const char*, const char* text) { gKeyboardAssertions.push_back(text); }

    // A 375 x 667 point rendering view filling the main screen; the system keyboard is 216 high.
    class KeyboardTest : public ::testing::Test
    {
    protected:
        // The delegate is dropped before the rest is reset, so a keyboard left by an earlier test
        // cannot carry its state into this one.
        void SetUp() override
        {
            KeyboardDelegate::DestroyInstance();
            uikit::SystemKeyboard::Get().Reset();
            uikit::Screen::Main().Configure(375, 667, 2);
            uikit::RunLoop::Main().Reset();
            uikit::RunLoop::Main().SetVirtualTime(true);
            KeyboardDelegate::SetHostView(&m_Host);
        }
        void TearDown() override
        {
            KeyboardDelegate::DestroyInstance();
            // The host is a member of the fixture, so the static pointer to it has to be cleared
            // before the fixture is destroyed.
            KeyboardDelegate::SetHostView(nullptr);
            uikit::SystemKeyboard::Get().Reset();
            uikit::RunLoop::Main().Reset();
            uikit::RunLoop::Main().SetVirtualTime(false);
        }
        // Lets the delayed hide run.
        void Settle()
        {
            // Uses ExistingInstance so it also works without a keyboard. The limit of ten turns
            // keeps a hide that stays pending from hanging the test.
            KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
            for (int turn = 0; turn < 10 && keyboard != nullptr && keyboard->HasPendingHide(); ++turn)
                uikit::RunLoop::Main().RunOneTurn(true);
        }
        KeyboardDelegate& Open(const char* text, int limit = 0, bool multiline = false, unsigned type = 0)
        {
            // Autocorrection is on, secure and alert are off; tests that vary those call
            // ZolvaKeyboardCreate themselves.
            ZolvaKeyboardCreate(type, 1, multiline, 0, 0, text, "name", limit);
            ZolvaKeyboardShow();
            return KeyboardDelegate::Instance();
        }

        uikit::View m_Host{uikit::MakeRect(0, 0, 375, 667)};
    };
}

TEST_F(KeyboardTest, WithoutAnInstanceTheEntryPointsAnswerTheirDefaults)
{
    // None of these calls may create the delegate as a side effect, which the null check after
    // them confirms.
    ZolvaKeyboardShow();
    ZolvaKeyboardHide();
    ZolvaKeyboardSetSelection(3, 4);
    EXPECT_EQ(nullptr, KeyboardDelegate::ExistingInstance());
    EXPECT_FALSE(ZolvaKeyboardIsActive());
    EXPECT_EQ(2, ZolvaKeyboardStatus());
    // Starting from 9 shows that the zeros were really written and are not leftovers.
    int location = 9, length = 9;
    ZolvaKeyboardGetSelection(&location, &length);
    EXPECT_EQ(0, location);
    EXPECT_EQ(0, length);
}

TEST_F(KeyboardTest, ASecondInitializeIsReportedAndKeepsTheInstance)
{
    SetShellAssertionHandler(&RecordKeyboardAssertion);
    // The list outlives a single test, so it is emptied before counting.
    gKeyboardAssertions.clear();
    KeyboardDelegate::Initialize();
    KeyboardDelegate* first = KeyboardDelegate::ExistingInstance();
    KeyboardDelegate::Initialize();
    // The handler is removed before the checks, so an ASSERT that leaves the test early does not
    // keep it installed.
    SetShellAssertionHandler(nullptr);
    EXPECT_EQ(first, KeyboardDelegate::ExistingInstance());
    ASSERT_EQ(1u, gKeyboardAssertions.size());
    EXPECT_EQ("[KeyboardDelegate Initialize] called after creating keyboard", gKeyboardAssertions[0]);
}

TEST_F(KeyboardTest, ShowPlacesTheFieldToolbarAboveTheKeyboardAndDoneEndsEditing)
{
    KeyboardDelegate& keyboard = Open("abc");
    EXPECT_TRUE(ZolvaKeyboardIsActive());
    EXPECT_EQ(0, ZolvaKeyboardStatus());
    EXPECT_TRUE(keyboard.textField().IsFirstResponder());
    ASSERT_EQ(&keyboard.fieldToolbar(), keyboard.editView());
    EXPECT_EQ(&m_Host, keyboard.editView()->GetSuperview());
    EXPECT_FALSE(keyboard.editView()->IsHidden());
    const uikit::Rect bar = keyboard.editView()->GetFrame();
    EXPECT_EQ(411, bar.origin.y);   // 667 - 216 - 40
    EXPECT_EQ(375, bar.size.width);
    EXPECT_EQ(201, keyboard.textField().GetFrame().size.width);  // 375 - 174
    EXPECT_EQ(201, keyboard.TextFieldWidthConstraint());
    const uikit::Rect area = keyboard.queryArea();
    EXPECT_EQ(411, area.origin.y);
    // 256 is the 40-point toolbar plus the 216-point keyboard, so the area runs from 411 to the
    // bottom edge at 667.
    EXPECT_EQ(256, area.size.height);
    const std::vector<std::string> items = {"custom", "Done", "Cancel"};
    EXPECT_EQ(items, keyboard.fieldToolbar().items);

    // The caret starts at the end of the initial text.
    int location = 0, length = 0;
    ZolvaKeyboardGetSelection(&location, &length);
    EXPECT_EQ(3, location);
    EXPECT_EQ(0, length);
    EXPECT_TRUE(keyboard.textField().TypeUtf8("de"));
    EXPECT_EQ("abcde", ZolvaKeyboardGetText());

    // In the single-line field return acts as Done. The status changes immediately; giving up
    // first responder and leaving the host are checked after the delayed hide.
    keyboard.textField().PressReturn();
    EXPECT_EQ(1, ZolvaKeyboardStatus());
    Settle();
    EXPECT_FALSE(keyboard.textField().IsFirstResponder());
    EXPECT_EQ(nullptr, keyboard.editView()->GetSuperview());
    EXPECT_TRUE(keyboard.editView()->IsHidden());
    EXPECT_FALSE(ZolvaKeyboardIsActive());
    // The text must stay readable after the keyboard is gone.
    EXPECT_EQ("abcde", ZolvaKeyboardGetText());
}

TEST_F(KeyboardTest, StatusFollowsDoneCancelAndLostFocus)
{
    KeyboardDelegate& keyboard = Open("start");
    keyboard.textField().TypeUtf8(" more");
    keyboard.textInputCancel();
    EXPECT_EQ(2, ZolvaKeyboardStatus());
    EXPECT_EQ("start", ZolvaKeyboardGetText());  // canceled: the initial text, whatever was typed
    Settle();
    keyboard.textInputDone();                     // done after cancel leaves the status
    EXPECT_EQ(2, ZolvaKeyboardStatus());
    Settle();

    // Opening again puts the status back to editing; hiding then reports lost focus, not done or
    // canceled.
    Open("x");
    ZolvaKeyboardHide();
    EXPECT_EQ(3, ZolvaKeyboardStatus());
    Settle();  // the field's end-of-editing counts as done, but the status has left 0
    EXPECT_EQ(3, ZolvaKeyboardStatus());
}

TEST_F(KeyboardTest, TheCharacterLimitInsertsOnlyWhatFits)
{
    // The field accepted is what TypeUtf8 returns. It is false even when part of the typed text
    // went in, as with "defg" after "abc" at limit 5, where "de" is inserted.
    struct Case
    {
        const char* initial;
        int limit;
        int64_t location, length;  // the selection typed over
        const char* typed;
        const char* expected;
        bool accepted;
    };
    // Room is the limit minus what remains after the selection is removed: five characters with
    // one selected leave four, so one of "xyz" fits. The last literal is split before "c" because
    // a hex escape would otherwise take that letter as another digit.
    const Case cases[] = {
        {"abc", 5, 3, 0, "defg", "abcde", false},   // only two fit
        {"abcde", 5, 5, 0, "f", "abcde", false},    // at the limit: nothing
        {"abcde", 5, 4, 1, "xyz", "abcdx", false},  // replacing one: one fits
        {"abcde", 5, 4, 1, "", "abcd", true},       // deleting is always allowed
        {"abc", 5, 3, 0, "de", "abcde", true},      // exactly fits
        {"abcdefg", 5, 7, 0, "h", "abcdefg", false}, // already over (text set from code)
        {"abc", 0, 3, 0, "defghij", "abcdefghij", true}, // no limit
        {"ab", 3, 2, 0, "\xF0\x9F\x98\x80" "c", "ab", false}, // an emoji is not cut in half to fit
    };
    for (const Case& c : cases)
    {
        KeyboardDelegate& keyboard = Open(c.initial, c.limit);
        // The selection is set explicitly because a case may replace existing characters instead
        // of typing at the end.
        keyboard.textField().SetSelection(uikit::TextRange{c.location, c.length});
        EXPECT_EQ(c.accepted, keyboard.textField().TypeUtf8(c.typed)) << c.initial << " + " << c.typed;
        EXPECT_EQ(c.expected, ZolvaKeyboardGetText()) << c.initial << " + " << c.typed;
        // Each case closes its keyboard and lets the hide finish, so a pending hide cannot reach
        // into the next one.
        keyboard.textInputDone();
        Settle();
    }
}

TEST_F(KeyboardTest, EmojiAreRefused)
{
    // The text is UTF-16, so a character above U+FFFF takes two units: U+1F600 is D83D followed by
    // DE00. The refusal therefore has to look at whole sequences, not single units.
    struct Case { std::u16string text; bool emoji; };
    const Case cases[] = {
        {u"hello", false},
        {u"\U0001F600", true},            // grinning face
        {u"1\u20E3", true},               // digit with an enclosing keycap
        {u"\u00A9", true},                // copyright sign
        {u"\u2764\uFE0F", true},          // heart with its presentation selector
        {u"\u00E9", false},               // a letter with an accent
        {u"e\u0301", false},              // a letter with a combining accent
        {u"\U0001D11E", true},            // musical symbol: inside 1D000..1F9FF
        {u"\U0001FA70", false},           // outside the range
        {u"abc\u2B50", true},             // the star after plain letters
        {u"\u4E2D\u6587", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.emoji, KeyboardDelegate::ContainsEmoji(c.text)) << uikit::TextControl::Utf16ToUtf8(c.text);
    // A lone high surrogate is not an emoji sequence.
    EXPECT_FALSE(KeyboardDelegate::ContainsEmoji(std::u16string(1, (char16_t)0xD83D)));

    // The same rule through the field itself. The limit is 0, so only the emoji check can refuse,
    // and "ok" shows that a refusal does not block later typing.
    KeyboardDelegate& keyboard = Open("");
    EXPECT_FALSE(keyboard.textField().Type(u"\U0001F600"));
    EXPECT_TRUE(keyboard.textField().Type(u"ok"));
    EXPECT_EQ("ok", ZolvaKeyboardGetText());
}

TEST_F(KeyboardTest, AKeyboardMovedBelowTheViewHidesTheInputExceptWhileRotating)
{
    KeyboardDelegate& keyboard = Open("abc");
    // While rotating, a keyboard frame below the host is ignored: at 700 it lies under the
    // 667-point view, yet the toolbar stays visible and the area keeps its height.
    KeyboardDelegate::StartReorientation();
    uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 700, 375, 216));
    EXPECT_FALSE(keyboard.editView()->IsHidden());
    EXPECT_EQ(216, keyboard.queryArea().size.height - 40);
    KeyboardDelegate::FinishReorientation();

    // A top edge exactly at 667 already counts as below the view, so the input hides and the
    // reported area is empty.
    uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 667, 375, 216));
    EXPECT_TRUE(keyboard.editView()->IsHidden());
    const uikit::Rect area = keyboard.queryArea();
    EXPECT_EQ(0, area.size.width);
    EXPECT_EQ(0, area.size.height);
    EXPECT_FALSE(ZolvaKeyboardIsActive());  // the field's toolbar is not what is being edited

    // Back up: positioned again and active.
    uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 367, 375, 300));
    EXPECT_TRUE(ZolvaKeyboardIsActive());
    EXPECT_FALSE(keyboard.editView()->IsHidden());
    EXPECT_EQ(327, keyboard.editView()->GetFrame().origin.y);  // 667 - 300 - 40
}

TEST_F(KeyboardTest, NewParametersHideTheEditViewOnlyWhenTheKindOfKeyboardChanges)
{
    // This reference stays valid throughout, because later create calls reuse the one instance.
    KeyboardDelegate& keyboard = Open("one");
    // Only text and placeholder differ here, so the field keeps focus, takes the new text and
    // stays in the editing state.
    ZolvaKeyboardCreate(0, 1, 0, 0, 0, "two", "other placeholder", 0);
    EXPECT_TRUE(keyboard.textField().IsFirstResponder());
    EXPECT_EQ("two", ZolvaKeyboardGetText());
    EXPECT_EQ(0, ZolvaKeyboardStatus());

    struct Case { unsigned type; int autocorrect, multiline, secure, alert; };
    // Each entry differs from the base 0, 1, 0, 0, 0 in exactly one value: type, autocorrection,
    // multiline, secure, then alert. A failure thus points at one comparison.
    const Case changes[] = {{1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 1, 0, 0, 1}};
    for (const Case& c : changes)
    {
        ZolvaKeyboardCreate(0, 1, 0, 0, 0, "base", "", 0);
        ZolvaKeyboardShow();
        // Checked as a precondition; without focus here, the expectation after the change would
        // pass for nothing.
        ASSERT_TRUE(keyboard.textField().IsFirstResponder());
        ZolvaKeyboardCreate(c.type, c.autocorrect, c.multiline, c.secure, c.alert, "changed", "", 0);
        // Focus must be gone right after the create call, without waiting for the delayed hide.
        EXPECT_FALSE(keyboard.textField().IsFirstResponder()) << c.type << c.autocorrect << c.multiline << c.secure << c.alert;
        // Shows the changed keyboard and closes it fully, so the next round starts from the base
        // again.
        ZolvaKeyboardShow();
        Settle();
        keyboard.textInputDone();
        Settle();
    }
}

TEST_F(KeyboardTest, CreateMapsTheEngineValuesToTheControlsTraits)
{
    struct Case { unsigned type; int autocorrect, alert; int64_t keyboardType, autocorrection, appearance, capitalization; };
    // Autocorrection is inverted on the way: engine value 1 becomes trait 0, and 0 becomes 1. Type
    // 8 maps to keyboard type 0, while the other listed types keep their number. Types 3, 7 and 10
    // get capitalization 0, the rest 2.
    const Case cases[] = {
        {0, 1, 0, 0, 0, 0, 2}, {3, 0, 1, 3, 1, 1, 0}, {7, 1, 0, 7, 0, 0, 0}, {8, 1, 0, 0, 0, 0, 2}, {10, 1, 0, 10, 0, 0, 0}, {4, 1, 0, 4, 0, 0, 2}};
    for (const Case& c : cases)
    {
        // The keyboard is not shown here: creating it alone must already apply the traits and the
        // placeholder.
        ZolvaKeyboardCreate(c.type, c.autocorrect, 0, 1, c.alert, "t", "p", 0);
        const uikit::TextInputTraits& traits = KeyboardDelegate::Instance().textField().Traits();
        EXPECT_EQ(c.keyboardType, traits.keyboardType) << c.type;
        EXPECT_EQ(c.autocorrection, traits.autocorrectionType) << c.type;
        EXPECT_EQ(c.appearance, traits.keyboardAppearance) << c.type;
        EXPECT_EQ(c.capitalization, traits.autocapitalizationType) << c.type;
        EXPECT_TRUE(traits.secureTextEntry);
        EXPECT_EQ(u"p", KeyboardDelegate::Instance().textField().GetPlaceholder());
    }
}

TEST_F(KeyboardTest, MultilineEditsInTheTextViewWithItsToolbar)
{
    // Set before opening, since the edit view is placed when the keyboard is shown. The insets of
    // 20 and 30 differ so that a mix-up of left and right would be noticed.
    m_Host.SetSafeAreaInsets(uikit::EdgeInsets{0, 20, 0, 30});
    KeyboardDelegate& keyboard = Open("line", 0, true);
    ASSERT_EQ(&keyboard.textView(), keyboard.editView());
    EXPECT_TRUE(keyboard.textView().IsFirstResponder());
    EXPECT_EQ(&keyboard.viewToolbar(), keyboard.textView().GetInputAccessoryView());
    const uikit::Rect frame = keyboard.editView()->GetFrame();
    EXPECT_EQ(20, frame.origin.x);
    EXPECT_EQ(325, frame.size.width);   // 375 - 20 - 30
    EXPECT_TRUE(frame.size.height == 75 || frame.size.height == 100);
    // 451 is 667 - 216, the top of the keyboard. The text view's bottom edge rests there, with no
    // 40 points taken off, as its toolbar is an input accessory view.
    EXPECT_EQ(451 - frame.size.height, frame.origin.y);
    keyboard.textView().PressReturn();  // return is a new line here, not Done
    EXPECT_EQ(0, ZolvaKeyboardStatus());
    EXPECT_EQ("line\n", ZolvaKeyboardGetText());
    // Location 1 with length 2 covers "in" of "line", so typing "I" replaces both letters and
    // leaves the line break alone.
    ZolvaKeyboardSetSelection(1, 2);
    int location = 0, length = 0;
    ZolvaKeyboardGetSelection(&location, &length);
    EXPECT_EQ(1, location);
    EXPECT_EQ(2, length);
    keyboard.textView().TypeUtf8("I");
    EXPECT_EQ("lIe\n", ZolvaKeyboardGetText());
}
