/*
 * Connects listener objects, which are sets of optional handler slots, to the default notification
 * center. A register call pairs slots with notification names, and Subscribe adds an observer for
 * each filled slot under the listener's address; the post functions send the shell's own
 * notifications by name. Observers keep pointers into the listener, so handlers are filled in
 * before registering, and the listener has to stay alive and in place until it is unregistered.
 * Removal goes by the same address that was used as owner.
 */
#include "Classes/PluginBase/LifeCycleListener.h"

#include "Classes/ZolvaAppController.h"

// The names down to kZolvaInterfaceDidChangeOrientation belong to view controller listeners, and
// the register and unregister functions both list them. The rest are used for app delegate
// listeners.
const char* const kZolvaViewWillLayoutSubviews = "kZolvaViewWillLayoutSubviews";
const char* const kZolvaViewDidLayoutSubviews = "kZolvaViewDidLayoutSubviews";
const char* const kZolvaViewWillDisappear = "kZolvaViewWillDisappear";
const char* const kZolvaViewDidDisappear = "kZolvaViewDidDisappear";
const char* const kZolvaViewWillAppear = "kZolvaViewWillAppear";
const char* const kZolvaViewDidAppear = "kZolvaViewDidAppear";
const char* const kZolvaInterfaceWillChangeOrientation = "kZolvaInterfaceWillChangeOrientation";
const char* const kZolvaInterfaceDidChangeOrientation = "kZolvaInterfaceDidChangeOrientation";
const char* const kZolvaOnOpenURL = "kZolvaOnOpenURL";
const char* const kZolvaDidReceiveLocalNotification = "kZolvaDidReceiveLocalNotification";
const char* const kZolvaDidRegisterForRemoteNotificationsWithDeviceToken = "kZolvaDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kZolvaDidFailToRegisterForRemoteNotificationsWithError = "kZolvaDidFailToRegisterForRemoteNotificationsWithError";
const char* const kZolvaDidReceiveRemoteNotification = "kZolvaDidReceiveRemoteNotification";

namespace
{
    // Pairs a notification with the address of a slot inside the listener, not with a copy of the
    // handler.
    struct Subscription
    {
        ShellNotificationHandler* handler;
        const char* name;
    };

    // The owner is the key for later removal. No record of earlier calls is kept here, so
    // registering a listener twice is not detected at this level.
    void Subscribe(const void* owner, std::initializer_list<Subscription> table)
    {
        // A slot that is empty now gets no observer, so a handler assigned after registration is
        // not heard. A handler that replaces one already set is picked up, since the slot is read
        // at delivery.
        for (const Subscription& s : table)
            if (*s.handler)
            {
                // The slot's address is copied out for the lambda to capture by value. The table
                // is a temporary of the register call, so a captured reference to its entry would
                // dangle by the time a notification arrives.
                ShellNotificationHandler* handler = s.handler;
                uikit::NotificationCenter::Default().AddObserver(owner, s.name, nullptr, [handler](const uikit::Notification& n) {
                    // Checked again at delivery because the slot may have been cleared since
                    // registration; calling an empty handler would fail.
                    if (*handler)
                        (*handler)(n);
                });
            }
    }

    // Shared by both kinds of listener that have these slots. The parameter type makes the owner
    // the LifeCycleListener address, even for an AppDelegateListener.
    void SubscribeLifeCycle(LifeCycleListener* l)
    {
        Subscribe(l, {{&l->didFinishLaunching, uikit::kApplicationDidFinishLaunchingNotification},
                      {&l->didBecomeActive, uikit::kApplicationDidBecomeActiveNotification},
                      {&l->willResignActive, uikit::kApplicationWillResignActiveNotification},
                      {&l->didEnterBackground, uikit::kApplicationDidEnterBackgroundNotification},
                      {&l->willEnterForeground, uikit::kApplicationWillEnterForegroundNotification},
                      {&l->willTerminate, uikit::kApplicationWillTerminateNotification}});
    }
}

