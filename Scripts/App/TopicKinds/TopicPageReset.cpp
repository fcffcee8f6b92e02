// App.TopicPageReset: on the topic screen's object, it puts back what a topic kind changed outside
// the screen when the screen goes away (closed, or its page left): a part a part-selection row lit
// gets its own colours again.

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicKinds/PartSelectionTopic.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
struct TopicPageReset
{
    ZolvaEngine::MonoBehaviour base;
};

void TopicPageReset_OnDisable(TopicPageReset*) { PartSelection_Light(nullptr, ZolvaEngine::Color{}); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TopicPageReset, TopicPageReset, kAppScriptAssembly, "public class App.TopicPageReset : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(TopicPageReset_OnDisable, "private OnDisable()")
KAVRIN_END_CLASS()
