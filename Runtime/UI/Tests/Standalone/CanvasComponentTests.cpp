// The native canvas without drawing: its serialized form, nesting and the canvas manager's lists,
// the sorting and scale setters, screen-space rect driving, canvas-group alpha, the canvas
// renderer's dirty masks and record copies, the frame hooks and the rect transform utility.
// Runs in its own process: the object layer and the canvas manager are process-wide.

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Runs a test's action once when its game object is told that a rect changed size: the
// message the canvas walks send to receivers that may add or remove canvases meanwhile.
class CanvasListChanger : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(CanvasListChanger, Zolva::Component)
public:
    CanvasListChanger(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // The handler below is not virtual; this registration is what ties the message to it. Without
    // it the message would pass the component by and the walk test's receiver would never run.
    static void InitializeClass()
    {
        REGISTER_MESSAGE_VOID(CanvasListChanger, kOnRectTransformDimensionsChange, OnRectTransformDimensionsChange);
    }
    // The handler is armed for one run: a test fills action, the next message runs it, and later
    // messages return at once until a test fills it again. This lets the component sit on objects
    // that get the same message for other reasons.
    void OnRectTransformDimensionsChange()
    {
        if (!action)
            return;
        // The action is taken out and the member cleared before the call, because the action
        // itself creates and resizes canvases and may send this message again. A nested message
        // then finds action empty and returns. The explicit nullptr is needed since a moved-from
        // std::function is left in an unspecified state.
        std::function<void()> run = std::move(action);
        action = nullptr;
        run();
        // Counted after the call, so the number tells of actions that ran to their end.
        ++ran;
    }
    // Empty means the message is ignored. What the function captures by reference must live until
    // the message arrives.
    std::function<void()> action;
    int ran = 0;
};
ZOLVA_IMPLEMENT_CLASS(CanvasListChanger, 912410, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(CanvasListChanger, "Test");

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasManager;
using UI::CanvasRenderer;

namespace
{
// Gives -1 when the sheet holds no float of that name. The tests expect 3, 4 or 8, so a property
// that was never set fails their comparison instead of reading as a plausible value.
float CanvasTestGlobalFloat(ShaderPropertySheet& sheet, int name)
{
    const int index = sheet.FindPropertyIndex(name, ShaderPropertySheet::kFloat);
    return index >= 0 ? sheet.GetFloat(index) : -1.0f;
}

// The recording device, keeping the bytes written into its buffers so that a rebuild's vertices
// can be read back.
class CanvasTestDevice : public RecordingGfxDevice
{
public:
    // The plain buffer type with its contents added. Since CreateBuffer makes this type for each
    // buffer of the device, a test may cast any buffer it gets from a canvas down to it.
    struct Buffer : GfxBuffer
    {
        std::vector<uint8_t> bytes;
    };
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        Buffer* buffer = new Buffer();
        buffer->desc = desc;
        // Sized once and filled with zeros. The vector is never resized afterwards, so pointers
        // handed out by BeginBufferWrite stay valid until the buffer is deleted.
        buffer->bytes.assign(desc.size, 0);
        return buffer;
    }
    // The cast gives delete the type that CreateBuffer allocated, so the byte vector is released
    // whatever kind of destructor the base has.
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<Buffer*>(buffer); }
    // Nothing is stored here: bytes show up in a Buffer only when they are written through
    // BeginBufferWrite.
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    // Hands out a pointer straight into the stored bytes, so what the caller writes is kept at
    // once and EndBufferWrite has nothing to copy.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // A write may end exactly at the end of the buffer. In a buffer of 96 bytes, offset 72
        // with size 24 is accepted, while offset 73 with the same size gets a null pointer.
        if (offset + size > static_cast<Buffer*>(buffer)->bytes.size())
            return nullptr;
        return static_cast<Buffer*>(buffer)->bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
};

class CanvasTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    // Tests change these directly. Nothing is notified of the change, so a test calls
    // UpdateCanvasRectTransform afterwards to make a canvas take up the new size.
    int width = 1920, height = 1080;
};

class CanvasTest : public ::testing::Test
{
protected:
    // The process-wide parts are created only if an earlier test has not already done so, and they
    // stay for later tests. The screen and the device belong to the fixture, so the installed ones
    // are saved here and put back in TearDown.
    void SetUp() override
    {
        EnsureObjectLayerForMeshTests();
        if (!IsJobSystemCreated())
            CreateJobSystem();
        if (GetTagManager() == nullptr)
        {
            TagManager* tags = CreateObjectFromCode<TagManager>();
            SetManagerInContext(ManagerContext::kTagManager, tags);
        }
        m_SavedScreen = GetScreenManagerPtr();
        SetScreenManager(&m_Screen);
        m_SavedDevice = GetGfxDevicePtr();
        SetGfxDevice(&m_Device);
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        // The frame hook test removes the process-wide canvas manager and creates it again.
        // Nothing here creates one, so a test that left it removed would be noticed at the start
        // of the next.
        ASSERT_NE(nullptr, UI::GetCanvasManager());
    }
    // The objects go first, while the test's device is still installed, because canvases may hold
    // buffers that m_Device created. Both saved pointers must be put back since m_Screen and
    // m_Device end with the fixture.
    void TearDown() override
    {
        DestroyObjects();
        SetScreenManager(m_SavedScreen);
        SetGfxDevice(m_SavedDevice);
    }

    void DestroyObjects()
    {
        // Newest first, so children made after their parents are destroyed before them. The list
        // holds ids and not pointers because an object may be gone already, destroyed by the test
        // or together with its parent; its id then resolves to null and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        // Emptied so that a second call does nothing. Tests that loop over cases call this at the
        // end of each round, and TearDown calls it again.
        m_Objects.clear();
    }
    // Makes an object that has a RectTransform, with up to two more components, and notes it for
    // destruction. The list of names handed to CreateGameObject ends at a null, so component2 has
    // an effect only when component is given too.
    GameObject& Node(const char* name, GameObject* parent, const char* component = nullptr, const char* component2 = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", component, component2, nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (parent != nullptr)
            Tf(*go).SetParent(&Tf(*parent), false);
        return *go;
    }
    // This finds the RectTransform that Node adds, through its base type. Like the three accessors
    // after it, it dereferences the result unchecked: the object must have been made with the
    // component asked for.
    static Transform& Tf(GameObject& go) { return *go.QueryComponent<Transform>(); }
    static UI::RectTransform& Rect(GameObject& go) { return *go.QueryComponent<UI::RectTransform>(); }
    static Canvas& CanvasOf(GameObject& go) { return *go.QueryComponent<Canvas>(); }
    static CanvasRenderer& RendererOf(GameObject& go) { return *go.QueryComponent<CanvasRenderer>(); }
    // Notes an object made without Node for destruction and passes it on, so creating and noting
    // fit into one expression. A canvas made this way has no game object, unlike one made through
    // Node.
    template<class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    // Searches the process-wide manager by address. Managers that a test builds for itself are not
    // looked at.
    static bool Listed(Canvas& canvas)
    {
        const std::vector<Canvas*>& list = UI::GetCanvasManager()->GetCanvases();
        return std::find(list.begin(), list.end(), &canvas) != list.end();
    }
    // Looks only at the direct nested list of the parent; a canvas nested two levels down is not
    // found.
    static bool NestedIn(Canvas& parent, Canvas& child)
    {
        const dynamic_array<Canvas*>& nested = parent.GetNestedCanvases();
        return std::find(nested.begin(), nested.end(), &child) != nested.end();
    }

    CanvasTestScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    CanvasTestDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    // Ids in order of creation, which DestroyObjects relies on when it walks backwards.
    std::vector<InstanceID> m_Objects;
};

// ---- serialized form ----

// The fields a Canvas stores, as one hand-written record.
std::vector<uint8_t> CanvasRecordBytes(int renderMode, int channels, int16_t sortingOrder)
{
    // The calls append the fields in stored order, 55 bytes in all: 12 for the game object, 4 for
    // the padded enabled byte, 4 for the mode, 12 for the camera, then 4 each for the distance,
    // the four flags, the bucket size, the channels and the layer, and at last 2 and 1.
    SerializationTests::LayoutBytes b;
    // A null reference: four bytes of file id followed directly by eight bytes of path id, with no
    // padding between them.
    b.U32(0).U32(0).U32(0); // m_GameObject
    // The single byte is padded to the next multiple of four, from 13 bytes to 16, so that the
    // render mode starts aligned.
    b.U8(1).Align();        // m_Enabled
    b.U32(uint32_t(renderMode));
    b.U32(0).U32(0).U32(0); // m_Camera
    b.F32(42.0f);           // m_PlaneDistance
    b.U8(1).U8(0).U8(1).U8(0); // pixel perfect, receives events, override sorting, override pixel perfect
    b.F32(0.25f);           // m_SortingBucketNormalizedSize
    b.U32(uint32_t(channels));
    b.U32(0);               // m_SortingLayerID
    // The cast keeps the bit pattern, so -7 is stored as 0xFFF9 and reads back as -7 from a signed
    // 16-bit field.
    b.U16(uint16_t(sortingOrder));
    b.U8(3);                // m_TargetDisplay, with no alignment after it
    return b.b;
}

