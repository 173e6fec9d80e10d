#pragma once
// A check-list set up the way the main dialog sets up its own: three columns,
// full-row selection and grid lines, the status images of bitmap 130 as the
// small image list, the check-box images of bitmap 131 in the header, and an
// unticked header box on column 0.
#include "controls/ImageList.h"
#include "controls/XListCtrl.h"

#include <QImage>
#include <QString>

#include <memory>
#include <set>

// A list whose record allocation fails for chosen rows, so rows without
// records can be made.
class CTestXListCtrl : public CXListCtrl
{
public:
    using CXListCtrl::CXListCtrl;
    std::set<int> m_setFailRows; // counted by InsertItem calls, from 0

protected:
    std::unique_ptr<XCELLDATA[]> AllocateCellRecords(int nCount) override
    {
        const int nCall = m_nCalls++;
        if (m_setFailRows.count(nCall))
            return nullptr;
        return CXListCtrl::AllocateCellRecords(nCount);
    }

private:
    int m_nCalls = 0;
};

struct CListRig
{
    CImageList m_imlStatus;
    CTestXListCtrl m_list;

    explicit CListRig(int nWidth0 = 120, int nWidth1 = 200, int nWidth2 = 80)
    {
        m_list.resize(nWidth0 + nWidth1 + nWidth2 + 40, 220);
        m_list.InsertColumn(0, "Target", LVCFMT_CENTER, nWidth0);
        m_list.InsertColumn(1, "Comments", LVCFMT_LEFT, nWidth1);
        m_list.InsertColumn(2, "Status", LVCFMT_CENTER, nWidth2);
        m_list.SetColumnFormat(0, LVCFMT_CENTER);
        m_list.SetColumnFormat(2, LVCFMT_CENTER);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        m_imlStatus.Create(13, 13, 4, 0);
        m_imlStatus.AddFromResource(":/bitmap_130.bmp", CImageList::kMagenta);
        m_list.SetImageList(&m_imlStatus, LVSIL_SMALL);
        m_list.m_imlHeaderChecks.Create(13, 13, 3, 1);
        m_list.m_imlHeaderChecks.AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta);
        m_list.GetHeaderCtrl()->SetImageList(&m_list.m_imlHeaderChecks);
        m_list.SetHeaderCheck(0, 1);
    }

    // One row per entry of aChecks, as the dialog fills them.
    void Fill(std::initializer_list<int> aChecks)
    {
        m_list.setUpdatesEnabled(false);
        int i = 0;
        for (int nCheck : aChecks) {
            m_list.InsertItem(i, QString("item%1").arg(i));
            m_list.SetCellCheck(i, 0, nCheck);
            m_list.SetItemText(i, 1, QString("comment %1").arg(i));
            m_list.SetCellImage(i, 2, 2);
            m_list.SetItemText(i, 2, " ");
            ++i;
        }
        m_list.setUpdatesEnabled(true);
    }
};

inline QRect CellRect(const CXListCtrl& list, int nItem, int nSubItem)
{
    QRect rc;
    list.GetCellRect(nItem, nSubItem, rc);
    return rc;
}

inline QColor PixelAt(const QImage& img, int x, int y)
{
    return QColor(img.pixel(x, y));
}
