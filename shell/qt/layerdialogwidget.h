#pragma once

#include <QFrame>

#include <functional>

struct ZuContainer;
class LayerDlgController;
class LayerNavigation;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class ZuTableWidget;

// The layer settings over the whole canvas, at the container's alpha: a
// navigation bar ("done" or "layers" on the left, the page title, "edit" on
// the list) above the top page's rows.
class LayerDialogWidget : public QFrame {
public:
    LayerDialogWidget(ZuContainer* container, LayerNavigation* nav, QWidget* host);

    ZuTableWidget* table() const { return tbl; }
    QPushButton* doneButton() const { return done; }
    QPushButton* editButton() const { return edit; }
    QString title() const;
    LayerDlgController* page() const { return shown; }

    // Follows the container (shown, alpha) and the top page.
    void sync();

    // Run after the navigation bar's buttons did their work.
    std::function<void()> afterAction;

private:
    void bindTopPage();
    void syncBar();

    ZuContainer* container;
    LayerNavigation* nav;
    LayerDlgController* shown = nullptr;
    QGraphicsOpacityEffect* opacity;
    QPushButton* done;
    QPushButton* edit;
    QLabel* title_label;
    ZuTableWidget* tbl;
};
