#pragma once

class LayerPanel {
public:
    int current = 0;

    void setShowing(int i, bool b);
    void setComposition(int i, int m);
    void setAlpha(int i, int a);
    void setNumOfLayers(int n);
};
