#pragma once

#include <QFrame>
#include <QScrollArea>

#include <functional>
#include <string>
#include <vector>

#include "shell/dialogcontrols.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// A table of rows drawn from a dialog's logic: text on the left, the row's
// control or picture on the right, and while editing a round insert or
// delete button in front and a handle to drag the row to another place.
// Rows are at least a finger tall; a tap on a row (not on its control)
// selects it.
class ZuTableWidget : public QScrollArea {
public:
    explicit ZuTableWidget(QWidget* parent = nullptr);

    std::function<int()> rows;
    std::function<ZuCell(int)> cell;
    std::function<void(int)> select;
    std::function<bool()> editing;
    std::function<int(int)> editingStyle;
    std::function<void(int, int)> commit; // style, row
    std::function<bool(int)> canMove;
    std::function<void(int, int)> move; // from row, to row
    // The button a row's cell names in its action was tapped.
    std::function<void(int)> act;
    // A control of a row changed its model; the pointer names the model.
    std::function<void(const void*)> controlChanged;

    // Run after each of the user's actions above has been handled.
    std::function<void()> afterAction;

    int row_height = 48;

    // Shows the rows anew. Rows whose shape did not change are updated in
    // place, so a control being dragged stays under the finger.
    void reload();

    int rowCount() const { return int(row_widgets.size()); }
    QFrame* rowWidget(int r) const { return row_widgets.at(size_t(r)).frame; }
    QString rowText(int r) const;
    // The row's control (slider, switch, segmented control, picture...).
    QWidget* accessoryWidget(int r) const { return row_widgets.at(size_t(r)).accessory; }
    QPushButton* editButton(int r) const { return row_widgets.at(size_t(r)).edit_button; }
    QPushButton* actionButton(int r) const { return row_widgets.at(size_t(r)).action_button; }
    // The row under a point of the screen, or -1.
    int rowAtGlobal(const QPoint& p) const;
    // Drops row `from` on row `to` as a finger dragging its handle would.
    void dragRow(int from, int to);
    // Lights the row a dragged row would land on (-1: none).
    void markDropTarget(int r);

private:
    struct Row {
        QFrame* frame = nullptr;
        QLabel* label = nullptr;
        QWidget* accessory = nullptr;
        QPushButton* edit_button = nullptr;
        QPushButton* action_button = nullptr;
        ZuAccessory key;
        std::string action;
        int edit_style = 0;
        bool movable = false;
    };
    Row makeRow(int r, const ZuCell& c, int style, bool movable);
    QWidget* makeAccessory(const ZuAccessory& a, QWidget* parent);
    void updateRow(Row& row, const ZuCell& c);
    static bool sameShape(const ZuAccessory& a, const ZuAccessory& b);

    QWidget* body;
    QVBoxLayout* column;
    std::vector<Row> row_widgets;
    int drop_target = -1;
};