// The layout of version 2: the same fields, older version number.
struct CanvasV2Layout
{
    DECLARE_SERIALIZE_NO_PPTR(Canvas)
    int32_t gameObjectFile = 0;
    // References are kept as bare file and path numbers. Both zero mean no object, so the layout
    // can be written without a real game object or camera.
    int64_t gameObjectPath = 0;
    uint8_t m_Enabled = 1;
    int32_t m_RenderMode = 0;
    int32_t cameraFile = 0;
    int64_t cameraPath = 0;
    float m_PlaneDistance = 0;
    uint8_t m_PixelPerfect = 0, m_ReceivesEvents = 0, m_OverrideSorting = 0, m_OverridePixelPerfect = 0;
    float m_SortingBucketNormalizedSize = 0;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;
};
struct CanvasV2PPtr
{
    DECLARE_SERIALIZE_NO_PPTR(PPtr<Camera>)
    int32_t* file;
    // Both members point into the layout that is being transferred, so values pass to and from its
    // fields directly. An instance is of use only while that layout lives.
    int64_t* path;
};
template<class T>
void CanvasV2PPtr::Transfer(T& transfer)
{
    transfer.Transfer(*file, "m_FileID");
    transfer.Transfer(*path, "m_PathID");
}
// The test runs this one routine twice, once to write the data and once to build the type tree.
// Order, names and version therefore agree between the two, and a field moved here moves in both.
template<class T>
void CanvasV2Layout::Transfer(T& transfer)
{
    // This number is what tells the reading canvas that the data is old and that its shader
    // channels need converting.
    transfer.SetVersion(2);
    CanvasV2PPtr go{&gameObjectFile, &gameObjectPath};
    transfer.Transfer(go, "m_GameObject");
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_RenderMode);
    CanvasV2PPtr camera{&cameraFile, &cameraPath};
    transfer.Transfer(camera, "m_Camera");
    TRANSFER(m_PlaneDistance);
    TRANSFER(m_PixelPerfect);
    TRANSFER(m_ReceivesEvents);
    TRANSFER(m_OverrideSorting);
    TRANSFER(m_OverridePixelPerfect);
    TRANSFER(m_SortingBucketNormalizedSize);
    TRANSFER(m_AdditionalShaderChannelsFlag);
    // Adds no bytes: the channels are a four-byte field that ends at offset 48, already a multiple
    // of four.
    transfer.Align();
    TRANSFER(m_SortingLayerID);
    TRANSFER(m_SortingOrder);
    TRANSFER(m_TargetDisplay);
}
}

TEST_F(CanvasTest, HandWrittenRecordReadsEveryFieldAndWritesTheSameBytes)
{
    const std::vector<uint8_t> bytes = CanvasRecordBytes(1, 9, -7);
    // RawRecord takes a pointer to non-const bytes. The cast does no harm here because the record
    // is only written out, never read into.
    SerializationTests::RawRecord raw{const_cast<std::vector<uint8_t>*>(&bytes)};
    WrittenData data;
    WriteRoutine(raw, "Canvas", data);
    Canvas& canvas = Keep(CreateObjectFromCode<Canvas>());
    // The count of bytes consumed must equal the record's length, so a field that is skipped, read
    // twice or wrongly padded shows up even where the values happen to agree.
    EXPECT_EQ(bytes.size(), ReadObject(canvas, data));
    // The stored mode is checked because GetRenderMode can differ from it: a camera canvas whose
    // camera does not resolve, as with the null reference here, reads as overlay.
    EXPECT_EQ(1, canvas.GetStoredRenderMode());
    EXPECT_EQ(42.0f, canvas.GetPlaneDistance());
    EXPECT_TRUE(canvas.GetPixelPerfect());
    EXPECT_FALSE(canvas.GetReceivesEvents());
    EXPECT_TRUE(canvas.GetOverrideSorting());
    EXPECT_EQ(0.25f, canvas.GetSortingBucketNormalizedSize());
    EXPECT_EQ(9, canvas.GetAdditionalShaderChannelsFlag());
    EXPECT_EQ(-7, canvas.GetSortingOrder());
    EXPECT_EQ(3, canvas.GetTargetDisplay());

    WrittenData again;
    WriteObject(canvas, again);
    const dynamic_array<uint8_t> written = again.Bytes();
    // Comparing whole byte vectors also covers what no getter shows, such as the padding after the
    // enabled byte and the end of the record right after the display.
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
}

TEST_F(CanvasTest, VersionTwoDataGetsTheThreeOldChannelsWhateverItStored)
{
    // The result must be exactly 25, or 16 + 8 + 1, for each input. Merging those bits into the
    // stored value would give 27 for 2 and 31 for 31, so these two inputs tell replacing from
    // merging.
    for (int stored : {0, 2, 31})
    {
        CanvasV2Layout old;
        old.m_AdditionalShaderChannelsFlag = stored;
        // This field comes after the channels in the record, so reading 12 back shows that the
        // conversion did not disturb the fields behind it.
        old.m_SortingOrder = 12;
        WrittenData data;
        WriteRoutine(old, "Canvas", data);
        TypeTree tree(kMemTypeTree);
        BuildRoutineTree(old, "Canvas", tree);
        Canvas& canvas = Keep(CreateObjectFromCode<Canvas>());
        // Reading goes through the tree built from the old layout, which is how version 2 reaches
        // the canvas.
        ReadObjectWithTree(canvas, tree, data);
        EXPECT_EQ(25, canvas.GetAdditionalShaderChannelsFlag()) << stored;
        EXPECT_EQ(12, canvas.GetSortingOrder());
    }
    // The same bytes as version 3 keep what they stored.
    Canvas& current = Keep(CreateObjectFromCode<Canvas>());
    // The value 2 shares no bit with 25, so a conversion wrongly applied to current data could not
    // go unseen.
    current.SetAdditionalShaderChannelsFlag(2);
    WrittenData data;
    WriteObject(current, data);
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(current, tree);
    Canvas& copy = Keep(CreateObjectFromCode<Canvas>());
    ReadObjectWithTree(copy, tree, data);
    EXPECT_EQ(2, copy.GetAdditionalShaderChannelsFlag());
}

TEST_F(CanvasTest, TruncatedRecordsLogAndReadNothingBeyondTheirEnd)
{
    const std::vector<uint8_t> full = CanvasRecordBytes(0, 4, 5);
    // The cuts fall at different places: before any field, inside the game object's path id at 7
    // of its 12 bytes, and at 27 of 55 bytes inside the camera reference.
    for (size_t keep : {size_t(0), size_t(7), full.size() / 2})
    {
        std::vector<uint8_t> bytes(full.begin(), full.begin() + keep);
        SerializationTests::RawRecord raw{&bytes};
        WrittenData data;
        WriteRoutine(raw, "Canvas", data);
        Canvas& canvas = Keep(CreateObjectFromCode<Canvas>());
        // Created after the canvas, so only messages of the read itself are counted.
        LogCapture log;
        EXPECT_LE(ReadObject(canvas, data), keep);
        // At least one message is asked for and not exactly one, since several fields may lie past
        // the cut.
        EXPECT_GE(log.Count(LogExpectation().MessageContains("out of bounds")), 1u) << keep;
    }
}

// ---- nesting and the manager's list ----

TEST_F(CanvasTest, NestedCanvasesLiveInTheirParentUnlessTheyOverrideSorting)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    // This object has no canvas, so the child's search for a parent canvas has to step over it to
    // reach the root.
    GameObject& middle = Node("Middle", &rootObject);
    GameObject& childObject = Node("Child", &middle, "Canvas");
    GameObject& grandObject = Node("Grand", &childObject, "Canvas");
    Canvas& root = CanvasOf(rootObject);
    Canvas& child = CanvasOf(childObject);
    Canvas& grand = CanvasOf(grandObject);

    EXPECT_EQ(nullptr, root.GetParentCanvas());
    EXPECT_EQ(&root, child.GetParentCanvas());
    EXPECT_EQ(&child, grand.GetParentCanvas());
    EXPECT_TRUE(Listed(root));
    EXPECT_FALSE(Listed(child));
    EXPECT_TRUE(NestedIn(root, child));
    // The root canvas is the topmost one and not the nearest: the grandchild's parent is the
    // child, yet its root is the outer canvas.
    EXPECT_EQ(&root, grand.GetRootCanvas());

    // Override sorting moves the child to the manager's list, and the hierarchy hears of it
    // (the grandchild's handler sets its order request).
    grand.ClearDirty(UI::kCanvasDirtyOrder | UI::kCanvasDirtyRenderData);
    child.SetOverrideSorting(true);
    EXPECT_TRUE(Listed(child));
    EXPECT_FALSE(NestedIn(root, child));
    EXPECT_NE(0, grand.GetDirtyRequests() & UI::kCanvasDirtyOrder);
    // The sort root is the nearest canvas that decides its own order. With the child overriding,
    // the grandchild sorts under the child although the outermost canvas is still the root.
    EXPECT_EQ(&child, grand.GetSortRootCanvas());
    grand.ClearDirty(UI::kCanvasDirtyOrder | UI::kCanvasDirtyRenderData);
    child.SetOverrideSorting(false);
    EXPECT_FALSE(Listed(child));
    EXPECT_TRUE(NestedIn(root, child));
    EXPECT_NE(0, grand.GetDirtyRequests() & UI::kCanvasDirtyOrder);
    // A root ignores it.
    root.SetOverrideSorting(true);
    EXPECT_FALSE(root.GetOverrideSorting());

    // A disabled canvas on an active game object still parents; one being destroyed does not,
    // and its nested canvas moves to the next canvas up.
    child.SetEnabled(false);
    // Two relations part here: the disabled child leaves the root's nested list, but the
    // grandchild goes on naming it as its parent.
    EXPECT_FALSE(NestedIn(root, child));
    EXPECT_EQ(&child, grand.GetParentCanvas());
    // Called directly, this only puts the canvas into the state of being destroyed; the object
    // itself stays alive. That is why the same canvas can be enabled again below, which clears the
    // state and takes the grandchild back.
    child.WillDestroyComponent();
    EXPECT_EQ(&root, grand.GetParentCanvas());
    EXPECT_TRUE(NestedIn(root, grand));
    child.SetEnabled(true);
    EXPECT_FALSE(child.IsBeingDestroyed());
    EXPECT_EQ(&child, grand.GetParentCanvas());
    EXPECT_TRUE(NestedIn(child, grand));
    EXPECT_FALSE(NestedIn(root, grand));

    // Re-parenting the child out of the root makes it a listed root.
    Tf(childObject).SetParent(nullptr, false);
    EXPECT_EQ(nullptr, child.GetParentCanvas());
    EXPECT_TRUE(Listed(child));
    EXPECT_FALSE(NestedIn(root, child));
}

