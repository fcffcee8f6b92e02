/*
 * Reads a text of settings, curves and keys into an AnimationClip. All records are gathered into
 * locals first, so a bad line returns before the clip is changed; a key line belongs to the latest
 * curve or muscle line above it. The clip is then filled as a legacy clip, and the legacy setting
 * picks one of two endings: 0 has the clip generate its constant from the curves, and 1 gives it a
 * newly created stored constant with its measured size.
 */
#include "Tools/ContentBuilder/TextClip.h"
#include "Tools/ContentBuilder/TextRecordLines.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/CRC32.h"

#include <sstream>
#include <vector>

namespace
{
    // One curve or muscle line with the key lines that follow it. An empty path is what "-" and
    // every muscle line give.
    struct TextClipCurve
    {
        std::string path;
        const RTTI* type = nullptr;
        std::string attribute;
        std::vector<Keyframe> keys;
    };

    // Returns false in every case, so a refusal is one return statement; a null error drops the
    // message.
    bool TextClipFail(std::string* error, const std::string& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    }
}

bool ReadTextClip(std::istream& text, const std::string& where, AnimationClip& clip, std::string* error)
{
    std::vector<TextClipCurve> curves;
    // These values hold when the text has no such record. A repeated record replaces the earlier
    // value, and the order against the curves does not matter, since all are applied after
    // reading.
    float sampleRate = 60.0f;
    int wrapMode = 0;
    int legacy = 1;
    TextRecordLines lines(text, where);
    while (lines.Next())
    {
        const std::string& key = lines.Key();
        std::istringstream& words = lines.Words();
        const std::string& at = lines.At();
        if (key == "samplerate")
        {
            // Written as a negated comparison so that NaN is refused along with 0 and negative
            // rates.
            if (!(words >> sampleRate) || !(sampleRate > 0.0f))
                return TextClipFail(error, at + "expected samplerate <frames per second above 0>");
        }
        else if (key == "wrapmode")
        {
            if (!(words >> wrapMode))
                return TextClipFail(error, at + "expected wrapmode <integer>");
        }
        else if (key == "legacy")
        {
            if (!(words >> legacy) || (legacy != 0 && legacy != 1))
                return TextClipFail(error, at + "expected legacy 0|1");
        }
        else if (key == "curve")
        {
            TextClipCurve curve;
            std::string className;
            if (!(words >> curve.path >> className >> curve.attribute))
                return TextClipFail(error, at + "expected curve <path> <Class> <attribute>");
            // Words are split at spaces, so an empty path cannot be written as such and "-" stands
            // for it.
            if (curve.path == "-")
                curve.path.clear();
            // The lookup needs the class registered before the text is read; an unknown one is
            // refused here, so each stored curve has a type.
            curve.type = GetClassRegistry().FindRTTIByName(className.c_str());
            if (curve.type == nullptr)
                return TextClipFail(error, at + "no class '" + className + "' is registered");
            curves.push_back(curve);
        }
        else if (key == "muscle")
        {
            // The rest of the line names the curve: muscle names hold spaces.
            std::string name;
            // Takes the whole remainder after the leading spaces, which leaves nothing for the
            // check for extra words at the end of the loop.
            std::getline(words >> std::ws, name);
            // Trailing blanks and the '\r' of a Windows line end would change the hash and make a
            // correct name unknown.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
                name.pop_back();
            // The name is looked up by its CRC32, so spelling, case and inner spaces must match
            // exactly.
            if (FindClipMuscleCurveIndex(ComputeCRC32(name.data(), name.size())) < 0)
                return TextClipFail(error, at + "no humanoid curve is named '" + name + "'");
            TextClipCurve curve;
            curve.type = GetClassRegistry().FindRTTIByName("Animator");
            if (curve.type == nullptr)
                return TextClipFail(error, at + "no class 'Animator' is registered");
            curve.attribute = name;
            curves.push_back(curve);
        }
        else if (key == "key")
        {
            if (curves.empty())
                return TextClipFail(error, at + "a key before any curve");
            float time = 0.0f, value = 0.0f, inSlope = 0.0f, outSlope = 0.0f;
            if (!(words >> time >> value))
                return TextClipFail(error, at + "expected key <time> <value> [<in slope> <out slope>]");
            // Slopes come as a pair or not at all: "key 0 1" leaves both at 0, "key 0 1 2" is
            // refused, and "key 0 1 2 3" sets in to 2 and out to 3.
            if (words >> inSlope && !(words >> outSlope))
                return TextClipFail(error, at + "a key with an in slope needs its out slope");
            Keyframe keyframe(time, value);
            keyframe.inSlope = inSlope;
            keyframe.outSlope = outSlope;
            // Keys are kept in the order of their lines; nothing here sorts them by time.
            curves.back().keys.push_back(keyframe);
        }
        else
        {
            return TextClipFail(error, at + "unknown record '" + key + "'");
        }
        // Words left over after a record are refused: "wrapmode 2 5" fails on the '5'.
        std::string rest;
        if (words >> rest)
            return TextClipFail(error, at + "unexpected '" + rest + "'");
    }

    // Curves are set on a legacy clip (the setter's run-time rule); an Animator's clip turns after.
    clip.SetLegacy(true);
    clip.SetSampleRate(sampleRate);
    clip.SetWrapMode(wrapMode);
    for (const TextClipCurve& source : curves)
    {
        // A curve line with no keys below it still reaches SetCurve, as a curve of zero keys.
        AnimationCurve curve(source.keys.data(), source.keys.size());
        clip.SetCurve(core::string(source.path.c_str()), source.type, PPtr<MonoScript>(), core::string(source.attribute.c_str()), &curve, false);
    }

    // This branch returns by itself, because the code below would replace the generated constant
    // with a stored one.
    if (legacy == 0)
    {
        // A clip for Animators: its constant is built from the curves and stored with it.
        clip.SetLegacy(false);
        // The stored settings bound what an Animator plays: the curves' whole range.
        const AnimationClip::Range range = clip.GetRange();
        clip.GetSettings().startTime = range.start;
        clip.GetSettings().stopTime = range.stop;
        clip.GenerateClipConstant();
        // The outcome of the generation is read from the clip, so a clip left without a constant
        // becomes an error here.
        if (!clip.HasClipConstant())
            return TextClipFail(error, where + ": the clip's curves give no clip constant");
        return true;
    }

    // The constant as the clip's writer stores it, and its measured size.
    movara::memory::ChainedAllocator& allocator = clip.GetConstantAllocator();
    // The clip lets go of its constant before the allocator is reset; in the other order it would
    // point at memory already given back.
    clip.SetClipConstant(nullptr, 0);
    allocator.Reset();
    movara::animation::ClipMuscleConstant* constant = movara::animation::CreateStoredClipMuscleConstant(allocator);
    if (constant == nullptr)
        return TextClipFail(error, where + ": no memory for the clip constant");
    clip.SetClipConstant(constant, movara::animation::MeasureClipMuscleConstantBlob(*constant));
    return true;
}
