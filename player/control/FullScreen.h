#pragma once

#include <QRect>
#include <Qt>

class QWidget;

// The window of a widget filling the screen, and given back as it was.
class FullScreen final
{
public:
    explicit FullScreen(QWidget &widget);

    bool isOn() const { return m_on; }
    void enter();
    void leave();

private:
    QWidget &m_widget;
    bool m_on = false;
    Qt::WindowStates m_stateBefore;
    QRect m_geometryBefore;
};