TEST_F(CanvasTest, OverlayCanvasesAreListedBySortingOrderAndOthersAppended)
{
    std::vector<Canvas*> made;
    // The repeated 5 tests ties: canvases of equal order keep the order in which they were added.
    // Orders 5, 1, 5, 3 therefore end up as the second, fourth, first and third canvas.
    for (int order : {5, 1, 5, 3})
    {
        Canvas& canvas = Keep(CreateObjectFromCode<Canvas>());
        canvas.SetRenderMode(Canvas::kRenderModeOverlay);
        canvas.SetSortingOrder(order);
        made.push_back(&canvas);
    }
    Canvas& world = Keep(CreateObjectFromCode<Canvas>());
    // A manager of the test's own, so the expected list does not depend on canvases that the
    // process-wide one holds.
    CanvasManager probe;
    for (Canvas* canvas : made)
        probe.AddCanvas(canvas);
    probe.AddCanvas(&world);
    probe.AddCanvas(made[0]); // already there: nothing
    const std::vector<Canvas*> expected = {made[1], made[3], made[0], made[2], &world};
    EXPECT_EQ(expected, probe.GetCanvases());
    EXPECT_EQ(2, probe.GetCanvasIndex(made[0]));
    Canvas& absent = Keep(CreateObjectFromCode<Canvas>());
    // An unknown canvas gets the length of the list, 5 here, and not a negative number. A caller
    // must compare with the size before using the index.
    EXPECT_EQ(5, probe.GetCanvasIndex(&absent));

    // Camera canvases: the larger plane distance first, equal ones by instance id.
    CanvasManager cameras;
    // The canvases need a camera that resolves; without one they would read as overlay and be
    // sorted by the overlay rule.
    Camera& camera = Keep(CreateObjectFromCode<Camera>());
    std::vector<Canvas*> cams;
    for (float distance : {50.0f, 100.0f, 50.0f})
    {
        Canvas& canvas = Keep(CreateObjectFromCode<Canvas>());
        canvas.SetCamera(camera.GetInstanceID());
        canvas.SetRenderMode(Canvas::kRenderModeCamera);
        canvas.SetPlaneDistance(distance);
        cams.push_back(&canvas);
        cameras.AddCanvas(&canvas);
    }
    // Added last but expected first: sorting puts overlay canvases ahead of camera canvases,
    // whatever the order of adding.
    cameras.AddCanvas(made[1]);
    cameras.SortCanvases();
    // The test works out which of the two canvases at distance 50 has the lower id, so it does not
    // assume that ids grow with creation.
    Canvas* lowerId = cams[0]->GetInstanceID() < cams[2]->GetInstanceID() ? cams[0] : cams[2];
    Canvas* higherId = lowerId == cams[0] ? cams[2] : cams[0];
    const std::vector<Canvas*> sorted = {made[1], cams[1], lowerId, higherId};
    EXPECT_EQ(sorted, cameras.GetCanvases());
}

TEST_F(CanvasTest, SortingSettersActOnlyOnSortRootsAndTruncateToSixteenBits)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& childObject = Node("Child", &rootObject, "Canvas");
    Canvas& root = CanvasOf(rootObject);
    Canvas& child = CanvasOf(childObject);
    root.SetSortingOrder(40000);
    // The order is kept in 16 signed bits, so 40000 wraps to 40000 - 65536 = -25536. No clamping
    // to 32767 takes place.
    EXPECT_EQ(-25536, root.GetSortingOrder());
    child.SetSortingOrder(7);
    EXPECT_EQ(-25536, child.GetSortingOrder()) << "read from the sort root, the write ignored";

    // Layer ids: ignored on overlay canvases; unknown ones become 0 elsewhere.
    TagManager& tags = *GetTagManager();
    // The layer id and its place in the list are separate things. "Front" has id 77 but stands one
    // place after "Default", so its sorting value is 1.
    dynamic_array<SortingLayerEntry> layers(kMemDefault);
    layers.push_back(SortingLayerEntry("Default", 0));
    layers.push_back(SortingLayerEntry("Front", 77));
    tags.SetSortingLayers(layers);
    root.SetRenderMode(Canvas::kRenderModeWorld);
    root.SetSortingLayerID(77);
    EXPECT_EQ(77, root.GetSortingLayerID());
    EXPECT_EQ(1, root.GetSortingLayerValue());
    root.SetSortingLayerID(12345);
    EXPECT_EQ(0, root.GetSortingLayerID());
    // Set to 77 again so that the switch to overlay starts from a layer other than 0; otherwise a
    // reset to the default layer could not be told from no change.
    root.SetSortingLayerID(77);
    root.SetRenderMode(Canvas::kRenderModeOverlay);
    // Kept as specified: switching to overlay asks for the "Default" layer through the setter,
    // which ignores overlay canvases, so the layer stays.
    EXPECT_EQ(77, root.GetSortingLayerID());
    root.SetSortingLayerID(0);
    EXPECT_EQ(77, root.GetSortingLayerID());
    child.SetSortingLayerID(0);
    // As with the order, a nested canvas that does not override sorting reads the layer of its
    // sort root.
    EXPECT_EQ(77, child.GetSortingLayerID());
}

TEST_F(CanvasTest, ScaleAndPixelsPerUnitAreClampedAndNaNIsHandledPerSetter)
{
    Canvas& canvas = CanvasOf(Node("Root", nullptr, "Canvas"));
    struct Case { float in; float scale; float ppu; };
    const float nan = std::nanf("");
    // A value of 3 is set first so that the NaN call has something to leave alone.
    canvas.SetScaleFactor(3.0f);
    canvas.SetScaleFactor(nan);
    EXPECT_EQ(3.0f, canvas.GetScaleFactor()) << "NaN leaves the scale";
    // Below the setter's minimum of 0.0001, so the value is raised to it; the negative scale that
    // follows ends at the same minimum.
    canvas.SetScaleFactor(0.00001f);
    EXPECT_EQ(0.0001f, canvas.GetScaleFactor());
    canvas.SetScaleFactor(-5.0f);
    EXPECT_EQ(0.0001f, canvas.GetScaleFactor());
    canvas.SetReferencePixelsPerUnit(0.00001f);
    EXPECT_EQ(0.0001f, canvas.GetReferencePixelsPerUnit());
    canvas.SetReferencePixelsPerUnit(nan);
    EXPECT_TRUE(std::isnan(canvas.GetReferencePixelsPerUnit())) << "that setter has no NaN test";

    // The consistency check raises a tiny (or NaN) stored scale to 0.001.
    canvas.CheckConsistency();
    // The setter and the consistency check have different minimums. The 0.0001 that the setter let
    // through is below the check's 0.001 and is raised to it.
    EXPECT_EQ(0.001f, canvas.GetScaleFactor());
}

// ---- screen-space driving ----

