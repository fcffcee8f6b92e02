#pragma once

// The builder's text avatar: a humanoid whose skeleton the builder makes, one node per human
// bone under a root node for the Animator's own object. One record per line, '#' starts a comment.
//
//   bone <HumanBone> <x> <y> <z>   a bone ("Hips", "Spine", ... "Jaw") at this local position under
//                                  its human parent (the hips under the Animator's object); the
//                                  parent's line comes first. The bone's object path is the bone
//                                  names from the hips down ("Hips/Spine/Chest"), so the scene's
//                                  objects under the Animator carry the bone names.
//   limits <min x> <min y> <min z> <max x> <max y> <max z>
//                                  every joint's muscle range in degrees (default -40 -40 -40
//                                  40 40 40): muscle -1 turns a joint axis to its minimum, +1 to
//                                  its maximum
//   scale <s>                      the human scale (default 1)
//   twist <arm> <forearm> <upper leg> <leg>   the twist factors (default 0.5 each)
//
// The joints turn by the half-angle tangent roll decomposition with no pre- or post-rotation, so
// a bone at muscle 0 keeps the rest pose's identity rotation. The human's rest root frame is the
// rest pose's own centre of mass and torso orientation.

#include <istream>
#include <string>

class Avatar;

// False with the line and the reason in error when the text is not an avatar; the avatar then
// holds no constant.
bool ReadTextAvatar(std::istream& text, const std::string& where, Avatar& avatar, std::string* error);
