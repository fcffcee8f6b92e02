/*
 * Checks key names, axis evaluation, per-frame key states, stored settings and the GUI event
 * queue. The fixture puts its own input and time managers into the manager context and drives time
 * with a hand-set clock, so a frame lasts 1/60 s and the expected values can be worked out. Frame
 * advances time, evaluates the axes and then clears the per-frame state, in that order. The axis
 * tests rely on the axes a new manager starts with and address them by index: 0 and 9 both answer
 * to "Horizontal", from keys and from a joystick.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Not set back between tests, so time only moves forward for whatever reads the clock.
    double gNow = 0.0;
    double FakeClock() { return gNow; }

    // An input manager and a time manager in the context, the time manager stepping at 60 fps.
    class InputManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            SetTimeSinceStartupClockForTests(&FakeClock);
            // Kept so that TearDown can put back whatever the context held before the test.
            m_PreviousInput = GetManagerPtrFromContext(ManagerContext::kInputManager);
            m_PreviousTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
            m_Input = CreateObjectFromCode<InputManager>();
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->Reset();
            m_Time->SetMaximumTimestep(1.0f);
            SetManagerInContext(ManagerContext::kInputManager, m_Input);
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
            // Past the first-frame and resume steps: every frame now measures 1/60 s.
            Advance();
            Advance();
        }
        void TearDown() override
        {
            // The context gets its old managers back before the test's own are destroyed, so it is
            // not left pointing at dead objects.
            SetManagerInContext(ManagerContext::kInputManager, m_PreviousInput);
            SetManagerInContext(ManagerContext::kTimeManager, m_PreviousTime);
            DestroySingleObject(m_Input);
            DestroySingleObject(m_Time);
            SetTimeSinceStartupClockForTests(nullptr);
        }
        void Advance()
        {
            gNow += 1.0 / 60.0;
            m_Time->BeginFrame();
        }
        // One frame: time, axes, end of frame.
        void Frame()
        {
            Advance();
            m_Input->UpdateAxes();
            m_Input->EndFrame();
        }
        const InputAxis& Axis(int index) { return m_Input->GetAxes()[index]; }

        Object* m_PreviousInput = nullptr;
        Object* m_PreviousTime = nullptr;
        InputManager* m_Input = nullptr;
        TimeManager* m_Time = nullptr;
    };
}

TEST(KeyNames, TableLookupsBothWays)
{
    struct Case { int code; const char* name; };
    // Mostly the first and last codes of each range. Joystick 3 button 7 shows the arithmetic: 330
    // + 20 x 3 + 7 = 397.
    for (Case c : {Case{8, "backspace"}, Case{32, "space"}, Case{33, "!"}, Case{48, "0"}, Case{63, "?"}, Case{91, "["},
                   Case{97, "a"}, Case{122, "z"}, Case{127, "delete"}, Case{160, "world 0"}, Case{255, "world 95"},
                   Case{256, "[0]"}, Case{270, "[+]"}, Case{271, "enter"}, Case{281, "page down"}, Case{282, "f1"},
                   Case{296, "f15"}, Case{300, "numlock"}, Case{322, "undo"}, Case{323, "mouse 0"}, Case{329, "mouse 6"},
                   Case{330, "joystick button 0"}, Case{349, "joystick button 19"}, Case{350, "joystick 1 button 0"},
                   Case{397, "joystick 3 button 7"}, Case{669, "joystick 16 button 19"}})
    {
        EXPECT_STREQ(c.name, KeyToString(c.code).c_str()) << c.code;
        EXPECT_EQ(c.code, StringToKey(c.name)) << c.name;
    }
    EXPECT_STREQ("", KeyToString(37).c_str());
    EXPECT_STREQ("", KeyToString(670).c_str());
    EXPECT_EQ(0, StringToKey("Return"));
    EXPECT_EQ(0, StringToKey(""));
    EXPECT_EQ(669, JoystickButtonToKey(16, 19));
    // Joystick 17 and button 20 are the first values past the valid ranges.
    EXPECT_EQ(0, JoystickButtonToKey(17, 0));
    EXPECT_EQ(0, JoystickButtonToKey(0, 20));
    EXPECT_EQ(330, JoystickButtonToKey(0, 0));
}

TEST_F(InputManagerTest, KeyboardHorizontalRisesSnapsAndFallsBackWithGravity)
{
    const int right = StringToKey("right"), left = StringToKey("left");
    m_Input->SetKeyState(right, true);
    for (int frame = 1; frame <= 20; ++frame)
    {
        // 0.05 a frame is a rate of 3 per second over 1/60 s, so the value needs 20 frames to
        // reach 1, while the raw value is 1 from the first frame on.
        Frame();
        EXPECT_NEAR(std::min(1.0f, 0.05f * frame), Axis(0).value, 1e-5) << frame;
        EXPECT_EQ(1.0f, Axis(0).rawValue);
    }
    // One more frame shows the clamp: the value is exactly 1, not 1.05.
    Frame();
    EXPECT_EQ(1.0f, Axis(0).value);
    m_Input->SetKeyState(right, false);
    for (int frame = 1; frame <= 20; ++frame)
        Frame();
    EXPECT_EQ(0.0f, Axis(0).value) << "gravity stops exactly at 0";

    m_Input->SetKeyState(right, true);
    Frame();
    Frame();
    ASSERT_GT(Axis(0).value, 0.0f);
    // The axis stands at about 0.1 when the direction flips. The first frame only snaps it to 0;
    // movement the other way begins in the second, at -0.05.
    m_Input->SetKeyState(right, false);
    m_Input->SetKeyState(left, true);
    Frame();
    EXPECT_EQ(0.0f, Axis(0).value) << "snap";
    Frame();
    EXPECT_NEAR(-0.05f, Axis(0).value, 1e-5);
    EXPECT_EQ(-1.0f, Axis(0).rawValue);

    // Right now joins left, which is still held. Opposite keys cancel to a raw value of 0, but the
    // smoothed value stays near -0.05 and gravity does not pull it back.
    m_Input->SetKeyState(right, true);
    const float held = Axis(0).value;
    Frame();
    EXPECT_EQ(held, Axis(0).value) << "both directions keep the value";
    EXPECT_EQ(0.0f, Axis(0).rawValue);
}

// Crossing the whole range in one frame of 1/60 s takes a rate of at least 60 per second, both up
// and down, against the 20 frames "Horizontal" needs.
TEST_F(InputManagerTest, FireReachesOneInTheFirstFrameAndZeroRightAfter)
{
    m_Input->SetKeyState(StringToKey("left ctrl"), true);
    Frame();
    EXPECT_EQ(1.0f, m_Input->GetAxis("Fire1"));
    m_Input->SetKeyState(StringToKey("left ctrl"), false);
    Frame();
    EXPECT_EQ(0.0f, m_Input->GetAxis("Fire1"));
}

TEST_F(InputManagerTest, JoystickAxesUseDeadZoneInversionAndTheCombinedRow)
{
    // Written for joystick 2 but read through an axis on row 0, which combines the joysticks. 0.1
    // lies inside the dead zone of 0.19 and gives 0.
    m_Input->SetJoystickAxis(2, 0, 0.1f);
    Frame();
    EXPECT_EQ(0.0f, Axis(9).value);
    m_Input->SetJoystickAxis(2, 0, 0.5f);
    m_Input->SetJoystickAxis(3, 0, -0.2f);
    Frame();
    // About 0.383. What lies beyond the dead zone is stretched over the full range, so the value
    // starts from 0 at the zone's edge and still reaches 1 at full deflection. The -0.2 of
    // joystick 3 loses to 0.5.
    EXPECT_FLOAT_EQ((0.5f - 0.19f) / 0.81f, Axis(9).value) << "row 0 takes the largest magnitude";
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(0, 0));
    m_Input->SetJoystickAxis(1, 1, 0.5f);
    Frame();
    // This axis is inverted. The raw value takes the inversion but not the dead zone, hence -0.5
    // beside about -0.383.
    EXPECT_FLOAT_EQ(-(0.5f - 0.19f) / 0.81f, Axis(10).value);
    EXPECT_EQ(-0.5f, Axis(10).rawValue);
    // Outside the table: not written, read as 0.
    m_Input->SetJoystickAxis(17, 0, 1.0f);
    // Rows run from 0 to 16 and axes from 0 to 27, so 17 and 28 are the first indices outside.
    m_Input->SetJoystickAxis(1, 28, 1.0f);
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(17, 0));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 28));
}

TEST_F(InputManagerTest, GetAxisPicksTheLargestMagnitudeFirstOnATie)
{
    // Values go straight into the axes with no UpdateAxes afterwards, which would overwrite them;
    // only the choice between axes of one name is tested. Here 0.6 beats 0.3 in magnitude and the
    // sign is kept.
    m_Input->GetAxes()[0].value = 0.3f;
    m_Input->GetAxes()[9].value = -0.6f;
    EXPECT_EQ(-0.6f, m_Input->GetAxis("Horizontal"));
    m_Input->GetAxes()[0].value = 0.5f;
    m_Input->GetAxes()[9].value = 0.5f;
    m_Input->GetAxes()[9].rawValue = 0.25f;
    EXPECT_EQ(0.5f, m_Input->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetAxis("NoSuchAxis"));
}

TEST_F(InputManagerTest, MouseAxesGiveDeltaTimesSensitivity)
{
    // Mouse movement is not scaled by frame time: 20 x 0.1 gives 2.0 and -3 x 0.1 gives -0.3,
    // although the frame lasts 1/60 s.
    m_Input->mouseDelta[0] = 20.0f;
    m_Input->scrollDelta[1] = -3.0f;
    Advance();
    m_Input->UpdateAxes();
    EXPECT_FLOAT_EQ(2.0f, m_Input->GetAxisRaw("Mouse X"));
    EXPECT_FLOAT_EQ(-0.3f, m_Input->GetAxis("Mouse ScrollWheel"));
    m_Input->EndFrame();
    EXPECT_EQ(0.0f, m_Input->mouseDelta[0]);
}

TEST_F(InputManagerTest, AKeyPressedAndReleasedBetweenFramesIsDownAndUpForOneFrame)
{
    const int space = StringToKey("space");
    m_Input->SetKeyState(space, true);
    m_Input->SetKeyState(space, false);
    // The key is already up again, yet it counts as held until EndFrame, so a tap shorter than a
    // frame is not lost.
    EXPECT_TRUE(m_Input->GetKey(space));
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    // True without a call to UpdateAxes: the answer comes from the key states, not from the
    // evaluated axis value.
    EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
    m_Input->EndFrame();
    EXPECT_FALSE(m_Input->GetKey(space));
    EXPECT_FALSE(m_Input->GetKeyUp(space));
    // StringToKey returns 0 for an unknown name, so code 0 has to read as not held.
    EXPECT_FALSE(m_Input->GetKey(0));
}

TEST_F(InputManagerTest, SettingsStoreButtonsAsKeyNamesAndReadBack)
{
    m_Input->GetAxes().clear();
    InputAxis custom("Thrust");
    custom.positiveButton = StringToKey("joystick 2 button 4");
    custom.gravity = 2.5f;
    custom.invert = true;
    custom.type = 2;
    custom.joyNum = 3;
    m_Input->GetAxes().push_back(custom);

    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(*m_Input, 0);
    // count, "Thrust" (4 + 6 + 2 padding), two empty labels, button names as text ("" and
    // "joystick 2 button 4" + 1 padding, then two ""), three floats, two bools + 2 padding, three ints.
    ASSERT_EQ(88u, bytes.size());
    EXPECT_EQ(1u, bytes[0]);
    EXPECT_EQ(6u, bytes[4]);
    EXPECT_EQ('T', bytes[8]);
    // The negative button's empty name takes bytes 24 to 27, ahead of the positive one, which puts
    // this length at 28 and its text at 32.
    EXPECT_EQ(19u, bytes[28]) << "positiveButton is stored as its key name";
    EXPECT_EQ('j', bytes[32]);
    // The text fills bytes 32 to 50 and is padded to 52. Two empty names follow at 52 and 56,
    // three floats from 60 to 71, then snap at 72 and invert at 73.
    EXPECT_EQ(1u, bytes[73]) << "invert";

    InputManager* read = CreateObjectFromCode<InputManager>();
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer reader(0, read->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, bytes.size());
    read->TransferBinaryRead(reader);
    // The reader has to consume exactly the bytes written.
    EXPECT_EQ(bytes.size(), reader.EndRead());
    ASSERT_EQ(1u, read->GetAxes().size());
    const InputAxis& axis = read->GetAxes()[0];
    EXPECT_STREQ("Thrust", axis.m_Name.c_str());
    // The 88 bytes have no place for the hash, so reading has to rebuild it from the name.
    EXPECT_EQ(custom.GetNameHash(), axis.GetNameHash());
    EXPECT_EQ(StringToKey("joystick 2 button 4"), axis.positiveButton);
    EXPECT_EQ(2.5f, axis.gravity);
    EXPECT_TRUE(axis.invert);
    EXPECT_EQ(3, axis.joyNum);
    DestroySingleObject(read);
}

TEST(GUIEventManager, QueueOperations)
{
    GUIEventManager& queue = GetGUIEventManager();
    // The queue is shared, so it is emptied here and again at the end to keep tests apart.
    queue.Clear();
    InputEvent untouched = InputEvent::ForDisplay(7);
    InputEvent out = untouched;
    EXPECT_FALSE(queue.PopEvent(out));
    // A failed pop leaves the caller's record as it was.
    EXPECT_EQ(7, out.displayIndex);
    for (int i = 0; i < 3; ++i)
    {
        // Gives displays 0, 1, 0 with buttons 0, 1, 2; the button later tells which event came
        // out.
        InputEvent e = InputEvent::ForDisplay(i % 2);
        e.button = i;
        queue.PushEvent(e);
    }
    ASSERT_NE(nullptr, queue.FindLastEventOfDisplay(0));
    EXPECT_EQ(2, queue.FindLastEventOfDisplay(0)->button);
    EXPECT_EQ(nullptr, queue.FindLastEventOfDisplay(5));
    // Takes out the middle event and leaves buttons 0 and 2, of which the pop returns the older.
    queue.RemoveEvent(1);
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(0, out.button);
    EXPECT_EQ(1, queue.GetCount());
    // Without a record nothing is taken; with one the last event comes out and the queue is empty.
    EXPECT_FALSE(PopGUIEvent(nullptr));
    EXPECT_EQ(1, queue.GetCount());
    EXPECT_TRUE(PopGUIEvent(&out));
    EXPECT_EQ(2, out.button);
    EXPECT_FALSE(PopGUIEvent(&out));
    EXPECT_EQ(2, out.button);
    queue.Clear();
    EXPECT_EQ(0, queue.GetCount());
}

namespace
{
    // The layout version 1 stored: the axes without Submit and Cancel.
    struct OldInputManager
    {
        // Serialized under the name InputManager, so the stored data passes for that of the real
        // class.
        DECLARE_SERIALIZE_NO_PPTR(InputManager)
        dynamic_array<InputAxis> m_Axes;
    };
    template<class TransferFunction>
    void OldInputManager::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Axes);
    }
}

TEST_F(InputManagerTest, SettingsOfLayoutOneGainSubmitAndCancelAfterTheStoredAxes)
{
    OldInputManager old;
    InputAxis thrust("Thrust");
    thrust.positiveButton = StringToKey("up");
    old.m_Axes.push_back(thrust);
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(old, 0);
    // The bytes carry no layout version but the type tree does, which is why this test reads
    // through a tree and not with the plain binary reader.
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(old, "InputManager", 0);

    InputManager* read = CreateObjectFromCode<InputManager>();
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(0);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    read->TransferTypeTreeRead(reader);
    EXPECT_EQ(bytes.size(), reader.EndRead());
    // The stored axis plus two for Submit and one for Cancel. The additions come last, so stored
    // axes keep their indices.
    ASSERT_EQ(4u, read->GetAxes().size());
    EXPECT_STREQ("Thrust", read->GetAxes()[0].m_Name.c_str());
    EXPECT_EQ(StringToKey("up"), read->GetAxes()[0].positiveButton);
    EXPECT_STREQ("Submit", read->GetAxes()[1].m_Name.c_str());
    EXPECT_STREQ("Submit", read->GetAxes()[2].m_Name.c_str());
    EXPECT_STREQ("Cancel", read->GetAxes()[3].m_Name.c_str());
    DestroySingleObject(read);
}
