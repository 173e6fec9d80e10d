// The main dialog with the desktop's font: a font of the usual size leaves
// the template's look as it is; a larger one grows the whole window by its
// dialog units, with every control inside it and none over another, and the
// banner's fonts in proportion.
#include "MainDlgFixture.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>

#include <vector>

namespace {

const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nComments=A subtitle\nBaseDir=.\nItems=2\n"
    "[Item1]\nComponent=alpha\nCommand=true\nSelect=yes\n"
    "[Item2]\nComponent=beta\nCommand=true\nSelect=no\n";

// The application's font for the time of one test.
class CAppFont
{
public:
    explicit CAppFont(const QFont& font) : m_fontOld(QApplication::font()) { QApplication::setFont(font); }
    ~CAppFont() { QApplication::setFont(m_fontOld); }

private:
    QFont m_fontOld;
};

QFont DesktopFont(int nPoints)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(nPoints);
    return font;
}

} // namespace

class MainDlgFontTest : public MainDlgFixture
{
protected:
    // The unfolded dialog's size and the controls' places in it.
    QSize UnfoldedSize(CMainDlg& dlg)
    {
        QAbstractButton* pDetails = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_DETAILS));
        if (pDetails != nullptr && !pDetails->isChecked())
            pDetails->click();
        QCoreApplication::processEvents();
        return dlg.size();
    }
};

TEST_F(MainDlgFontTest, ADesktopFontOfTheUsualSizeKeepsTheTemplatesLook)
{
    WriteScript(kScript);
    const QSize sizeTemplate = UnfoldedSize(MakeDialog());
    const QFont fontTemplate = m_pDlg->font();
    m_pDlg.reset();
    for (int nPoints : {9, 10}) {
        SCOPED_TRACE(nPoints);
        CAppFont font(DesktopFont(nPoints));
        CMainDlg& dlg = MakeDialog();
        EXPECT_EQ(dlg.font().family(), fontTemplate.family());
        EXPECT_EQ(dlg.font().pointSize(), 9);
        EXPECT_EQ(UnfoldedSize(dlg), sizeTemplate);
        EXPECT_EQ(dlg.Banner().m_nTitleHeight, 15);
        EXPECT_EQ(dlg.Banner().m_nSubtitleHeight, 13);
        m_pDlg.reset();
    }
}

TEST_F(MainDlgFontTest, ALargerDesktopFontGrowsTheWindowWithEveryControlInsideAndApart)
{
    WriteScript(kScript);
    const QSize sizeTemplate = UnfoldedSize(MakeDialog());
    m_pDlg.reset();

    CAppFont font(DesktopFont(16));
    CMainDlg& dlg = MakeDialog();
    EXPECT_EQ(dlg.font().family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(dlg.font().pointSize(), 16);
    const QSize sizeLarge = UnfoldedSize(dlg);
    // The dialog units follow the font: the window grows about as the
    // font's height does.
    const double dScale = DialogFontScale(IDD_FORGEKIT_DIALOG);
    EXPECT_GT(dScale, 1.5);
    EXPECT_GT(sizeLarge.width(), sizeTemplate.width() * 1.5);
    EXPECT_GT(sizeLarge.height(), sizeTemplate.height() * 1.2);

    // Every control of the template inside the unfolded window.
    const int aIds[] = {IDC_BUILD, IDCANCEL, IDC_LIST, IDC_STOP, IDC_DETAILS, IDC_DETAILS_GROUP, IDC_OUTPUT};
    std::vector<QRect> rects;
    for (int nId : aIds) {
        SCOPED_TRACE(nId);
        QWidget* pControl = dlg.GetDlgItem(nId);
        ASSERT_NE(pControl, nullptr);
        EXPECT_TRUE(dlg.rect().contains(pControl->geometry())) << pControl->objectName().toStdString();
        rects.push_back(pControl->geometry());
    }
    // None over another, but the pane lies within its group box, and each
    // control's text fits its control.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (aIds[i] == IDC_DETAILS_GROUP && aIds[j] == IDC_OUTPUT)
                continue;
            EXPECT_FALSE(rects[i].intersects(rects[j])) << aIds[i] << " and " << aIds[j];
        }
    for (int nId : {IDC_BUILD, IDCANCEL, IDC_STOP, IDC_DETAILS}) {
        QAbstractButton* pButton = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(nId));
        ASSERT_NE(pButton, nullptr);
        EXPECT_GE(pButton->width(), pButton->fontMetrics().horizontalAdvance(pButton->text().remove('&')))
            << pButton->text().toStdString();
        EXPECT_GE(pButton->height(), pButton->fontMetrics().height());
    }
    // The banner's fonts in proportion, and the banner tall enough for them.
    EXPECT_EQ(dlg.Banner().m_nTitleHeight, int(std::lround(15 * dScale)));
    EXPECT_EQ(dlg.Banner().m_nSubtitleHeight, int(std::lround(13 * dScale)));
    EXPECT_GE(dlg.Banner().height(),
              dlg.Banner().m_nTitleHeight + dlg.Banner().m_nSubtitleHeight + 2 * dlg.Banner().m_nMargin);
    // The list's rows take the font's height.
    EXPECT_GE(dlg.List().rowHeight(0), QFontMetrics(dlg.List().font()).height());
}

TEST_F(MainDlgFontTest, WithALargeFontTheUnfoldedWindowStaysOnTheWorkAreaAndThePaneGivesWay)
{
    WriteScript(kScript);
    CAppFont font(DesktopFont(16));
    CMainDlg& dlg = MakeDialog();
    ASSERT_NE(dlg.screen(), nullptr);
    const QRect rcWork = dlg.screen()->availableGeometry();
    // The template in this font is taller than the screen: the case to mend.
    const QSize sizeBase = DialogBaseUnits(dlg.font());
    ASSERT_GT(281 * sizeBase.height() / 8 + dlg.Banner().height(), rcWork.height());
    UnfoldedSize(dlg);
    const QRect rcFrame = dlg.frameGeometry();
    EXPECT_TRUE(rcWork.contains(QPoint(rcFrame.left(), rcFrame.top())));
    EXPECT_LE(rcFrame.bottom(), rcWork.bottom()) << "the unfolded window reaches below the work area";
    // The pane gave up what was needed and keeps at least three lines.
    QWidget* pPane = dlg.GetDlgItem(IDC_OUTPUT);
    QWidget* pGroup = dlg.GetDlgItem(IDC_DETAILS_GROUP);
    ASSERT_NE(pPane, nullptr);
    EXPECT_GE(pPane->height(), 3 * QFontMetrics(pPane->font()).height());
    EXPECT_TRUE(pGroup->geometry().contains(pPane->geometry()));
    EXPECT_LE(pGroup->geometry().bottom() + 8, dlg.height());
    // Folded again it is as high as the fold rule says, and stays on it too.
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_DETAILS))->click();
    QCoreApplication::processEvents();
    EXPECT_LE(dlg.frameGeometry().bottom(), rcWork.bottom());
    EXPECT_LT(dlg.height(), pGroup->geometry().top());
}
