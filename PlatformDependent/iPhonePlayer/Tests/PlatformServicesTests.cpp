/*
 * Checks the shell-facing calls for local notifications, string dictionaries, remote notification
 * records and crash context slots. Ownership is tested through live-object counts: each count is
 * read at the start and compared again once the objects under test have been released. The crash
 * context test drives the global callbacks by hand and shows that the stored text changes only
 * between registering and unregistering.
 */
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

#include "Platform/Notifications/PlatformNotification.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using zplatform::PlatformDictionary;
using zplatform::PlatformNotification;

TEST(PlatformServices, ReceivedNotificationsAreKeptInOrderAndSlotsReleaseTheirs)
{
    // The count is for the whole process, so later checks are relative to this value and not to
    // zero.
    const int liveBefore = zplatform::GetLivePlatformNotificationCount();
    PlatformNotification* first = PlatformNotification::Create("first", 1.0);
    PlatformNotification* second = PlatformNotification::Create("second", 2.0);
    ZolvaReceiveLocalNotification(first);
    // A null notification is skipped and takes no place in the list: the count below is 2, and
    // "second" sits at index 1.
    ZolvaReceiveLocalNotification(nullptr);
    ZolvaReceiveLocalNotification(second);
    // The shell lets go of its own references; the list keeps the notifications.
    first->Release();
    second->Release();
    ASSERT_EQ(2, ZolvaGetReceivedLocalNotificationCount());
    EXPECT_EQ("first", ZolvaGetReceivedLocalNotification(0)->GetAlertBody());
    EXPECT_EQ("second", ZolvaGetReceivedLocalNotification(1)->GetAlertBody());
    EXPECT_EQ(nullptr, ZolvaGetReceivedLocalNotification(2));

    // A script object's slot holds its own reference; destroying it clears the slot and drops it.
    PlatformNotification* slot = ZolvaGetReceivedLocalNotification(0);
    slot->Retain();
    ZolvaDestroyLocalNotification(&slot);
    EXPECT_EQ(nullptr, slot);
    // The slot is already null here, so this call must release nothing. A second release would
    // take away the list's own reference and the count would fall below liveBefore + 2.
    ZolvaDestroyLocalNotification(&slot);
    EXPECT_EQ(liveBefore + 2, zplatform::GetLivePlatformNotificationCount()) << "the list still holds both";

    ZolvaClearReceivedLocalNotificationsForTests();
    EXPECT_EQ(liveBefore, zplatform::GetLivePlatformNotificationCount());
}

TEST(PlatformServices, DictionariesAndRemoteNotificationRecords)
{
    const int liveBefore = zplatform::GetLivePlatformDictionaryCount();
    PlatformDictionary* headers = ZolvaNewPlatformDictionary(4);
    ZolvaPlatformDictionarySetString(headers, core::string("Content-Type"), core::string("text/plain"));
    // Setting a key again replaces its value. After both calls the count is 1 and the value is
    // "application/json".
    ZolvaPlatformDictionarySetString(headers, core::string("Content-Type"), core::string("application/json"));
    ZolvaPlatformDictionarySetString(nullptr, core::string("ignored"), core::string("x"));
    ASSERT_NE(nullptr, headers->GetString("Content-Type"));
    EXPECT_EQ("application/json", *headers->GetString("Content-Type"));
    EXPECT_EQ(1u, headers->GetCount());

    RemoteNotificationRecord record;
    record.alertBody = core::string("hello");
    record.category = core::string("news");
    // The record takes over the only reference to the dictionary. Destroying the record drops it,
    // so headers must not be used or released afterwards.
    record.userInfo = headers;
    ZolvaDestroyRemoteNotification(&record);
    EXPECT_EQ(nullptr, record.userInfo);
    EXPECT_TRUE(record.alertBody.empty());
    EXPECT_TRUE(record.category.empty());
    EXPECT_EQ(liveBefore, zplatform::GetLivePlatformDictionaryCount()) << "the record's dictionary was released";
}

TEST(PlatformServices, CrashContextSlotsFillOnlyWhileTheCallbacksAreRegistered)
{
    GetGraphicsCaps().rendererString = core::string("llvmpipe (LLVM 15.0.6, 256 bits)");
    int client = 0;

    ZolvaRegisterCrashContextCallbacks();
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    // The identifiers are stored by position: "session-1" is read back at index 0 and "unknown" at
    // index 2. The text "unknown" is kept like any other.
    GetAnalyticsClientReadyCallbacks().Invoke(&client, "session-1", "user-2", "unknown");
    EXPECT_STREQ("llvmpipe (LLVM 15.0.6, 256 bits)", ZolvaGetCrashContextGraphicsText());
    EXPECT_STREQ("session-1", ZolvaGetCrashContextAnalyticsIdentifier(0));
    EXPECT_STREQ("unknown", ZolvaGetCrashContextAnalyticsIdentifier(2));
    EXPECT_EQ(&client, ZolvaGetCrashContextAnalyticsClient());

    // After runtime cleanup nothing is stored any more.
    ZolvaUnregisterCrashContextCallbacks();
    // Both callbacks are invoked again with different values, so a handler that was still
    // registered would show up as changed text.
    GetGraphicsCaps().rendererString = core::string("another");
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    GetAnalyticsClientReadyCallbacks().Invoke(nullptr, "session-9", "user-9", "id-9");
    EXPECT_STREQ("llvmpipe (LLVM 15.0.6, 256 bits)", ZolvaGetCrashContextGraphicsText());
    EXPECT_STREQ("session-1", ZolvaGetCrashContextAnalyticsIdentifier(0));
    // The graphics caps are global, so the made-up renderer name is taken out before other tests
    // run.
    GetGraphicsCaps().rendererString = core::string();
}
