// A main dialog that grows: the real dialog offscreen, resized folded and
// unfolded, its controls followed edge by edge, and its size kept across two
// starts in the per-user settings of a temporary configuration directory.
#include "MainDlgFixture.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/WindowSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QScreen>
#include <QSettings>

#include "ui/WorkArea.h"

#include <map>

namespace {

const char kScript[] =
    "[Common]\nProject=Anvil\nAuthor=Ada\nComments=A subtitle\nBaseDir=.\nItems=2\n"
    "[Item1]\nComponent=alpha\nComments=first\nCommand=true\nSelect=yes\n"
    "[Item2]\nComponent=beta\nComments=second\nCommand=true\nSelect=no\n";

const int kControlIds[] = { IDC_BUILD, IDCANCEL, IDC_LIST, IDC_STOP, IDC_DETAILS,
                            IDC_DETAILS_GROUP, IDC_OUTPUT, IDC_SEPARATOR };

// How each control follows a window grown by (dx, dy): left edge, top edge,
// width and height change by these multiples of dx and dy.
struct FOLLOW
{
    int nId;
    int nLeft;
    int nWidth;
    int nHeight;
};
const FOLLOW kFollow[] = {
    { IDC_BUILD, 1, 0, 0 },         { IDCANCEL, 1, 0, 0 },          { IDC_STOP, 1, 0, 0 },
    { IDC_LIST, 0, 1, 0 },          { IDC_DETAILS, 0, 0, 0 },       { IDC_SEPARATOR, 0, 1, 0 },
    { IDC_DETAILS_GROUP, 0, 1, 1 }, { IDC_OUTPUT, 0, 1, 1 },
};

struct PLACES
{
    std::map<int, QRect> controls;
    QRect rcBanner;
    int nColumns[3];
};

PLACES TakePlaces(CMainDlg& dlg)
{
    PLACES places;
    for (int nId : kControlIds)
        places.controls[nId] = dlg.GetDlgItem(nId)->geometry();
    places.rcBanner = dlg.Banner().geometry();
    for (int i = 0; i < 3; ++i)
        places.nColumns[i] = dlg.List().GetColumnWidth(i);
    return places;
}

// Every control, the banner and the columns where a growth of (dx, dy) from
// the default places puts them.
void ExpectGrown(CMainDlg& dlg, const PLACES& base, int dx, int dy)
{
    SCOPED_TRACE(::testing::Message() << "grown by " << dx << "," << dy);
    for (const FOLLOW& f : kFollow) {
        const QRect& rc = base.controls.at(f.nId);
        EXPECT_EQ(dlg.GetDlgItem(f.nId)->geometry(),
                  QRect(rc.x() + f.nLeft * dx, rc.y(), rc.width() + f.nWidth * dx, rc.height() + f.nHeight * dy))
            << dlg.GetDlgItem(f.nId)->objectName().toStdString();
    }
    EXPECT_EQ(dlg.Banner().geometry(), base.rcBanner.adjusted(0, 0, dx, 0));
    EXPECT_EQ(dlg.List().GetColumnWidth(0), base.nColumns[0]);
    EXPECT_EQ(dlg.List().GetColumnWidth(1), base.nColumns[1] + dx);
    EXPECT_EQ(dlg.List().GetColumnWidth(2), base.nColumns[2]);
}

// The fold rule on the dialog's present geometry.
int FoldedHeight(CMainDlg& dlg)
{
    return dlg.GetDlgItem(IDC_SEPARATOR)->geometry().y() + 2;
}
int UnfoldedHeight(CMainDlg& dlg)
{
    const QRect rc = dlg.GetDlgItem(IDC_DETAILS_GROUP)->geometry();
    return rc.y() + rc.height() + 8;
}

void ClickDetails(CMainDlg& dlg)
{
    QWidget* pDetails = dlg.GetDlgItem(IDC_DETAILS);
    QTest::mouseClick(pDetails, Qt::LeftButton, Qt::NoModifier, QPoint(4, pDetails->height() / 2));
    QCoreApplication::processEvents();
}

bool IsUnfolded(CMainDlg& dlg)
{
    return qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_DETAILS))->isChecked();
}

QString SettingsPath()
{
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + "/forgekit/window.conf";
}

} // namespace

using MainDlgGrowTest = MainDlgFixture;