TEST_F(CanvasTest, OverlayRootCoversTheDisplayAtItsScaleFactor)
{
    GameObject& go = Node("Overlay", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(go);
    canvas.SetRenderMode(Canvas::kRenderModeOverlay);
    canvas.SetScaleFactor(2.0f);
    UI::RectTransform& rect = Rect(go);
    // The rectangle is measured in canvas units: 1920 / 2 = 960 by 1080 / 2 = 540. The world scale
    // of 2 checked below brings it back to the full display. The setters above have already driven
    // the rect, so no update is called here.
    EXPECT_EQ(Vector2f(960, 540), rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    // With the pivot in the middle, the position is the centre of the display in pixels, 1920 / 2
    // and 1080 / 2. It does not change with the scale factor.
    const Vector3f position = rect.GetPosition();
    EXPECT_NEAR(960.0f, position.x, 1e-3f);
    EXPECT_NEAR(540.0f, position.y, 1e-3f);
    EXPECT_NEAR(0.0f, position.z, 1e-5f);
    EXPECT_NEAR(2.0f, rect.GetWorldScaleLossy().x, 1e-5f);
    EXPECT_NEAR(2.0f, rect.GetWorldScaleLossy().z, 1e-5f);

    // A zero-size screen drives a zero rectangle without NaN.
    m_Screen.width = 0;
    m_Screen.height = 0;
    Canvas::UpdateCanvasRectTransform(canvas, true);
    EXPECT_EQ(Vector2f(0, 0), rect.GetSizeDelta());
    // The cell size has a lower limit of 1, so an empty rectangle cannot produce a cell of size
    // zero.
    EXPECT_EQ(1, Canvas::ComputeDepthCellSize(canvas));
}

TEST_F(CanvasTest, CameraRootIsSizedScaledAndPlacedInFrontOfItsCamera)
{
    GameObject& eye = Node("Eye", nullptr, "Camera");
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.SetFieldOfView(60.0f);
    // Three different coordinates show each axis on its own: the canvas must take x and y from the
    // camera and add the plane distance to z.
    Tf(eye).SetPosition(Vector3f(1, 2, 3));
    GameObject& go = Node("Screen", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(go);
    canvas.SetCamera(camera.GetInstanceID());
    canvas.SetRenderMode(Canvas::kRenderModeCamera);
    canvas.SetPlaneDistance(100.0f);
    Canvas::UpdateCanvasRectTransform(canvas, true);
    UI::RectTransform& rect = Rect(go);
    // At scale factor 1 the size is the display's in pixels; fitting it to the camera's view is
    // left to the local scale.
    EXPECT_EQ(Vector2f(1920, 1080), rect.GetSizeDelta());
    // The view's height at the plane distance divided by the display's height. With 60 degrees and
    // distance 100 this is 2 * 100 * tan(30 degrees) = 115.47 units over 1080 pixels, about
    // 0.10692 units per pixel.
    const float s = 2.0f * 100.0f * std::tan(30.0f * 3.14159265358979f / 180.0f) / 1080.0f;
    EXPECT_NEAR(0.1069167f, s, 1e-6f);
    EXPECT_NEAR(s, rect.GetLocalScale().x, 1e-6f);
    EXPECT_NEAR(s, rect.GetLocalScale().y, 1e-6f);
    EXPECT_NEAR(s, rect.GetLocalScale().z, 1e-6f);
    const Vector3f position = rect.GetPosition();
    EXPECT_NEAR(1.0f, position.x, 1e-3f);
    EXPECT_NEAR(2.0f, position.y, 1e-3f);
    // The camera's z of 3 plus the plane distance of 100.
    EXPECT_NEAR(103.0f, position.z, 1e-3f);

    // A camera below the canvas is not moved to.
    Tf(eye).SetParent(&Tf(go), true);
    Tf(go).SetPosition(Vector3f(0, 0, 0));
    // The camera now hangs below the canvas, so moving the canvas would carry the camera along and
    // the target would move away with it. The call must therefore leave the position as it is.
    canvas.PlaceInFrontOfCamera();
    EXPECT_EQ(Vector3f(0, 0, 0), Tf(go).GetPosition());

    // A camera that no longer resolves: the canvas reads as overlay.
    canvas.SetCamera(0);
    EXPECT_EQ(Canvas::kRenderModeOverlay, canvas.GetRenderMode());
    // The stored mode is not changed by losing the camera; only the mode that callers read falls
    // back to overlay.
    EXPECT_EQ(Canvas::kRenderModeCamera, canvas.GetStoredRenderMode());
}

// ---- canvas groups ----

TEST_F(CanvasTest, GroupAlphaMultipliesUpToTheParentCanvasUnlessAGroupIgnoresItsParents)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas", "CanvasGroup");
    GameObject& between = Node("Between", &rootObject, "CanvasGroup");
    GameObject& childObject = Node("Child", &between, "Canvas", "CanvasGroup");
    Canvas& child = CanvasOf(childObject);
    ASSERT_NE(nullptr, rootObject.QueryComponent<CanvasGroup>());
    ASSERT_NE(nullptr, between.QueryComponent<CanvasGroup>());
    ASSERT_NE(nullptr, childObject.QueryComponent<CanvasGroup>());
    CanvasGroup& rootGroup = *rootObject.QueryComponent<CanvasGroup>();
    CanvasGroup& betweenGroup = *between.QueryComponent<CanvasGroup>();
    CanvasGroup& childGroup = *childObject.QueryComponent<CanvasGroup>();
    rootGroup.SetAlpha(0.8f);
    betweenGroup.SetAlpha(0.5f);
    childGroup.SetAlpha(0.5f);
    // The group on the canvas's own game object counts for the canvas itself.
    EXPECT_FLOAT_EQ(0.8f, Canvas::GetInheritedAlpha(CanvasOf(rootObject)));
    // Three groups multiply: the child's 0.5, the 0.5 in between and the root's 0.8, which gives
    // 0.2.
    EXPECT_FLOAT_EQ(0.25f * 0.8f, Canvas::GetInheritedAlpha(child));
    childGroup.SetIgnoreParentGroups(true);
    // The child's own 0.5 still counts; ignoring the parents cuts off only the groups above it.
    EXPECT_FLOAT_EQ(0.5f, Canvas::GetInheritedAlpha(child));
    childGroup.SetIgnoreParentGroups(false);
    // A disabled group counts for nothing; only the first group of a game object counts.
    betweenGroup.SetEnabled(false);
    EXPECT_FLOAT_EQ(0.5f * 0.8f, Canvas::GetInheritedAlpha(child));
    betweenGroup.SetEnabled(true);
    // Data may hold two groups on one object even where adding a second is refused.
    CanvasGroup* second = static_cast<CanvasGroup*>(AddComponentUnchecked(between, TypeOf<CanvasGroup>()));
    ASSERT_NE(nullptr, second);
    // Alpha 0 makes the check sharp: if this second group counted, the whole product would be 0
    // and not 0.2.
    second->SetAlpha(0.0f);
    EXPECT_FLOAT_EQ(0.25f * 0.8f, Canvas::GetInheritedAlpha(child));

    // The setter clamps, compares before clamping, and keeps NaN.
    struct Case { float in, stored; };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}})
    {
        childGroup.SetAlpha(c.in);
        EXPECT_EQ(c.stored, childGroup.GetAlpha()) << c.in;
    }
    childGroup.SetAlpha(std::nanf(""));
    EXPECT_TRUE(std::isnan(childGroup.GetAlpha()));
    childGroup.CheckConsistency();
}

TEST_F(CanvasTest, GroupChangesReachTheRenderersOfTheirSubtreeOnlyWhenEnabledAndActive)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& groupObject = Node("Group", &rootObject, "CanvasGroup");
    GameObject& leaf = Node("Leaf", &groupObject, "CanvasRenderer");
    CanvasGroup& group = *groupObject.QueryComponent<CanvasGroup>();
    CanvasRenderer& renderer = RendererOf(leaf);
    // The first update takes in the flags that creation and parenting left, so the checks below
    // see only what the group sends.
    Canvas::UpdateCanvas(CanvasOf(rootObject), false);
    ASSERT_EQ(0, renderer.GetDirtyFlags());

    group.SetAlpha(0.5f);
    EXPECT_EQ(CanvasRenderer::kMaskGroup, renderer.GetDirtyFlags());
    // Each step is followed by an update that clears the flags. Otherwise the next check for 0
    // would find the bits of the step before.
    Canvas::UpdateCanvas(CanvasOf(rootObject), false);
    group.SetAlpha(0.5f);
    EXPECT_EQ(0, renderer.GetDirtyFlags()) << "the same value sends nothing";
    group.SetEnabled(false);
    EXPECT_EQ(CanvasRenderer::kMaskGroup, renderer.GetDirtyFlags()) << "leaving its manager notifies";
    Canvas::UpdateCanvas(CanvasOf(rootObject), false);
    group.SetAlpha(0.1f);
    EXPECT_EQ(0, renderer.GetDirtyFlags()) << "a disabled group stores without notifying";
    // The value is stored even though nobody was told of it.
    EXPECT_EQ(0.1f, group.GetAlpha());
}

// ---- canvas renderer ----

TEST_F(CanvasTest, EachRendererOperationMarksItsMaskAndQueuesWithItsCanvas)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    Canvas& canvas = CanvasOf(rootObject);
    CanvasRenderer& renderer = RendererOf(leaf);
    Material& material = Keep(Material::CreateMaterial(nullptr, 0));
    Canvas::UpdateCanvas(canvas, false);
    ASSERT_EQ(&canvas, renderer.GetCanvas());
    ASSERT_EQ(0, renderer.GetDirtyFlags());

    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing and get the
        // renderer and the material as arguments.
        void (*op)(CanvasRenderer&, Material&);
        uint16_t mask;
    };
    // Whole masks are compared, so an extra bit fails as well as an absent one. Bit 0x800 is part
    // of each mask. Clear marks the colour, material count and mesh masks together, 0x840 | 0x808
    // | 0x825 = 0x86d, and 0x400 on top, which gives 0xc6d. The cases share one renderer and run
    // in this order, so each starts from the state the last one left.
    const Case cases[] = {
        {"colour, even unchanged", [](CanvasRenderer& r, Material&) { r.SetColor(r.GetColor()); }, 0x840},
        {"clear of a white renderer", [](CanvasRenderer& r, Material&) { r.Clear(); }, 0xc6d},
        {"material count", [](CanvasRenderer& r, Material&) { r.SetMaterialCount(2); }, 0x808},
        {"material", [](CanvasRenderer& r, Material& m) { r.SetMaterialCount(2); r.SetMaterial(&m, 1); }, 0x808},
        {"cull", [](CanvasRenderer& r, Material&) { r.SetCull(true); }, 0xa00},
        {"clipping", [](CanvasRenderer& r, Material&) { const float rect[4] = {1, 2, 3, 4}; r.EnableRectClipping(rect); }, 0x810},
        {"mesh", [](CanvasRenderer& r, Material&) { r.SetMesh(nullptr); }, 0x825},
    };
    for (const Case& c : cases)
    {
        c.op(renderer, material);
        EXPECT_EQ(c.mask, renderer.GetDirtyFlags()) << c.name;
        // One entry however many calls the operation made: the material case calls two setters.
        EXPECT_EQ(1u, UI::GetCanvasManager()->GetDirtyRendererCount(&canvas)) << c.name;
        Canvas::UpdateCanvas(canvas, false);
        EXPECT_EQ(0, renderer.GetDirtyFlags()) << c.name;
        EXPECT_EQ(0u, UI::GetCanvasManager()->GetDirtyRendererCount(&canvas)) << c.name;
    }

    // Unchanged values mark nothing.
    renderer.SetMaterial(&material, 1);
    // The calls here repeat the state the table left behind: the material in slot 1 and culling
    // on. Changing the order of the table can therefore break these checks.
    renderer.SetCull(true);
    // The same numbers in a different array: the renderer must compare the values and not the
    // address.
    const float same[4] = {1, 2, 3, 4};
    renderer.EnableRectClipping(same);
    // No alpha texture was ever set on this renderer, so null is already its value.
    renderer.SetAlphaTexture(nullptr);
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    renderer.DisableRectClipping();
    // Turning clipping off is a change too and marks the same bits as turning it on.
    EXPECT_EQ(0x810, renderer.GetDirtyFlags());
}