void PostAppControllerNotification(const char* name, const uikit::UserInfo* userInfo)
{
    uikit::NotificationCenter::Default().Post(name, GetAppController(), userInfo);
}

void PostViewControllerNotification(const char* name)
{
    ZolvaAppController* controller = GetAppController();
    // Without an app controller the notification is still posted, with a null sender.
    uikit::NotificationCenter::Default().Post(name, controller != nullptr ? controller->rootViewController() : nullptr);
}

void ZolvaRegisterViewControllerListener(ZolvaViewControllerListener* l)
{
    Subscribe(l, {{&l->viewWillLayoutSubviews, kZolvaViewWillLayoutSubviews},
                  {&l->viewDidLayoutSubviews, kZolvaViewDidLayoutSubviews},
                  {&l->viewWillDisappear, kZolvaViewWillDisappear},
                  {&l->viewDidDisappear, kZolvaViewDidDisappear},
                  {&l->viewWillAppear, kZolvaViewWillAppear},
                  {&l->viewDidAppear, kZolvaViewDidAppear},
                  {&l->interfaceWillChangeOrientation, kZolvaInterfaceWillChangeOrientation},
                  {&l->interfaceDidChangeOrientation, kZolvaInterfaceDidChangeOrientation}});
}

// Removes by name, so other observers under the same owner stay. A notification added to the
// register table has to be added here too, or its observer would outlive the listener's
// registration.
void ZolvaUnregisterViewControllerListener(ZolvaViewControllerListener* l)
{
    for (const char* name : {kZolvaViewWillLayoutSubviews, kZolvaViewDidLayoutSubviews, kZolvaViewWillDisappear, kZolvaViewDidDisappear,
                             kZolvaViewWillAppear, kZolvaViewDidAppear, kZolvaInterfaceWillChangeOrientation, kZolvaInterfaceDidChangeOrientation})
        uikit::NotificationCenter::Default().RemoveObserver(l, name);
}

void ZolvaRegisterLifeCycleListener(LifeCycleListener* l)
{
    SubscribeLifeCycle(l);
}

void ZolvaRegisterAppDelegateListener(AppDelegateListener* l)
{
    SubscribeLifeCycle(l);
    // The cast keeps the owner equal to the one SubscribeLifeCycle used. Subscribe takes a void
    // pointer, and a derived address can differ from its base address;
    // ZolvaUnregisterLifeCycleListener would then miss these observers.
    Subscribe(static_cast<LifeCycleListener*>(l),
              {{&l->didRegisterForRemoteNotificationsWithDeviceToken, kZolvaDidRegisterForRemoteNotificationsWithDeviceToken},
               {&l->didFailToRegisterForRemoteNotificationsWithError, kZolvaDidFailToRegisterForRemoteNotificationsWithError},
               {&l->didReceiveRemoteNotification, kZolvaDidReceiveRemoteNotification},
               {&l->didReceiveLocalNotification, kZolvaDidReceiveLocalNotification},
               {&l->onOpenURL, kZolvaOnOpenURL},
               {&l->applicationDidReceiveMemoryWarning, uikit::kApplicationDidReceiveMemoryWarningNotification},
               {&l->applicationSignificantTimeChange, uikit::kApplicationSignificantTimeChangeNotification},
               {&l->applicationWillChangeStatusBarFrame, uikit::kApplicationWillChangeStatusBarFrameNotification},
               {&l->applicationWillChangeStatusBarOrientation, uikit::kApplicationWillChangeStatusBarOrientationNotification}});
}

// Removal without a name covers whatever was added under this owner, so an AppDelegateListener
// passed here loses its additional subscriptions as well as the life cycle ones.
void ZolvaUnregisterLifeCycleListener(LifeCycleListener* l)
{
    uikit::NotificationCenter::Default().RemoveObserver(l);
}
