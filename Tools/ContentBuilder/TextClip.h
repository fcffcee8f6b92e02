#pragma once

// The builder's text clip format: a legacy animation clip, one record per line, '#' starts a
// comment.
//
//   samplerate N                       frames per second (default 60)
//   wrapmode N                         the clip's wrap mode (default 0)
//   curve <path> <Class> <attribute>   starts a curve ("-" for the root path), e.g.
//                                      "curve Cube Transform m_LocalPosition.x"
//   muscle <name>                      starts a humanoid curve of an Animator's clip (the rest of
//                                      the line is its name, e.g. "muscle Left Arm Down-Up" or
//                                      "muscle RootT.y"): muscles, root, goals, fingers
//   key <time> <value> [<in slope> <out slope>]   a key of the current curve (slopes 0 when left out)
//
// Each curve goes to the clip as the legacy player's script code would set it (position, Euler,
// scale components of a transform share one record). The clip gets the clip constant its stored
// form writes, with "m_MuscleClipSize" measured from it, so a reader rebuilds it in one block.

#include <istream>
#include <string>

class AnimationClip;

// False with the line and the reason in error when the text is not a clip; the clip may then
// hold the curves read before the error.
bool ReadTextClip(std::istream& text, const std::string& where, AnimationClip& clip, std::string* error);
