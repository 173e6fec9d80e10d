#pragma once
// Lets a window whose controls sit at fixed template places grow. The places
// taken at one moment are the base; a window grown by (dx, dy) since then
// puts each control at its base place, moved or stretched along the edges
// its anchors name. A window that has not grown shows the base unchanged, to
// the pixel, so the template's numbers hold at the default size.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

enum : unsigned
{
    GROW_MOVE_X = 0x1, // keeps its distance to the right edge
    GROW_WIDTH = 0x2,  // takes the extra width
    GROW_HEIGHT = 0x4, // takes the extra height
};

// Where a control with base rectangle rcBase goes in a window dx wider and dy
// taller than the base; growth below zero counts as none.
QRect GrowRect(const QRect& rcBase, unsigned fAnchors, int dx, int dy);

class CGrowLayout
{
public:
    // Takes pWidget's geometry now as its base. A null widget is left out.
    void Add(QWidget* pWidget, unsigned fAnchors);
    // Places every control for growth (dx, dy); a control destroyed since it
    // was added is skipped.
    void Apply(int dx, int dy) const;
    // The base rectangle of pWidget, or a null rectangle when it was not added.
    QRect BaseRect(const QWidget* pWidget) const;
    bool IsEmpty() const { return m_items.empty(); }

private:
    struct GROWITEM
    {
        QPointer<QWidget> pWidget;
        QRect rcBase;
        unsigned fAnchors;
    };
    std::vector<GROWITEM> m_items;
};