TEST_F(MainDlgGrowTest, UnfoldedResizeGivesWidthToCommentsAndPaneAndHeightToThePane)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    const PLACES base = TakePlaces(dlg);
    const QSize sizeFolded = dlg.size();
    EXPECT_EQ(dlg.GetGrowth(), QSize(0, 0));
    EXPECT_EQ(dlg.GetDefaultSize(), QSize(sizeFolded.width(), UnfoldedHeight(dlg)));

    ClickDetails(dlg);
    ASSERT_TRUE(IsUnfolded(dlg));
    const QSize sizeUnfolded = dlg.size();
    EXPECT_EQ(sizeUnfolded, dlg.GetDefaultSize());
    EXPECT_LT(dlg.minimumSize().height(), dlg.maximumSize().height()) << "unfolded, the window is sizable";
    ExpectGrown(dlg, base, 0, 0);

    struct STEP
    {
        int dx;
        int dy;
    } steps[] = { { 140, 90 }, { 30, 200 }, { 0, 0 }, { 75, 0 }, { 0, 33 } };
    for (const STEP& step : steps) {
        dlg.resize(sizeUnfolded.width() + step.dx, sizeUnfolded.height() + step.dy);
        QCoreApplication::processEvents();
        ExpectGrown(dlg, base, step.dx, step.dy);
        EXPECT_EQ(dlg.GetGrowth(), QSize(step.dx, step.dy));
        // The fold rule holds on the grown group box.
        EXPECT_EQ(dlg.height(), UnfoldedHeight(dlg));
        const QRect rcPane = dlg.Output().geometry();
        EXPECT_EQ(rcPane.right(), base.controls.at(IDC_OUTPUT).right() + step.dx);
        EXPECT_EQ(rcPane.bottom(), base.controls.at(IDC_OUTPUT).bottom() + step.dy);
    }

    // Not below the size it starts with: the default places come back.
    dlg.resize(sizeUnfolded.width() - 60, sizeUnfolded.height() - 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), sizeUnfolded);
    ExpectGrown(dlg, base, 0, 0);
}

TEST_F(MainDlgGrowTest, FoldedTheHeightIsTheFoldsAndTheWidthStillChanges)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    const PLACES base = TakePlaces(dlg);
    const QSize sizeDefault = dlg.GetDefaultSize();
    ClickDetails(dlg);
    dlg.resize(sizeDefault.width() + 50, sizeDefault.height() + 70);
    QCoreApplication::processEvents();

    ClickDetails(dlg); // fold the grown window
    ASSERT_FALSE(IsUnfolded(dlg));
    EXPECT_EQ(dlg.height(), FoldedHeight(dlg));
    EXPECT_EQ(dlg.height(), base.controls.at(IDC_SEPARATOR).y() + 2);
    EXPECT_EQ(dlg.minimumHeight(), dlg.height());
    EXPECT_EQ(dlg.maximumHeight(), dlg.height());
    EXPECT_GT(dlg.maximumWidth(), dlg.width());
    ExpectGrown(dlg, base, 50, 70);

    // A taller folded window is refused, a wider one taken; the pane keeps
    // the extra height it had.
    dlg.resize(sizeDefault.width() + 120, FoldedHeight(dlg) + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), QSize(sizeDefault.width() + 120, FoldedHeight(dlg)));
    ExpectGrown(dlg, base, 120, 70);

    // Unfolding brings back the height the window had before it was folded.
    ClickDetails(dlg);
    ASSERT_TRUE(IsUnfolded(dlg));
    EXPECT_EQ(dlg.size(), QSize(sizeDefault.width() + 120, sizeDefault.height() + 70));
    EXPECT_EQ(dlg.height(), UnfoldedHeight(dlg));
    ExpectGrown(dlg, base, 120, 70);
}

TEST_F(MainDlgGrowTest, ACommentsWidthTheUserDraggedIsKeptWhileTheWindowGrows)
{
    WriteScript(kScript);
    CMainDlg& dlg = MakeDialog();
    const int nDragged = dlg.List().GetColumnWidth(1) - 40;
    dlg.List().GetHeaderCtrl()->resizeSection(1, nDragged);
    dlg.resize(dlg.width() + 90, dlg.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.List().GetColumnWidth(1), nDragged + 90);
    dlg.resize(dlg.width() - 30, dlg.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.List().GetColumnWidth(1), nDragged + 60);
}

