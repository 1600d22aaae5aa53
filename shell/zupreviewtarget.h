#pragma once

// An affine map x' = a x + c y + tx, y' = b x + d y + ty, applied about the
// centre of the canvas view (the origin of these coordinates is the view's
// centre), as the two-finger preview needs it.
struct ZuAffine {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static ZuAffine translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static ZuAffine scaling(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    bool isIdentity() const { return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0; }
    bool operator==(const ZuAffine&) const = default;

    // This map applied after `first`.
    ZuAffine after(const ZuAffine& first) const
    {
        return {a * first.a + c * first.b,
                b * first.a + d * first.b,
                a * first.c + c * first.d,
                b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx,
                b * first.tx + d * first.ty + ty};
    }
};

// Where the touch view shows its preview: the canvas view's transform.
class ZuPreviewTarget {
public:
    virtual ~ZuPreviewTarget() = default;
    // duration 0 sets the transform at once; otherwise it animates there from
    // whatever is shown now.
    virtual void setCanvasTransform(const ZuAffine& t, double duration) = 0;
};
