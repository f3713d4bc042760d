/*
 * Builds 4 x 4 transforms as plain values with no shared state: the builders return fresh
 * matrices, MatrixMultiply chains them and TransformPoint applies the result to a point. Because
 * points are rows, offsets sit in the bottom row, and the perspective matrix copies view z into w,
 * which TransformPoint divides by.
 */
#include "platform/gpu_matrix.h"

#include <cmath>

namespace mirt::platform {

namespace {

Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged, so a degenerate axis in MatrixLookAtLH stays zero instead of
// becoming NaN.
Vector3 Normalise(const Vector3& v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Matrix4 MatrixIdentity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Matrix4 MatrixTranslation(float x, float y, float z) {
    Matrix4 r = MatrixIdentity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix4 MatrixScaling(float x, float y, float z) {
    Matrix4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1.0f;
    return r;
}

// A quarter turn makes row 0 (0, 1) and row 1 (-1, 0), so the point (1, 0) goes to (0, 1).
Matrix4 MatrixRotationZ(float radians) {
    Matrix4 r = MatrixIdentity();
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix4 MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    const Vector3 z = Normalise(Subtract(at, eye));
    const Vector3 x = Normalise(Cross(up, z));
    // Needs no normalising, since z and x are perpendicular unit vectors.
    const Vector3 y = Cross(z, x);
    Matrix4 r;
    // The axes stand in the columns, so a row vector times this matrix yields its dot product with
    // each axis; the last row brings the eye to the origin.
    r.m[0] = {x.x, y.x, z.x, 0.0f};
    r.m[1] = {x.y, y.y, z.y, 0.0f};
    r.m[2] = {x.z, y.z, z.z, 0.0f};
    r.m[3] = {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f};
    return r;
}

Matrix4 MatrixPerspectiveFovLH(float fov_y, float aspect, float near_z, float far_z) {
    const float y_scale = 1.0f / std::tan(fov_y / 2.0f);
    const float x_scale = y_scale / aspect;
    Matrix4 r;
    r.m[0][0] = x_scale;
    r.m[1][1] = y_scale;
    // With near 1 and far 101 this is 1.01 and the offset below is -1.01: z = 1 gives 0 / 1 = 0, z
    // = 101 gives 101 / 101 = 1.
    r.m[2][2] = far_z / (far_z - near_z);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -near_z * far_z / (far_z - near_z);
    return r;
}

Vector3 TransformPoint(const Matrix4& matrix, const Vector3& p) {
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = p.x * matrix.m[0][j] + p.y * matrix.m[1][j] + p.z * matrix.m[2][j] + matrix.m[3][j];
    // With w zero the point is returned undivided.
    if (out[3] == 0.0f) return {out[0], out[1], out[2]};
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

}  // namespace mirt::platform