TEST_F(CanvasTest, BadMaterialIndicesAndCountsAreRefusedWithTheirErrors)
{
    // The inner call runs first, as its result is an argument of the outer one, so the root exists
    // before the leaf is parented to it.
    GameObject& leaf = Node("Leaf", &Node("Root", nullptr, "Canvas"), "CanvasRenderer");
    CanvasRenderer& renderer = RendererOf(leaf);
    Material& material = Keep(Material::CreateMaterial(nullptr, 0));
    renderer.SetMaterialCount(2);
    // With two slots the valid indices are 0 and 1. The values tried are just below the range, the
    // first one past it, and one far beyond.
    for (int index : {-1, 2, 1 << 30})
    {
        LogCapture log;
        EXPECT_FALSE(renderer.SetMaterial(&material, index));
        EXPECT_FALSE(renderer.SetPopMaterial(&material, index));
        // One error from each of the two calls. The pop count was never set, so for the pop
        // material no index at all is in range.
        EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message("Failed setting material. Index is out of bounds."))) << index;
    }
    // Slots are read as instance ids, and 0 means that no material is set. The refused calls wrote
    // to neither slot.
    EXPECT_EQ(0, renderer.GetMaterial(0));
    EXPECT_EQ(0, renderer.GetMaterial(1));

    LogCapture log;
    EXPECT_FALSE(renderer.SetMaterialCount(-3));
    EXPECT_FALSE(renderer.SetPopMaterialCount(-1));
    // A refused count leaves the old one, 2 here, and does not fall to 0.
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(0, renderer.GetPopMaterialCount());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Material count -3 is negative; the count is left at 2.")));
}

namespace
{
// A mesh of 'quads' quads in each of 'subMeshes' sub-meshes.
Mesh& CanvasTestQuads(Mesh& mesh, int subMeshes, int quads)
{
    // Four vertices to a quad, with none shared between quads, so vertex totals follow directly
    // from the number of quads.
    const int vertices = subMeshes * quads * 4;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    // The points run along rows of seven: vertex 9 lies at (2, 1, 0). The quads are not proper
    // squares, which does not matter as the tests look at counts and not at shapes. The zero z
    // makes the mesh flat.
    for (int i = 0; i < vertices; ++i)
        positions.push_back(Vector3f(float(i % 7), float(i / 7), 0.0f));
    mesh.SetVertices(positions.data(), (uint32_t)vertices);
    // The count is set before the loop, which fills each sub-mesh by its index.
    mesh.SetSubMeshCount((uint32_t)subMeshes);
    for (int s = 0; s < subMeshes; ++s)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (int q = 0; q < quads; ++q)
        {
            // The first vertex of the quad, counted over all sub-meshes. For sub-mesh 2 and quad 3
            // with 5 quads each, it is (2 * 5 + 3) * 4 = 52, so the quad uses vertices 52 to 55.
            const int base = (s * quads + q) * 4;
            // Two triangles share the edge from corner 2 to corner 0, so each quad adds six
            // indices.
            for (int k : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint32_t(base + k));
        }
        mesh.SetSubMeshIndices(indices.data(), (uint32_t)indices.size(), (uint32_t)s, kPrimitiveTriangles, Mesh::kSetIndicesNone);
    }
    mesh.RecalculateBounds();
    return mesh;
}
}

TEST_F(CanvasTest, RecordsTakeTheRendererStateAndTheCanvasTotalsFollowTheContributions)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    Tf(leaf).SetLocalPosition(Vector3f(10, 20, 0));
    Canvas& canvas = CanvasOf(rootObject);
    CanvasRenderer& renderer = RendererOf(leaf);
    Material& material = Keep(Material::CreateMaterial(nullptr, 0));
    // Nine sub-meshes are one more than a renderer takes. The mesh is still accepted; the ninth is
    // left out with a message.
    Mesh& mesh = CanvasTestQuads(Keep(CreateObjectFromCode<Mesh>()), 9, 1);
    {
        LogCapture log;
        EXPECT_TRUE(renderer.SetMesh(&mesh));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message(
                          std::string("Mesh '") + mesh.GetName() + "' has more than the 8 submeshes. Extra submeshes will be ignored.")));
    }
    // Three slots with only the first filled: the draw count goes by the number of slots, so empty
    // ones count as well.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(&material, 0);
    renderer.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    Canvas::UpdateCanvas(canvas, false);

    // The record index has a meaning only while the link is in place, so the test stops here if it
    // is not.
    ASSERT_TRUE(renderer.GetMainLink().IsLinked());
    const UI::CanvasRendererRecord& record = canvas.GetBatchData().records[(size_t)renderer.GetMainLink().recordIndex];
    EXPECT_EQ(3, record.drawCount) << "min(sub-meshes, materials, 8)";
    EXPECT_EQ(material.GetInstanceID(), record.materialIds[0]);
    EXPECT_EQ(0.75f, record.color.a);
    // The matrix is stored by columns, so its translation begins at element 12. The leaf's local
    // position of (10, 20) appears there.
    EXPECT_EQ(10.0f, record.matrix.m_Data[12]);
    EXPECT_EQ(20.0f, record.matrix.m_Data[13]);
    EXPECT_EQ(1, record.flat);
    EXPECT_EQ(32u, canvas.GetVertexTotal()) << "8 sub-meshes of 4 vertices";
    // Eight sub-meshes of six indices. These totals cover all eight accepted sub-meshes and are
    // not limited by the draw count of 3.
    EXPECT_EQ(48u, canvas.GetIndexTotal());
    EXPECT_EQ(0, renderer.GetAbsoluteDepth());

    renderer.SetHasPopInstruction(true);
    Canvas::UpdateCanvas(canvas, false);
    EXPECT_EQ(64u, canvas.GetVertexTotal()) << "a pop record doubles the counts";
    EXPECT_TRUE(renderer.GetPopLink().IsLinked());
    renderer.SetCull(true);
    Canvas::UpdateCanvas(canvas, false);
    // A culled renderer keeps its mesh but adds nothing, so both totals fall to zero, the share of
    // its pop record included.
    EXPECT_EQ(0u, canvas.GetVertexTotal());
    EXPECT_EQ(0u, canvas.GetIndexTotal());
}

// A renderer moved into another canvas (collected there first), or destroyed, while its old
// canvas's rebuild jobs still read the records and the meshes they point at: the old canvas's
// rebuild is waited for before its record is dropped.
TEST_F(CanvasTest, ARecordLeavesItsCanvasOnlyAfterTheCanvasRebuildIsDone)
{
    for (const char* action : {"moved to another canvas", "destroyed"})
    {
        SCOPED_TRACE(action);
        Mesh& mesh = CanvasTestQuads(Keep(CreateObjectFromCode<Mesh>()), 1, 1);
        GameObject& rootA = Node("A", nullptr, "Canvas");
        GameObject& rootB = Node("B", nullptr, "Canvas");
        std::vector<GameObject*> leaves;
        // The loop includes its upper bound, which makes one leaf more than fits in a range. That
        // extra one is what makes the rebuild run as jobs; with one leaf fewer the test would not
        // cover the wait.
        for (int i = 0; i <= UI::kCanvasRecordsPerRange; ++i)
        {
            leaves.push_back(&Node("Leaf", &rootA, "CanvasRenderer"));
            RendererOf(*leaves.back()).SetMesh(&mesh);
        }
        Canvas& a = CanvasOf(rootA);
        Canvas::UpdateCanvas(a, false);
        ASSERT_TRUE(a.GetRenderData().jobFence.HasGroup()) << "more records than one range: the rebuild runs as jobs";
        if (std::string(action) == "destroyed")
            DestroyObjectHighLevel(leaves[0]);
        else
        {
            Tf(*leaves[0]).SetParent(&Tf(rootB), false);
            // Only the new canvas is updated, so the renderer is collected there while the old
            // canvas still has its rebuild open.
            Canvas::UpdateCanvas(CanvasOf(rootB), false);
            // One quad of four vertices, which shows that the renderer has really arrived.
            EXPECT_EQ(4u, CanvasOf(rootB).GetVertexTotal());
        }
        // Checked before anything else touches the old canvas, so the wait can only have come from
        // the move or the destruction.
        EXPECT_FALSE(a.GetRenderData().jobFence.HasGroup()) << "the record was dropped with the rebuild still running";
        Canvas::UpdateCanvas(a, false);
        // The rebuild of the remaining leaves may run as jobs again, so it is finished before the
        // total is read and before the objects and the mesh are destroyed.
        WaitForCanvasRenderData(a.GetRenderData());
        // One leaf of the original range size plus one has left, so a full range of quads with
        // four vertices each remains.
        EXPECT_EQ(4u * UI::kCanvasRecordsPerRange, a.GetVertexTotal());
        DestroyObjects();
    }
}

