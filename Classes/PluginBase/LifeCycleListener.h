#pragma once

// Shell notifications for plug-ins: the names the shell posts, and the three listener kinds that
// subscribe an object to whichever of them it handles (a listener "responds" to a notification
// when its handler for it is set).

#include "Platform/UIKit/NotificationCenter.h"

#include <functional>

using ShellNotificationHandler = std::function<void(const uikit::Notification&)>;

extern const char* const kZolvaViewWillLayoutSubviews;
extern const char* const kZolvaViewDidLayoutSubviews;
extern const char* const kZolvaViewWillDisappear;
extern const char* const kZolvaViewDidDisappear;
extern const char* const kZolvaViewWillAppear;
extern const char* const kZolvaViewDidAppear;
extern const char* const kZolvaInterfaceWillChangeOrientation;
extern const char* const kZolvaInterfaceDidChangeOrientation;
extern const char* const kZolvaOnOpenURL;
extern const char* const kZolvaDidReceiveLocalNotification;
extern const char* const kZolvaDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kZolvaDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kZolvaDidReceiveRemoteNotification;

struct ZolvaViewControllerListener
{
    ShellNotificationHandler viewWillLayoutSubviews, viewDidLayoutSubviews, viewWillDisappear, viewDidDisappear, viewWillAppear,
        viewDidAppear, interfaceWillChangeOrientation, interfaceDidChangeOrientation;
};

struct LifeCycleListener
{
    virtual ~LifeCycleListener() = default;
    ShellNotificationHandler didFinishLaunching, didBecomeActive, willResignActive, didEnterBackground, willEnterForeground, willTerminate;
};

struct AppDelegateListener : LifeCycleListener
{
    ShellNotificationHandler didRegisterForRemoteNotificationsWithDeviceToken, didFailToRegisterForRemoteNotificationsWithError,
        didReceiveRemoteNotification, didReceiveLocalNotification, onOpenURL, applicationDidReceiveMemoryWarning,
        applicationSignificantTimeChange, applicationWillChangeStatusBarFrame, applicationWillChangeStatusBarOrientation;
};

// Posts with the application controller as sender.
void PostAppControllerNotification(const char* name, const uikit::UserInfo* userInfo);
// Posts with the controller's root view controller as sender.
void PostViewControllerNotification(const char* name);

void ZolvaRegisterViewControllerListener(ZolvaViewControllerListener* listener);
// Removes all eight names, whatever was subscribed.
void ZolvaUnregisterViewControllerListener(ZolvaViewControllerListener* listener);
void ZolvaRegisterLifeCycleListener(LifeCycleListener* listener);
void ZolvaRegisterAppDelegateListener(AppDelegateListener* listener);
void ZolvaUnregisterLifeCycleListener(LifeCycleListener* listener);
