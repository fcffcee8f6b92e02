// The general pasteboard: one shared object, text replaced by each set, and an image-only
// pasteboard holding no text.

#include "Platform/UIKit/Pasteboard.h"

#include <gtest/gtest.h>

TEST(UIKitPasteboard, GeneralPasteboardKeepsTheLastTextAndAnImageLeavesNone)
{
    uikit::UIPasteboard& pasteboard = uikit::UIPasteboard::generalPasteboard();
    EXPECT_EQ(&pasteboard, &uikit::UIPasteboard::generalPasteboard());
    pasteboard.setString("first");
    pasteboard.setString("");
    EXPECT_TRUE(pasteboard.hasStrings()) << "an empty text is still text";
    EXPECT_EQ("", pasteboard.string());
    pasteboard.setString("\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ("\xE6\x97\xA5\xE6\x9C\xAC", pasteboard.string());
    pasteboard.setImageOnly();
    EXPECT_FALSE(pasteboard.hasStrings());
    EXPECT_EQ("", pasteboard.string());
    pasteboard.setString("");
}