TEST_F(CanvasTest, GroupAlphaOfTheCanvasAndOfTheElementReachesTheVertexColours)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas", "CanvasGroup");
    GameObject& groupObject = Node("Group", &rootObject, "CanvasGroup");
    GameObject& leaf = Node("Leaf", &groupObject, "CanvasRenderer");
    Canvas& canvas = CanvasOf(rootObject);
    CanvasRenderer& renderer = RendererOf(leaf);
    Mesh& mesh = CanvasTestQuads(Keep(CreateObjectFromCode<Mesh>()), 1, 1);
    // White vertices leave the colour to the alpha alone, so any other factor would show in the
    // result.
    const ColorRGBA white[4] = {ColorRGBA(255, 255, 255, 255), ColorRGBA(255, 255, 255, 255), ColorRGBA(255, 255, 255, 255), ColorRGBA(255, 255, 255, 255)};
    mesh.SetColors32(white, 4);
    Material& material = Keep(CreateObjectFromCode<Material>());
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(&material, 0);
    rootObject.QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    groupObject.QueryComponent<CanvasGroup>()->SetAlpha(0.5f);

    Canvas::UpdateCanvas(canvas, false);
    // The vertices are read from the buffer below, so the rebuild that writes them must be done
    // first.
    Canvas::WaitForRenderData(canvas);
    UI::CanvasRenderData& data = canvas.GetRenderData();
    ASSERT_NE(nullptr, data.canvasBuffers);
    ASSERT_EQ(1, data.usedDrawCalls);
    const std::vector<uint8_t>& vertices = static_cast<CanvasTestDevice::Buffer*>(data.canvasBuffers->m_VertexBuffer)->bytes;
    // The record of one vertex is 24 bytes, so four of them need 96.
    ASSERT_GE(vertices.size(), 24u * 4u);
    // The canvas alpha 0.5 is quantised to 128/255, then the element's own group alpha 0.5.
    const uint8_t expected = (uint8_t)(255.0f * (128.0f / 255.0f * 0.5f) + 0.5f);
    // The expected byte is 128 * 0.5 = 64; adding 0.5 gives 64.5, which the cast cuts to 64.
    for (int v = 0; v < 4; ++v)
    {
        // The colour follows the position of three floats, so its red byte is at 12 and its alpha
        // byte at 15. Red stays at 255: the alpha is not multiplied into the colour.
        EXPECT_EQ(255, vertices[24 * v + 12]) << v;
        EXPECT_EQ(expected, vertices[24 * v + 15]) << v;
    }

    // A fully faded canvas builds render data without any item.
    rootObject.QueryComponent<CanvasGroup>()->SetAlpha(0.0f);
    // Asks for the rebuild outright, so the check does not depend on the alpha change requesting
    // one.
    canvas.SetDirty(UI::kCanvasDirtyRenderData);
    Canvas::UpdateCanvas(canvas, false);
    Canvas::WaitForRenderData(canvas);
    EXPECT_EQ(0, canvas.GetLastRebuildInputs().recordCount);
    EXPECT_EQ(0, canvas.GetRenderData().usedDrawCalls);
}

TEST_F(CanvasTest, MeshesBeyondOneDrawCallAreRefusedAtSetMesh)
{
    GameObject& leaf = Node("Leaf", &Node("Root", nullptr, "Canvas"), "CanvasRenderer");
    CanvasRenderer& renderer = RendererOf(leaf);
    Mesh& small = CanvasTestQuads(Keep(CreateObjectFromCode<Mesh>()), 1, 16383); // 65,532 vertices
    // The limit is 65,535 vertices. As each quad adds four, the two meshes are the last size below
    // the limit and the first above it.
    Mesh& large = CanvasTestQuads(Keep(CreateObjectFromCode<Mesh>()), 1, 16384); // 65,536
    EXPECT_TRUE(renderer.SetMesh(&small));
    const SharedMeshData* kept = renderer.GetMeshData();
    LogCapture log;
    EXPECT_FALSE(renderer.SetMesh(&large));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("a canvas renderer takes at most 65535")));
    // The pointers are compared, so the old data itself must be kept and not merely data of equal
    // content.
    EXPECT_EQ(kept, renderer.GetMeshData()) << "the refused mesh leaves the last one";
}

TEST_F(CanvasTest, QueuedRenderersStayOnceAndInactiveCanvasesQueueNothing)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    Canvas& canvas = CanvasOf(rootObject);
    CanvasRenderer& renderer = RendererOf(leaf);
    // Creating the renderer queues it, so the queue is emptied before the entries are counted.
    Canvas::UpdateCanvas(canvas, false);
    CanvasManager& manager = *UI::GetCanvasManager();
    manager.AddDirtyRenderer(&canvas, &renderer);
    manager.AddDirtyRenderer(&canvas, &renderer);
    EXPECT_EQ(1u, manager.GetDirtyRendererCount(&canvas));
    // A null canvas must be accepted without effect.
    manager.AddDirtyRenderer(nullptr, &renderer);
    manager.RemoveDirtyRenderers(&canvas);

    // The renderer keeps its bits while its canvas is inactive, and copies them later.
    Canvas& loose = Keep(CreateObjectFromCode<Canvas>());
    manager.AddDirtyRenderer(&loose, &renderer);
    EXPECT_EQ(0u, manager.GetDirtyRendererCount(&loose)) << "no game object";
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    // Removes only the queue entry. The dirty bits belong to the renderer, so the colour change is
    // not lost and can be copied at a later update.
    manager.RemoveDirtyRenderers(&canvas);
    EXPECT_EQ(0x840, renderer.GetDirtyFlags());
}

// ---- frame hooks and the manager's life ----

TEST_F(CanvasTest, FrameHooksDoNothingWhileTheManagerIsGone)
{
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    // The hooks are called through these pointers below, so a null one must end the test here.
    ASSERT_NE(nullptr, hooks.updateCanvasesHook1);
    ASSERT_NE(nullptr, hooks.renderDisplayOverlay);
    UI::CleanupCanvasManager();
    ASSERT_EQ(nullptr, UI::GetCanvasManager());
    // Every hook stays installed and returns at once.
    hooks.updateCanvasesHook1();
    hooks.updateCanvasesHook2();
    hooks.emitCanvasGeometryHook1();
    hooks.emitCanvasGeometryHook2();
    hooks.renderDisplayOverlay(0);
    // The step must still be found and reported as run when there is no manager to do the work.
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "UpdateCanvasRectTransform"));
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateCanvasRectTransform"));
    // The manager is process-wide and SetUp only checks for it, so it has to be back before the
    // test ends.
    UI::InitializeCanvasManager();
    EXPECT_NE(nullptr, UI::GetCanvasManager());
}

