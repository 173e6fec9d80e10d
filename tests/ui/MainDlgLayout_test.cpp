// The main dialog's geometry: controls at their dialog-unit places in
// template order, the banner's height and the controls it moves, and the
// " Details" fold by the lower edge only.
#include "MainDlgFixture.h"

#include "exec/ProcessRunner.h"
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <map>
#include <vector>

namespace {

const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nComments=A subtitle\nBaseDir=.\nItems=1\n"
    "[Item1]\nComponent=alpha\nCommand=true\nSelect=yes\n";

const int kControlIds[] = { IDC_BUILD, IDCANCEL, IDC_LIST, IDC_STOP, IDC_DETAILS,
                            IDC_DETAILS_GROUP, IDC_OUTPUT, IDC_SEPARATOR };

} // namespace

using MainDlgLayoutTest = MainDlgFixture;

TEST_F(MainDlgLayoutTest, ControlsSitAtTheirTemplatePlacesInTabOrder)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog(false); // built, not yet initialised
    const DLGTEMPLATEDATA* pTmpl = FindDialogTemplate(IDD_FORGEKIT_DIALOG);
    ASSERT_NE(pTmpl, nullptr);
    ASSERT_EQ(pTmpl->nItems, sizeof(kControlIds) / sizeof(kControlIds[0]));
    const QSize sizeBase = DialogBaseUnits(DialogTemplateFont(*pTmpl));
    ASSERT_GT(sizeBase.width(), 0);

    EXPECT_EQ(dlg.size(), QSize(320 * sizeBase.width() / 4, 281 * sizeBase.height() / 8));
    struct Expect
    {
        int nId;
        const char* pszName;
        QRect rcDlu;
        bool bEnabled;
    };
    const Expect expects[] = {
        { IDC_BUILD, "IDC_BUILD", QRect(106, 137, 55, 17), true },
        { IDCANCEL, "IDCANCEL", QRect(249, 137, 55, 17), true },
        { IDC_LIST, "IDC_LIST", QRect(6, 2, 304, 122), true },
        { IDC_STOP, "IDC_STOP", QRect(179, 137, 55, 17), false },
        { IDC_DETAILS, "IDC_DETAILS", QRect(16, 141, 68, 13), true },
        { IDC_DETAILS_GROUP, "IDC_DETAILS_GROUP", QRect(7, 166, 303, 108), true },
        { IDC_OUTPUT, "IDC_OUTPUT", QRect(12, 178, 292, 90), true },
        { IDC_SEPARATOR, "IDC_SEPARATOR", QRect(1, 162, 319, 1), true },
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.pszName);
        QWidget* pWidget = dlg.GetDlgItem(e.nId);
        ASSERT_NE(pWidget, nullptr);
        EXPECT_EQ(pWidget->objectName().toStdString(), e.pszName);
        EXPECT_EQ(GetDlgCtrlID(pWidget), e.nId);
        const QRect rcPixels(e.rcDlu.x() * sizeBase.width() / 4, e.rcDlu.y() * sizeBase.height() / 8,
                             (e.rcDlu.x() + e.rcDlu.width()) * sizeBase.width() / 4 - e.rcDlu.x() * sizeBase.width() / 4,
                             (e.rcDlu.y() + e.rcDlu.height()) * sizeBase.height() / 8 - e.rcDlu.y() * sizeBase.height() / 8);
        EXPECT_EQ(pWidget->geometry(), rcPixels);
        EXPECT_EQ(pWidget->isEnabled(), e.bEnabled);
    }
    // The bound members took the pane's and the list's places.
    EXPECT_EQ(dlg.GetDlgItem(IDC_OUTPUT), &dlg.Output());
    EXPECT_EQ(dlg.GetDlgItem(IDC_LIST), &dlg.List());
    EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_BUILD))->isDefault());
    EXPECT_EQ(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDCANCEL))->text().toStdString(), "E&xit");

    // Tab order is template order among the controls that take the focus.
    std::vector<QWidget*> chain;
    QWidget* pFirst = dlg.GetDlgItem(IDC_BUILD);
    QWidget* pWidget = pFirst;
    do {
        if (pWidget->focusPolicy() & Qt::TabFocus)
            chain.push_back(pWidget);
        pWidget = pWidget->nextInFocusChain();
    } while (pWidget != pFirst && chain.size() < 50);
    std::vector<int> ids;
    for (QWidget* p : chain) {
        if (GetDlgCtrlID(p) != 0)
            ids.push_back(GetDlgCtrlID(p));
    }
    EXPECT_EQ(ids, (std::vector<int>{ IDC_BUILD, IDCANCEL, IDC_LIST, IDC_STOP, IDC_DETAILS, IDC_OUTPUT }));
}

