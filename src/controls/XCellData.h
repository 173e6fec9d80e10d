#pragma once
// One record per check-list cell: its check box, image and colours.
#include <QColor>

struct XCELLDATA
{
    // Defaults: no image, no check box, the system's window text on the window
    // colour as they are when the record is made.
    XCELLDATA();

    int nImage;    // index into the list's small image list; -1 draws none
    QColor crText; // text colour of the cell
    QColor crBack; // background colour of the cell
    int nCheck;    // -1 no check box, 0 unticked, 1 ticked
};
