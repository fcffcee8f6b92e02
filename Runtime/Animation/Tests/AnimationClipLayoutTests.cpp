/*
 * Checks how an AnimationClip and its ClipMuscleConstant are stored, measured and read back. Most
 * tests build a clip, write it to bytes with ClipLayoutWrite, change the bytes or the type tree,
 * and load the result into a second clip. ClipLayoutReadBinary reads in the current field order,
 * while ClipLayoutReadTree follows a stored tree and converts; several tests run both and expect
 * the same outcome. Byte offsets are worked out by hand from the field order, so a change of the
 * stored layout moves them. The parameterized tests at the end lower version numbers in the tree
 * and repeat each case in both byte orders.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    namespace clipmva = movara::animation;
    typedef std::vector<uint8_t> ClipBytes;

    // The input tests below compare logged errors with this exact text, so rewording the reader's
    // message breaks them.
    const char* const kClipLayoutCorruptMessage = "The file 'none' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]";

    ClipBytes ClipLayoutWrite(AnimationClip& clip, uint32_t flags = 0)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(flags);
        transfer.SetupWrite(&sink);
        clip.TransferBinaryWrite(transfer);
        // The writer is completed before the sink is copied, so that everything written is in the
        // copy.
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        return ClipBytes(bytes.begin(), bytes.end());
    }

    size_t ClipLayoutReadBinary(AnimationClip& clip, const ClipBytes& bytes, uint32_t flags = 0)
    {
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer transfer(flags);
        transfer.SetupRead(&source.Cacher(), 0, bytes.size());
        clip.TransferBinaryRead(transfer);
        // The result is the number of bytes consumed. Tests compare it with bytes.size() to show
        // that the reader stopped exactly at the end, neither short of it nor past it.
        return transfer.EndRead();
    }

    std::shared_ptr<TypeTree> ClipLayoutTree(AnimationClip& clip, uint32_t flags = 0)
    {
        std::shared_ptr<TypeTree> tree = std::make_shared<TypeTree>(kMemTypeTree);
        TypeTreeBuildTransfer transfer(*tree, flags);
        clip.TransferTypeTreeBuild(transfer);
        return tree;
    }

    // The tree, not the current code, says which fields the bytes hold. Renaming a node hides its
    // field from the reader, retyping it asks for a conversion, and lowering a version turns on
    // the upgrade steps; the tests change a tree in these ways without touching the bytes.
    void ClipLayoutReadTree(AnimationClip& clip, const TypeTree& tree, const ClipBytes& bytes, uint32_t flags = 0)
    {
        SerializationTests::ByteSource source(bytes);
        TypeTreeReadTransfer transfer(flags);
        transfer.SetupRead(tree, &source.Cacher(), 0, bytes.size());
        clip.TransferTypeTreeRead(transfer);
        transfer.EndRead();
    }

    uint32_t ClipNodeIndex(const TypeTree& tree, const char* path)
    {
        TypeTreeIterator found = tree.Root().FindByPath(path);
        // An unknown path records a failure and yields 0, which is the root's index. The test goes
        // on, so its later results then concern the root.
        EXPECT_FALSE(found.IsNull()) << path;
        return found.IsNull() ? 0 : found.GetNodeIndex();
    }

    std::vector<std::string> ClipChildNames(const TypeTree& tree, TypeTreeIterator node)
    {
        std::vector<std::string> names;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            names.push_back(child.Name());
        return names;
    }

    // Copies the four bytes instead of casting the pointer, so the position needs no alignment.
    // The value is taken in machine order, and the caller keeps at + 4 within the bytes.
    uint32_t ClipReadU32(const ClipBytes& bytes, size_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    void ClipPutU32(ClipBytes& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

    // Position of the 4-byte count that is followed by the given float.
    size_t ClipFindCountBefore(const ClipBytes& bytes, uint32_t count, float firstValue)
    {
        uint8_t pattern[8];
        std::memcpy(pattern, &count, 4);
        std::memcpy(pattern + 4, &firstValue, 4);
        // Steps by 4 because the counts searched for lie on 4-byte boundaries. Testing i + 8
        // against the size, not size - 8 against i, keeps inputs shorter than 8 bytes from
        // wrapping. The first match wins, so callers pick a float that makes the pair distinctive,
        // such as 21 followed by 1000.0, or check the place found.
        for (size_t i = 0; i + 8 <= bytes.size(); i += 4)
            if (std::memcmp(bytes.data() + i, pattern, 8) == 0)
                return i;
        ADD_FAILURE() << "pattern not found";
        return 0;
    }

    KeyframeTpl<Quaternionf> ClipQuatKey(float time, const Quaternionf& q)
    {
        return KeyframeTpl<Quaternionf>(time, q);
    }

    class AnimationClipLayoutTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            // The converting reader needs the registered converters, for example to turn a stored
            // int into a float field.
            RegisterTypeConverters();
        }

        AnimationClip& MakeClip(const char* name = "clip") { return MakeAsset<AnimationClip>(name); }

        // A clip with one curve of each kind, a binding and an event; no constant.
        AnimationClip& MakeFilledClip()
        {
            AnimationClip& clip = MakeClip("filled");
            AnimationCurveQuat rotation;
            // The second key is a quarter turn about y, where y and w are both 0.70710677. Tests
            // compare that value exactly for plain curves and within a tolerance for compressed
            // ones.
            rotation.AddKey(ClipQuatKey(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
            rotation.AddKey(ClipQuatKey(1.0f, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));
            clip.AddRotationCurve(rotation, "root/arm");
            AnimationCurveVec3 position;
            position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
            position.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(4.0f, 5.0f, 6.0f)));
            clip.AddPositionCurve(position, "root");
            AnimationCurve weight;
            weight.AddKey(Keyframe(0.0f, 0.25f));
            weight.AddKey(Keyframe(0.5f, 0.75f));
            // The null class is deliberate data: it has to come back as null and not as some
            // class.
            clip.AddFloatCurve(weight, "root", nullptr, "m_Weight");
            clip.SetSampleRate(30.0f);
            clip.SetWrapMode(2);
            clip.SetBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)));
            return clip;
        }
    };

    // ---- exact stream layout ----

    TEST_F(AnimationClipLayoutTest, FlagsTakeThreeBytesAndOneAlignmentByteAndAReferenceKeyTakesSixteen)
    {
        // The name is empty, so its length takes 4 bytes, no characters follow, and the flags
        // start at offset 4. True, false, true makes a swap of neighbouring flags visible.
        AnimationClip& clip = MakeClip("");
        clip.SetLegacy(true);
        clip.SetCompressed(false);
        clip.SetUseHighQualityCurve(true);
        PPtrCurve curve;
        curve.curve.push_back(PPtrKeyframe(0.5f, PPtr<Object>(InstanceID(1234))));
        clip.GetPPtrCurves().push_back(curve);
        ClipBytes bytes = ClipLayoutWrite(clip);

        // Written by hand: the empty name, three flags and a pad byte, six empty curve arrays,
        // one object-reference curve with one key (time 0.5, instance id 1234, 8 zero bytes in an
        // in-memory copy).
        const ClipBytes expected = SerializationTests::Bytes({
            0, 0, 0, 0,
            1, 0, 1, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            1, 0, 0, 0,
            1, 0, 0, 0,
            0x00, 0x00, 0x00, 0x3F, 0xD2, 0x04, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0 });
        // The expected bytes are a prefix of 64: 4 for the name, 4 for the flags, 24 for six empty
        // arrays, then 32 for the reference curve's part. The rest of the clip follows and is left
        // out of the comparison.
        ASSERT_GE(bytes.size(), expected.size());
        EXPECT_EQ(expected, ClipBytes(bytes.begin(), bytes.begin() + expected.size()));
    }

    TEST_F(AnimationClipLayoutTest, AGenericBindingTakesTwentyEightBytesAtTheEndOfTheClip)
    {
        AnimationClip& clip = MakeClip("");
        // The value 0x11223344 shows its byte order in the stream, where it appears as 44 33 22
        // 11.
        GenericBinding binding = {};
        binding.path = 0x11223344u;
        binding.attribute = 0x55667788u;
        binding.script = 0;
        binding.typeID = 4;
        binding.customType = 9;
        binding.isPPtrCurve = 1;
        // Set here so that the comparison proves its absence: the stored bytes after the custom
        // type are 1 for isPPtrCurve and then two zero padding bytes.
        binding.isIntCurve = 1;
        clip.GetBindingConstant().genericBindings.push_back(binding);
        ClipBytes bytes = ClipLayoutWrite(clip);

        // The binding count, 4 + 4 + 12 + 4 + 1 + 1 bytes and 2 padding bytes (the run-time
        // integer flag is not stored), no curve mapping, no events.
        const ClipBytes expected = SerializationTests::Bytes({
            1, 0, 0, 0,
            0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            4, 0, 0, 0, 9, 1, 0, 0,
            0, 0, 0, 0,
            0, 0, 0, 0 });
        ASSERT_GE(bytes.size(), expected.size());
        // Compared from the end, because the binding constant and the events are the last fields.
        // The 40 bytes are a count of 4, one binding of 28, and two zero counts of 4.
        EXPECT_EQ(expected, ClipBytes(bytes.end() - expected.size(), bytes.end()));

        AnimationClip& back = MakeClip("back");
        EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(back, bytes));
        ASSERT_EQ(1u, back.GetBindingConstant().genericBindings.size());
        const GenericBinding& read = back.GetBindingConstant().genericBindings[0];
        EXPECT_EQ(0x11223344u, read.path);
        EXPECT_EQ(0x55667788u, read.attribute);
        EXPECT_EQ(4, read.typeID);
        EXPECT_EQ(9, read.customType);
        EXPECT_EQ(1, read.isPPtrCurve);
    }

    TEST_F(AnimationClipLayoutTest, SampleRateWrapModeBoundsAndSizeFollowEachOtherWithoutPadding)
    {
        AnimationClip& clip = MakeClip("");
        clip.SetSampleRate(24.0f);
        clip.SetWrapMode(8);
        clip.SetBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));
        ClipBytes bytes = ClipLayoutWrite(clip);
        // Name 4, flags 4, seven empty arrays 28.
        const size_t at = 36;
        // These 32 bytes are the sample rate, the wrap mode, and the centre and extent of the
        // bounds. floats[1] holds the bits of an integer, so the wrap mode is read separately as
        // one; floats[2] is the centre's x and floats[7] the extent's z.
        float floats[8];
        std::memcpy(floats, bytes.data() + at, sizeof(floats));
        EXPECT_EQ(24.0f, floats[0]);
        EXPECT_EQ(8u, ClipReadU32(bytes, at + 4));
        EXPECT_EQ(1.0f, floats[2]);
        EXPECT_EQ(6.0f, floats[7]);
        // The size of a constant created by the writer: none was measured.
        EXPECT_EQ(0u, ClipReadU32(bytes, at + 32));
    }

    TEST_F(AnimationClipLayoutTest, ANewConstantTakes2144BytesAfterItsSize)
    {
        movara::memory::ChainedAllocator allocator(4096, kMemAnimation);
        // Starts as null, so that the write itself has to create the constant in the allocator.
        clipmva::ClipMuscleConstant* constant = nullptr;
        uint32_t size = 77;
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer transfer(0);
        transfer.SetupWrite(&sink);
        clipmva::TransferClipMuscleConstant(transfer, constant, size, allocator);
        transfer.CompleteWriting();
        dynamic_array<uint8_t> bytes(kMemSerialization);
        sink.CopyTo(bytes);
        // The 2144 bytes end as follows: the index array's count is at 1320 and its 200 entries
        // take 800, the two empty vectors' counts are at 2124 and 2128, and 11 one-byte flags from
        // 2132 reach 2143 and are padded to 2144.
        EXPECT_EQ(4u + 2144u, bytes.size());
        ASSERT_NE(nullptr, constant);
        // Writing attached a zero Clip with a zero value array constant.
        ASSERT_NE(nullptr, constant->m_Clip.Get());
        EXPECT_NE(nullptr, constant->m_Clip->m_Binding.Get());
        EXPECT_EQ(0u, constant->m_Clip->m_StreamedClip.dataSize);
        // The fixed arrays are written at capacity: the index array's count right after the
        // pose (1088), four frames (160), the speed (12), the zero Clip (36) and six floats (24).
        uint32_t indexCount = 0;
        std::memcpy(&indexCount, bytes.data() + 4 + 1088 + 160 + 12 + 36 + 24, 4);
        EXPECT_EQ(200u, indexCount);
        int32_t firstIndex = 0;
        std::memcpy(&firstIndex, bytes.data() + 4 + 1088 + 160 + 12 + 36 + 24 + 4, 4);
        // A new constant has -1 in its index slots, meaning that no curve drives the slot; 0 would
        // name the first curve.
        EXPECT_EQ(-1, firstIndex);
    }

    // ---- the blob image ----

    // A constant with a Clip of 10 streamed words, 6 dense samples, 3 constant values and 2 value
    // constants, 5 value deltas and 7 reference-pose values, in the allocator.
    clipmva::ClipMuscleConstant* MakeClipLayoutConstant(movara::memory::ChainedAllocator& allocator)
    {
        clipmva::ClipMuscleConstant* constant = clipmva::CreateClipMuscleConstant(allocator);
        clipmva::Clip* clip = static_cast<clipmva::Clip*>(allocator.Allocate(sizeof(clipmva::Clip), 8));
        // The chained allocator does not clear what it hands out. Zeroing gives the counts and
        // pointers that are not set below a defined empty state.
        std::memset(static_cast<void*>(clip), 0, sizeof(*clip));
        constant->m_Clip.Set(clip);
        uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(10 * 4, 4));
        // Five frames without keys at times 0 to 4: a stream the load checks accept.
        for (uint32_t i = 0; i < 5; ++i)
        {
            // One frame is two words, a time and a key count. Five of them fill the 10 words, or
            // 40 bytes, and the fifth starts at word 8, or byte 32; word 8 holds 4.0, whose bits
            // are 0x40800000.
            const float time = float(i);
            std::memcpy(&words[2 * i], &time, 4);
            words[2 * i + 1] = 0;
        }
        clip->m_StreamedClip.dataSize = 10;
        clip->m_StreamedClip.data.Set(words);
        clip->m_StreamedClip.curveCount = 3;
        float* samples = static_cast<float*>(allocator.Allocate(6 * 4, 4));
        for (int i = 0; i < 6; ++i)
            samples[i] = 0.5f * float(i);
        // The sample count has to cover frames times curves: 2 * 3 = 6 fits exactly. The load
        // checks refuse the clip when one more frame is claimed.
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 3;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        clip->m_DenseClip.m_SampleArraySize = 6;
        clip->m_DenseClip.m_SampleArray.Set(samples);
        float* values = static_cast<float*>(allocator.Allocate(3 * 4, 4));
        values[0] = 7.0f;
        values[1] = 8.0f;
        values[2] = 9.0f;
        clip->m_ConstantClip.curveCount = 3;
        clip->m_ConstantClip.data.Set(values);
        clipmva::ValueArrayConstant* binding = static_cast<clipmva::ValueArrayConstant*>(allocator.Allocate(sizeof(clipmva::ValueArrayConstant), 8));
        std::memset(static_cast<void*>(binding), 0, sizeof(*binding));
        clip->m_Binding.Set(binding);
        clipmva::ValueConstant* valueConstants = static_cast<clipmva::ValueConstant*>(allocator.Allocate(2 * 12, 4));
        // The three numbers are id, type and index. The index counts among the values of the same
        // type, so with types 1 and 3 both values have index 0.
        valueConstants[0] = clipmva::ValueConstant{ 11, 1, 0 };
        valueConstants[1] = clipmva::ValueConstant{ 12, 3, 0 };
        binding->m_Count = 2;
        binding->m_ValueArray.Set(valueConstants);
        clipmva::ValueDelta* deltas = static_cast<clipmva::ValueDelta*>(allocator.Allocate(5 * 8, 4));
        // The arrays hold values that differ from element to element, such as 4.5 for the last
        // stop and -6 for the last pose value below, so a read that is shifted or cut short shows
        // up.
        for (int i = 0; i < 5; ++i)
            deltas[i] = clipmva::ValueDelta{ float(i), float(i) + 0.5f };
        constant->m_ValueArrayCount = 5;
        constant->m_ValueArrayDelta.Set(deltas);
        float* pose = static_cast<float*>(allocator.Allocate(7 * 4, 4));
        for (int i = 0; i < 7; ++i)
            pose[i] = -float(i);
        constant->m_ValueArrayReferencePoseCount = 7;
        constant->m_ValueArrayReferencePose.Set(pose);
        return constant;
    }

    // A new constant whose Clip has count constant curves (all 0), so loaded indices below the
    // count are accepted.
    clipmva::ClipMuscleConstant* MakeClipLayoutCurveConstant(movara::memory::ChainedAllocator& allocator, uint32_t count)
    {
        // This creator already attaches a Clip, which the lines below dereference;
        // CreateClipMuscleConstant, used for the fuller fixture, leaves the Clip to be set by its
        // caller.
        clipmva::ClipMuscleConstant* constant = clipmva::CreateStoredClipMuscleConstant(allocator);
        float* values = static_cast<float*>(allocator.Allocate(count * 4, 4));
        std::memset(values, 0, count * 4);
        constant->m_Clip->m_ConstantClip.curveCount = count;
        constant->m_Clip->m_ConstantClip.data.Set(values);
        return constant;
    }

    TEST_F(AnimationClipLayoutTest, BlobImagesMeasure2400And2668Bytes)
    {
        movara::memory::ChainedAllocator allocator(8192, kMemAnimation);
        clipmva::ClipMuscleConstant* empty = clipmva::CreateClipMuscleConstant(allocator);
        EXPECT_EQ(2400u, clipmva::MeasureClipMuscleConstantBlob(*empty));
        clipmva::ClipMuscleConstant* full = MakeClipLayoutConstant(allocator);
        // The extra 268 bytes over an empty constant include 168 of array data: 40 for the stream,
        // 24 for samples, 12 for constant values, 24 for value constants, 40 for deltas and 28 for
        // the pose. The Clip and value array records, with any padding, make up the other 100.
        EXPECT_EQ(2668u, clipmva::MeasureClipMuscleConstantBlob(*full));
        // One value constant less: the value deltas start 12 bytes earlier.
        full->m_Clip->m_Binding->m_Count = 1;
        EXPECT_EQ(2656u, clipmva::MeasureClipMuscleConstantBlob(*full));
    }

    // The stream becomes one frame at 0 with one key of the curve.
    void SpoilClipLayoutStreamKey(clipmva::ClipMuscleConstant& constant, uint32_t curve)
    {
        // Rewrites the stream in place: the first frame keeps time 0, word 1 gives it one key and
        // word 2 names the key's curve. The frame's two words and the key's five make the new size
        // of 7; the remaining words are left over from the old frames.
        uint32_t* words = constant.m_Clip->m_StreamedClip.data.Get();
        words[1] = 1;
        words[2] = curve;
        constant.m_Clip->m_StreamedClip.dataSize = 7;
    }

    // A loaded constant whose indices or arrays do not fit its curves is logged and replaced by
    // the empty stored constant; one that fits at every limit loads as written. The fixture's
    // clip has 9 curves (3 streamed, 3 dense, 3 constant).
    TEST_F(AnimationClipLayoutTest, LoadedConstantsWhoseIndicesDoNotFitTheirCurvesAreRefused)
    {
        struct Case
        {
            const char* name;
            // Lambdas without captures convert to this plain function pointer, so the table needs
            // no wrapper type.
            void (*spoil)(clipmva::ClipMuscleConstant&);
            const char* fault; // null: accepted
        };
        // The cases sit on both sides of each limit. With 9 curves, index 8 loads and 9 does not;
        // -1 is the lowest index and -2 is refused; with 3 streamed curves, a key of curve 2 loads
        // and one of curve 3 does not. A key count of 1 in word 9 asks for a key beyond the last
        // of the 40 bytes.
        const Case cases[] = {
            { "last curve", [](clipmva::ClipMuscleConstant& c) { c.m_IndexArray[9] = 8; }, nullptr },
            { "one past the curves", [](clipmva::ClipMuscleConstant& c) { c.m_IndexArray[9] = 9; },
              "The clip muscle index of slot 9 is 9, the clip has 9 curves" },
            { "below -1", [](clipmva::ClipMuscleConstant& c) { c.m_IndexArray[199] = -2; },
              "The clip muscle index of slot 199 is -2, the clip has 9 curves" },
            { "value index past its type", [](clipmva::ClipMuscleConstant& c) { c.m_Clip->m_Binding->m_ValueArray[1].m_Index = 1; },
              "Value 1 has index 1 among 1 values of its type" },
            { "dense samples one short", [](clipmva::ClipMuscleConstant& c) { c.m_Clip->m_DenseClip.m_FrameCount = 3; },
              "The dense clip's 6 samples do not hold 3 frames of 3 curves" },
            { "stream cut mid-frame", [](clipmva::ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data[9] = 1; },
              "The streamed clip's frame at byte 32 does not fit its 40 bytes" },
            { "stream key of the last curve", [](clipmva::ClipMuscleConstant& c) { SpoilClipLayoutStreamKey(c, 2); }, nullptr },
            { "stream key past the curves", [](clipmva::ClipMuscleConstant& c) { SpoilClipLayoutStreamKey(c, 3); },
              "The streamed clip's frame at byte 0 has a key of curve 3 of 3" },
        };
        for (const Case& c : cases)
        {
            for (bool tree : { false, true })
            {
                // A new source for each pass, because spoil changes the constant in place and
                // would otherwise affect the following pass.
                AnimationClip& clip = MakeClip("source");
                clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(clip.GetConstantAllocator());
                c.spoil(*constant);
                // Measured after the change, since a case may shorten the stream and with it the
                // blob.
                clip.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
                ClipBytes bytes = ClipLayoutWrite(clip);
                AnimationClip& back = MakeClip("back");
                // Opened after the write, so messages from writing the damaged constant are not
                // counted here.
                LogCapture log;
                if (tree)
                    ClipLayoutReadTree(back, *ClipLayoutTree(clip), bytes);
                else
                    ClipLayoutReadBinary(back, bytes);
                const clipmva::ClipMuscleConstant* read = back.GetClipConstantPointer();
                ASSERT_NE(nullptr, read) << c.name;
                if (c.fault == nullptr)
                {
                    // An accepted constant has to load silently, not merely load.
                    log.ForbidAll();
                    EXPECT_EQ(constant->m_IndexArray[9], read->m_IndexArray[9]) << c.name;
                    EXPECT_EQ(constant->m_Clip->m_StreamedClip.dataSize, read->m_Clip->m_StreamedClip.dataSize) << c.name;
                }
                else
                {
                    log.Expect(kLogTypeError, c.fault);
                    log.Expect(kLogTypeError, "The clip's constant does not fit its curves; it is replaced by an empty one");
                    log.ForbidUnexpected();
                    // Every slot is checked, because a partly replaced constant could keep indices
                    // that refer to curves it no longer has.
                    for (int slot = 0; slot < clipmva::ClipMuscleConstant::kIndexCount; ++slot)
                        EXPECT_EQ(-1, read->m_IndexArray[slot]) << c.name;
                    ASSERT_NE(nullptr, read->m_Clip.Get()) << c.name;
                    EXPECT_EQ(0u, read->m_Clip->m_StreamedClip.dataSize) << c.name;
                    EXPECT_EQ(0u, read->m_Clip->m_DenseClip.m_CurveCount) << c.name;
                    // The stored size described the refused constant. The clip has to report the
                    // size of the empty one that took its place, or its next write would store a
                    // wrong size.
                    EXPECT_EQ(clipmva::MeasureClipMuscleConstantBlob(*back.GetClipConstantPointer()), back.GetMuscleClipSize()) << c.name;
                }
                EXPECT_TRUE(log.Verify()) << c.name << (tree ? " (tree)" : " (binary)");
            }
        }
    }

    TEST_F(AnimationClipLayoutTest, ACorrectSizeReadsTheConstantIntoOneBlockAndOneByteLessNeedsTwo)
    {
        AnimationClip& clip = MakeClip("source");
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(clip.GetConstantAllocator());
        const uint32_t measured = clipmva::MeasureClipMuscleConstantBlob(*constant);
        ASSERT_EQ(2668u, measured);

        struct Case { uint32_t size; size_t blocks; };
        // The size stored with the clip decides how much the reader reserves. With 2668 bytes the
        // constant and its arrays fill the first block; with 2667 the piece that ends at byte 2668
        // no longer fits and the allocator chains a second block.
        const Case cases[] = { { measured, 1 }, { measured - 1, 2 } };
        for (const Case& c : cases)
        {
            clip.SetClipConstant(constant, c.size);
            ClipBytes bytes = ClipLayoutWrite(clip);
            AnimationClip& back = MakeClip("back");
            EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(back, bytes));
            EXPECT_EQ(c.blocks, back.GetConstantAllocator().GetBlockCount()) << c.size;
            const clipmva::ClipMuscleConstant* read = back.GetClipConstantPointer();
            ASSERT_NE(nullptr, read);
            const movara::memory::ChainedAllocator::Block* head = back.GetConstantAllocator().GetHead();
            // True in both cases: the constant record is the first piece taken from the reserved
            // block.
            EXPECT_EQ(static_cast<const void*>(head->dataStart), static_cast<const void*>(read));
            if (c.blocks == 1)
            {
                // The cursor ends exactly 2668 bytes after the start, so the measured size is
                // neither too small nor padded with spare bytes.
                EXPECT_EQ(head->dataStart + measured, back.GetConstantAllocator().GetCursor());
            }
            ASSERT_NE(nullptr, read->m_Clip.Get());
            EXPECT_EQ(10u, read->m_Clip->m_StreamedClip.dataSize);
            // Word 8 is the time of the fifth frame, 4.0, seen as its bits.
            EXPECT_EQ(0x40800000u, read->m_Clip->m_StreamedClip.data[8]);
            EXPECT_EQ(2.5f, read->m_Clip->m_DenseClip.m_SampleArray[5]);
            EXPECT_EQ(9.0f, read->m_Clip->m_ConstantClip.data[2]);
            ASSERT_EQ(2u, read->m_Clip->m_Binding->m_Count);
            EXPECT_EQ(12u, read->m_Clip->m_Binding->m_ValueArray[1].m_ID);
            EXPECT_EQ(4.5f, read->m_ValueArrayDelta[4].m_Stop);
            EXPECT_EQ(-6.0f, read->m_ValueArrayReferencePose[6]);
            // The blob lies where the image says: the Clip right after the constant.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(read) + 2400, reinterpret_cast<const uint8_t*>(read->m_Clip.Get()));
        }
    }

    TEST_F(AnimationClipLayoutTest, ASecondReadKeepsTheConstantRecordAndMovesItsArrays)
    {
        AnimationClip& clip = MakeClip("source");
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(clip.GetConstantAllocator());
        clip.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
        ClipBytes bytes = ClipLayoutWrite(clip);
        AnimationClip& back = MakeClip("back");
        ClipLayoutReadBinary(back, bytes);
        // Kept to compare addresses after the second read. The same record is filled again, while
        // its arrays are allocated anew, so pointers into the arrays must be fetched again after a
        // read.
        const clipmva::ClipMuscleConstant* first = back.GetClipConstantPointer();
        const float* firstPose = first->m_ValueArrayReferencePose.Get();
        ClipLayoutReadBinary(back, bytes);
        EXPECT_EQ(first, back.GetClipConstantPointer());
        EXPECT_NE(firstPose, back.GetClipConstantPointer()->m_ValueArrayReferencePose.Get());
        EXPECT_EQ(-6.0f, back.GetClipConstantPointer()->m_ValueArrayReferencePose[6]);
    }

    TEST_F(AnimationClipLayoutTest, TheClipAnswersFromTheConstantItRead)
    {
        AnimationClip& source = MakeClip("");
        // One constant curve, for the indices below to name.
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutCurveConstant(source.GetConstantAllocator(), 1);
        // The start is not 0, so the duration of 1.5 can come only from stop minus start.
        constant->m_StartTime = 0.5f;
        constant->m_StopTime = 2.0f;
        constant->m_LoopTime = true;
        constant->m_AverageSpeed = movara::math::MakeFloat3(1.0f, 2.0f, 3.0f);
        source.SetClipConstant(constant, 2400);
        AnimationClip& back = MakeClip("back");
        ClipLayoutReadBinary(back, ClipLayoutWrite(source));
        EXPECT_TRUE(back.IsLooping());
        EXPECT_EQ(1.5f, back.GetAverageDuration());
        EXPECT_EQ(2.0f, back.GetAverageSpeed().y);
        EXPECT_FALSE(back.IsHumanMotion());
        // Index 13 is not a human value; 14 is.
        constant->m_IndexArray[13] = 0;
        ClipLayoutReadBinary(back, ClipLayoutWrite(source));
        EXPECT_FALSE(back.IsHumanMotion());
        constant->m_IndexArray[14] = 0;
        ClipLayoutReadBinary(back, ClipLayoutWrite(source));
        // Slot 14 is the first of the two tested slots that makes the clip human motion; slot 13
        // alone, checked just before, does not.
        EXPECT_TRUE(back.IsHumanMotion());
    }

    // ---- rotation curves ----

    TEST_F(AnimationClipLayoutTest, UncompressedRotationCurvesAreStoredAsTheyAre)
    {
        AnimationClip& clip = MakeFilledClip();
        ClipBytes bytes = ClipLayoutWrite(clip);
        // Name "filled" (4 + 6 + 2), flags, then one rotation curve.
        EXPECT_EQ(1u, ClipReadU32(bytes, 16));
        AnimationClip& back = MakeClip("back");
        EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(back, bytes));
        ASSERT_EQ(1u, back.GetRotationCurves().size());
        EXPECT_STREQ("root/arm", back.GetRotationCurves()[0].path.c_str());
        ASSERT_EQ(2, back.GetRotationCurves()[0].curve.GetKeyCount());
        EXPECT_EQ(0.70710677f, back.GetRotationCurves()[0].curve.GetKey(1).value.y);
        ASSERT_EQ(1u, back.GetPositionCurves().size());
        EXPECT_EQ(5.0f, back.GetPositionCurves()[0].curve.GetKey(1).value.y);
        // No weight was given to the key, so this is the default of a new key after a round trip.
        EXPECT_EQ(1.0f / 3.0f, back.GetPositionCurves()[0].curve.GetKey(1).inWeight.z);
        ASSERT_EQ(1u, back.GetFloatCurves().size());
        // The absent class survives as null.
        EXPECT_EQ(nullptr, back.GetFloatCurves()[0].classID);
        EXPECT_EQ(30.0f, back.frameRate());
        EXPECT_EQ(2, back.wrapMode());
        EXPECT_EQ(0.5f, back.GetBounds().m_Extent.z);
    }

    TEST_F(AnimationClipLayoutTest, CompressedRotationCurvesAreStoredCompressedAndRebuiltOnRead)
    {
        AnimationClip& clip = MakeFilledClip();
        clip.SetCompressed(true);
        ClipBytes bytes = ClipLayoutWrite(clip);
        // Offset 16 is the count of plain rotation curves and offset 20 that of compressed ones. A
        // compressed clip stores 0 and 1, so its rotations are not stored twice.
        EXPECT_EQ(0u, ClipReadU32(bytes, 16));
        EXPECT_EQ(1u, ClipReadU32(bytes, 20));
        AnimationClip& back = MakeClip("back");
        EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(back, bytes));
        EXPECT_TRUE(back.IsCompressed());
        ASSERT_EQ(1u, back.GetRotationCurves().size());
        EXPECT_STREQ("root/arm", back.GetRotationCurves()[0].path.c_str());
        ASSERT_EQ(2, back.GetRotationCurves()[0].curve.GetKeyCount());
        // The compressed form is lossy, hence a tolerance of 0.002 where the plain form is
        // compared exactly.
        EXPECT_NEAR(0.70710677f, back.GetRotationCurves()[0].curve.GetKey(1).value.y, 2e-3f);
    }

    TEST_F(AnimationClipLayoutTest, TheFormNotChosenIsReadAndIgnored)
    {
        // An uncompressed clip's stored compressed curves, and a compressed clip's stored plain
        // curves, are discarded.
        AnimationClip& compressedSource = MakeFilledClip();
        compressedSource.SetCompressed(true);
        ClipBytes compressedBytes = ClipLayoutWrite(compressedSource);
        // The flags are bytes 12 to 14, after the 12 bytes of the name, and byte 13 is
        // m_Compressed. Changing it makes the flag disagree with the curves that are stored, while
        // the layout of the stream stays the same; the reader therefore still consumes every byte.
        compressedBytes[13] = 0;
        AnimationClip& plain = MakeClip("plain");
        EXPECT_EQ(compressedBytes.size(), ClipLayoutReadBinary(plain, compressedBytes));
        EXPECT_TRUE(plain.GetRotationCurves().empty());
        EXPECT_EQ(1u, plain.GetPositionCurves().size());

        AnimationClip& plainSource = MakeFilledClip();
        ClipBytes plainBytes = ClipLayoutWrite(plainSource);
        plainBytes[13] = 1;
        AnimationClip& compressed = MakeClip("compressed");
        EXPECT_EQ(plainBytes.size(), ClipLayoutReadBinary(compressed, plainBytes));
        // The flag now says compressed and the stored compressed array is empty, so the rotations
        // rebuilt from it are empty too, although a plain curve was in the data.
        EXPECT_TRUE(compressed.GetRotationCurves().empty());
    }

    TEST_F(AnimationClipLayoutTest, OptionTwoLeavesTheCompressedCurvesOutOfACompressedClip)
    {
        AnimationClip& clip = MakeFilledClip();
        clip.SetCompressed(true);
        // The first four children are the name and the three flags, so index 4 is the plain
        // rotation curves. Under option 0x2 the Euler curves come next, where the full tree has
        // the compressed curves.
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(clip, 0x2);
        std::vector<std::string> names = ClipChildNames(*tree, tree->Root());
        ASSERT_GE(names.size(), 6u);
        EXPECT_EQ("m_RotationCurves", names[4]);
        EXPECT_EQ("m_EulerCurves", names[5]);
        std::shared_ptr<TypeTree> full = ClipLayoutTree(clip, 0);
        EXPECT_EQ("m_CompressedRotationCurves", ClipChildNames(*full, full->Root())[5]);

        // Read under option 2, the clip keeps the rotation curves it had.
        ClipBytes bytes = ClipLayoutWrite(clip, 0x2);
        AnimationClip& back = MakeFilledClip();
        back.GetRotationCurves()[0].path = "kept";
        EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(back, bytes, 0x2));
        // The marked path shows that the existing curve stayed, rather than being replaced by an
        // equal one from the data.
        ASSERT_EQ(1u, back.GetRotationCurves().size());
        EXPECT_STREQ("kept", back.GetRotationCurves()[0].path.c_str());
    }

    TEST_F(AnimationClipLayoutTest, TheTreeMarksSmallVectorsAndTheFlagFields)
    {
        AnimationClip& clip = MakeClip();
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(clip);
        EXPECT_STREQ("AnimationClip", tree->Root().Type());
        // The versions checked here, 6 for the clip, 3 for the muscle constant and 2 for a
        // binding, are what the current code writes. The upgrade tests below set lower numbers in
        // the tree to make the same data count as old.
        EXPECT_EQ(6, tree->Root().GetNode()->m_Version);
        const TypeTreeNode& compressed = tree->GetNode(ClipNodeIndex(*tree, "m_Compressed"));
        EXPECT_EQ(0x10u, compressed.m_MetaFlag);
        // The last of the three flags carries bit 0x4000 on top of the 0x10 that m_Compressed has
        // alone.
        EXPECT_EQ(0x4010u, tree->GetNode(ClipNodeIndex(*tree, "m_UseHighQualityCurve")).m_MetaFlag);
        const TypeTreeNode& center = tree->GetNode(ClipNodeIndex(*tree, "m_Bounds.m_Center"));
        EXPECT_EQ(0x200000u, center.m_MetaFlag & 0x200000u);
        const TypeTreeNode& lookAt = tree->GetNode(ClipNodeIndex(*tree, "m_MuscleClip.m_DeltaPose.m_LookAtPosition"));
        EXPECT_EQ(0x200000u, lookAt.m_MetaFlag & 0x200000u);
        EXPECT_STREQ("staticvector", tree->Root().FindByPath("m_MuscleClip.m_IndexArray").Type());
        EXPECT_STREQ("OffsetPtr", tree->Root().FindByPath("m_MuscleClip.m_Clip").Type());
        EXPECT_STREQ("Clip", tree->Root().FindByPath("m_MuscleClip.m_Clip.data").Type());
        EXPECT_STREQ("Type*", tree->Root().FindByPath("m_FloatCurves.Array.data.classID").Type());
        EXPECT_EQ(3, tree->GetNode(ClipNodeIndex(*tree, "m_MuscleClip")).m_Version);
        EXPECT_EQ(2, tree->GetNode(ClipNodeIndex(*tree, "m_ClipBindingConstant.genericBindings.Array.data")).m_Version);
    }

    std::vector<std::string> ClipChildNamesAndTypes(TypeTreeIterator node)
    {
        std::vector<std::string> entries;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            entries.push_back(std::string(child.Name()) + ":" + child.Type());
        return entries;
    }

    TEST_F(AnimationClipLayoutTest, TheTreeListsTheFieldsInStoredOrderWithTheirTypeNames)
    {
        AnimationClip& clip = MakeClip();
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(clip);
        // The order is that of the stream, and the fixed offsets in the other tests follow from
        // it: seven arrays after the flags, then sample rate, wrap mode, bounds and constant size.
        // Moving a field here means recomputing those offsets.
        const std::vector<std::string> clipFields = {
            "m_Name:string", "m_Legacy:bool", "m_Compressed:bool", "m_UseHighQualityCurve:bool",
            "m_RotationCurves:vector", "m_CompressedRotationCurves:vector", "m_EulerCurves:vector",
            "m_PositionCurves:vector", "m_ScaleCurves:vector", "m_FloatCurves:vector", "m_PPtrCurves:vector",
            "m_SampleRate:float", "m_WrapMode:int", "m_Bounds:AABB", "m_MuscleClipSize:unsigned int",
            "m_MuscleClip:ClipMuscleConstant", "m_ClipBindingConstant:AnimationClipBindingConstant", "m_Events:vector" };
        EXPECT_EQ(clipFields, ClipChildNamesAndTypes(tree->Root()));
        const std::vector<std::string> constantFields = {
            "m_DeltaPose:HumanPose", "m_StartX:xform", "m_StopX:xform", "m_LeftFootStartX:xform", "m_RightFootStartX:xform",
            "m_AverageSpeed:float3", "m_Clip:OffsetPtr", "m_StartTime:float", "m_StopTime:float", "m_OrientationOffsetY:float",
            "m_Level:float", "m_CycleOffset:float", "m_AverageAngularSpeed:float", "m_IndexArray:staticvector",
            "m_ValueArrayDelta:vector", "m_ValueArrayReferencePose:vector", "m_Mirror:bool", "m_LoopTime:bool",
            "m_LoopBlend:bool", "m_LoopBlendOrientation:bool", "m_LoopBlendPositionY:bool", "m_LoopBlendPositionXZ:bool",
            "m_StartAtOrigin:bool", "m_KeepOriginalOrientation:bool", "m_KeepOriginalPositionY:bool",
            "m_KeepOriginalPositionXZ:bool", "m_HeightFromFeet:bool" };
        EXPECT_EQ(constantFields, ClipChildNamesAndTypes(tree->Root().FindByPath("m_MuscleClip")));
        const std::vector<std::string> floatCurveFields = {
            "curve:AnimationCurve", "attribute:string", "path:string", "classID:Type*", "script:PPtr<MonoScript>" };
        EXPECT_EQ(floatCurveFields, ClipChildNamesAndTypes(tree->Root().FindByPath("m_FloatCurves.Array.data")));
        const std::vector<std::string> keyFields = {
            "time:float", "value:Quaternionf", "inSlope:Quaternionf", "outSlope:Quaternionf", "weightedMode:int",
            "inWeight:Quaternionf", "outWeight:Quaternionf" };
        EXPECT_EQ(keyFields, ClipChildNamesAndTypes(tree->Root().FindByPath("m_RotationCurves.Array.data.curve.m_Curve.Array.data")));
        // One key is a 4-byte time, a 4-byte weighted mode and five quaternions of 16 bytes: 8 +
        // 80 = 88.
        EXPECT_EQ(88, tree->Root().FindByPath("m_RotationCurves.Array.data.curve.m_Curve.Array.data").GetNode()->m_ByteSize);
        // The binding's isIntCurve is not in the list, in line with the byte test above, where it
        // leaves no trace in the stream.
        const std::vector<std::string> bindingFields = {
            "path:unsigned int", "attribute:unsigned int", "script:PPtr<Object>", "typeID:int", "customType:UInt8", "isPPtrCurve:UInt8" };
        EXPECT_EQ(bindingFields, ClipChildNamesAndTypes(tree->Root().FindByPath("m_ClipBindingConstant.genericBindings.Array.data")));
        const std::vector<std::string> compressedFields = {
            "m_Path:string", "m_Times:PackedBitVector", "m_Values:PackedBitVector", "m_Slopes:PackedBitVector",
            "m_PreInfinity:int", "m_PostInfinity:int" };
        EXPECT_EQ(compressedFields, ClipChildNamesAndTypes(tree->Root().FindByPath("m_CompressedRotationCurves.Array.data")));
    }

    // ---- class references and remapping ----

    TEST_F(AnimationClipLayoutTest, AnUnknownClassIDSurvivesAndNoClassIsMinusOne)
    {
        AnimationClip& clip = MakeClip("");
        // A class id that the registry does not know gets a placeholder, so the reference can be
        // stored by number and found again. Dropping it to null would lose the id on the next
        // save.
        const RTTI* unknown = GetClassRegistry().GetOrCreatePlaceholder(424242);
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 1.0f));
        clip.AddFloatCurve(curve, "a", unknown, "m_X");
        clip.AddFloatCurve(curve, "b", nullptr, "m_Y");
        ClipBytes bytes = ClipLayoutWrite(clip);
        AnimationClip& back = MakeClip("back");
        ClipLayoutReadBinary(back, bytes);
        ASSERT_EQ(2u, back.GetFloatCurves().size());
        ASSERT_NE(nullptr, back.GetFloatCurves()[0].classID);
        EXPECT_EQ(424242, back.GetFloatCurves()[0].classID->classID);
        EXPECT_EQ(nullptr, back.GetFloatCurves()[1].classID);
        // And again through the converting reader.
        AnimationClip& converted = MakeClip("converted");
        ClipLayoutReadTree(converted, *ClipLayoutTree(clip), bytes);
        ASSERT_EQ(2u, converted.GetFloatCurves().size());
        ASSERT_NE(nullptr, converted.GetFloatCurves()[0].classID);
        EXPECT_EQ(424242, converted.GetFloatCurves()[0].classID->classID);
        EXPECT_EQ(nullptr, converted.GetFloatCurves()[1].classID);
    }

    // Stands in for the id mapping of a remap: it notes each reference in the order visited, with
    // its flags, and answers with the id plus 1000, so a replaced reference can be told from an
    // untouched one.
    class ClipLayoutRecordingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t GenerateID(int32_t oldInstanceID, uint32_t metaFlags) override
        {
            seen.push_back(std::make_pair(oldInstanceID, metaFlags));
            return oldInstanceID + 1000;
        }
        std::vector<std::pair<int32_t, uint32_t> > seen;
    };

    TEST_F(AnimationClipLayoutTest, ReferencesAreVisitedInFieldAndKeyOrder)
    {
        AnimationClip& clip = MakeClip("");
        // The curve has no keys; what matters here is the script reference stored with it.
        AnimationCurve curve;
        clip.AddFloatCurve(curve, "a", nullptr, "m_X", PPtr<MonoScript>(InstanceID(1)));
        PPtrCurve pptr;
        pptr.curve.push_back(PPtrKeyframe(0.0f, PPtr<Object>(InstanceID(2))));
        pptr.curve.push_back(PPtrKeyframe(1.0f, PPtr<Object>(InstanceID(3))));
        pptr.script = PPtr<MonoScript>(InstanceID(4));
        clip.GetPPtrCurves().push_back(pptr);
        GenericBinding binding = {};
        // A binding keeps its script as a plain instance id and not as a PPtr, yet the remap has
        // to visit it as well.
        binding.script = 5;
        clip.GetBindingConstant().genericBindings.push_back(binding);
        clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(InstanceID(6)));
        AnimationEvent event;
        event.objectReferenceParameter = PPtr<Object>(InstanceID(7));
        clip.AddEvent(event);

        // The pass without write-back runs first and must leave the ids alone. The second pass
        // then sees the same 1 to 7; in the reverse order the other pass would meet 1001 and up.
        for (bool writeBack : { false, true })
        {
            ClipLayoutRecordingFunctor functor;
            PPtrRemapTransfer transfer(0, &functor, writeBack);
            clip.TransferPPtrRemap(transfer);
            // The ids are numbered in the expected order of visits: curve script, the two
            // reference keys, their curve's script, binding script, curve mapping, event. The
            // second number is the flags handed over with each reference.
            std::vector<std::pair<int32_t, uint32_t> > expected = {
                { 1, 1u }, { 2, 1u }, { 3, 1u }, { 4, 1u }, { 5, 0u }, { 6, 0u }, { 7, 1u } };
            EXPECT_EQ(expected, functor.seen) << writeBack;
        }
        // The write-back pass replaced every reference.
        EXPECT_EQ(1002, clip.GetPPtrCurves()[0].curve[0].value.GetInstanceID());
        EXPECT_EQ(1003, clip.GetPPtrCurves()[0].curve[1].value.GetInstanceID());
        EXPECT_EQ(1005, clip.GetBindingConstant().genericBindings[0].script);
        EXPECT_EQ(1007, clip.GetEvents()[0].objectReferenceParameter.GetInstanceID());
    }

    TEST_F(AnimationClipLayoutTest, ACurveReadFromTheStreamEvaluatesItsNewKeys)
    {
        AnimationClip& clip = MakeFilledClip();
        ClipBytes bytes = ClipLayoutWrite(clip);
        AnimationClip& back = MakeFilledClip();
        AnimationCurve& weight = back.GetFloatCurves()[0].curve;
        weight.GetKey(1).value = 100.0f;
        // Needed because the key was changed through a reference, which the curve cannot notice by
        // itself.
        weight.InvalidateCache();
        // This evaluation fills the curve's cache with the value 100. The read that follows has to
        // discard that cache, or the same call would go on giving 100 instead of the stored 0.75.
        EXPECT_NEAR(100.0f, weight.Evaluate(0.5f), 1e-4f);
        ClipLayoutReadBinary(back, bytes);
        EXPECT_NEAR(0.75f, back.GetFloatCurves()[0].curve.Evaluate(0.5f), 1e-6f);
    }

    // ---- bad input ----

    TEST_F(AnimationClipLayoutTest, TruncatedEmptyAndRandomClipBytesNeverCrash)
    {
        AnimationClip& source = MakeFilledClip();
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(source.GetConstantAllocator());
        source.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
        const ClipBytes bytes = ClipLayoutWrite(source);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        std::mt19937 random(55);
        // The cuts fall before the first byte, inside the name's length, just after offset 16, in
        // the middle, and one byte before the end. Even the last must be reported, since a byte of
        // the final count is gone.
        for (size_t cut : { size_t(0), size_t(3), size_t(17), bytes.size() / 2, bytes.size() - 1 })
        {
            LogCapture log;
            ClipBytes truncated(bytes.begin(), bytes.begin() + cut);
            AnimationClip& clip = MakeClip("cut");
            ClipLayoutReadBinary(clip, truncated);
            AnimationClip& converted = MakeClip("cutconverted");
            ClipLayoutReadTree(converted, *tree, truncated);
            EXPECT_GT(log.Count(kLogTypeError), 0u) << cut;
            // Equal counts mean that the logged errors are all this message, so running out of
            // data does not set off other errors.
            EXPECT_EQ(log.Count(kLogTypeError), log.Count(LogExpectation().Message(kClipLayoutCorruptMessage))) << cut;
        }
        for (int round = 0; round < 20; ++round)
        {
            LogCapture log;
            // Between 1 and 4000 bytes. The generator has a fixed seed, so a failing round can be
            // repeated. Nothing is asserted about the result; the test is that both readers
            // return.
            ClipBytes noise(1 + random() % 4000);
            for (uint8_t& b : noise)
                b = uint8_t(random());
            AnimationClip& clip = MakeClip("noise");
            ClipLayoutReadBinary(clip, noise);
            AnimationClip& converted = MakeClip("noiseconverted");
            ClipLayoutReadTree(converted, *tree, noise);
        }
    }

    TEST_F(AnimationClipLayoutTest, HugeStoredCountsFailTheReadWithoutAllocating)
    {
        AnimationClip& source = MakeClip("");
        const ClipBytes bytes = ClipLayoutWrite(source);
        // Name 4, flags 4: the first array counts start at 8; the constant size at 68; inside the
        // constant (from 72) the streamed words' count after the pose, frames and speed, the
        // value deltas' and reference pose's counts after the index array.
        struct Case { size_t at; uint32_t value; };
        // In order: the counts of the rotation curves (8) and scale curves (24), the constant's
        // size (68), then the streamed words, value deltas, reference pose and index array. The
        // streamed count is at 72 + 1260, and the index array's count at 72 + 1320, after the
        // 36-byte Clip and six floats.
        const Case cases[] = { { 8, 0x80000000u }, { 24, 0x80000000u }, { 68, 0xFFFFFFFFu },
            { 72 + 1088 + 160 + 12, 0x80000000u }, { 72 + 2124, 0x80000000u }, { 72 + 2128, 0xFFFFFFFFu },
            { 72 + 1260 + 36 + 24, 0x80000000u } };
        for (const Case& c : cases)
        {
            ClipBytes corrupt = bytes;
            ClipPutU32(corrupt, c.at, c.value);
            LogCapture log;
            log.Expect(kLogTypeError, kClipLayoutCorruptMessage).Times(-1);
            AnimationClip& clip = MakeClip("huge");
            ClipLayoutReadBinary(clip, corrupt);
            log.Verify();
            // At most one ordinary block may exist afterwards. A reader that trusted a count of
            // 0x80000000 would have asked the allocator for a far larger one. The head is null
            // when the read fails before it reaches the constant.
            EXPECT_LE(clip.GetConstantAllocator().GetBlockCount(), 1u);
            if (clip.GetConstantAllocator().GetHead() != nullptr)
            {
                EXPECT_LE(clip.GetConstantAllocator().GetHead()->capacity, 4096u);
            }
        }
    }

    TEST_F(AnimationClipLayoutTest, AConstantSizeAtTheLimitIsReservedAndOnePastItFails)
    {
        AnimationClip& source = MakeClip("");
        const ClipBytes bytes = ClipLayoutWrite(source);
        // Bytes left after the size field: the constant, the binding constant, the events.
        const uint32_t left = uint32_t(bytes.size() - 72);
        // A stored size may exceed the bytes that are left by up to 1024. Here 2156 bytes are
        // left, 2144 of the constant and three counts of 4, so the limit is 3180. That is below
        // the ordinary block size of 4096, which lets the capacity show whether the size was
        // reserved.
        const uint32_t limit = left + 1024;
        for (uint32_t size : { limit, limit + 1 })
        {
            ClipBytes stored = bytes;
            ClipPutU32(stored, 68, size);
            LogCapture log;
            AnimationClip& clip = MakeClip("limit");
            ClipLayoutReadBinary(clip, stored);
            if (size == limit)
            {
                EXPECT_EQ(0u, log.Count(kLogTypeError));
                ASSERT_EQ(1u, clip.GetConstantAllocator().GetBlockCount());
                // Reserve on an empty allocator takes the size as it is, so the capacity equals
                // the stored number.
                EXPECT_EQ(uint64_t(limit), clip.GetConstantAllocator().GetHead()->capacity);
            }
            else
            {
                EXPECT_GT(log.Count(LogExpectation().Message(kClipLayoutCorruptMessage)), 0u);
                EXPECT_NE(uint64_t(size), clip.GetConstantAllocator().GetHead()->capacity);
            }
        }
    }

    TEST_F(AnimationClipLayoutTest, TheConverterChecksAStoredConstantSizeOnly)
    {
        AnimationClip& source = MakeClip("");
        const ClipBytes bytes = ClipLayoutWrite(source);
        const uint32_t limit = uint32_t(bytes.size() - 72) + 1024;
        struct Case { uint32_t size; bool present; bool fails; };
        // The third case stores a size far beyond the limit, but under a field name the reader
        // does not look for. The check has to ignore it, as it has to ignore the size that the
        // clip already holds.
        const Case cases[] = { { limit, true, false }, { limit + 1, true, true }, { 0x7FFFFFFFu, false, false } };
        for (const Case& c : cases)
        {
            ClipBytes stored = bytes;
            ClipPutU32(stored, 68, c.size);
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            if (!c.present)
                tree->SetName(ClipNodeIndex(*tree, "m_MuscleClipSize"), "m_OldSize");
            LogCapture log;
            AnimationClip& clip = MakeClip("converted");
            if (!c.present)
            {
                // The size the clip already holds is its own, not the data's: it is not checked.
                clip.SetClipConstant(clipmva::CreateClipMuscleConstant(clip.GetConstantAllocator()), 5000);
            }
            ClipLayoutReadTree(clip, *tree, stored);
            EXPECT_EQ(c.fails ? 2u : 0u, log.Count(LogExpectation().Message(kClipLayoutCorruptMessage))) << c.size;
            EXPECT_EQ(c.fails ? 2u : 0u, log.Count(kLogTypeError)) << c.size;
            ASSERT_NE(nullptr, clip.GetClipConstantPointer()) << c.size;
            // The size at the limit is reserved; otherwise the constant takes an ordinary block.
            EXPECT_EQ(c.size == limit ? uint64_t(limit) : 4096u, clip.GetConstantAllocator().GetHead()->capacity) << c.size;
            // A refused size is still kept in the field, since the check stops the rest of the
            // read and not the assignment.
            EXPECT_EQ(c.present ? c.size : 5000u, clip.GetMuscleClipSize()) << c.size;
        }
    }

    TEST_F(AnimationClipLayoutTest, AFixedArrayStoredPastItsCapacityIsSkippedByBothReaders)
    {
        AnimationClip& source = MakeClip("");
        clipmva::ClipMuscleConstant* constant = clipmva::CreateClipMuscleConstant(source.GetConstantAllocator());
        for (int i = 0; i < 21; ++i)
            constant->m_DeltaPose.m_TDoFArray[i] = movara::math::MakeFloat3(1000.0f + float(i), 2000.0f, 3000.0f);
        constant->m_StartTime = 0.25f;
        source.SetClipConstant(constant, 2400);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        const ClipBytes bytes = ClipLayoutWrite(source);
        // The pair of 21 and 1000.0 identifies the array's count: the first x was set to 1000
        // above for this search.
        const size_t at = ClipFindCountBefore(bytes, 21, 1000.0f);

        // 21 stored (at the capacity) and 22 and 25 stored (past it): extra elements are appended.
        for (uint32_t stored : { 21u, 22u, 25u })
        {
            ClipBytes grown = bytes;
            ClipPutU32(grown, at, stored);
            std::vector<uint8_t> extra((stored - 21) * 12, 0x41);
            // Inserted after the 21 stored entries of 12 bytes, so the stream is well formed for
            // the raised count. For 25 this adds 48 bytes, and for 21 nothing, which makes the
            // first round the plain case.
            grown.insert(grown.begin() + at + 4 + 21 * 12, extra.begin(), extra.end());
            for (bool converting : { false, true })
            {
                AnimationClip& clip = MakeClip("grown");
                if (converting)
                    ClipLayoutReadTree(clip, *tree, grown);
                else
                    EXPECT_EQ(grown.size(), ClipLayoutReadBinary(clip, grown));
                const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
                ASSERT_NE(nullptr, read);
                EXPECT_EQ(1020.0f, read->m_DeltaPose.m_TDoFArray[20].x) << stored << converting;
                // The start time lies behind the array in the stream. It comes out right only when
                // the reader steps over the surplus entries; the last of the 21 entries, checked
                // before it, shows that none was overwritten.
                EXPECT_EQ(0.25f, read->m_StartTime) << stored << converting;
                EXPECT_EQ(-1, read->m_IndexArray[0]) << stored << converting;
            }
        }
    }

    TEST_F(AnimationClipLayoutTest, WrongFieldTypesAreConvertedOrLeftUnchanged)
    {
        AnimationClip& source = MakeFilledClip();
        const ClipBytes bytes = ClipLayoutWrite(source);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        // "m_WrapMode" stored as a float: no conversion, the field keeps its value. "m_SampleRate"
        // stored as an int (its bytes read as one) converts to a float.
        tree->SetType(ClipNodeIndex(*tree, "m_WrapMode"), "float");
        // Both nodes are retyped to types of the same 4-byte size, so the positions of the fields
        // after them do not change.
        tree->SetType(ClipNodeIndex(*tree, "m_SampleRate"), "int");
        AnimationClip& clip = MakeClip("typed");
        clip.SetWrapMode(5);
        float rate = 30.0f;
        int32_t rateBits = 0;
        // The bits of 30.0 are 0x41F00000, which read as an integer is 1106247680. That number,
        // converted to float, is the expected sample rate.
        std::memcpy(&rateBits, &rate, 4);
        ClipLayoutReadTree(clip, *tree, bytes);
        EXPECT_EQ(5, clip.wrapMode());
        EXPECT_EQ(float(rateBits), clip.frameRate());
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
    }

    TEST_F(AnimationClipLayoutTest, RandomlyRetypedTreesNeverCrashTheConvertingReader)
    {
        AnimationClip& source = MakeFilledClip();
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(source.GetConstantAllocator());
        source.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
        PPtrCurve pptr;
        pptr.curve.push_back(PPtrKeyframe(0.5f, PPtr<Object>(InstanceID(3))));
        source.GetPPtrCurves().push_back(pptr);
        AnimationEvent event;
        event.functionName = "Step";
        source.AddEvent(event);
        const ClipBytes bytes = ClipLayoutWrite(source);
        const char* const types[] = { "int", "float", "string", "vector", "UInt8", "Type*", "SInt64", "bool" };
        std::mt19937 random(1955);
        for (int round = 0; round < 200; ++round)
        {
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            for (int change = 0; change < 3; ++change)
            {
                // Picks an index from 1 to the last node, so the root keeps its type. Retyping a
                // vector or a string also changes how many bytes the reader takes, so the fields
                // after it are read from shifted positions.
                const uint32_t node = 1 + uint32_t(random() % (tree->GetNodeCount() - 1));
                tree->SetType(node, types[random() % 8]);
            }
            LogCapture log;
            AnimationClip& clip = MakeClip("retyped");
            ClipLayoutReadTree(clip, *tree, bytes);
            // Whatever was misread, the clip's arrays are usable.
            for (const PPtrCurve& curve : clip.GetPPtrCurves())
                EXPECT_LE(curve.curve.size(), bytes.size());
        }
    }

    TEST_F(AnimationClipLayoutTest, AStoredGoalCountBelowTheCapacityLeavesTheLaterGoals)
    {
        AnimationClip& source = MakeClip("");
        clipmva::ClipMuscleConstant* constant = clipmva::CreateClipMuscleConstant(source.GetConstantAllocator());
        for (int i = 0; i < 4; ++i)
            constant->m_DeltaPose.m_GoalArray[i].m_WeightT = 500.0f + float(i);
        source.SetClipConstant(constant, 2400);
        const ClipBytes full = ClipLayoutWrite(source);
        // A goal takes 64 bytes in the stream: its frame's 40 and 24 more; the weight follows the frame.
        const size_t at = ClipFindCountBefore(full, 4, 0.0f);
        float weight = 0.0f;
        std::memcpy(&weight, full.data() + at + 4 + 40, 4);
        ASSERT_EQ(500.0f, weight);
        std::memcpy(&weight, full.data() + at + 4 + 64 + 40, 4);
        ASSERT_EQ(501.0f, weight);
        for (bool converting : { false, true })
        {
            ClipBytes bytes = full;
            ClipPutU32(bytes, at, 2);
            // Removes goals 2 and 3, bytes 128 to 255 of the array, so the data agrees with the
            // count of 2 and the fields behind it stay readable.
            bytes.erase(bytes.begin() + at + 4 + 2 * 64, bytes.begin() + at + 4 + 4 * 64);
            AnimationClip& clip = MakeClip("goals");
            clipmva::ClipMuscleConstant* before = clipmva::CreateClipMuscleConstant(clip.GetConstantAllocator());
            before->m_DeltaPose.m_GoalArray[2].m_WeightT = -2.0f;
            before->m_DeltaPose.m_GoalArray[3].m_WeightT = -3.0f;
            before->m_DeltaPose.m_GoalArray[1].m_WeightT = -1.0f;
            // The clip is given a constant beforehand, because the read fills an existing record
            // instead of making a new one. Only then is there a former value for goals 2 and 3 to
            // keep.
            clip.SetClipConstant(before, 2400);
            if (converting)
                ClipLayoutReadTree(clip, *ClipLayoutTree(source), bytes);
            else
                EXPECT_EQ(bytes.size(), ClipLayoutReadBinary(clip, bytes));
            const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
            ASSERT_EQ(before, read);
            EXPECT_EQ(501.0f, read->m_DeltaPose.m_GoalArray[1].m_WeightT) << converting;
            EXPECT_EQ(-2.0f, read->m_DeltaPose.m_GoalArray[2].m_WeightT) << converting;
            EXPECT_EQ(-3.0f, read->m_DeltaPose.m_GoalArray[3].m_WeightT) << converting;
            // The stop time comes after the pose in the stream, so its default of 1 shows that the
            // reader was still in step after the shorter array.
            EXPECT_EQ(1.0f, read->m_StopTime) << converting;
        }
    }

    TEST_F(AnimationClipLayoutTest, ASizeOfZeroReadsTheConstantFromAnOrdinaryBlock)
    {
        AnimationClip& source = MakeClip("");
        const ClipBytes bytes = ClipLayoutWrite(source);
        EXPECT_EQ(0u, ClipReadU32(bytes, 68));
        AnimationClip& clip = MakeClip("zero");
        ClipLayoutReadBinary(clip, bytes);
        ASSERT_EQ(1u, clip.GetConstantAllocator().GetBlockCount());
        // A size of 0 reserves nothing, as Reserve returns at once for it. The first allocation
        // then creates a block of the allocator's ordinary size.
        EXPECT_EQ(4096u, clip.GetConstantAllocator().GetHead()->capacity);
        const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
        ASSERT_NE(nullptr, read);
        // The writer attached a zero Clip and value array constant; both come back, empty.
        ASSERT_NE(nullptr, read->m_Clip.Get());
        ASSERT_NE(nullptr, read->m_Clip->m_Binding.Get());
        EXPECT_EQ(0u, read->m_Clip->m_Binding->m_Count);
        // An empty array is read back as a null pointer and not as a pointer to no elements.
        EXPECT_TRUE(read->m_Clip->m_StreamedClip.data.IsNull());
        EXPECT_EQ(-1, read->m_IndexArray[199]);
        // These defaults are not all false, so a constant that was merely zeroed would fail here.
        EXPECT_TRUE(read->m_StartAtOrigin);
        EXPECT_TRUE(read->m_KeepOriginalPositionY);
        EXPECT_FALSE(read->m_Mirror);
    }

    TEST_F(AnimationClipLayoutTest, ACompressedClipWithoutStoredCompressedCurvesKeepsItsRotations)
    {
        AnimationClip& source = MakeFilledClip();
        source.SetCompressed(true);
        const ClipBytes bytes = ClipLayoutWrite(source);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        // Hides the field from the reader. The clip is flagged as compressed, yet with no
        // compressed curves in the data there is nothing to rebuild from, and the curves it holds
        // have to stay.
        tree->SetName(ClipNodeIndex(*tree, "m_CompressedRotationCurves"), "m_SomethingElse");
        AnimationClip& clip = MakeFilledClip();
        clip.GetRotationCurves()[0].path = "kept";
        ClipLayoutReadTree(clip, *tree, bytes);
        ASSERT_EQ(1u, clip.GetRotationCurves().size());
        EXPECT_STREQ("kept", clip.GetRotationCurves()[0].path.c_str());
        // With the field present, the rotations are rebuilt from it.
        AnimationClip& rebuilt = MakeFilledClip();
        rebuilt.GetRotationCurves()[0].path = "kept";
        ClipLayoutReadTree(rebuilt, *ClipLayoutTree(source), bytes);
        ASSERT_EQ(1u, rebuilt.GetRotationCurves().size());
        EXPECT_STREQ("root/arm", rebuilt.GetRotationCurves()[0].path.c_str());
    }

    TEST_F(AnimationClipLayoutTest, ValueConstantsMissingAStoredFieldKeepTheirDefaults)
    {
        AnimationClip& source = MakeClip("");
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(source.GetConstantAllocator());
        source.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
        const ClipBytes bytes = ClipLayoutWrite(source);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        // Renaming the type's node makes the reader miss that one field in each value, while the
        // id and the index next to it are still found.
        tree->SetName(ClipNodeIndex(*tree, "m_MuscleClip.m_Clip.data.m_Binding.data.m_ValueArray.Array.data.m_Type"), "m_Kind");
        AnimationClip& clip = MakeClip("defaults");
        ClipLayoutReadTree(clip, *tree, bytes);
        const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
        ASSERT_NE(nullptr, read);
        ASSERT_EQ(2u, read->m_Clip->m_Binding->m_Count);
        EXPECT_EQ(12u, read->m_Clip->m_Binding->m_ValueArray[1].m_ID);
        // The stored type was 3; 10 is the default that a newly created value has, which shows the
        // elements are initialised before their fields are read.
        EXPECT_EQ(10u, read->m_Clip->m_Binding->m_ValueArray[1].m_Type);
        EXPECT_EQ(0u, read->m_Clip->m_Binding->m_ValueArray[1].m_Index);
    }

    TEST_F(AnimationClipLayoutTest, KeysStoredWithoutWeightsGetOneThird)
    {
        AnimationClip& source = MakeFilledClip();
        KeyframeTpl<Vector3f>& key = source.GetPositionCurves()[0].curve.GetKey(1);
        // The source weight is 0.9, so reading 1/3 can come neither from the stored bytes nor from
        // a zeroed key. The weighted mode of 3 is stored under its own name and still has to
        // arrive.
        key.inWeight = Vector3f(0.9f, 0.9f, 0.9f);
        key.weightedMode = 3;
        const ClipBytes bytes = ClipLayoutWrite(source);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        tree->SetName(ClipNodeIndex(*tree, "m_PositionCurves.Array.data.curve.m_Curve.Array.data.inWeight"), "m_OldWeight");
        AnimationClip& clip = MakeClip("weights");
        ClipLayoutReadTree(clip, *tree, bytes);
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
        const KeyframeTpl<Vector3f>& read = clip.GetPositionCurves()[0].curve.GetKey(1);
        EXPECT_EQ(1.0f / 3.0f, read.inWeight.x);
        EXPECT_EQ(1.0f / 3.0f, read.inWeight.z);
        EXPECT_EQ(3, read.weightedMode);
        EXPECT_EQ(5.0f, read.value.y);
        EXPECT_EQ(1.0f / 3.0f, read.outWeight.y);
    }

    // ---- older versions through the stored tree, in both byte orders ----

    class AnimationClipUpgradeTest : public AnimationClipLayoutTest, public ::testing::WithParamInterface<bool>
    {
    protected:
        // Reads bytes written in machine order under tree, after turning them into the other
        // byte order when the case asks for it.
        void ReadOld(AnimationClip& clip, const TypeTree& tree, ClipBytes bytes)
        {
            uint32_t flags = 0;
            if (GetParam())
            {
                std::string error;
                ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(tree, bytes, &error)) << error;
                // Tells the reader to swap the values back. Both orders therefore have to give the
                // same clip, and the tests keep one set of expectations for the two.
                flags |= kTransferSwapEndianess;
            }
            ClipLayoutReadTree(clip, tree, bytes, flags);
        }
    };

    TEST_P(AnimationClipUpgradeTest, VersionFourRenamesAnimatorMotionCurvesAndVersionFiveDoesNot)
    {
        AnimationClip& source = MakeClip("");
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, 1.0f));
        // Looked up in the registry because the renaming depends on the curve's class: the third
        // curve has the same attribute without a class and must keep it, and the fourth has the
        // class but another attribute.
        const RTTI* animator = GetClassRegistry().FindRTTIByClassID(95);
        ASSERT_NE(nullptr, animator);
        source.AddFloatCurve(curve, "", animator, "MotionQ.w");
        source.AddFloatCurve(curve, "", animator, "MotionT.x");
        source.AddFloatCurve(curve, "", nullptr, "MotionQ.w");
        source.AddFloatCurve(curve, "", animator, "Other");
        const ClipBytes bytes = ClipLayoutWrite(source);
        struct Case { int version; const char* first; const char* second; };
        const Case cases[] = { { 4, "RootQ.w", "RootT.x" }, { 5, "MotionQ.w", "MotionT.x" }, { 6, "MotionQ.w", "MotionT.x" } };
        for (const Case& c : cases)
        {
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            // Node 0 is the root, so this is the version of the whole clip.
            tree->GetNode(0).m_Version = int16_t(c.version);
            AnimationClip& clip = MakeClip("old");
            ReadOld(clip, *tree, bytes);
            ASSERT_EQ(4u, clip.GetFloatCurves().size());
            EXPECT_STREQ(c.first, clip.GetFloatCurves()[0].attribute.c_str()) << c.version;
            EXPECT_STREQ(c.second, clip.GetFloatCurves()[1].attribute.c_str()) << c.version;
            EXPECT_STREQ("MotionQ.w", clip.GetFloatCurves()[2].attribute.c_str()) << c.version;
            EXPECT_STREQ("Other", clip.GetFloatCurves()[3].attribute.c_str()) << c.version;
        }
    }

    TEST_P(AnimationClipUpgradeTest, VersionFiveTakesTheLegacyFlagFromTheAnimationType)
    {
        AnimationClip& source = MakeClip("");
        source.SetLegacy(false);
        source.SetWrapMode(2);
        const ClipBytes bytes = ClipLayoutWrite(source);
        struct Case { int version; bool renameWrapMode; int32_t wrapMode; bool legacy; };
        // The stored wrap mode stands in for "m_AnimationType" where the tree renames it.
        const Case cases[] = {
            { 5, true, 2, false }, { 5, false, 2, true }, { 6, true, 9, false }, { 5, true, 1, true } };
        for (const Case& c : cases)
        {
            ClipBytes stored = bytes;
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            tree->GetNode(0).m_Version = int16_t(c.version);
            // Name 4, flags 4, seven arrays 28, sample rate 4.
            ClipPutU32(stored, 40, uint32_t(c.wrapMode));
            if (c.renameWrapMode)
                tree->SetName(ClipNodeIndex(*tree, "m_WrapMode"), "m_AnimationType");
            AnimationClip& clip = MakeClip("old");
            // For version 5 the clip starts with the opposite of the expected flag, so a read that
            // leaves it alone fails. The stored flag is false, so a true result has to come from
            // the upgrade.
            clip.SetLegacy(!c.legacy && c.version != 6);
            ReadOld(clip, *tree, stored);
            EXPECT_EQ(c.legacy, clip.IsLegacy()) << c.version << c.renameWrapMode << c.wrapMode;
        }
    }

    TEST_P(AnimationClipUpgradeTest, OldConstantsTakeLoopTimeFromLoopBlendAndMoveTheIndexArray)
    {
        AnimationClip& source = MakeClip("");
        // 200 curves make the indices 0 to 199 valid; with fewer, the load checks would replace
        // the constant before the upgrade could be seen.
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutCurveConstant(source.GetConstantAllocator(), 200);
        constant->m_LoopBlend = true;
        constant->m_LoopTime = false;
        for (int i = 0; i < 200; ++i)
            constant->m_IndexArray[i] = i;
        // Slot 48 gets a value that differs from its number, so the place it moves to can be
        // recognised.
        constant->m_IndexArray[48] = 7;
        source.SetClipConstant(constant, 2400);
        const ClipBytes bytes = ClipLayoutWrite(source);
        struct Case { int version; bool loopTime; int32_t at51; int32_t at199; };
        // Below version 3 the entries from slot 48 on move up by three: slot 51 takes the 7 from
        // slot 48, and slot 199 takes 196 from slot 196. Slots 48 to 50 keep what they had, so 7
        // is found twice. Loop time is copied from loop blend for version 1 but not for version 2.
        const Case cases[] = { { 1, true, 7, 196 }, { 2, false, 7, 196 }, { 3, false, 51, 199 } };
        for (const Case& c : cases)
        {
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            tree->GetNode(ClipNodeIndex(*tree, "m_MuscleClip")).m_Version = int16_t(c.version);
            AnimationClip& clip = MakeClip("old");
            ReadOld(clip, *tree, bytes);
            const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
            ASSERT_NE(nullptr, read);
            EXPECT_EQ(c.loopTime, read->m_LoopTime) << c.version;
            EXPECT_EQ(7, read->m_IndexArray[48]) << c.version;
            EXPECT_EQ(49, read->m_IndexArray[49]) << c.version;
            EXPECT_EQ(c.at51, read->m_IndexArray[51]) << c.version;
            EXPECT_EQ(c.at199, read->m_IndexArray[199]) << c.version;
        }
    }

    TEST_P(AnimationClipUpgradeTest, VersionOnePosesSpreadTheirTranslationEntries)
    {
        AnimationClip& source = MakeClip("");
        clipmva::ClipMuscleConstant* constant = clipmva::CreateClipMuscleConstant(source.GetConstantAllocator());
        for (int i = 0; i < 21; ++i)
            constant->m_DeltaPose.m_TDoFArray[i] = movara::math::MakeFloat3(1000.0f + float(i), 0.0f, 0.0f);
        source.SetClipConstant(constant, 2400);
        const ClipBytes full = ClipLayoutWrite(source);
        // Keep 8 translation entries (drop the other 13 from the data), or 20, or 21.
        for (uint32_t kept : { 8u, 20u, 21u })
        {
            ClipBytes bytes = full;
            const size_t at = ClipFindCountBefore(bytes, 21, 1000.0f);
            ClipPutU32(bytes, at, kept);
            // The entries after the kept ones are removed, 13 * 12 = 156 bytes when 8 are kept and
            // none when 21 are, so the data matches the count written above.
            bytes.erase(bytes.begin() + at + 4 + kept * 12, bytes.begin() + at + 4 + 21 * 12);
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            tree->GetNode(ClipNodeIndex(*tree, "m_MuscleClip.m_DeltaPose")).m_Version = 1;
            AnimationClip& clip = MakeClip("old");
            ReadOld(clip, *tree, bytes);
            const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
            ASSERT_NE(nullptr, read);
            const movara::math::float3* t = read->m_DeltaPose.m_TDoFArray;
            if (kept == 8)
            {
                // Four entries move to later places: 7 to 17, 6 to 13, 5 to 9 and 4 to 5. Slot 5
                // is both a source and a target, so entry 5 has to be moved before entry 4
                // arrives. Slots 4 and 7 are only sources and keep their values; slots 8 and 20
                // were neither stored nor filled.
                EXPECT_EQ(1007.0f, t[17].x);
                EXPECT_EQ(1006.0f, t[13].x);
                EXPECT_EQ(1005.0f, t[9].x);
                EXPECT_EQ(1004.0f, t[5].x);
                EXPECT_EQ(1004.0f, t[4].x);
                EXPECT_EQ(1007.0f, t[7].x);
                EXPECT_EQ(0.0f, t[8].x);
                EXPECT_EQ(0.0f, t[20].x);
            }
            else if (kept == 20)
            {
                // Slot 17 was stored as 1017 here, and the move replaces it: 20 entries still
                // count as a version 1 pose.
                EXPECT_EQ(1007.0f, t[17].x);
                EXPECT_EQ(0.0f, t[20].x);
            }
            else
            {
                // 21 entries are more than version 1 had: nothing moves.
                EXPECT_EQ(1017.0f, t[17].x);
                EXPECT_EQ(1020.0f, t[20].x);
            }
            EXPECT_EQ(1.0f, read->m_StopTime) << kept;
        }
    }

    TEST_P(AnimationClipUpgradeTest, VersionOneBindingsTakeTheirTypeFromTheClassReference)
    {
        AnimationClip& source = MakeClip("");
        GenericBinding binding = {};
        binding.path = 3;
        binding.typeID = 515151;
        binding.customType = 2;
        source.GetBindingConstant().genericBindings.push_back(binding);
        // The second binding differs in its type alone, and -1 stands for no class.
        binding.typeID = -1;
        source.GetBindingConstant().genericBindings.push_back(binding);
        const ClipBytes bytes = ClipLayoutWrite(source);
        struct Case { const char* name; const char* type; int version; int32_t first; int32_t second; };
        // The first three cases pair a field name with a version: version 1 looks for a class
        // reference named classID, version 2 for an integer named typeID. The class number 515151
        // has to survive as a number.
        const Case cases[] = {
            { "classID", "Type*", 1, 515151, -1 },
            { "other", "int", 1, -1, -1 },
            { "typeID", "int", 2, 515151, -1 },
            // Without the field a binding the read creates has no type.
            { "other", "int", 2, -1, -1 } };
        for (const Case& c : cases)
        {
            std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
            // The index is looked up before the renaming, because the path would no longer be
            // found afterwards.
            const uint32_t node = ClipNodeIndex(*tree, "m_ClipBindingConstant.genericBindings.Array.data.typeID");
            tree->SetName(node, c.name);
            tree->SetType(node, c.type);
            tree->GetNode(ClipNodeIndex(*tree, "m_ClipBindingConstant.genericBindings.Array.data")).m_Version = int16_t(c.version);
            AnimationClip& clip = MakeClip("old");
            ReadOld(clip, *tree, bytes);
            ASSERT_EQ(2u, clip.GetBindingConstant().genericBindings.size()) << c.name;
            EXPECT_EQ(c.first, clip.GetBindingConstant().genericBindings[0].typeID) << c.name;
            EXPECT_EQ(c.second, clip.GetBindingConstant().genericBindings[1].typeID) << c.name;
            EXPECT_EQ(3u, clip.GetBindingConstant().genericBindings[0].path) << c.name;
            EXPECT_EQ(2, clip.GetBindingConstant().genericBindings[0].customType) << c.name;
        }
    }

    TEST_P(AnimationClipUpgradeTest, AStaticVectorOfTwentyFiveReadsTwentyOne)
    {
        AnimationClip& source = MakeClip("");
        clipmva::ClipMuscleConstant* constant = clipmva::CreateClipMuscleConstant(source.GetConstantAllocator());
        for (int i = 0; i < 21; ++i)
            constant->m_DeltaPose.m_TDoFArray[i] = movara::math::MakeFloat3(1000.0f + float(i), 0.0f, 0.0f);
        constant->m_StopTime = 3.0f;
        source.SetClipConstant(constant, 2400);
        ClipBytes bytes = ClipLayoutWrite(source);
        const size_t at = ClipFindCountBefore(bytes, 21, 1000.0f);
        ClipPutU32(bytes, at, 25);
        // Four surplus entries of three floats, 48 bytes in all. Their count matches the raised
        // number of 25, so the byte order swap, which follows the tree, finds complete elements.
        std::vector<float> extra = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f };
        const uint8_t* extraBytes = reinterpret_cast<const uint8_t*>(extra.data());
        bytes.insert(bytes.begin() + at + 4 + 21 * 12, extraBytes, extraBytes + 48);
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        AnimationClip& clip = MakeClip("old");
        ReadOld(clip, *tree, bytes);
        const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(1020.0f, read->m_DeltaPose.m_TDoFArray[20].x);
        // Stored behind the array, so the value 3 shows that the four surplus entries were passed
        // over in both byte orders.
        EXPECT_EQ(3.0f, read->m_StopTime);
    }

    TEST_P(AnimationClipUpgradeTest, ACurrentClipReadsBackThroughTheStoredTree)
    {
        AnimationClip& source = MakeFilledClip();
        clipmva::ClipMuscleConstant* constant = MakeClipLayoutConstant(source.GetConstantAllocator());
        source.SetClipConstant(constant, clipmva::MeasureClipMuscleConstantBlob(*constant));
        const ClipBytes bytes = ClipLayoutWrite(source);
        // Nothing in the tree is changed, so this is the plain conversion path and the base line
        // for the upgrade cases above.
        std::shared_ptr<TypeTree> tree = ClipLayoutTree(source);
        AnimationClip& clip = MakeClip("converted");
        ReadOld(clip, *tree, bytes);
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
        EXPECT_EQ(6.0f, clip.GetPositionCurves()[0].curve.GetKey(1).value.z);
        ASSERT_EQ(1u, clip.GetRotationCurves().size());
        EXPECT_EQ(0.70710677f, clip.GetRotationCurves()[0].curve.GetKey(1).value.w);
        EXPECT_EQ(30.0f, clip.frameRate());
        EXPECT_EQ(2668u, clip.GetMuscleClipSize());
        const clipmva::ClipMuscleConstant* read = clip.GetClipConstantPointer();
        ASSERT_NE(nullptr, read);
        // The converting reader also reserves the stored size of 2668 bytes, so the constant fits
        // one block as it does with the binary reader.
        EXPECT_EQ(1u, clip.GetConstantAllocator().GetBlockCount());
        EXPECT_EQ(0x40800000u, read->m_Clip->m_StreamedClip.data[8]);
        EXPECT_EQ(12u, read->m_Clip->m_Binding->m_ValueArray[1].m_ID);
        EXPECT_EQ(3u, read->m_Clip->m_Binding->m_ValueArray[1].m_Type);
        EXPECT_EQ(4.5f, read->m_ValueArrayDelta[4].m_Stop);
        EXPECT_EQ(-6.0f, read->m_ValueArrayReferencePose[6]);
    }

    // False runs the data in machine order and true in the swapped order. The generator gives the
    // two runs readable names in place of numbers.
    INSTANTIATE_TEST_SUITE_P(ByteOrders, AnimationClipUpgradeTest, ::testing::Values(false, true),
        [](const ::testing::TestParamInfo<bool>& info) { return info.param ? std::string("OtherOrder") : std::string("MachineOrder"); });
}