TEST_F(MainDlgGrowTest, TheSizeIsKeptPerUserAcrossTwoStartsAndNeverInTheScript)
{
    ASSERT_TRUE(SettingsPath().startsWith(QDir::tempPath()));
    WriteScript(kScript);
    // A start that leaves the window as it was makes no settings file.
    QFile::remove(SettingsPath());
    MakeDialog().done(QDialog::Rejected);
    m_pDlg.reset();
    QDir::setCurrent(m_dir.path());
    EXPECT_FALSE(QFile::exists(SettingsPath()));

    QSize sizeDefault;
    QSize sizeFirstStart;
    PLACES base;
    {
        CMainDlg& dlg = MakeDialog();
        base = TakePlaces(dlg);
        sizeDefault = dlg.GetDefaultSize();
        sizeFirstStart = dlg.size();
        ClickDetails(dlg);
        dlg.resize(sizeDefault.width() + 110, sizeDefault.height() + 85);
        QCoreApplication::processEvents();
        ASSERT_EQ(dlg.GetGrowth(), QSize(110, 85));
        QTest::mouseClick(dlg.GetDlgItem(IDCANCEL), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_FALSE(dlg.isVisible());
    }
    m_pDlg.reset();
    QDir::setCurrent(m_dir.path());

    // On disk in the settings file, not in the build script.
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << SettingsPath().toStdString();
    const QByteArray conf = file.readAll();
    const QByteArray expected = "Size=@Size(" + QByteArray::number(sizeDefault.width() + 110) + " "
        + QByteArray::number(sizeDefault.height() + 85) + ")";
    EXPECT_NE(conf.indexOf(expected), -1) << conf.toStdString();
    const std::string strScript = ReadScript();
    EXPECT_EQ(strScript.find("Size"), std::string::npos) << strScript;
    EXPECT_EQ(strScript.find(std::to_string(sizeDefault.width() + 110)), std::string::npos) << strScript;

    // The second start: folded as always, as wide as it was left, and the
    // pane as tall as it was when unfolded.
    CMainDlg& dlg = MakeDialog();
    EXPECT_FALSE(IsUnfolded(dlg));
    EXPECT_EQ(dlg.GetDefaultSize(), sizeDefault);
    EXPECT_EQ(dlg.size(), sizeFirstStart + QSize(110, 0));
    ExpectGrown(dlg, base, 110, 85);
    ClickDetails(dlg);
    EXPECT_EQ(dlg.size(), sizeDefault + QSize(110, 85));
    ExpectGrown(dlg, base, 110, 85);

    // Left at its default size, the window keeps nothing.
    dlg.resize(sizeDefault);
    QCoreApplication::processEvents();
    dlg.done(QDialog::Rejected);
    EXPECT_FALSE(LoadMainDialogSize().isValid());
}

TEST_F(MainDlgGrowTest, AKeptValueThatGivesNoGrowthOpensAtTheDefaultPlaces)
{
    WriteScript(kScript);
    PLACES base;
    QSize sizeFolded;
    {
        CMainDlg& dlg = MakeDialog();
        base = TakePlaces(dlg);
        sizeFolded = dlg.size();
    }
    struct CASE
    {
        const char* pszName;
        QVariant value;
    } cases[] = {
        { "not a size", QStringLiteral("wide") },
        { "negative", QSize(-5, 900) },
        { "smaller than the default", QSize(100, 100) },
        { "the default itself", QSize(sizeFolded.width(), 1) },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pDlg.reset();
        QDir::setCurrent(m_dir.path());
        QSettings(SettingsPath(), QSettings::IniFormat).setValue("MainDialog/Size", c.value);
        CMainDlg& dlg = MakeDialog();
        EXPECT_EQ(dlg.size(), sizeFolded);
        EXPECT_EQ(dlg.GetGrowth(), QSize(0, 0));
        ExpectGrown(dlg, base, 0, 0);
    }
}

TEST_F(MainDlgGrowTest, AKeptSizeLargerThanTheScreenIsCutToItsWorkArea)
{
    WriteScript(kScript);
    SaveMainDialogSize(QSize(20000, 15000));
    CMainDlg& dlg = MakeDialog();
    ASSERT_NE(dlg.screen(), nullptr);
    // The room is the work area less the frame around the window: the whole
    // unfolded window, its frame included, fits.
    const QRect rcWork = dlg.screen()->availableGeometry();
    const QSize sizeWork = ClientRoomOf(rcWork, ExpectedFrameMargins(&dlg));
    const QSize sizeDefault = dlg.GetDefaultSize();
    ASSERT_LT(sizeDefault.width(), sizeWork.width());
    ASSERT_LT(sizeDefault.height(), sizeWork.height());
    EXPECT_EQ(dlg.GetGrowth(), sizeWork - sizeDefault);
    EXPECT_EQ(dlg.width(), sizeWork.width());
    ClickDetails(dlg);
    EXPECT_EQ(dlg.size(), sizeWork);
    EXPECT_TRUE(rcWork.contains(dlg.frameGeometry())) << "the unfolded window reaches past the work area";
}