TEST_F(CanvasTest, CanvasWalksSurviveReceiversThatAddAndRemoveCanvases)
{
    // Four overlay roots; a receiver reached while the walk is at the second one destroys the
    // fourth and adds enough canvases to outgrow the list's storage. Every canvas still listed
    // afterwards, the added ones included, must have been visited once.
    struct Walk
    {
        const char* name;
        void (*run)(CanvasManager&);
        bool receiverOnRenderer; // else on the second canvas itself
        void (*prime)(Canvas&);  // undoes what the walk does to a canvas
        // Judges from the state a walk leaves behind, which is why each canvas is primed into a
        // different state beforehand.
        bool (*visited)(Canvas&, const CanvasTestScreen&);
    };
    const Walk walks[] = {
        {"rect transforms", [](CanvasManager& m) { m.UpdateCanvasRectTransforms(); }, false,
         [](Canvas& c) { c.GetGameObject()->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(0, 0)); },
         [](Canvas& c, const CanvasTestScreen& screen) {
             // Priming sets the size to zero, so the display's size can be there only if the walk
             // has driven this canvas since.
             return c.GetGameObject()->QueryComponent<UI::RectTransform>()->GetSizeDelta() == Vector2f((float)screen.width, (float)screen.height);
         }},
        // A moved renderer under a pixel-perfect screen canvas is told during the first update.
        {"canvas updates", [](CanvasManager& m) { m.WillRenderCanvases(); }, true, [](Canvas& c) { c.SetDirty(UI::kCanvasDirtyRenderData); },
         [](Canvas& c, const CanvasTestScreen&) { return (c.GetDirtyRequests() & UI::kCanvasDirtyRenderData) == 0 && c.GetRebuildCount() > 0; }},
    };
    for (const Walk& walk : walks)
    {
        SCOPED_TRACE(walk.name);
        CanvasManager& manager = *UI::GetCanvasManager();
        // An empty list at the start lets the checks below use fixed positions for the canvases of
        // this round.
        ASSERT_TRUE(manager.GetCanvases().empty());
        GameObject* objects[4];
        for (int i = 0; i < 4; ++i)
        {
            // For the rect walk the receiver sits on the second canvas, whose own size change
            // sends the message. For the update walk the one on the leaf is used. The leaf has one
            // in both rounds, which stays silent while its action is empty.
            objects[i] = &Node("Canvas", nullptr, "Canvas", i == 1 && !walk.receiverOnRenderer ? "CanvasListChanger" : nullptr);
            CanvasOf(*objects[i]).SetRenderMode(Canvas::kRenderModeOverlay);
        }
        GameObject& leaf = Node("Leaf", objects[1], "CanvasRenderer", "CanvasListChanger");
        CanvasOf(*objects[1]).SetPixelPerfectInternal(true);
        for (int i = 0; i < 4; ++i)
            Canvas::UpdateCanvas(CanvasOf(*objects[i]), true);
        ASSERT_EQ(4u, manager.GetCanvases().size());

        // Primed before the receiver is armed: priming may send the message itself.
        for (int i = 0; i < 4; ++i)
            walk.prime(CanvasOf(*objects[i]));
        // Only one receiver is armed, the one that this walk reaches.
        CanvasListChanger& receiver = *(walk.receiverOnRenderer ? leaf : *objects[1]).QueryComponent<CanvasListChanger>();
        size_t added = 0;
        std::vector<Canvas*> addedCanvases;
        // Captures by reference, which is fine as the action runs inside walk.run while all of
        // these locals are alive.
        receiver.action = [&] {
            DestroyObjectHighLevel(objects[3]);
            // One canvas more than the free storage holds, so adding them must move the list. With
            // capacity 4 and the three left after the destruction, that is 2. The size is read
            // after the destruction because that frees a place.
            added = manager.GetCanvases().capacity() - manager.GetCanvases().size() + 1;
            for (size_t i = 0; i < added; ++i)
            {
                Canvas& canvas = CanvasOf(Node("Added", nullptr, "Canvas"));
                canvas.SetRenderMode(Canvas::kRenderModeOverlay);
                // Setting the render mode has already driven the new canvas, so without priming it
                // would look visited even if the walk never reached it.
                walk.prime(canvas);
                addedCanvases.push_back(&canvas);
            }
        };
        // Moved after arming, so the message that the move leads to during the walk finds the
        // action in place.
        if (walk.receiverOnRenderer)
            Tf(leaf).SetLocalPosition(Vector3f(3, 4, 0));
        walk.run(manager);

        EXPECT_EQ(1, receiver.ran) << "the receiver ran during the walk";
        // Four canvases less the destroyed one, plus the added ones.
        ASSERT_EQ(3 + added, manager.GetCanvases().size());
        for (int i = 0; i < 3; ++i)
        {
            // The survivors keep their places. The loop stops before the fourth entry of objects,
            // which refers to a destroyed object.
            EXPECT_EQ(&CanvasOf(*objects[i]), manager.GetCanvases()[(size_t)i]) << i;
            EXPECT_TRUE(walk.visited(CanvasOf(*objects[i]), m_Screen)) << "canvas " << i;
        }
        for (size_t i = 0; i < addedCanvases.size(); ++i)
        {
            // New canvases are appended in the order of creation, from position 3 on.
            EXPECT_EQ(addedCanvases[i], manager.GetCanvases()[3 + i]) << i;
            EXPECT_TRUE(walk.visited(*addedCanvases[i], m_Screen)) << "added canvas " << i;
        }
        // The next round demands an empty list, so this round's canvases must go first.
        DestroyObjects();
    }
}

TEST_F(CanvasTest, AStandaloneCameraRenderUpdatesTheCanvasesFirst)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    GameObject& leaf = Node("Leaf", &rootObject, "CanvasRenderer");
    CanvasRenderer& renderer = RendererOf(leaf);
    Canvas::UpdateCanvas(CanvasOf(rootObject), false);
    renderer.SetColor(ColorRGBAf(0, 0, 1, 1));
    ASSERT_EQ(0x840, renderer.GetDirtyFlags());
    Camera& camera = Keep(CreateObjectFromCode<Camera>());
    // Runs the callbacks themselves and renders nothing, so cleared flags can only come from the
    // canvas step they hold.
    GetBeforeStandaloneRenderCallbacks().Invoke(&camera);
    EXPECT_EQ(0, renderer.GetDirtyFlags()) << "the canvas step ran before the render";
    const UI::CanvasRendererRecord& record = CanvasOf(rootObject).GetBatchData().records[(size_t)renderer.GetMainLink().recordIndex];
    // The cleared flags alone do not prove a copy; the blue value in the record does.
    EXPECT_EQ(1.0f, record.color.b);
}

TEST_F(CanvasTest, CameraCallbacksGoToTheEnginesBeforeRenderArrayOfAHundredTwentyEight)
{
    // Static because the callbacks are plain functions without captured state and must reach the
    // counters by name.
    static int s_Calls = 0;
    static int s_UserCalls = 0;
    struct Callbacks
    {
        static void Count(Camera*) { ++s_Calls; }
        // Adds the number behind the pointer, so a wrong or absent data pointer would change the
        // sum and not just the number of calls.
        static void WithData(const void* data, Camera*) { s_UserCalls += *static_cast<const int*>(data); }
    };
    // The manager's own emission is already there.
    const int before = GetBeforeCameraRenderCallbacks().GetNumRegistered();
    ASSERT_GE(before, 1);
    // Only the address is registered and it is read at each call, so the value has to outlive the
    // registration.
    static const int three = 3;
    ASSERT_TRUE(UI::RegisterCanvasCameraCallback(nullptr, &Callbacks::WithData, &three));
    int added = 0;
    {
        LogCapture log;
        // The same function is registered again and again until the array is full, so repeated
        // entries are not filtered out.
        while (UI::RegisterCanvasCameraCallback(&Callbacks::Count))
            ++added;
        // 128 places, less those already taken and the one with user data. With one earlier entry,
        // 126 more fit.
        EXPECT_EQ(127 - before, added);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Callback registration failed. Increase kMaxCallback.")));
    }
    Camera& camera = Keep(CreateObjectFromCode<Camera>());
    // Reset because the counters are static and would keep their sums if the test ran twice in one
    // process.
    s_Calls = s_UserCalls = 0;
    GetBeforeCameraRenderCallbacks().Invoke(&camera);
    EXPECT_EQ(added, s_Calls);
    EXPECT_EQ(3, s_UserCalls);
    for (int i = 0; i < added; ++i)
        UI::UnregisterCanvasCameraCallback(&Callbacks::Count);
    // The UI entry takes only the plain function type; the user-data entry leaves the engine's
    // array through its own typed overload.
    EXPECT_TRUE(GetBeforeCameraRenderCallbacks().Unregister(&Callbacks::WithData, &three));
    // The array is process-wide, so each entry made here must be gone for later tests to find
    // their room.
    EXPECT_EQ(before, GetBeforeCameraRenderCallbacks().GetNumRegistered());
}

TEST_F(CanvasTest, OverlaySetupRunsOnlyForDisplaysWithOverlayCanvasesAndWarnsOnceInVR)
{
    CanvasTestDevice& device = m_Device;
    ShaderPropertySheet& globals = GetGlobalShaderRenderStatePtr()->sheet;
    const int mode = PropertyNameToID("zolva_GUIZTestMode");
    // A marker that neither of the two paths below writes, so any write to the mode is noticed.
    globals.SetFloat(mode, 0, 3.0f);
    CanvasManager& manager = *UI::GetCanvasManager();

    GameObject& worldObject = Node("World", nullptr, "Canvas");
    (void)worldObject;
    // Creating the canvas may have used the device, so the log is emptied to show only what the
    // overlay call does.
    device.log.clear();
    manager.RenderOverlays(0);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(3.0f, CanvasTestGlobalFloat(globals, mode)) << "no overlay canvas: the mode keeps its value";

    GameObject& a = Node("First", nullptr, "Canvas");
    GameObject& b = Node("Second", nullptr, "Canvas");
    CanvasOf(a).SetRenderMode(Canvas::kRenderModeOverlay);
    CanvasOf(b).SetRenderMode(Canvas::kRenderModeOverlay);
    manager.SortCanvases();
    // The query is set for the whole class and not for one manager, so it is removed again right
    // after the two calls.
    CanvasManager::SetVRActiveQuery([] { return true; });
    LogCapture log;
    manager.RenderOverlays(0);
    manager.RenderOverlays(0);
    CanvasManager::SetVRActiveQuery(nullptr);
    int clears = 0, viewports = 0;
    for (const std::string& line : device.log)
    {
        // Adds 1 for each line that starts with the text; a match further along the line does not
        // count.
        clears += line.rfind("Clear(4", 0) == 0;
        viewports += line.find("SetViewport(") == 0;
    }
    // Two clears for two calls, although each call draws two canvases: the setup is done once per
    // call and not per canvas.
    EXPECT_EQ(2, clears);
    EXPECT_EQ(2, viewports);
    EXPECT_EQ(8.0f, CanvasTestGlobalFloat(globals, mode));
    // Once, naming the first overlay canvas drawn.
    const std::string first = manager.GetCanvases()[0] == &CanvasOf(a) ? "First" : "Second";
    // This count takes messages of any type and either canvas name, so a second warning for the
    // other canvas would show up here.
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("with a render mode of ScreenSpaceOverlay")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message(
                      "A Canvas named \"" + first + "\" with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This Canvas "
                      "will continue to incur a rendering cost, but will not be visible while in VR. Is this intentional?")));
    manager.ClearWarnedOverlayInVR();
    manager.EmitGeometryForCameras(false);
    // The camera path leaves a different mode than the overlay path, so each has to set its own
    // and cannot rely on what the other left.
    EXPECT_EQ(4.0f, CanvasTestGlobalFloat(globals, mode));
}