TEST_F(MainDlgLayoutTest, BannerGrowsTheDialogAndMovesEveryControl)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog(false);
    std::map<int, QRect> before;
    for (int nId : kControlIds)
        before[nId] = dlg.GetDlgItem(nId)->geometry();
    dlg.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.IsInitialized());

    // 32-pixel icons: 32 + 2 * 15 + 1 = 63 beats the requested 60 and the
    // text rule's 61.
    EXPECT_EQ(dlg.Banner().m_nHeight, 63);
    EXPECT_EQ(dlg.Banner().parentWidget(), &dlg);
    EXPECT_EQ(dlg.Banner().geometry().topLeft(), QPoint(-1, -1));
    EXPECT_EQ(dlg.Banner().height(), 63);
    EXPECT_GE(dlg.Banner().width(), dlg.width());
    for (int nId : kControlIds) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(dlg.GetDlgItem(nId)->geometry(), before[nId].translated(1, 64));
    }
    // The banner grew the window by 63 and moved the separator down by 64;
    // the fold is then laid on the moved separator: 2 pixels below its top.
    EXPECT_EQ(dlg.height(), before[IDC_SEPARATOR].y() + 64 + 2);
}

TEST_F(MainDlgLayoutTest, DetailsFoldMovesOnlyTheLowerEdge)
{
    for (bool bRunning : { false, true }) {
        SCOPED_TRACE(bRunning ? "while a child runs" : "idle");
        WriteScript(kScript);
        CMainDlg& dlg = MakeDialog();
        const auto check = [&] {
        auto* pDetails = qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_DETAILS));
        ASSERT_NE(pDetails, nullptr);
        EXPECT_FALSE(pDetails->isChecked());
        EXPECT_TRUE(pDetails->isEnabled());
        const QRect rcGroup = dlg.GetDlgItem(IDC_DETAILS_GROUP)->geometry();
        const QRect rcSeparator = dlg.GetDlgItem(IDC_SEPARATOR)->geometry();
        const QPoint ptOrigin = dlg.pos();
        const int nWidth = dlg.width();
        std::map<int, QRect> placed;
        for (int nId : kControlIds)
            placed[nId] = dlg.GetDlgItem(nId)->geometry();

        // It opens folded by the rule that folds it later, so folding again
        // gives back the height it opened with.
        const int nOpened = dlg.height();
        EXPECT_EQ(nOpened, rcSeparator.y() + 2);
        const int expectedBottoms[] = { rcGroup.y() + rcGroup.height() + 8, nOpened,
                                        rcGroup.y() + rcGroup.height() + 8, nOpened };
        for (int nBottom : expectedBottoms) {
            QTest::mouseClick(pDetails, Qt::LeftButton, Qt::NoModifier, QPoint(4, pDetails->height() / 2));
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg.height(), nBottom);
            EXPECT_EQ(dlg.width(), nWidth);
            EXPECT_EQ(dlg.pos(), ptOrigin);
            // Never smaller than it starts; folded, the fold alone sets the
            // height, unfolded the window may grow.
            EXPECT_EQ(dlg.minimumSize(), QSize(nWidth, nBottom));
            EXPECT_EQ(dlg.maximumHeight() == nBottom, nBottom == nOpened);
            for (int nId : kControlIds)
                EXPECT_EQ(dlg.GetDlgItem(nId)->geometry(), placed[nId]) << nId;
            EXPECT_TRUE(dlg.Output().isVisible());
        }
        };
        if (bRunning)
            BuildWhileAChildRuns(dlg, check);
        else
            check();
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
    }
}

