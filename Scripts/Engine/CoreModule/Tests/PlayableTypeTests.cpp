// The playable type test compares the native side's playable type by identity.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

namespace ZolvaEngine
{
namespace Playables
{
// Redeclared here rather than included, so the order and types of these two fields have to agree
// with the definition that PlayableHandle_IsPlayableOfTypeOf is built with.
struct PlayableHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};
bool PlayableHandle_IsPlayableOfTypeOf(PlayableHandle* self, kavrin::Class* type);
}
}

namespace PlayableTypeTests
{
using ZolvaEngine::Playables::PlayableHandle;

// Handle 1 yields the type object of Object and handle 2 that of Component; any other value yields
// null. The version plays no part in the choice.
kavrin::corlib::TypeObject* FakePlayableType(PlayableHandle& handle)
{
    const char* names[] = {"Object", "Component"};
    if (handle.m_Handle < 1 || handle.m_Handle > 2)
        return nullptr;
    kavrin::Class* klass = scripttest::CoreClass(names[handle.m_Handle - 1]);
    return reinterpret_cast<kavrin::corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(klass)));
}

TEST(ScriptPlayableType, MatchesOnlyTheVeryType)
{
    // Registered ahead of the queries, which get their type through this binding text.
    kavrin::AddInternalCall("ZolvaEngine.Playables.PlayableHandle::GetPlayableType_Injected", &FakePlayableType);
    kavrin::Class* object = scripttest::CoreClass("Object");
    kavrin::Class* component = scripttest::CoreClass("Component");
    PlayableHandle plain{1, 1};
    PlayableHandle derived{2, 1};
    PlayableHandle invalid{0, -1};
    EXPECT_TRUE(ZolvaEngine::Playables::PlayableHandle_IsPlayableOfTypeOf(&plain, object));
    EXPECT_FALSE(ZolvaEngine::Playables::PlayableHandle_IsPlayableOfTypeOf(&derived, object)) << "a derived type does not match";
    EXPECT_TRUE(ZolvaEngine::Playables::PlayableHandle_IsPlayableOfTypeOf(&derived, component));
    EXPECT_FALSE(ZolvaEngine::Playables::PlayableHandle_IsPlayableOfTypeOf(&invalid, object));
}
}
