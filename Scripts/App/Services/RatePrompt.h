#pragma once

// App.RatePrompt: when to ask for a store review (R) and for feedback (F). Per prompt the
// preferences hold the version it was answered for (due while that differs from the current
// version), the date counting started, a start counter and a use counter. A prompt is asked once
// both counters passed 24 and 3 whole days passed; postponing starts the counting again, handling
// it ends the prompts until the version changes.
//
// What the prompts reach outside this class goes through a host (the prompt queue, analytics,
// the current language, the onboarding sequence, the feedback form's post); without one, requests
// are logged. The clock can be fixed for tests.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"

#include <string>
#include <vector>

namespace App
{
struct RatePrompt
{
    ZolvaEngine::MonoBehaviour base;
    bool paused;
};

// The preference keys.
inline constexpr const char kRateReviewVersionKey[] = "rate.review.version";
inline constexpr const char kRateReviewFirstDateKey[] = "rate.review.firstDate";
inline constexpr const char kRateReviewStartsKey[] = "rate.review.starts";
inline constexpr const char kRateReviewUsesKey[] = "rate.review.uses";
inline constexpr const char kRateFeedbackVersionKey[] = "rate.feedback.version";
inline constexpr const char kRateFeedbackFirstDateKey[] = "rate.feedback.firstDate";
inline constexpr const char kRateFeedbackStartsKey[] = "rate.feedback.starts";
inline constexpr const char kRateFeedbackUsesKey[] = "rate.feedback.uses";

// The prompt texts' keys (in the text tables). The handlers compare the chosen button with these
// keys.
inline constexpr const char kRateReviewTitle[] = "rate.prompt.title";
inline constexpr const char kRateReviewMessage[] = "rate.prompt.message";
inline constexpr const char kRateReviewRateButton[] = "rate.prompt.yes";
inline constexpr const char kRateReviewLaterButton[] = "rate.prompt.later";
inline constexpr const char kRateReviewNeverButton[] = "rate.prompt.never";
inline constexpr const char kRateFeedbackTitle[] = "rate.feedback.title";
inline constexpr const char kRateFeedbackMessage[] = "rate.feedback.message";
inline constexpr const char kRateFeedbackStoreButton[] = "rate.feedback.store";
inline constexpr const char kRateFeedbackDoneButton[] = "rate.feedback.done";
inline constexpr const char kRateFeedbackLaterButton[] = "rate.feedback.later";
inline constexpr const char kRateFeedbackSendButton[] = "rate.feedback.send";
inline constexpr const char kRateFeedbackAddressError[] = "rate.feedback.addressError";
// The placeholder of the feedback prompt's address line.
inline constexpr const char kRateFeedbackAddressHint[] = "rate.feedback.addressHint";

// Analytics.
inline constexpr const char kRateAnalyticsCategory[] = "Rating";
inline constexpr const char kRateReviewActionPrefix[] = "Review_";
inline constexpr const char kRateFeedbackDoneAction[] = "Feedback_Done";
inline constexpr const char kRateFeedbackLaterAction[] = "Feedback_Later";
inline constexpr const char kRateFeedbackSentAction[] = "Feedback_Sent";

// The review page's application id and the store and feedback addresses.
inline constexpr const char kRateApplicationId[] = "1100000001";
inline constexpr const char kRateStoreAddressStart[] = "https://apps.example.com/";
inline constexpr const char kRateStoreAddressEnd[] = "app/id1100000001";
inline constexpr const char kRateFeedbackFormAddress[] = "https://feedback.example.com/app/form";

enum class RatePromptKind
{
    Review,
    Feedback,
};

// One prompt asked of the prompt queue: keys of its title, message and buttons.
struct RatePromptRequest
{
    RatePromptKind kind;
    std::string titleKey;
    std::string messageKey;
    std::vector<std::string> buttonKeys;
};

struct RatePromptField
{
    std::string name;
    std::string value;
};

// What the prompts reach outside this class. A null member keeps the default: log the request
// (queue, event, status text, form), Application.version, Localizer.GetCurrentLanguage, no
// onboarding.
struct RatePromptHost
{
    void (*queuePrompt)(const RatePromptRequest& request);
    void (*logEvent)(const char* category, const std::string& action);
    std::string (*appVersion)();
    std::string (*currentLanguage)();
    // True when the onboarding is open; it then shows its next slide.
    bool (*showNextOnboardingSlide)();
    void (*setStatusText)(const char* key);
    void (*postForm)(const char* address, const std::vector<RatePromptField>& fields);
};
void RatePrompt_SetHost(const RatePromptHost& host);
const RatePromptHost& RatePrompt_GetHost();

// Engine callbacks.
void RatePrompt_Awake(RatePrompt* self);
void RatePrompt_Start(RatePrompt* self);
void RatePrompt_OnApplicationPause(RatePrompt* self, bool paused);

void RatePrompt_CountUse();
void RatePrompt_Evaluate();
// The onboarding's continue callback opens it (InputLock.OnRatePromptCallback).
void RatePrompt_ShowFeedbackPrompt();
void RatePrompt_PostponeReview();
void RatePrompt_PostponeFeedback();
void RatePrompt_MarkFeedbackHandled();
void RatePrompt_OpenReviewPage(RatePrompt* self);
void RatePrompt_OpenStorePage();
// The prompts' handlers: the chosen button's key (and the text entered in the feedback prompt).
void RatePrompt_OnReviewButton(kavrin::String* button);
void RatePrompt_OnFeedbackButton(kavrin::String* button, kavrin::String* enteredText);

// Whether a prompt is due: its handled version differs from the current one.
bool RatePrompt_IsReviewDue();
bool RatePrompt_IsFeedbackDue();

// Tests: a fixed "now" (ticks of local time; 0 goes back to the clock), the default host.
void RatePrompt_SetNowForTests(kavrin::Int64 ticks);
void RatePrompt_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_RatePrompt);