// The frame, not the client, is centred in the work area, and the window
// starts high enough that unfolding keeps it on the work area where it fits.
TEST(MainDlgPlacement, TheFrameIsCentredAndTheUnfoldedWindowStaysOnTheWorkArea)
{
    struct Case
    {
        const char* pszName;
        QRect rcWork;
        QMargins frame; // left, top, right, bottom
        QSize sizeClient;
        int nUnfolded;
        QPoint ptFrame;
    };
    const Case cases[] = {
        // (1024 - 562) / 2 = 231; (1000 - 371) / 2 = 314; unfolded ends at 314 + 572 < 1000.
        { "room enough", QRect(0, 0, 1024, 1000), QMargins(1, 20, 1, 1), QSize(560, 350), 551, QPoint(231, 314) },
        { "no frame known", QRect(0, 0, 1024, 1000), QMargins(), QSize(560, 350), 551, QPoint(232, 325) },
        // Centred at 198 the unfolded frame would end at 770: up to 768 - 572 = 196.
        { "768 high", QRect(0, 0, 1024, 768), QMargins(1, 20, 1, 1), QSize(560, 350), 551, QPoint(231, 196) },
        { "panel above", QRect(0, 30, 1024, 738), QMargins(1, 20, 1, 1), QSize(560, 350), 551, QPoint(231, 196) },
        { "unfolded taller than the work area", QRect(0, 30, 1024, 500), QMargins(1, 20, 1, 1), QSize(560, 350),
          551, QPoint(231, 30) },
        { "wider than the work area", QRect(100, 0, 500, 1000), QMargins(1, 20, 1, 1), QSize(560, 350), 551,
          QPoint(100, 314) },
        { "unfolded already", QRect(0, 0, 1024, 768), QMargins(1, 20, 1, 1), QSize(560, 551), 551, QPoint(231, 98) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(PlaceFrame(c.rcWork, c.frame, c.sizeClient, c.nUnfolded), c.ptFrame);
    }
}

// The real dialog, offscreen (no frame): it is placed after the banner is in,
// so the window as it opens is what is centred, and unfolding keeps it on the
// work area.
TEST_F(MainDlgLayoutTest, TheOpenedWindowIsCentredAndUnfoldsOnTheWorkArea)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    const QRect rcWork = dlg.screen()->availableGeometry();
    const QRect rcFolded = dlg.frameGeometry();
    auto* pDetails = qobject_cast<QAbstractButton*>(GetDlgItem(&dlg, IDC_DETAILS));
    ASSERT_NE(pDetails, nullptr);
    pDetails->click();
    ASSERT_TRUE(pDetails->isChecked());
    const QRect rcUnfolded = dlg.frameGeometry();
    EXPECT_EQ(rcFolded.topLeft(), rcUnfolded.topLeft());
    EXPECT_TRUE(rcWork.contains(rcUnfolded)) << "unfolded window leaves the work area";
    EXPECT_EQ(rcFolded.x(), rcWork.x() + (rcWork.width() - rcFolded.width()) / 2);
    const int yCentred = rcWork.y() + (rcWork.height() - rcFolded.height()) / 2;
    const int yHighest = rcWork.y() + rcWork.height() - rcUnfolded.height();
    EXPECT_EQ(rcFolded.y(), std::max(rcWork.y(), std::min(yCentred, yHighest)));
}
