#pragma once

// Pen method codes, stored in ZuPen::brush_method. Other values draw nothing.
enum PenMethod {
    kPencilMethod = 0,
    kBrushMethod = 1,
    kCloudWeakMethod = 2,
    kCloudMidMethod = 3,
    kCloudWideMethod = 4,
    kEraserMethod = 5,
};

// How a layer combines with what lies below it.
enum CompositionMethod {
    kCompMin = 0,
    kCompMul = 1,
    kCompSat = 2,
    kCompColor = 3,
    kCompNormal = 4,
    kCompMax = 5,
    kCompMask = 6,
    kCompAlpha = 7,
    kCompScreen = 8,
    kCompDodge = 9,
};

constexpr int kNumCompositionMethods = 10;
