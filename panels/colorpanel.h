#pragma once

class ColorPanel {
public:
    void setHue(unsigned h);
    void setHueSatLum(int h, int s, int l);
};
