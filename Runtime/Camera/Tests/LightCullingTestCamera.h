#pragma once

// A camera for light-culling tests: at the origin looking down +z (camera z = -world z), field
// of view 60 degrees, aspect 1, near 0.3, far 100, with its culling planes and shadow culling
// data.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/CullingFilters.h"

#include <cstring>

struct LightCullingTestCamera
{
    static constexpr float kCot = 1.7320508f;
    static constexpr float kNear = 0.3f;
    static constexpr float kFar = 100.0f;

    Matrix4x4f viewProjection;
    CullingParameters params;
    ShadowCullData shadow;

    explicit LightCullingTestCamera(float shadowDistance = 50.0f)
    {
        Matrix4x4f projection, view;
        projection.SetPerspectiveCotan(kCot, kNear, kFar);
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, view, viewProjection);
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        params.SetCullingPlanes(planes, 6);

        ShadowCullCameraInput input;
        std::memset(&input, 0, sizeof(input));
        input.position = Vector3f(0, 0, 0);
        input.forward = Vector3f(0, 0, 1);
        input.viewProjection = viewProjection;
        input.nearClip = kNear;
        input.farClip = kFar;
        input.fieldOfView = 60.0f;
        SetupShadowCullData(input, nullptr, nullptr, false, shadow, shadowDistance);
    }
};
