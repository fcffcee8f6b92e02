#pragma once

// App.PromptDialog: the rate and feedback prompts' queue is the one dialog box. Installed by the
// box's Awake, it shows a queued prompt through DialogBox.Show with the prompt's texts translated
// and hands the pressed button's key (not its translated label) to the prompt's handler; a status
// text of the prompts (a wrong address) goes to the box's status line. Without a live box the
// prompts keep logging their requests.

#include "Scripts/App/Services/RatePrompt.h"

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
// The listener of one shown prompt: the keys its labels were translated from.
struct PromptDialogAnswer
{
    kavrin::Object header;
    bool feedback;
    kavrin::ArrayOf<kavrin::String*>* keys;
};

// The label as shown, the input line's text.
void PromptDialogAnswer_OnAnswer(PromptDialogAnswer* self, kavrin::String* label, kavrin::String* input);

// Sets the prompts' queue and status line to the dialog box, keeping the rest of their host.
void PromptDialog_Install();
void PromptDialog_Queue(const RatePromptRequest& request);
void PromptDialog_Status(const char* key);
}

KAVRIN_DECLARE_CLASS(App_PromptDialogAnswer);
