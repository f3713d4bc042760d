// The view and projection of the game screen and the matrix functions they are built
// from: one unit one pixel, y down, the eye above the screen's centre.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/gpu/display_device.h"
#include "platform/gpu_matrix.h"

namespace mirt {
namespace {

using platform::Matrix4;
using platform::TransformPoint;
using platform::Vector3;

// Window pixel (x, y from the top) that a screen point lands on, for a target of w x h.
// GL samples pixel centres; the device adds half a pixel, so pixel i covers [i, i + 1)
// in device-shifted coordinates.
void ToPixel(const Matrix4& vp, float px, float py, int w, int h, double* wx, double* wy) {
    const Vector3 ndc = TransformPoint(vp, {px, py, 0.0f});
    *wx = (ndc.x + 1.0) / 2.0 * w + 0.5;
    *wy = (1.0 - ndc.y) / 2.0 * h + 0.5;
}

TEST(ScreenMatrixTest, ViewLooksFromAboveTheCentreOf640x480) {
    // The eye at (320.25, 240.25, 240.25): the origin of the view space.
    const Matrix4 view = ScreenView(640, 480, 0, 0, 0);
    const Vector3 eye_in_view = TransformPoint(view, {320.25f, 240.25f, 240.25f});
    EXPECT_NEAR(eye_in_view.x, 0.0, 1e-4);
    EXPECT_NEAR(eye_in_view.y, 0.0, 1e-4);
    EXPECT_NEAR(eye_in_view.z, 0.0, 1e-4);
    // Looking down the z axis at the screen's centre, which lies 240.25 ahead.
    const Vector3 centre = TransformPoint(view, {320.25f, 240.25f, 0.0f});
    EXPECT_NEAR(centre.z, 240.25, 1e-3);
    // Up is -y: a point lower on the screen is lower in view space.
    EXPECT_LT(TransformPoint(view, {320.25f, 400.0f, 0.0f}).y, 0.0f);
    // The projection's aspect is 640.5 / 480.5.
    const Matrix4 projection = ScreenProjection(640, 480);
    EXPECT_NEAR(projection.m[1][1] / projection.m[0][0], 640.5 / 480.5, 1e-5);
}

TEST(ScreenMatrixTest, TexelCentresLandOnTheirPixelsUpToTheLastColumnAndRow) {
    struct Size { int w, h; };
    for (const Size size : {Size{640, 480}, Size{800, 600}, Size{480, 640}}) {
        const Matrix4 vp = platform::MatrixMultiply(ScreenView(size.w, size.h, 0, 0, 0), ScreenProjection(size.w, size.h));
        for (int i : {0, 1, size.w / 2, size.w - 1}) {
            double wx = 0, wy = 0;
            ToPixel(vp, static_cast<float>(i) + 0.5f, 0.5f, size.w, size.h, &wx, &wy);
            EXPECT_EQ(static_cast<int>(std::floor(wx)), i) << size.w << "x" << size.h;
        }
        for (int j : {0, size.h / 2, size.h - 1}) {
            double wx = 0, wy = 0;
            ToPixel(vp, 0.5f, static_cast<float>(j) + 0.5f, size.w, size.h, &wx, &wy);
            EXPECT_EQ(static_cast<int>(std::floor(wy)), j) << size.w << "x" << size.h;
        }
    }
}

TEST(ScreenMatrixTest, ShakeOffsetsMoveThePictureByPixelsWithPositiveYDown) {
    const Matrix4 still = platform::MatrixMultiply(ScreenView(640, 480, 0, 0, 0), ScreenProjection(640, 480));
    const Matrix4 moved = platform::MatrixMultiply(ScreenView(640, 480, 10, 8, 0), ScreenProjection(640, 480));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ToPixel(still, 100, 100, 640, 480, &x0, &y0);
    ToPixel(moved, 100, 100, 640, 480, &x1, &y1);
    EXPECT_NEAR(x1 - x0, 10.0, 0.05);
    EXPECT_NEAR(y1 - y0, 8.0, 0.05);
}

TEST(ScreenMatrixTest, MatrixFunctionsFollowTheRowVectorConvention) {
    using namespace platform;
    // Multiply(a, b) applies a first: scale then translate.
    const Matrix4 m = MatrixMultiply(MatrixScaling(2, 3, 1), MatrixTranslation(5, 7, 0));
    const Vector3 p = TransformPoint(m, {1, 1, 0});
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    // A quarter turn takes +x to +y: clockwise on a screen whose y points down.
    const Vector3 r = TransformPoint(MatrixRotationZ(3.14159265f / 2), {1, 0, 0});
    EXPECT_NEAR(r.x, 0.0, 1e-6);
    EXPECT_NEAR(r.y, 1.0, 1e-6);
    // Perspective: depth 0 at the near plane, 1 at the far plane.
    const Matrix4 proj = MatrixPerspectiveFovLH(1.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(TransformPoint(proj, {0, 0, 1}).z, 0.0, 1e-6);
    EXPECT_NEAR(TransformPoint(proj, {0, 0, 100}).z, 1.0, 1e-5);
}

}  // namespace
}  // namespace mirt
