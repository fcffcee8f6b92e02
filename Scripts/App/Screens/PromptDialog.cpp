// App.PromptDialog: the rate and feedback prompts shown through the dialog box.

#include "Scripts/App/Screens/PromptDialog.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Screens/DialogBox.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

namespace App
{
namespace
{
// Shows rate and feedback prompts in the dialog box and routes the answer back by key. Install
// points the prompt host at Queue and Status. Queue translates the texts, creates a listener that
// holds the untranslated keys and shows the request; OnAnswer later turns the pressed label back
// into its key and calls the review or feedback handler. When no live box exists, Queue and Status
// write to the log instead.
void PromptDialogLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }

kavrin::String* PromptDialogText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

kavrin::String* PromptDialogTranslate(const std::string& key) { return Localizer_Translate(PromptDialogText(key)); }

// Gives null both for no instance and for one the engine's comparison treats as null, so callers
// need a single test.
DialogBox* PromptDialogBox()
{
    DialogBox* box = DialogBox_get_Instance();
    return box != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(box), nullptr) ? box : nullptr;
}

// What the prompt asks without a box: the request in the log, as the prompts do without a host.
void PromptDialogLogRequest(const RatePromptRequest& request)
{
    std::string buttons;
    for (const std::string& key : request.buttonKeys)
        buttons += (buttons.empty() ? "" : ", ") + key;
    PromptDialogLog("Prompt requested: " + request.titleKey + " (" + buttons + ")");
}
}

void PromptDialogAnswer_OnAnswer(PromptDialogAnswer* self, kavrin::String* label, kavrin::String* input)
{
    // The box passes the label as shown: the current translation of one of the keys.
    const std::string shown = ZolvaEngine::ScriptText(label);
    kavrin::String* key = nullptr;
    const uint32_t count = self->keys != nullptr ? kavrin_array_length(self->keys) : 0;
    // Translates each key again and compares it with the label. The search stops at the first
    // match, so buttons of one prompt need distinct translations: if two read the same, the
    // earlier key is reported.
    for (uint32_t i = 0; i < count && key == nullptr; ++i)
        if (ZolvaEngine::ScriptText(Localizer_Translate((*self->keys)[i])) == shown)
            key = (*self->keys)[i];
    if (key == nullptr)
    {
        PromptDialogLog("PromptDialog: the answer \"" + shown + "\" is none of the prompt's buttons; it is ignored.");
        return;
    }
    PromptDialogLog("PromptDialog: answered " + ZolvaEngine::ScriptText(key));
    // Only the feedback handler takes the input line's text; for a review prompt it is dropped.
    if (self->feedback)
        RatePrompt_OnFeedbackButton(key, input);
    else
        RatePrompt_OnReviewButton(key);
}

void PromptDialog_Queue(const RatePromptRequest& request)
{
    DialogBox* box = PromptDialogBox();
    if (box == nullptr)
    {
        PromptDialogLogRequest(request);
        return;
    }
    // The feedback prompt's fourth button sends the address typed into its input line: it is the
    // box's extra button, which does not close the box, so a wrong address can be reported on the
    // status line while the prompt stays open.
    const bool feedback = request.kind == RatePromptKind::Feedback;
    // A feedback prompt with four keys gets three normal labels, and the key at index 3 becomes
    // the extra button. A feedback prompt with another number of keys, or a review prompt with
    // four, keeps all its keys as normal buttons.
    const size_t answers = feedback && request.buttonKeys.size() == 4 ? 3 : request.buttonKeys.size();
    auto* labels = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, uint32_t(answers)));
    for (size_t i = 0; i < answers; ++i)
        (*labels)[uint32_t(i)] = PromptDialogTranslate(request.buttonKeys[i]);
    auto* answer = reinterpret_cast<PromptDialogAnswer*>(kavrin_object_new(App_PromptDialogAnswer));
    answer->feedback = feedback;
    // Holds every key, the extra button's included, so it can be longer than labels; OnAnswer can
    // then match that button's label too.
    answer->keys = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, uint32_t(request.buttonKeys.size())));
    for (size_t i = 0; i < request.buttonKeys.size(); ++i)
        (*answer->keys)[uint32_t(i)] = PromptDialogText(request.buttonKeys[i]);
    // The listener is a new object for each request, so a later prompt cannot change the keys an
    // earlier one is matched against. OnAnswer is found by name with two parameters and must stay
    // registered that way.
    auto* callback = reinterpret_cast<DialogCallback*>(
        kavrin_delegate_new(App_DialogCallback, &answer->header, kavrin_class_get_method_from_name(App_PromptDialogAnswer, "OnAnswer", 2)));
    DialogRequest* dialog =
        DialogRequest_New(PromptDialogTranslate(request.titleKey), PromptDialogTranslate(request.messageKey), labels, callback);
    // True only in the four-key feedback case, which is what makes index 3 valid below. The input
    // line starts empty with a translated hint.
    if (answers < request.buttonKeys.size())
    {
        DialogRequest_WithInput(dialog, kavrin_string_new(""), PromptDialogTranslate(kRateFeedbackAddressHint));
        DialogRequest_WithExtraButton(dialog, PromptDialogTranslate(request.buttonKeys[3]));
    }
    PromptDialogLog("PromptDialog: showing " + request.titleKey + " with " + std::to_string(answers) + " buttons");
    DialogBox_Show(box, DialogRequest_Clone(dialog));
}

void PromptDialog_Status(const char* key)
{
    DialogBox* box = PromptDialogBox();
    if (box == nullptr)
    {
        PromptDialogLog(std::string("Prompt status: ") + key);
        return;
    }
    // The key is handed over as it is; no translation happens on this side.
    DialogBox_ShowStatus(box, PromptDialogText(key), true);
}

void PromptDialog_Install()
{
    // This is a local copy, so the two new entries take effect only through RatePrompt_SetHost.
    RatePromptHost host = RatePrompt_GetHost();
    host.queuePrompt = &PromptDialog_Queue;
    host.setStatusText = &PromptDialog_Status;
    RatePrompt_SetHost(host);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PromptDialogAnswer, PromptDialogAnswer, kAppScriptAssembly, "internal sealed class App.PromptDialogAnswer")
    KAVRIN_FIELD(feedback, "public bool")
    KAVRIN_FIELD(keys, "public string[]")
    KAVRIN_METHOD(PromptDialogAnswer_OnAnswer, "public OnAnswer(label, input)")
KAVRIN_END_CLASS()
