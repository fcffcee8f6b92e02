/*
 * Checks how text is cut, converted and edited in UTF-16 units. The first two tests are tables run
 * through pure conversions. The last drives one text control through the shared keyboard and the
 * default notification center, so it resets the keyboard first and unregisters its observer last.
 */
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/TextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(UIKitTextInput, ComposedSequencesKeepMarksAndJoinedCharactersTogether)
{
    using Seq = std::vector<std::pair<size_t, size_t>>;
    // Each expected pair is a start and a length in UTF-16 units, not characters. Three regional
    // indicators take two units each, so the first two form {0, 4} and the third is left as {4,
    // 2}.
    struct Case { std::u16string text; Seq expected; };
    const Case cases[] = {
        {u"ab", {{0, 1}, {1, 1}}},
        {u"e\u0301x", {{0, 2}, {2, 1}}},                            // combining accent
        {u"\U0001F600a", {{0, 2}, {2, 1}}},                         // surrogate pair
        {u"1\uFE0F\u20E3", {{0, 3}}},                               // keycap sequence
        {u"\U0001F44D\U0001F3FD", {{0, 4}}},                        // skin tone
        {u"\U0001F468\u200D\U0001F469", {{0, 5}}},                  // joined
        {u"\U0001F1EB\U0001F1F7\U0001F1E9", {{0, 4}, {4, 2}}},      // flag pair, then a lone indicator
        {u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, uikit::ComposedCharacterSequences(c.text)) << uikit::TextControl::Utf16ToUtf8(c.text);
    // A lone surrogate is a sequence of its own and never reads past the end.
    EXPECT_EQ((Seq{{0, 1}}), uikit::ComposedCharacterSequences(std::u16string(1, (char16_t)0xD83D)));
}

TEST(UIKitTextInput, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { std::string bytes; std::u16string text; };
    // One replacement character stands for each undecodable byte, not for each broken sequence:
    // three bytes of a four-byte emoji give three. The literal after \xFF is split because a hex
    // escape would otherwise swallow the "a".
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},    // cut short
        {"\xFF" "a", u"\uFFFDa"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // an encoded surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, uikit::TextControl::Utf8ToUtf16(c.bytes));
    EXPECT_EQ("\xF0\x9F\x98\x80", uikit::TextControl::Utf16ToUtf8(u"\U0001F600"));
    EXPECT_EQ("\xEF\xBF\xBD", uikit::TextControl::Utf16ToUtf8(std::u16string(1, (char16_t)0xDC00)));
}

TEST(UIKitTextInput, EditingNeedsFirstResponderAndAsksTheDelegate)
{
    struct Refuser : uikit::TextControlDelegate
    {
        bool ShouldChangeText(uikit::TextControl&, uikit::TextRange, const std::u16string& r) override { return r != u"x"; }
    } refuser;
    uikit::SystemKeyboard::Get().Reset();
    int shown = 0, hidden = 0, ended = 0;
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    // All three observations share the key &refuser, so the single RemoveObserver at the end drops
    // them together.
    center.AddObserver(&refuser, uikit::kKeyboardDidShowNotification, nullptr, [&](const uikit::Notification& n) {
        ++shown;
        ASSERT_NE(nullptr, n.userInfo);
        // The frame reads x, y, width, height: 667 - 216 = 451 puts the keyboard at the bottom of
        // the 375 by 667 screen configured below.
        EXPECT_EQ("0 451 375 216", n.userInfo->strings.at(uikit::kKeyboardFrameEndUserInfoKey));
    });
    center.AddObserver(&refuser, uikit::kKeyboardWillHideNotification, nullptr, [&](const uikit::Notification&) { ++hidden; });
    center.AddObserver(&refuser, uikit::kTextFieldTextDidEndEditingNotification, nullptr, [&](const uikit::Notification&) { ++ended; });
    uikit::Screen::Main().Configure(375, 667, 2);
    {
        uikit::TextControl field(uikit::MakeRect(0, 0, 100, 30), false);
        field.SetDelegate(&refuser);
        EXPECT_FALSE(field.Type(u"a"));  // not editing yet
        ASSERT_TRUE(field.BecomeFirstResponder());
        EXPECT_EQ(1, shown);
        EXPECT_TRUE(field.Type(u"ab\U0001F600"));
        EXPECT_FALSE(field.Type(u"x"));
        EXPECT_TRUE(field.DeleteBackward());  // the whole pair at once
        EXPECT_EQ(u"ab", field.GetText());
        // The text has two units, so a length of 50 from position 1 is cut to 1.
        field.SetSelection(uikit::TextRange{1, 50});
        EXPECT_EQ(1, field.GetSelection().length);
        field.ResignFirstResponder();
        EXPECT_EQ(1, hidden);
        EXPECT_EQ(1, ended);
        // Editing starts again so that the closing brace destroys a control that is still first
        // responder.
        EXPECT_TRUE(field.BecomeFirstResponder());
    }
    // A control destroyed while editing leaves the keyboard.
    EXPECT_EQ(nullptr, uikit::SystemKeyboard::Get().FirstResponder());
    // The lambdas hold references to this test's counters, and the center outlives them.
    center.RemoveObserver(&refuser);
}
