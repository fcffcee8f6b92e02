// App.MatchesId: the wanted identifier of a find-by-identifier.

#include "Scripts/App/Base/MatchesId.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Builds the managed object that carries a wanted identifier for the header's template to compare
// with an item's own; a null id is kept and matches a null one.
MatchesId* MatchesId_New(kavrin::String* id)
{
    auto* made = reinterpret_cast<MatchesId*>(kavrin_object_new(App_MatchesId));
    made->id = id;
    return made;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_MatchesId, MatchesId, kAppScriptAssembly, "public sealed class App.MatchesId")
    KAVRIN_FIELD(id, "public string")
KAVRIN_END_CLASS()
