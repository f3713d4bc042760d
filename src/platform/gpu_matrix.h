#pragma once
// The matrix arithmetic of the GPU drawing: 4 x 4 single-precision matrices in the
// row-vector convention (a point is a row vector multiplied from the left, so
// Multiply(a, b) applies a first, then b) and left-handed coordinates. These are the
// transforms the engine builds its 2-D screen from: the view looks down the z axis at
// the game screen, the projection is a perspective one.
#include <array>

namespace mirt::platform {

struct Matrix4 {
    // m[row][column]
    std::array<std::array<float, 4>, 4> m{};
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

Matrix4 MatrixIdentity();
// a then b.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
Matrix4 MatrixTranslation(float x, float y, float z);
Matrix4 MatrixScaling(float x, float y, float z);
// A turn about the z axis by `radians`; with y pointing down the screen a positive
// angle turns clockwise.
Matrix4 MatrixRotationZ(float radians);
// The view from `eye` towards `at`, `up` giving the upward direction (left-handed).
Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
// Perspective with a vertical field of view, an aspect of width / height and the near
// and far planes (left-handed; depth 0 at the near plane, 1 at the far one).
Matrix4 MatrixPerspectiveFovLH(float fov_y, float aspect, float near_z, float far_z);

// The point (x, y, z, 1) through the matrix, divided by its w: normalised device
// coordinates for a view-projection matrix.
Vector3 TransformPoint(const Matrix4& matrix, const Vector3& point);

}  // namespace mirt::platform
