// The guided tour's topic index and topic documents.

#include "Scripts/App/Onboarding/OnboardTopic.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Makes the tour's document objects and fills them from XML text resources. The constructors give
// every string and list field a non-null start value; the serializer then sets what the document
// names, guided by the class registrations at the end. A failed read comes back as null with one
// logged error, so callers have a single value to test.
KAVRIN_LIST_INSTANCE(List_AppOnboardSlide, App::OnboardSlide*, "App.OnboardSlide", App::kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppOnboardBullet, App::OnboardBullet*, "App.OnboardBullet", App::kAppScriptAssembly)

namespace App
{
namespace
{
// The class decides what the runtime creates and T only how the compiler sees it. The cast checks
// nothing, so a mismatched pair would still compile.
template <class T>
kavrin::List<T>* OnboardNewList(kavrin::Class* klass)
{
    return reinterpret_cast<kavrin::List<T>*>(kavrin_object_new(klass));
}

void OnboardLogError(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, text.c_str(), nullptr); }
}

void OnboardBullet_ctor(OnboardBullet* self)
{
    self->subtitle = kavrin_string_empty();
    self->icon = kavrin_string_empty();
    self->text = kavrin_string_empty();
    self->onlyInEnglish = kavrin_string_new(kOnboardOnlyInEnglishDefault);
}

void OnboardSlide_ctor(OnboardSlide* self)
{
    self->id = kavrin_string_empty();
    self->title = kavrin_string_empty();
    self->continue_callback = kavrin_string_empty();
    // An empty list rather than null, so a slide element with no bullets inside can be counted and
    // walked as zero items.
    self->bullets = OnboardNewList<OnboardBullet*>(List_AppOnboardBullet);
}

void OnboardTopic_ctor(OnboardTopic* self)
{
    self->id = kavrin_string_empty();
    self->slides = OnboardNewList<OnboardSlide*>(List_AppOnboardSlide);
}

kavrin::Object* OnboardTopic_ReadDocument(kavrin::String* path, kavrin::Class* klass)
{
    kavrin::Object* read = nullptr;
    // Tells two null results apart: the callback never ran because there is no such resource, or
    // it ran and the serializer gave nothing back.
    bool found = false;
    try
    {
        // The callback writes both locals by reference, and the lines below read them, so it has
        // to have run by the time this call returns.
        ResourceUtil_ReadXmlResource(path, [&](bcl::XmlReader* reader) {
            found = true;
            read = bcl::XmlSerializer_DeserializeReader(bcl::XmlSerializer_New(klass), reader);
        });
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        OnboardLogError("Onboarding: the document '" + ZolvaEngine::ScriptText(path) + "' cannot be read: " +
                        (exception != nullptr ? ZolvaEngine::ScriptText(exception->_message) : std::string("unknown error")));
        // Leaving here keeps a raised read to one log entry, even if it was raised before `found`
        // was set.
        return nullptr;
    }
    if (!found)
        OnboardLogError("Onboarding: there is no document '" + ZolvaEngine::ScriptText(path) + "'");
    return read;
}
}

using namespace App;

// The field names registered here are also the attribute names in the XML. Renaming
// `continue_callback`, for instance, would break the match with existing documents.
KAVRIN_BEGIN_CLASS(App_OnboardBullet, OnboardBullet, kAppScriptAssembly, "public class App.OnboardBullet")
    KAVRIN_FIELD(subtitle, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(icon, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(text, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(onlyInEnglish, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_METHOD(OnboardBullet_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardSlide, OnboardSlide, kAppScriptAssembly, "public class App.OnboardSlide")
    KAVRIN_FIELD(id, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(title, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(continue_callback, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(bullets, "public System.Collections.Generic.List`1<App.OnboardBullet>")
    KAVRIN_METHOD(OnboardSlide_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardTopic, OnboardTopic, kAppScriptAssembly, "public class App.OnboardTopic")
    KAVRIN_FIELD(id, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(slides, "public System.Collections.Generic.List`1<App.OnboardSlide>")
    KAVRIN_METHOD(OnboardTopic_ctor, "public .ctor()")
KAVRIN_END_CLASS()
