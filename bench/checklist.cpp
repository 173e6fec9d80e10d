// Filling and repainting the check-list at the size of a large build script.
//
// Fills 10,000 rows the way the main dialog does (insert, tick, two texts, a
// status image, under a paint lock), then repaints one cell with RedrawCell and
// counts the cells painted. For comparison it also times a whole-viewport
// repaint and counts what a repaint of the cell inflated by 2 pixels on every
// side would paint.
//
// Last, in a shown list of 50,000 rows, it times a loop of SetCellCheck over
// every row of the "Target" column (as a program ticking a large target list
// does), beside the same loop of SetItemText and of plain writes into the
// list's model, which show what the header's box costs on top.
//
// Usage: bench_checklist [--grab FILE.png]   (run with QT_QPA_PLATFORM=offscreen)
// --grab also writes a picture of a short list with ticked, unticked and
// box-less rows and the three status images.
#include "bench_support.h"
#include "controls/ImageList.h"
#include "controls/XListCtrl.h"
#include "controls/XListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardItemModel>
#include <QString>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRows = 10000;

void SetUpColumns(CXListCtrl& list, CImageList& imlStatus)
{
    const int w = list.width() - 2 - 17;
    list.InsertColumn(0, "Target", LVCFMT_CENTER, w * 16 / 64);
    list.InsertColumn(1, "Comments", LVCFMT_LEFT, w * 38 / 64);
    list.InsertColumn(2, "Status", LVCFMT_CENTER, w - w * 16 / 64 - w * 38 / 64 - 2);
    list.SetColumnFormat(0, LVCFMT_CENTER);
    list.SetColumnFormat(1, LVCFMT_LEFT);
    list.SetColumnFormat(2, LVCFMT_CENTER);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    imlStatus.Create(13, 13, 4, 0);
    imlStatus.AddFromResource(":/bitmap_130.bmp", CImageList::kMagenta);
    list.SetImageList(&imlStatus, LVSIL_SMALL);
    list.m_imlHeaderChecks.Create(13, 13, 3, 1);
    list.m_imlHeaderChecks.AddFromResource(":/bitmap_131.bmp", CImageList::kMagenta);
    list.GetHeaderCtrl()->SetImageList(&list.m_imlHeaderChecks);
    HDITEM item;
    item.mask = HDI_IMAGE;
    item.iImage = 1;
    list.GetHeaderCtrl()->SetItem(0, item);
}

void Fill(CXListCtrl& list, int nRows)
{
    list.setUpdatesEnabled(false);
    for (int i = 0; i < nRows; ++i) {
        list.InsertItem(i, QString("target_%1").arg(i));
        list.SetCellCheck(i, 0, i % 3 == 2 ? -1 : (i % 3));
        list.SetItemText(i, 1, QString("Comment of target number %1").arg(i));
        list.SetCellImage(i, 2, 2);
        list.SetItemText(i, 2, " ");
    }
    list.setUpdatesEnabled(true);
}

int Grab(const char* pszPath)
{
    CXListCtrl list;
    list.resize(460, 200);
    CImageList imlStatus;
    SetUpColumns(list, imlStatus);
    const char* aNames[] = {"compiler", "library", "tools", "docs", "installer", "samples"};
    const char* aComments[] = {"The compiler, ticked and built", "Unticked: skipped",
                               "No check box: never built", "Ticked, build failed",
                               "Unticked, not run", "A comment long enough to end in an ellipsis in its cell"};
    const int aChecks[] = {1, 0, -1, 1, 0, 1};
    const int aImages[] = {0, 2, 2, 1, 2, 0};
    list.setUpdatesEnabled(false);
    for (int i = 0; i < 6; ++i) {
        list.InsertItem(i, aNames[i]);
        list.SetCellCheck(i, 0, aChecks[i]);
        list.SetItemText(i, 1, aComments[i]);
        list.SetCellImage(i, 2, aImages[i]);
        list.SetItemText(i, 2, " ");
    }
    list.setUpdatesEnabled(true);
    list.SelectAndFocus(3, TRUE);
    list.show();
    QApplication::processEvents();
    const QImage img = list.grab().toImage();
    if (!img.save(pszPath)) {
        std::fprintf(stderr, "cannot write %s\n", pszPath);
        return 1;
    }
    std::printf("picture written to %s (%dx%d)\n", pszPath, img.width(), img.height());
    return 0;
}