// ---- rect transform utility ----

TEST_F(CanvasTest, PixelSnappingRoundsHalfUpOnTheGridOfThePixelPerfectRoot)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(rootObject);
    canvas.SetRenderMode(Canvas::kRenderModeOverlay);
    canvas.SetPixelPerfectInternal(true);
    canvas.SetScaleFactor(2.0f);
    m_Screen.width = 200;
    m_Screen.height = 100;
    // At scale 2 the 200 by 100 screen becomes a rectangle of 100 by 50 units, and one pixel is
    // half a unit.
    Canvas::UpdateCanvasRectTransform(canvas, true);
    // The root's rectangle starts at (-50, -25): the grid origin.
    GameObject& element = Node("Element", &rootObject);
    Tf(element).SetLocalPosition(Vector3f(50, 25, 0));
    struct Case { float in, out; };
    // The point 10.3 in the element is 60.3 in the canvas and 110.3 units from the grid origin, or
    // 220.6 pixels. That rounds to 221, which is 10.5 back in the element. The value 10.25 falls
    // on 220.5 and goes up to 221, while -0.3 gives 199.4 and goes down to 199, which is -0.5.
    for (const Case& c : {Case{10.3f, 10.5f}, Case{10.2f, 10.0f}, Case{10.25f, 10.5f}, Case{-0.3f, -0.5f}})
    {
        const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(c.in, c.in), &Tf(element), &canvas);
        EXPECT_NEAR(c.out, snapped.x, 1e-4f) << c.in;
        EXPECT_NEAR(c.out, snapped.y, 1e-4f) << c.in;
    }
    // No grid: world space, pixel perfect off, no canvas or element, NaN points pass through.
    const Vector2f p(10.3f, 4.4f);
    // Exact equality is asked for: without a grid the point is returned as it came and not
    // recomputed. Neither coordinate lies on the half-unit grid, so snapping would show.
    EXPECT_EQ(p, RectTransformUtility::PixelAdjustPoint(p, nullptr, &canvas));
    EXPECT_EQ(p, RectTransformUtility::PixelAdjustPoint(p, &Tf(element), nullptr));
    canvas.SetPixelPerfectInternal(false);
    EXPECT_EQ(p, RectTransformUtility::PixelAdjustPoint(p, &Tf(element), &canvas));
    // Turned on again so that the NaN point takes the snapping path and is not simply passed
    // through.
    canvas.SetPixelPerfectInternal(true);
    const Vector2f nanPoint(std::nanf(""), 1.0f);
    // A NaN point projects to a NaN w, which reads as the degenerate projection: the canvas
    // origin, (-50, -25) in the element.
    const Vector2f back = RectTransformUtility::PixelAdjustPoint(nanPoint, &Tf(element), &canvas);
    EXPECT_EQ(Vector2f(-50, -25), back);
    canvas.SetRenderMode(Canvas::kRenderModeWorld);
    EXPECT_EQ(p, RectTransformUtility::PixelAdjustPoint(p, &Tf(element), &canvas));
    EXPECT_EQ(Rectf(0, 0, 0, 0), RectTransformUtility::PixelAdjustRect(nullptr, &canvas));
}

TEST_F(CanvasTest, PixelAdjustRectSnapsTheEdgeMidpoints)
{
    GameObject& rootObject = Node("Root", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(rootObject);
    canvas.SetRenderMode(Canvas::kRenderModeOverlay);
    canvas.SetPixelPerfectInternal(true);
    // At scale factor 1 a pixel is one unit, so the grid lies on whole numbers.
    m_Screen.width = 100;
    m_Screen.height = 100;
    Canvas::UpdateCanvasRectTransform(canvas, true);
    GameObject& element = Node("Element", &rootObject);
    UI::RectTransform& rect = Rect(element);
    rect.SetSizeDelta(Vector2f(10.4f, 6.2f));
    rect.SetAnchoredPosition(Vector2f(0.3f, 0.1f));
    // The element's rectangle (-5.2, -3.1, 10.4, 6.2) lies at (0.3, 0.1) in the canvas, whose grid
    // starts at -50: the edges -4.9, 5.5, -3.0 and 3.2 snap to -5, 6 (half up), -3 and 3.
    const Rectf snapped = RectTransformUtility::PixelAdjustRect(&rect, &canvas);
    // The snapped edges are given back in the element's own space: -5 - 0.3 = -5.3 across and -3 -
    // 0.1 = -3.1 up. The width is 6 - (-5) = 11 and the height 3 - (-3) = 6.
    EXPECT_NEAR(-5.3f, snapped.x, 1e-4f);
    EXPECT_NEAR(-3.1f, snapped.y, 1e-4f);
    EXPECT_NEAR(11.0f, snapped.width, 1e-4f);
    EXPECT_NEAR(6.0f, snapped.height, 1e-4f);
    // Unchanged without the grid.
    canvas.SetPixelPerfectInternal(false);
    const Rectf plain = RectTransformUtility::PixelAdjustRect(&rect, &canvas);
    EXPECT_NEAR(-5.2f, plain.x, 1e-4f);
    EXPECT_NEAR(10.4f, plain.width, 1e-4f);
}

TEST_F(CanvasTest, PointInRectangleCountsEdgesAndHandlesDegenerateRectangles)
{
    // No canvas and no camera are involved, so the tested point is compared with the rectangle's
    // world x and y directly.
    GameObject& go = Node("Rect", nullptr);
    UI::RectTransform& rect = Rect(go);
    rect.SetSizeDelta(Vector2f(20, 10));
    Tf(go).SetPosition(Vector3f(100, 50, 0));
    // Corners (90, 45) .. (110, 55).
    struct Case { Vector2f p; bool in; };
    // Points on an edge or a corner count as inside. A NaN coordinate counts as outside.
    for (const Case& c : {Case{{100, 50}, true}, Case{{90, 50}, true}, Case{{110, 55}, true}, Case{{110.01f, 50}, false},
                          Case{{100, 44.9f}, false}, Case{{std::nanf(""), 50}, false}})
        EXPECT_EQ(c.in, RectTransformUtility::PointInRectangle(c.p, &rect, nullptr)) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(100, 50), nullptr, nullptr));

    // An empty rectangle shrinks to its position, and as edges count, that single point is still
    // inside.
    rect.SetSizeDelta(Vector2f(0, 0));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(100, 50), &rect, nullptr));
    EXPECT_FALSE(RectTransformUtility::PointInRectangle(Vector2f(100.5f, 50), &rect, nullptr));
    rect.SetSizeDelta(Vector2f(-20, -10));
    EXPECT_TRUE(RectTransformUtility::PointInRectangle(Vector2f(100, 50), &rect, nullptr)) << "a negative rectangle spans the same corners";

    // The corners go round the unit square from the lower left by way of the upper left, not row
    // by row.
    const Vector3f quad[4] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0)};
    EXPECT_EQ(0.0f, RectTransformUtility::DistanceToQuad(quad, Vector2f(0.5f, 0.5f)));
    // The nearest edge is at x = 1, so the distance is 3 - 1 = 2. A point inside, as above, has
    // distance 0.
    EXPECT_FLOAT_EQ(2.0f, RectTransformUtility::DistanceToQuad(quad, Vector2f(3.0f, 0.5f)));
    // A segment of no length counts as a point, which gives the 3-4-5 triangle. Projecting onto it
    // would divide by zero.
    EXPECT_FLOAT_EQ(5.0f, RectTransformUtility::DistancePointToSegment(Vector2f(3, 4), Vector2f(0, 0), Vector2f(0, 0)));
}

TEST_F(CanvasTest, CellSizesSurviveNaNAndHugeRectangles)
{
    GameObject& go = Node("Root", nullptr, "Canvas");
    Canvas& canvas = CanvasOf(go);
    UI::RectTransform& rect = Rect(go);
    struct Case { Vector2f size; float bucket; int cell; };
    // The cell is the longer side times the bucket size: 1000 * 0.5 = 500. A bucket of 0 acts as
    // 0.1, hence 100. NaN and negative sizes end at the minimum of 1. The huge one is held at
    // 2147483520, the largest float below 2 to the power of 31, so that it still fits an int.
    for (const Case& c : {Case{{1000, 200}, 0.0f, 100}, Case{{1000, 200}, 0.5f, 500}, Case{{std::nanf(""), 5}, 0.1f, 1},
                          Case{{3e38f, 3e38f}, 1.0f, 2147483520}, Case{{-800, -10}, 0.1f, 1}, Case{{10, 10}, 0.1f, 1}})
    {
        rect.SetSizeDelta(c.size);
        canvas.SetSortingBucketNormalizedSize(c.bucket);
        EXPECT_EQ(c.cell, Canvas::ComputeDepthCellSize(canvas)) << c.size.x << " " << c.bucket;
    }
    canvas.SetSortingBucketNormalizedSize(std::nanf(""));
    // The setter turns NaN into 0, which by the first case above means the factor 0.1, and it
    // limits large values such as 7 to 1.
    EXPECT_EQ(0.0f, canvas.GetSortingBucketNormalizedSize());
    canvas.SetSortingBucketNormalizedSize(7.0f);
    EXPECT_EQ(1.0f, canvas.GetSortingBucketNormalizedSize());
}
