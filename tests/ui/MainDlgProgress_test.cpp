// What the window shows of a build while it runs and after it: the running
// target's elapsed time, the caption's progress, each step's result line
// (the headless run's own), and the time spent waiting for an answer.
#include "MainDlgFixture.h"

#include "modal_catcher.h"
#include "res/resource.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <string>
#include <vector>

namespace {

using MainDlgProgressTest = MainDlgFixture;

// Calls sample every few milliseconds while the dialog's build runs.
class CSampler
{
public:
    explicit CSampler(std::function<void()> sample)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(sample));
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

void ClickBuild(CMainDlg& dlg)
{
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_BUILD))->click();
}

std::vector<std::string> ResultLines(const QString& strText)
{
    std::vector<std::string> lines;
    static const QRegularExpression reTime(QStringLiteral(" after [0-9.]+ s$"));
    for (QString strLine : strText.split(QLatin1Char('\n')))
        if (strLine.startsWith(QStringLiteral("<== ")))
            lines.push_back(strLine.replace(reTime, QStringLiteral(" after T")).toStdString());
    return lines;
}

} // namespace

TEST_F(MainDlgProgressTest, TheRunningTargetsStatusCellTicksOnceASecond)
{
    WriteScript("[Common]\nItems=1\n[Item1]\nComponent=slow\nCommand=sleep 2.4\nSelect=yes\n");
    CMainDlg& dlg = MakeDialog();
    std::vector<QString> texts;
    CSampler sampler([&] {
        if (dlg.Session().Runner() == nullptr)
            return;
        const QString strText = dlg.List().GetItemText(0, CMainDlg::kStatusColumn);
        if (texts.empty() || texts.back() != strText)
            texts.push_back(strText);
    });
    ClickBuild(dlg);

    // Blank when it starts, then the whole seconds so far.
    ASSERT_GE(texts.size(), 3u) << texts.size();
    EXPECT_EQ(texts[0], QStringLiteral(" "));
    static const QRegularExpression reTime(QStringLiteral("^(\\d\\.\\d) s$"));
    double dLast = 0;
    for (size_t i = 1; i < texts.size(); ++i) {
        const QRegularExpressionMatch match = reTime.match(texts[i]);
        ASSERT_TRUE(match.hasMatch()) << texts[i].toStdString();
        const double d = match.captured(1).toDouble();
        EXPECT_GT(d, dLast);
        EXPECT_NEAR(d, static_cast<double>(i), 0.35) << "once a second";
        dLast = d;
    }
    // Once it has ended: its whole time, and no more ticking.
    const QString strFinal = dlg.List().GetItemText(0, CMainDlg::kStatusColumn);
    EXPECT_TRUE(reTime.match(strFinal).hasMatch()) << strFinal.toStdString();
    QTest::qWait(1200);
    EXPECT_EQ(dlg.List().GetItemText(0, CMainDlg::kStatusColumn), strFinal);
}

TEST_F(MainDlgProgressTest, TheCaptionShowsTheBuildsProgress)
{
    WriteScript("[Common]\nAuthor=Ann\nItems=3\nPreCompile=sleep 0.15\n"
                "[Item1]\nComponent=a\nCommand=sleep 0.15\nSelect=yes\n"
                "[Item2]\nComponent=b\nCommand=sleep 0.15\nSelect=no\n"
                "[Item3]\nComponent=c\nCommand=sleep 0.15\nSelect=yes\n");
    CMainDlg& dlg = MakeDialog();
    const std::string strCaption = "Forgekit - script by Ann ";
    EXPECT_EQ(dlg.windowTitle().toStdString(), strCaption);
    std::vector<std::string> titles;
    CSampler sampler([&] {
        const std::string strTitle = dlg.windowTitle().toStdString();
        if (dlg.Session().IsBuilding() && (titles.empty() || titles.back() != strTitle))
            titles.push_back(strTitle);
    });
    ClickBuild(dlg);
    EXPECT_EQ(titles, (std::vector<std::string>{"[1/3] " + strCaption, "[2/3] " + strCaption, "[3/3] " + strCaption}));
    // Once the build is over, the caption alone.
    EXPECT_EQ(dlg.windowTitle().toStdString(), strCaption);
}

// The window's pane gets the same result line after each step as the
// headless run writes; the summary says how much of the total was spent
// waiting for the answer.
TEST_F(MainDlgProgressTest, ResultLinesAsTheHeadlessRunAndTheWaitingInTheSummary)
{
    WriteScript("[Common]\nItems=3\nPreCompile=true\n"
                "[Item1]\nComponent=broken\nCommand=sh -c \"exit 2\"\nSelect=yes\n"
                "[Item2]\nComponent=missing\nCommand=no-such-program-here\nSelect=yes\n"
                "[Item3]\nComponent=fine\nCommand=true\nSelect=yes\n");

    QProcess headless;
    headless.setWorkingDirectory(m_dir.path());
    headless.start(QString::fromStdString(BuiltProgram("forgekit")), {"--run", "--keep-going"});
    ASSERT_TRUE(headless.waitForFinished(30000));
    const std::vector<std::string> headlessLines = ResultLines(QString::fromUtf8(headless.readAllStandardOutput()));

    CMainDlg& dlg = MakeDialog();
    int nAsked = 0;
    CModalCatcher answerer([&](QWidget* pWindow) {
        auto* pBox = qobject_cast<QMessageBox*>(pWindow);
        if (!pBox || !pBox->isVisible())
            return;
        ++nAsked;
        // The first question is answered after a while, the second at once.
        QTimer::singleShot(nAsked == 1 ? 1100 : 0, pBox, [pBox] { pBox->button(QMessageBox::Yes)->click(); });
    });
    std::vector<BUILDSUMMARY> ended;
    QObject::connect(&dlg, &CMainDlg::BuildEnded, [&](const BUILDSUMMARY& summary) { ended.push_back(summary); });
    ClickBuild(dlg);
    ASSERT_EQ(nAsked, 2);
    ASSERT_EQ(ended.size(), 1u);

    const std::vector<std::string> expected = {"<== pre-build: succeeded after T",
                                               "<== broken: failed (exit code 2) after T",
                                               "<== missing: failed to start after T", "<== fine: succeeded after T"};
    EXPECT_EQ(ResultLines(dlg.Output().toPlainText()), expected);
    EXPECT_EQ(headlessLines, expected);

    EXPECT_EQ(ended[0].nQuestions, 2);
    EXPECT_GE(ended[0].nWaitMilliseconds, 1100);
    EXPECT_GE(ended[0].nMilliseconds, ended[0].nWaitMilliseconds);
    const QStringList lines = dlg.Output().toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpression reSummary(QStringLiteral(
        "^==> Build failed: 1 succeeded, 2 failed, 0 stopped, 0 not run; total (\\d\\.\\d) s, (\\d\\.\\d) s of it "
        "waiting for an answer(, [^,]+ against the last build)?$"));
    const QRegularExpressionMatch match = reSummary.match(lines.last());
    ASSERT_TRUE(match.hasMatch()) << lines.last().toStdString();
    EXPECT_GE(match.captured(2).toDouble(), 1.1);
    EXPECT_GE(match.captured(1).toDouble(), match.captured(2).toDouble());
}
