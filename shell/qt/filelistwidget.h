#pragma once

#include <QFrame>

class FileListController;
class QLabel;
class QPushButton;
class ZuTableWidget;

// The saved pictures over the canvas: a title bar with a "close" button and
// one row per picture with its thumbnail, a delete button and a time-lapse
// button.
class FileListWidget : public QFrame {
public:
    FileListWidget(FileListController* list, QWidget* host);

    ZuTableWidget* table() const { return tbl; }
    QPushButton* closeButton() const { return close_btn; }
    void sync();

private:
    FileListController* list;
    ZuTableWidget* tbl;
    QPushButton* close_btn;
    QLabel* empty_note;
};
