#pragma once

// Probe cells built the way a bake would: from probe positions and inner tetrahedra, the inner
// cells' inverse matrices, the hull faces (faces of one inner cell only) turned outward, the hull
// rays (the mean outward normal of a probe's hull faces) and one outer cell per hull face, whose
// matrix rows are the coefficients of det(c1 + t r1 - c0 - t r0, c2 + t r2 - c0 - t r0, p - c0 - t r0)
// (affine in p), and every neighbour link by shared faces. Also a grid of such cells and an
// independent outer-cell reference that solves the determinant by bisection.

#include "Runtime/Camera/LightProbes/LightProbes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace LightProbeTestCells
{
    struct D3
    {
        double x, y, z;
    };
    inline D3 ToD(const Vector3f& v) { return {v.x, v.y, v.z}; }
    inline D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    inline D3 Add(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    inline D3 Mul(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
    inline double DotD(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline D3 CrossD(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
    inline double Det(const D3& a, const D3& b, const D3& c) { return DotD(CrossD(a, b), c); }

    // The linear part of an inner cell: the inverse of the columns (v0 - v3, v1 - v3, v2 - v3).
    inline void InnerMatrix(const D3 v[4], Matrix3x4f& m)
    {
        const D3 e0 = Sub(v[0], v[3]), e1 = Sub(v[1], v[3]), e2 = Sub(v[2], v[3]);
        const double det = Det(e0, e1, e2);
        // Rows of the inverse: (e1 x e2, e2 x e0, e0 x e1) / det.
        const D3 rows[3] = {CrossD(e1, e2), CrossD(e2, e0), CrossD(e0, e1)};
        for (int r = 0; r < 3; ++r)
        {
            m.Get(r, 0) = float(rows[r].x / det);
            m.Get(r, 1) = float(rows[r].y / det);
            m.Get(r, 2) = float(rows[r].z / det);
            m.Get(r, 3) = 0.0f;
        }
    }

    // The outer cell's rows. Returns false when the t^3 term vanishes (then the rows are the
    // quadratic's coefficients as they stand).
    inline bool OuterMatrix(const D3 c[3], const D3 r[3], Matrix3x4f& m)
    {
        const D3 a1 = Sub(c[1], c[0]), a2 = Sub(c[2], c[0]), b1 = Sub(r[1], r[0]), b2 = Sub(r[2], r[0]);
        const D3 x0 = CrossD(a1, a2);
        const D3 x1 = Add(CrossD(a1, b2), CrossD(b1, a2));
        const D3 x2 = CrossD(b1, b2);
        // Coefficient of t^k: n_k . p + m_k.
        const D3 n[3] = {x0, x1, x2};
        const double k0 = -DotD(x0, c[0]);
        const double k1 = -DotD(x1, c[0]) - DotD(x0, r[0]);
        const double k2 = -DotD(x2, c[0]) - DotD(x1, r[0]);
        const double k3 = -DotD(x2, r[0]);
        const bool cubic = std::fabs(k3) > 1e-9;
        const double scale = cubic ? 1.0 / k3 : 1.0;
        const D3 rowN[3] = {n[2], n[1], n[0]};
        const double rowM[3] = {k2, k1, k0};
        for (int row = 0; row < 3; ++row)
        {
            m.Get(row, 0) = float(rowN[row].x * scale);
            m.Get(row, 1) = float(rowN[row].y * scale);
            m.Get(row, 2) = float(rowN[row].z * scale);
            m.Get(row, 3) = float(rowM[row] * scale);
        }
        return cubic;
    }

    // Builds cells from positions and inner tetrahedra (four probe indices each). The hull rays
    // are the probes' mean outward face normals, or with raysFromCentre each hull probe's offset
    // from the probes' centre (the outer cells are then cones from the centre).
    inline void BuildCells(const std::vector<Vector3f>& positions, const std::vector<std::array<int, 4> >& inner, LightProbeData& data,
                           bool raysFromCentre = false)
    {
        data.m_Positions.assign(positions.begin(), positions.end());
        std::vector<Tetrahedron> cells;
        std::map<std::array<int, 3>, std::vector<std::pair<int, int> > > faces; // sorted face -> (cell, opposite corner slot)
        for (const std::array<int, 4>& t : inner)
        {
            Tetrahedron cell;
            D3 v[4];
            for (int i = 0; i < 4; ++i)
            {
                cell.indices[i] = t[i];
                v[i] = ToD(positions[t[i]]);
            }
            InnerMatrix(v, cell.matrix);
            for (int i = 0; i < 4; ++i)
            {
                std::array<int, 3> f;
                int k = 0;
                for (int j = 0; j < 4; ++j)
                    if (j != i)
                        f[k++] = t[j];
                std::sort(f.begin(), f.end());
                faces[f].push_back({(int)cells.size(), i});
            }
            cells.push_back(cell);
        }

        // Hull faces, turned so that (c2 - c0) x (c1 - c0) points outward.
        struct HullFace
        {
            int c[3];
            int innerCell;
            D3 normal;
        };
        std::vector<HullFace> hull;
        std::vector<D3> rays(positions.size(), D3{0, 0, 0});
        for (const auto& entry : faces)
        {
            if (entry.second.size() != 1)
                continue;
            const int cellIndex = entry.second[0].first;
            const int opposite = cells[cellIndex].indices[entry.second[0].second];
            HullFace h;
            h.c[0] = entry.first[0];
            h.c[1] = entry.first[1];
            h.c[2] = entry.first[2];
            h.innerCell = cellIndex;
            const D3 c0 = ToD(positions[h.c[0]]);
            D3 n = CrossD(Sub(ToD(positions[h.c[2]]), c0), Sub(ToD(positions[h.c[1]]), c0));
            if (DotD(n, Sub(ToD(positions[opposite]), c0)) > 0.0)
            {
                std::swap(h.c[1], h.c[2]);
                n = Mul(n, -1.0);
            }
            h.normal = Mul(n, 1.0 / std::sqrt(DotD(n, n)));
            for (int i = 0; i < 3; ++i)
                rays[h.c[i]] = Add(rays[h.c[i]], h.normal);
            hull.push_back(h);
        }
        data.m_Tetrahedralization.m_HullRays.resize_uninitialized(positions.size());
        D3 centre{0, 0, 0};
        for (const Vector3f& p : positions)
            centre = Add(centre, Mul(ToD(p), 1.0 / double(positions.size())));
        for (size_t i = 0; raysFromCentre && i < positions.size(); ++i)
            if (DotD(rays[i], rays[i]) > 0.0)
                rays[i] = Sub(ToD(positions[i]), centre);
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const double len = std::sqrt(DotD(rays[i], rays[i]));
            const D3 r = len > 0.0 && !raysFromCentre ? Mul(rays[i], 1.0 / len) : rays[i];
            data.m_Tetrahedralization.m_HullRays[i] = Vector3f(float(r.x), float(r.y), float(r.z));
        }

        // Outer cells and their links.
        std::map<std::pair<int, int>, std::vector<int> > edges; // sorted hull edge -> outer cells
        for (const HullFace& h : hull)
        {
            Tetrahedron cell;
            D3 c[3], r[3];
            for (int i = 0; i < 3; ++i)
            {
                cell.indices[i] = h.c[i];
                c[i] = ToD(positions[h.c[i]]);
                r[i] = ToD(data.m_Tetrahedralization.m_HullRays[h.c[i]]);
            }
            cell.indices[3] = OuterMatrix(c, r, cell.matrix) ? -1 : -2;
            cell.neighbors[3] = h.innerCell;
            const int index = (int)cells.size();
            std::array<int, 3> f = {h.c[0], h.c[1], h.c[2]};
            std::sort(f.begin(), f.end());
            faces[f].push_back({index, 3});
            for (int i = 0; i < 3; ++i)
            {
                const int a = h.c[(i + 1) % 3], b = h.c[(i + 2) % 3];
                edges[{std::min(a, b), std::max(a, b)}].push_back(index);
            }
            cells.push_back(cell);
        }
        for (auto& entry : faces)
            if (entry.second.size() == 2)
                for (int s = 0; s < 2; ++s)
                    cells[entry.second[s].first].neighbors[entry.second[s].second] = entry.second[1 - s].first;
        for (size_t index = inner.size(); index < cells.size(); ++index)
        {
            Tetrahedron& cell = cells[index];
            for (int i = 0; i < 3; ++i)
            {
                const int a = cell.indices[(i + 1) % 3], b = cell.indices[(i + 2) % 3];
                for (int other : edges[{std::min(a, b), std::max(a, b)}])
                    if (other != (int)index)
                        cell.neighbors[i] = other;
            }
        }
        data.m_Tetrahedralization.m_Tetrahedra.assign(cells.begin(), cells.end());
    }

    // One tetrahedron's probes: an irregular one around the origin, its hull rays pointing away
    // from its centre.
    inline void BuildSingleTetrahedron(LightProbeData& data)
    {
        const std::vector<Vector3f> positions = {Vector3f(2.0f, -1.0f, -1.2f), Vector3f(-1.5f, 2.2f, -0.8f), Vector3f(-1.0f, -1.4f, 2.1f),
                                                 Vector3f(0.1f, 0.1f, -2.6f)};
        BuildCells(positions, {{{0, 1, 2, 3}}}, data, true);
    }

    // A grid of n x n x n cubes of side 1 (probes at integer points), six tetrahedra a cube,
    // all sharing the cube's main diagonal.
    inline void BuildGrid(int n, LightProbeData& data)
    {
        const int side = n + 1;
        std::vector<Vector3f> positions;
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    positions.push_back(Vector3f(float(x), float(y), float(z)));
        auto at = [side](int x, int y, int z) { return (z * side + y) * side + x; };
        std::vector<std::array<int, 4> > inner;
        const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (const auto& path : paths)
                    {
                        int p[3] = {x, y, z};
                        std::array<int, 4> t;
                        t[0] = at(p[0], p[1], p[2]);
                        for (int s = 0; s < 3; ++s)
                        {
                            ++p[path[s]];
                            t[s + 1] = at(p[0], p[1], p[2]);
                        }
                        inner.push_back(t);
                    }
        BuildCells(positions, inner, data);
    }

    // Reference weights of p in an outer cell: the root t >= 0 of the determinant found by
    // scanning and bisection, then barycentric coordinates by Cramer's rule.
    inline bool ReferenceOuterWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& point, double weights[3])
    {
        D3 c[3], r[3];
        for (int i = 0; i < 3; ++i)
        {
            c[i] = ToD(data.m_Positions[cell.indices[i]]);
            r[i] = ToD(data.m_Tetrahedralization.m_HullRays[cell.indices[i]]);
        }
        const D3 p = ToD(point);
        auto f = [&](double t) {
            const D3 q0 = Add(c[0], Mul(r[0], t));
            return Det(Sub(Add(c[1], Mul(r[1], t)), q0), Sub(Add(c[2], Mul(r[2], t)), q0), Sub(p, q0));
        };
        double lo = 0.0, hi = -1.0;
        const double step = 1.0 / 1024.0;
        for (double t = 0.0; t < 1000.0; t += step)
            if ((f(t) <= 0.0) != (f(t + step) <= 0.0) || f(t) == 0.0)
            {
                lo = t;
                hi = t + step;
                break;
            }
        if (hi < 0.0)
            return false;
        for (int i = 0; i < 80; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            if ((f(lo) <= 0.0) == (f(mid) <= 0.0))
                lo = mid;
            else
                hi = mid;
        }
        const double t = 0.5 * (lo + hi);
        const D3 q[3] = {Add(c[0], Mul(r[0], t)), Add(c[1], Mul(r[1], t)), Add(c[2], Mul(r[2], t))};
        // p = u q0 + v q1 + w q2 with u + v + w = 1: solve in the triangle's own frame.
        const D3 e1 = Sub(q[1], q[0]), e2 = Sub(q[2], q[0]), d = Sub(p, q[0]);
        const D3 n = CrossD(e1, e2);
        const double area = DotD(n, n);
        const double v = DotD(CrossD(d, e2), n) / area;
        const double w = DotD(CrossD(e1, d), n) / area;
        weights[0] = 1.0 - v - w;
        weights[1] = v;
        weights[2] = w;
        return true;
    }

    // Barycentric weights of p in an inner cell by Cramer's rule (independent of the cell matrix).
    inline void ReferenceInnerWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& point, double weights[4])
    {
        D3 v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = ToD(data.m_Positions[cell.indices[i]]);
        const D3 p = ToD(point);
        const double total = Det(Sub(v[0], v[3]), Sub(v[1], v[3]), Sub(v[2], v[3]));
        const D3 d = Sub(p, v[3]);
        weights[0] = Det(d, Sub(v[1], v[3]), Sub(v[2], v[3])) / total;
        weights[1] = Det(Sub(v[0], v[3]), d, Sub(v[2], v[3])) / total;
        weights[2] = Det(Sub(v[0], v[3]), Sub(v[1], v[3]), d) / total;
        weights[3] = 1.0 - weights[0] - weights[1] - weights[2];
    }
}
