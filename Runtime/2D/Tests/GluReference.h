/*
 * Feeds contours to GLU and flattens the primitives it sends back into one triangle list, so that
 * areas and coverage can be compared without knowing which primitive GLU chose. Tessellate
 * registers the callbacks and passes the Result as polygon data, which is how the static-style
 * callbacks reach their shared state. A begin call resets the strip, vertex calls add to it and
 * emit triangles, and combine calls supply points where contours cross. The pointers GLU hands
 * around stay valid until the polygon ends.
 */
#pragma once

// Debian's GLU tessellator driven as an outside reference: the same contours, winding rule and
// normal, its output collected as plain triangles.

#include <GL/glu.h>

#include <cstddef>
#include <vector>

namespace glureference
{
    typedef std::vector<std::vector<float>> Contours; // packed x, y per contour

    struct Result
    {
        std::vector<double> storage; // x, y, z per vertex, stable while tessellating
        std::vector<float> triangles; // x, y per corner, three corners per triangle
        // Owned here: allocated in OnCombine and deleted by Tessellate once the polygon has ended.
        std::vector<GLdouble*> combined;
        GLenum primitive = 0;
        std::vector<const GLdouble*> strip;
    };

    inline void EmitTriangle(Result& r, const GLdouble* a, const GLdouble* b, const GLdouble* c)
    {
        const GLdouble* corners[3] = {a, b, c};
        for (const GLdouble* p : corners)
        {
            r.triangles.push_back((float)p[0]);
            r.triangles.push_back((float)p[1]);
        }
    }

    inline void GLAPIENTRY OnBegin(GLenum type, void* data)
    {
        Result& r = *static_cast<Result*>(data);
        r.primitive = type;
        r.strip.clear();
    }

    inline void GLAPIENTRY OnVertex(void* vertex, void* data)
    {
        Result& r = *static_cast<Result*>(data);
        r.strip.push_back(static_cast<const GLdouble*>(vertex));
        size_t n = r.strip.size();
        if (r.primitive == GL_TRIANGLES && n % 3 == 0)
            EmitTriangle(r, r.strip[n - 3], r.strip[n - 2], r.strip[n - 1]);
        else if (r.primitive == GL_TRIANGLE_FAN && n >= 3)
            EmitTriangle(r, r.strip[0], r.strip[n - 2], r.strip[n - 1]);
        else if (r.primitive == GL_TRIANGLE_STRIP && n >= 3)
        {
            // A strip flips its winding with each new vertex, so every second triangle swaps its
            // first two corners: vertices 0, 1, 2 give (0, 1, 2), and vertex 3 gives (2, 1, 3).
            if (n % 2 == 1)
                EmitTriangle(r, r.strip[n - 3], r.strip[n - 2], r.strip[n - 1]);
            else
                EmitTriangle(r, r.strip[n - 2], r.strip[n - 3], r.strip[n - 1]);
        }
    }

    inline void GLAPIENTRY OnEnd(void*) {}
    // Registering an edge flag callback, even an empty one, makes GLU send separate triangles
    // instead of fans and strips.
    inline void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

    // GLU keeps the returned pointer and passes it to OnVertex later, so the point needs storage
    // that outlives this call.
    inline void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
    {
        Result& r = *static_cast<Result*>(data);
        GLdouble* v = new GLdouble[3]{coords[0], coords[1], coords[2]};
        r.combined.push_back(v);
        *out = v;
    }

    // winding rule 0..4 in the order odd, nonzero, positive, negative, abs >= 2.
    inline void Tessellate(const Contours& contours, int rule, Result& r)
    {
        static const GLenum kRules[5] = {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO, GLU_TESS_WINDING_POSITIVE,
                                         GLU_TESS_WINDING_NEGATIVE, GLU_TESS_WINDING_ABS_GEQ_TWO};
        size_t total = 0;
        for (const auto& c : contours)
            total += c.size() / 2;
        // Sized in full before the first gluTessVertex, because growing the vector later would
        // move points GLU still refers to.
        r.storage.assign(total * 3, 0.0);
        r.triangles.clear();
        GLUtesselator* t = gluNewTess();
        gluTessCallback(t, GLU_TESS_BEGIN_DATA, (void (GLAPIENTRY*)())OnBegin);
        gluTessCallback(t, GLU_TESS_VERTEX_DATA, (void (GLAPIENTRY*)())OnVertex);
        gluTessCallback(t, GLU_TESS_END_DATA, (void (GLAPIENTRY*)())OnEnd);
        gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, (void (GLAPIENTRY*)())OnEdgeFlag);
        gluTessCallback(t, GLU_TESS_COMBINE_DATA, (void (GLAPIENTRY*)())OnCombine);
        gluTessProperty(t, GLU_TESS_WINDING_RULE, kRules[rule]);
        gluTessNormal(t, 0, 0, 1);
        gluTessBeginPolygon(t, &r);
        size_t at = 0;
        for (const auto& c : contours)
        {
            gluTessBeginContour(t);
            for (size_t i = 0; i + 1 < c.size(); i += 2, at += 3)
            {
                r.storage[at] = c[i];
                r.storage[at + 1] = c[i + 1];
                gluTessVertex(t, &r.storage[at], &r.storage[at]);
            }
            gluTessEndContour(t);
        }
        gluTessEndPolygon(t);
        gluDeleteTess(t);
        // Safe to free only now, since the triangles hold copied coordinates.
        for (GLdouble* v : r.combined)
            delete[] v;
        r.combined.clear();
    }
}
