// The component dependency tables against the engine's own classes: requirement pairs, their
// inheritance, the conflict pairs in both directions and the classes that allow several instances.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A class derived from a class with requirements (and from one with conflicts).
class DepMeshFilterChild : public MeshFilter
{
    ZOLVA_DECLARE_CLASS(DepMeshFilterChild, MeshFilter)
public:
    DepMeshFilterChild(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

// The requirement cases look this class up by name, so it has to be registered before they run.
ZOLVA_IMPLEMENT_CLASS(DepMeshFilterChild, 912101, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(DepMeshFilterChild, "Test");

namespace
{
    // Adds membership checks on the returned sets. They search linearly and do not depend on the
    // order of a set, which has a test of its own.
    class ComponentDependencyTablesTest : public ObjectOperationsFixture
    {
    protected:
        static bool Contains(const ComponentTypeSet& set, const RTTI* type)
        {
            return std::find(set.begin(), set.end(), type) != set.end();
        }
        // Resolves the name through the registry and then compares RTTI pointers. A name that
        // resolves to null could match only a null entry, so a misspelt name makes a positive
        // check fail but lets a negative one pass.
        static bool Contains(const ComponentTypeSet& set, const char* name)
        {
            return Contains(set, GetClassRegistry().FindRTTIByName(name));
        }
    };

    TEST_F(ComponentDependencyTablesTest, RequirementsReachTheNamedClassAndEveryDerivedClass)
    {
        // Each row checks one required class by membership, so further requirements of the same
        // component do not make a row fail.
        struct Case
        {
            const char* component;
            const char* required;
        };
        // Listed classes, and classes that have their requirements only through a base class.
        const Case cases[] = {
            {"Camera", "Transform"},        {"Light", "Transform"},         {"FlareLayer", "Camera"},
            {"GUILayer", "Camera"},         {"MeshFilter", "Transform"},    {"MeshRenderer", "Transform"},
            {"GUIElement", "Transform"},    {"GUIText", "Transform"},       {"AudioSource", "Transform"},
            {"AudioListener", "Transform"}, {"EdgeCollider2D", "Transform"}, {"PolygonCollider2D", "Transform"},
            {"DepMeshFilterChild", "Transform"}, {"SkinnedMeshRenderer", "Transform"},
        };
        for (const Case& c : cases)
        {
            const RTTI* type = GetClassRegistry().FindRTTIByName(c.component);
            // Guards the dereference in the next line. It also ends the whole test at the first
            // unknown class, so the rows after it are not tried; the streamed name tells which row
            // it was.
            ASSERT_NE(nullptr, type) << c.component;
            EXPECT_TRUE(Contains(GetRequiredComponents(*type), c.required)) << c.component << " requires " << c.required;
        }
        // Nothing is required where nothing is listed, and a base class does not inherit from
        // its derived classes.
        EXPECT_TRUE(GetRequiredComponents(*TypeOf<Transform>()).empty());
        EXPECT_FALSE(Contains(GetRequiredComponents(*TypeOf<Behaviour>()), "Transform"));
        // A class that others require must not end up requiring itself.
        EXPECT_FALSE(Contains(GetRequiredComponents(*TypeOf<OpsRequired>()), TypeOf<OpsRequired>()));
    }

    TEST_F(ComponentDependencyTablesTest, SetsAreSortedWithoutDuplicates)
    {
        // MeshRenderer gets Transform twice (its own pair and Renderer's).
        const ComponentTypeSet& required = GetRequiredComponents(*TypeOf<MeshRenderer>());
        // Counts instead of testing membership, because a repeated entry would still be found by a
        // plain search.
        EXPECT_EQ(1, std::count(required.begin(), required.end(), TypeOf<Transform>()));
        const ComponentTypeSet& conflicts = GetConflictingComponents(*TypeOf<SkinnedMeshRenderer>());
        // The elements are RTTI pointers, so the order is that of their addresses. It has nothing
        // to do with class names and may differ between builds.
        EXPECT_TRUE(std::is_sorted(conflicts.begin(), conflicts.end()));
        // Finds equal neighbours only, which is enough to rule out duplicates because the set was
        // just shown to be sorted.
        EXPECT_EQ(conflicts.end(), std::adjacent_find(conflicts.begin(), conflicts.end()));
        // The two are MeshFilter and MeshRenderer. DepMeshFilterChild is registered and conflicts
        // as well, yet it is not listed here: the set holds the classes named in the pairs, not
        // the classes derived from them.
        EXPECT_EQ(2u, conflicts.size());
    }

    TEST_F(ComponentDependencyTablesTest, ConflictPairsHoldInBothDirectionsAndForDerivedClasses)
    {
        const RTTI* skinned = TypeOf<SkinnedMeshRenderer>();
        EXPECT_TRUE(Contains(GetConflictingComponents(*skinned), TypeOf<MeshFilter>()));
        EXPECT_TRUE(Contains(GetConflictingComponents(*skinned), TypeOf<MeshRenderer>()));
        EXPECT_TRUE(Contains(GetConflictingComponents(*TypeOf<MeshFilter>()), skinned));
        EXPECT_TRUE(Contains(GetConflictingComponents(*TypeOf<MeshRenderer>()), skinned));
        // The derived class gets the conflict from MeshFilter, just as requirements are inherited.
        EXPECT_TRUE(Contains(GetConflictingComponents(*TypeOf<DepMeshFilterChild>()), skinned));
        // A pair naming a class that is not registered adds nothing.
        EXPECT_TRUE(GetConflictingComponents(*TypeOf<EdgeCollider2D>()).empty());

        GameObject& go = MakeObject("go");
        // First direction: the filter is already present and the skinned renderer is refused. The
        // second game object tries the reverse order with the derived filter, so neither order of
        // adding gets around the conflict.
        ASSERT_NE(nullptr, ::AddComponent(go, TypeOf<MeshFilter>()));
        core::string error;
        EXPECT_EQ(nullptr, ::AddComponent(go, skinned, nullptr, &error));
        // The text names the class being added, then the game object, then the conflicting class
        // that is already there. The comparison is exact, so a change of wording has to be made
        // here too.
        EXPECT_EQ("Can't add component 'SkinnedMeshRenderer' to go because it conflicts with the existing 'MeshFilter' derived component!",
                  std::string(error.c_str()));
        GameObject& other = MakeObject("other");
        ASSERT_NE(nullptr, ::AddComponent(other, skinned));
        // Reuses the string of the earlier failure. The exact comparison below therefore also
        // shows that a new error replaces the old text and is not appended to it.
        EXPECT_EQ(nullptr, ::AddComponent(other, TypeOf<DepMeshFilterChild>(), nullptr, &error));
        EXPECT_EQ("Can't add component 'DepMeshFilterChild' to other because it conflicts with the existing 'SkinnedMeshRenderer' derived component!",
                  std::string(error.c_str()));
    }

    TEST_F(ComponentDependencyTablesTest, SeveralInstancesOfTheListedClassesOnlyAndByExactClass)
    {
        // A new game object is made for each type, so the types cannot conflict with each other or
        // add to each other's component count.
        for (const RTTI* type : {TypeOf<AudioSource>(), TypeOf<EdgeCollider2D>(), TypeOf<PolygonCollider2D>()})
        {
            EXPECT_TRUE(IsMultipleComponentAllowed(*type)) << type->className;
            GameObject& go = MakeObject("go");
            core::string error;
            ASSERT_NE(nullptr, ::AddComponent(go, type, nullptr, &error)) << error.c_str();
            EXPECT_NE(nullptr, ::AddComponent(go, type, nullptr, &error)) << type->className << ": " << error.c_str();
            // The Transform plus the two instances.
            EXPECT_EQ(3u, go.GetComponentCount()) << type->className;
        }
        // Not inherited: a listed base class does not let its derived classes in twice, nor the other way.
        EXPECT_TRUE(IsMultipleComponentAllowed(*TypeOf<MonoBehaviour>()));
        EXPECT_FALSE(IsMultipleComponentAllowed(*TypeOf<Collider2D>()));
        EXPECT_FALSE(IsMultipleComponentAllowed(*TypeOf<AudioBehaviour>()));
        for (const RTTI* type : {TypeOf<AudioListener>(), TypeOf<Camera>(), TypeOf<MeshFilter>()})
        {
            EXPECT_FALSE(IsMultipleComponentAllowed(*type)) << type->className;
            GameObject& go = MakeObject("go");
            core::string error;
            // The first add has to succeed, otherwise the refusal of the second would say nothing
            // about repeated instances.
            ASSERT_NE(nullptr, ::AddComponent(go, type, nullptr, &error)) << error.c_str();
            EXPECT_EQ(nullptr, ::AddComponent(go, type, nullptr, &error)) << type->className;
        }
    }

    TEST_F(ComponentDependencyTablesTest, TheFirstQueryBuildsAndLaterQueriesKeepTheTables)
    {
        // Earlier tests may already have built the tables, so they are dropped first to make the
        // result independent of test order.
        ComponentRequirements::Invalidate();
        EXPECT_FALSE(AreComponentDependencyTablesBuilt());
        // Used here as the trigger: a question about multiple instances is enough to build the
        // tables, without asking for requirements first.
        EXPECT_FALSE(IsMultipleComponentAllowed(*TypeOf<Camera>()));
        ASSERT_TRUE(AreComponentDependencyTablesBuilt());
        // Compares the address of the set, not its contents. The same object must be handed out
        // again, also after a query for conflicts, so a reference obtained earlier stays usable
        // across later queries.
        const ComponentTypeSet* first = &GetRequiredComponents(*TypeOf<Camera>());
        EXPECT_EQ(first, &GetRequiredComponents(*TypeOf<Camera>()));
        GetConflictingComponents(*TypeOf<Camera>());
        EXPECT_EQ(first, &GetRequiredComponents(*TypeOf<Camera>()));
    }
}
