/*
 * Maps animation curves and gradients to JSON objects and back, through one TransferJSONForm
 * overload per value and direction. Each overload works on the transfer's current node, and opens
 * and closes members in strict pairs. Keys, float colours and gradient times go through templates
 * shared by writer and reader, so their member names cannot drift apart. The readers finish by
 * refreshing what depends on the fields they filled in directly.
 */
#pragma once

// JSON forms of the engine values whose binary routines are written per backend (curves, keys,
// gradients): the same member lists as their trees, with the JSON reader's own rules (version-1
// gradients hold byte colours, a null key list empties the curve).

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Logging/LogAssert.h"

namespace JSONValueFormsDetail
{
    // The writer keeps just the name pointer while a member is open, so names must outlive it;
    // these constants do.
    inline const char* const kKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    inline const char* const kColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    inline const char* const kAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};

    template<class TTransfer>
    void TransferKey(Keyframe& key, TTransfer& transfer)
    {
        // On writing this adds a serializedVersion member ahead of the fields; on reading it does
        // nothing, so keys of any version are read by the same member names.
        transfer.SetVersion(3);
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(key.inWeight, "inWeight");
        transfer.Transfer(key.outWeight, "outWeight");
    }

    template<class TTransfer>
    void TransferColor(ColorRGBAf& c, const char* name, TTransfer& transfer)
    {
        // False means omitted when writing and absent when reading. No member was opened then, so
        // EndMember must not run, and a colour being read keeps its value.
        if (!transfer.BeginMember(name, 0x1, "ColorRGBA"))
            return;
        transfer.Transfer(c.r, "r", 0x1);
        transfer.Transfer(c.g, "g", 0x1);
        transfer.Transfer(c.b, "b", 0x1);
        transfer.Transfer(c.a, "a", 0x1);
        transfer.EndMember();
    }

    // A version-1 key: four byte channels, scaled to 0..1.
    inline void ReadByteColor(ColorRGBAf& c, const char* name, JSONRead& reader)
    {
        if (!reader.BeginMember(name, 0x1, "ColorRGBA"))
            return;
        // Seeds the bytes from the present colour, so a channel missing from the JSON keeps its
        // value to byte precision: 0.5 becomes 127 (the fraction is cut) and comes back as 127 /
        // 255, about 0.498.
        uint8_t channels[4] = {(uint8_t)(c.r * 255.0f), (uint8_t)(c.g * 255.0f), (uint8_t)(c.b * 255.0f), (uint8_t)(c.a * 255.0f)};
        reader.Transfer(channels[0], "r");
        reader.Transfer(channels[1], "g");
        reader.Transfer(channels[2], "b");
        reader.Transfer(channels[3], "a");
        c = ColorRGBAf(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f);
        reader.EndMember();
    }
}

inline void TransferJSONForm(AnimationCurve& curve, JSONWrite& writer)
{
    writer.SetVersion(2);
    if (writer.BeginMember("m_Curve", 0x1))
    {
        // BeginMember opens every member as an object. As an array, the node takes the keys by
        // position and the name "data" is dropped; a curve without keys gives an empty array.
        writer.MakeArray();
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            writer.BeginMember("data", 0);
            JSONValueFormsDetail::TransferKey(curve.m_Curve[i], writer);
            writer.EndMember();
        }
        writer.EndMember();
    }
    // Transfer takes a reference, so the getters' results need variables of their own.
    int32_t pre = curve.GetPreInfinity(), post = curve.GetPostInfinity(), order = curve.m_RotationOrder;
    writer.Transfer(pre, "m_PreInfinity", 0x1);
    writer.Transfer(post, "m_PostInfinity", 0x1);
    writer.Transfer(order, "m_RotationOrder", 0x1);
}

inline void TransferJSONForm(AnimationCurve& curve, JSONRead& reader)
{
    if (reader.BeginMember("m_Curve", 0x1, "vector"))
    {
        JSONRead::Value* node = reader.GetCurrentNode();
        if (node->IsNull())
            curve.m_Curve.clear();
        else if (node->IsArray())
        {
            // Sized before the loop, which fills the keys in place by index.
            curve.m_Curve.resize_initialized(node->Size(), Keyframe(0.0f, 0.0f));
            for (rapidjson::SizeType i = 0; i < node->Size(); ++i)
            {
                // Array elements have no name to look up, so each is made current directly and
                // left again before the next.
                reader.EnterNode(&(*node)[i], "Keyframe");
                JSONValueFormsDetail::TransferKey(curve.m_Curve[i], reader);
                reader.LeaveNode();
            }
        }
        else
            ErrorString("Unexpected node type.");
        // Runs for null, array and unexpected kinds alike, because the member was opened in each
        // case.
        reader.EndMember();
    }
    reader.Transfer(curve.m_PreInfinity, "m_PreInfinity", 0x1);
    reader.Transfer(curve.m_PostInfinity, "m_PostInfinity", 0x1);
    reader.Transfer(curve.m_RotationOrder, "m_RotationOrder", 0x1);
    // The fields above were written without the curve's own setters, so whatever it has cached is
    // dropped, even if no member was found.
    curve.InvalidateCache();
}

template<class TTransfer>
void TransferGradientTimes(Gradient& gradient, TTransfer& transfer)
{
    using namespace JSONValueFormsDetail;
    // All eight slots are transferred whatever the key counts are.
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(gradient.m_ColorTimes[i], kColorTimeNames[i], 0x1);
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(gradient.m_AlphaTimes[i], kAlphaTimeNames[i], 0x1);
    transfer.Transfer(gradient.m_Mode, "m_Mode", 0x1);
    transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", 0x1);
    transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", 0x1);
}

inline void TransferJSONForm(Gradient& gradient, JSONWrite& writer)
{
    writer.SetVersion(2);
    for (int i = 0; i < 8; ++i)
        JSONValueFormsDetail::TransferColor(gradient.m_Keys[i], JSONValueFormsDetail::kKeyNames[i], writer);
    TransferGradientTimes(gradient, writer);
}

inline void TransferJSONForm(Gradient& gradient, JSONRead& reader)
{
    // Asked while the gradient's own node is current, before a key is opened. An object without a
    // version counts as 1, so its "r": 255 means 1.0.
    bool byteColors = reader.LookupVersion() < 2;
    for (int i = 0; i < 8; ++i)
    {
        if (byteColors)
            JSONValueFormsDetail::ReadByteColor(gradient.m_Keys[i], JSONValueFormsDetail::kKeyNames[i], reader);
        else
            JSONValueFormsDetail::TransferColor(gradient.m_Keys[i], JSONValueFormsDetail::kKeyNames[i], reader);
    }
    TransferGradientTimes(gradient, reader);
    // Both checks come last, once colours, times and key counts are all in place.
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
}
