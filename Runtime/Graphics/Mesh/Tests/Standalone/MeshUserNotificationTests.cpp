// The objects that use a mesh hear of its changes: the walk over the user list survives a user
// that unlinks itself while handling the message, bounds changes send their own message, and the
// mesh's destruction tells every user once. A handler is registered for a class of its own, which
// changes the process's message table, hence a program of its own.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    struct Heard
    {
        std::string message;
        Object* receiver;
        Mesh* mesh;
    };
    std::vector<Heard> gHeard;
    std::map<Object*, MeshUserNode*> gNodes;
    Object* gUnlinkOnFirstMessage = nullptr;

    void Record(Object* receiver, const char* message, MessageData& data)
    {
        gHeard.push_back({ message, receiver, data.GetPointer<Mesh>() });
        if (receiver == gUnlinkOnFirstMessage)
        {
            Mesh::RemoveObjectUser(*gNodes[receiver]);
            gUnlinkOnFirstMessage = nullptr;
        }
    }
    void OnModify(Object* r, int, MessageData& d) { Record(r, "OnDidModifyMesh", d); }
    void OnBounds(Object* r, int, MessageData& d) { Record(r, "OnDidModifyMeshBounds", d); }
    void OnDelete(Object* r, int, MessageData& d) { Record(r, "OnDidModifyMeshDelete", d); }

    class ObjectLayerWithMeshHandlers : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            GetMessageHandler().RegisterHandler(TypeOf<MeshFilter>(), kOnDidModifyMesh, &OnModify, nullptr);
            GetMessageHandler().RegisterHandler(TypeOf<MeshFilter>(), kOnDidModifyMeshBounds, &OnBounds, nullptr);
            GetMessageHandler().RegisterHandler(TypeOf<MeshFilter>(), kOnDidModifyMeshDelete, &OnDelete, nullptr);
            ObjectLayerInitializeGraphics();
        }
    };
    testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new ObjectLayerWithMeshHandlers);
}

TEST(MeshUsers, EveryUserHearsEvenWhenOneUnlinksItselfMidWalk)
{
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    ASSERT_NE(nullptr, mesh);
    MeshFilter* users[3];
    MeshUserNode nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        users[i] = CreateObjectFromCode<MeshFilter>();
        nodes[i].user = users[i];
        gNodes[users[i]] = &nodes[i];
        mesh->AddObjectUser(nodes[i]);
    }

    gUnlinkOnFirstMessage = users[0];
    const Vector3f p[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
    gHeard.clear();
    ASSERT_TRUE(mesh->SetVertices(p, 3)); // a new count: geometry message, then bounds message
    ASSERT_EQ(5u, gHeard.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ("OnDidModifyMesh", gHeard[i].message);
        EXPECT_EQ(users[i], gHeard[i].receiver);
        EXPECT_EQ(mesh, gHeard[i].mesh);
    }
    // The first user left during the walk: the bounds message reaches the other two.
    EXPECT_EQ("OnDidModifyMeshBounds", gHeard[3].message);
    EXPECT_EQ(users[1], gHeard[3].receiver);
    EXPECT_EQ(users[2], gHeard[4].receiver);
    EXPECT_FALSE(nodes[0].IsInList());

    gHeard.clear();
    const uint32_t indices[3] = { 0, 1, 2 };
    ASSERT_TRUE(mesh->SetSubMeshIndices(indices, 3, 0, kPrimitiveTriangles, Mesh::SkipSubMeshBounds));
    ASSERT_EQ(2u, gHeard.size());
    EXPECT_EQ("OnDidModifyMesh", gHeard[0].message);

    // Destruction: one delete message per user, and the list is emptied.
    gHeard.clear();
    DestroySingleObject(mesh);
    ASSERT_EQ(2u, gHeard.size());
    EXPECT_EQ("OnDidModifyMeshDelete", gHeard[0].message);
    EXPECT_FALSE(nodes[1].IsInList());
    EXPECT_FALSE(nodes[2].IsInList());
    for (MeshFilter* user : users)
        DestroySingleObject(user);
}
