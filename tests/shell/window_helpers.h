#pragma once

// What the window tests share: a touch screen to send fingers from, a
// one-finger stroke, and a window whose working state cannot be saved.

#include <gtest/gtest.h>

#include <QFile>
#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "platform/userdefaults.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutouchwidget.h"

inline QPointingDevice* fingers()
{
    static QPointingDevice* dev = QTest::createTouchDevice();
    return dev;
}

inline void stroke(ZuTouchWidget* w, const std::vector<QPoint>& pts)
{
    QTest::touchEvent(w, fingers()).press(0, pts.front(), w);
    for (size_t i = 1; i < pts.size(); ++i)
        QTest::touchEvent(w, fingers()).move(0, pts[i], w);
    QTest::touchEvent(w, fingers()).release(0, pts.back(), w);
}

// A window whose working state cannot be saved: its preferences lie under a
// plain file. Put back when it goes.
struct UnsavableWindow {
    QTemporaryDir dir;
    std::unique_ptr<ZuMainWindow> window;
    UnsavableWindow()
    {
        UserDefaults::setStoragePath(dir.filePath(QStringLiteral("start.sqlite3")).toStdString());
        UserDefaults::resetStandardUserDefaults();
        window = std::make_unique<ZuMainWindow>(ZuPair(320, 480));
        window->show();
        window->launch();
        QFile blocker(dir.filePath(QStringLiteral("in-the-way")));
        blocker.open(QIODevice::WriteOnly);
        UserDefaults::setStoragePath(dir.filePath(QStringLiteral("in-the-way/state.sqlite3")).toStdString());
        UserDefaults::resetStandardUserDefaults();
    }
    ~UnsavableWindow()
    {
        window.reset();
        UserDefaults::setStoragePath("");
        UserDefaults::resetStandardUserDefaults();
    }
    void mendStore()
    {
        UserDefaults::setStoragePath(dir.filePath(QStringLiteral("state.sqlite3")).toStdString());
        UserDefaults::resetStandardUserDefaults();
    }
    ZuMenuWidget* card() const { return window->dialogHost()->menuWidget(); }
    void press(const char* label)
    {
        for (int i = 0; i < card()->buttonCount(); ++i)
            if (card()->button(i)->text() == QString::fromUtf8(label)) {
                QTest::mouseClick(card()->button(i), Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }
};
