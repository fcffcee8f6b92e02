#pragma once

// Models made from text at build time: a parts file gives each named part of a model a parametric
// surface with its parameters, its place in the model and its material, and the builder
// tessellates each surface into a text model (TextModel.h) and adds the parts to the scene as
// game objects. Lines of a parts file ('#' starts a comment):
//
//   material <name> shader=<file> color=<property>:r,g,b,a ...   as in a scene (SceneContent.h)
//   group <name> [parent=<group>] [pos=x,y,z] [rot=x,y,z]         a grouping node
//   part <name> surface=<kind> material=<material> [parent=<group>] [pos=x,y,z] [rot=x,y,z]
//        <the surface's parameters>
//
// Names are a scene's object names (no spaces); a part's mesh is the text model
// "<parts file>#<part name>". Positions and rotations are the game objects' (rotations in
// degrees, z first, then x, then y); the surfaces are made around the part's own origin:
//
//   ellipsoid radii=a,b,c [taper=t] [twist=degrees] [segments=around,down]
//       the ellipsoid of the radii along x, y, z; towards its bottom (-y) the cross-section
//       narrows to 1 - t of its width (t in -0.95..0.95) and turns by up to `twist` about y
//   tube points=x,y,z;x,y,z;... radius=r[,end] [segments=around,along]
//       a tube swept along the smooth spline through the points (2 to 64 of them), its radius
//       going from r to `end`
//   arc radii=a,c thickness=r from=degrees to=degrees [drop=d] [segments=around,along]
//       a tube along the arc of the ellipse x = a cos(angle), z = c sin(angle) between the two
//       angles, falling by d in y from its start to its end (a rib)
//
// Segments are 3 to 128 each. An unknown line, surface or parameter, a number that is not finite
// or a value out of its range is an error naming the file and line.

#include <map>
#include <string>
#include <vector>

namespace ContentBuilder
{
    // A surface's parameters by name, as the parts file gives them.
    typedef std::map<std::string, std::string> PartSurfaceParameters;

    // The text model of one surface; false with the reason in error (prefixed by `where`).
    bool TessellatePartSurface(const std::string& surface, const PartSurfaceParameters& parameters, const std::string& where,
                               std::string& modelText, std::string* error);

    // Reads the parts file `file` (relative to `sourceFolder`) and gives the scene lines that make
    // its groups and parts, the top ones under `parent` ("-" for the scene's root), in `sceneLines`;
    // the parts' text models are kept for FindPartModel.
    bool ExpandPartsFile(const std::string& sourceFolder, const std::string& file, const std::string& parent,
                         std::vector<std::string>& sceneLines, std::string* error);

    // The text model ExpandPartsFile made for "<parts file>#<part name>"; null for any other file.
    const std::string* FindPartModel(const std::string& file);
    void ClearPartModels();
}
