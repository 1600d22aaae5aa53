#pragma once

#include <QImage>

// The application icon, drawn in code so that the window, the menu entry
// and every size come from one picture: a quill resting on a moss-green
// tile beside the red stroke it just painted.
QImage quillmossIcon(int size);