// SetCellCheck row by row over a long column, against SetItemText and the
// model's own write over the same rows.
int TickLoops()
{
    constexpr int kTickRows = 50000;
    CXListCtrl list;
    list.resize(612, 300);
    CImageList imlStatus;
    SetUpColumns(list, imlStatus);
    list.setUpdatesEnabled(false);
    for (int i = 0; i < kTickRows; ++i) {
        list.InsertItem(i, QString("target_%1").arg(i));
        list.SetCellCheck(i, 0, 0);
    }
    list.setUpdatesEnabled(true);
    list.show();
    QApplication::processEvents();
    CXListModel* pModel = qobject_cast<CXListModel*>(list.model());
    if (pModel == nullptr)
        return 1;

    std::vector<double> vCheck, vText, vModel;
    int nHeaderOk = 0;
    for (int nRun = 0; nRun < 6; ++nRun) {
        // Tick every row, then untick every row: the header box changes at
        // the last row of a ticking run and at the first of an unticking one.
        const int nCheck = nRun % 2 == 0 ? 1 : 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kTickRows; ++i)
            list.SetCellCheck(i, 0, nCheck);
        vCheck.push_back(timer.nsecsElapsed() / 1e6);
        nHeaderOk += list.GetHeaderCheck(0) == (nCheck == 1 ? 2 : 1);
        QApplication::processEvents();

        timer.restart();
        for (int i = 0; i < kTickRows; ++i)
            list.SetItemText(i, 1, nRun % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        vText.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();

        timer.restart();
        for (int i = 0; i < kTickRows; ++i)
            pModel->SetCheck(i, 2, nCheck);
        vModel.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double dCheck = Median(vCheck);
    const double dText = Median(vText);
    const double dModel = Median(vModel);
    std::printf("SetCellCheck over %d rows: median %.1f ms of 6 runs, header box right after %d of 6\n",
                kTickRows, dCheck, nHeaderOk);
    std::printf("baseline, SetItemText over the same rows: median %.1f ms; ratio %.2f\n", dText,
                dText > 0 ? dCheck / dText : 0.0);
    std::printf("baseline, the model's own write: median %.2f ms; ratio %.1f\n", dModel,
                dModel > 0 ? dCheck / dModel : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0)
        return Grab(argv[2]);

    CXListCtrl list;
    list.resize(612, 300);
    CImageList imlStatus;
    SetUpColumns(list, imlStatus);
    list.show();
    QApplication::processEvents();

    // Each run fills the emptied list, as the dialog fills its list at start.
    std::vector<double> vFill, vDelete;
    for (int nRun = 0; nRun < 5; ++nRun) {
        QElapsedTimer timer;
        timer.start();
        list.setUpdatesEnabled(false);
        list.DeleteAllItems();
        list.setUpdatesEnabled(true);
        if (nRun > 0)
            vDelete.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
        timer.restart();
        Fill(list, kRows);
        vFill.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    // Baseline: the same texts into Qt's stock item model behind a plain table.
    std::vector<double> vStock;
    for (int nRun = 0; nRun < 3; ++nRun) {
        QTableView view;
        QStandardItemModel model(0, 3);
        view.setModel(&model);
        view.resize(612, 300);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.setUpdatesEnabled(false);
        for (int i = 0; i < kRows; ++i) {
            QList<QStandardItem*> row;
            row << new QStandardItem(QString("target_%1").arg(i))
                << new QStandardItem(QString("Comment of target number %1").arg(i)) << new QStandardItem(" ");
            row[0]->setCheckState(i % 3 == 1 ? Qt::Checked : Qt::Unchecked);
            model.appendRow(row);
        }
        view.setUpdatesEnabled(true);
        vStock.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double dFill = Median(vFill);
    const double dStock = Median(vStock);
    std::printf("fill %d rows: median %.1f ms of 5 runs (target < 150 ms)\n", list.GetItemCount(), dFill);
    std::printf("baseline, stock item model and table: median %.1f ms of 3 runs; ratio %.2f\n", dStock,
                dStock > 0 ? dFill / dStock : 0.0);
    std::printf("DeleteAllItems of %d rows: median %.1f ms of 4 runs\n", kRows, Median(vDelete));

    list.SelectAndFocus(5000, TRUE);
    QApplication::processEvents();
    const int nRow = list.GetFirstSelected();
    list.repaint(); // a repaint also paints what waits to be painted: leave nothing waiting

    std::vector<double> vCell, vView;
    int nCellsPainted = 0;
    int nViewCells = 0;
    for (int nRun = 0; nRun < 50; ++nRun) {
        list.ResetPaintedCellCount();
        QElapsedTimer timer;
        timer.start();
        list.RedrawCell(nRow, 0);
        vCell.push_back(timer.nsecsElapsed() / 1e6);
        nCellsPainted = list.GetPaintedCellCount();

        list.ResetPaintedCellCount();
        timer.restart();
        list.viewport()->repaint();
        vView.push_back(timer.nsecsElapsed() / 1e6);
        nViewCells = list.GetPaintedCellCount();
    }
    QRect rc;
    list.GetCellRect(nRow, 1, rc);
    list.ResetPaintedCellCount();
    list.viewport()->repaint(rc.adjusted(-2, -2, 2, 2));
    const int nInflated2 = list.GetPaintedCellCount();

    const double dCell = Median(vCell);
    const double dView = Median(vView);
    std::printf("RedrawCell in %d rows: median %.3f ms of 50 (target < 2 ms), cells painted: %d (target 1)\n",
                list.GetItemCount(), dCell, nCellsPainted);
    std::printf("whole viewport repaint: median %.3f ms, %d cells; one cell costs %.2f of it\n", dView,
                nViewCells, dView > 0 ? dCell / dView : 0.0);
    std::printf("a repaint of a middle cell inflated by 2 px would paint %d cells\n", nInflated2);
    return TickLoops();
}
