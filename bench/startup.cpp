// Start-up with a 5,000-item script and the write-back of the ticks at exit,
// measured in-process against the real dialog: from the top of main() (the
// QApplication is made inside the measured span) until the dialog's window is
// shown, and the time the dialog takes to go away. The same run with an
// empty script is the baseline; the ratios show what the items cost.
//
// Usage: bench_startup [ITEMS]   (offscreen unless QT_QPA_PLATFORM is set)
#include "ui/MainDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string MakeScript(int nItems)
{
    std::string str = "[Common]\nProject=Bench\nAuthor=Bench\nComments=Many items\nBaseDir=.\nItems=" +
                      std::to_string(nItems) + "\n";
    for (int i = 1; i <= nItems; ++i) {
        str += "\n[Item" + std::to_string(i) + "]\nComponent=target" + std::to_string(i) +
               "\nComments=Builds target number " + std::to_string(i) + "\nCommand=true\nSelect=" +
               (i % 3 == 0 ? "no" : "yes") + "\n";
    }
    return str;
}

struct Figures
{
    double msShown = 0;
    double msWriteBack = 0;
};

// One dialog on a script of nItems in its own directory: time until shown,
// then untick every second row and time the dialog's end.
Figures MeasureOnce(const QString& strDir, int nItems, const QElapsedTimer& sinceStart)
{
    QDir::setCurrent(strDir);
    const std::string strScript = MakeScript(nItems);
    QFile file(strDir + "/Forgekit.ini");
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(strScript.data(), static_cast<qint64>(strScript.size()));
        file.close();
    }

    Figures figures;
    CMainDlg dlg;
    dlg.show();
    while (dlg.windowHandle() == nullptr || !dlg.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    figures.msShown = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;

    for (int i = 0; i < dlg.m_wndList.GetItemCount(); i += 2)
        dlg.m_wndList.SetCellCheck(i, 0, 1 - dlg.m_wndList.GetCellCheck(i, 0));
    QElapsedTimer timer;
    timer.start();
    dlg.done(QDialog::Rejected);
    figures.msWriteBack = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int nItems = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString strOldCwd = QDir::currentPath();
    QTemporaryDir dirBig;
    QTemporaryDir dirEmpty;
    QTemporaryDir dirWarm;

    // First run: the real cold start, from the top of main().
    const Figures cold = MeasureOnce(dirBig.path(), nItems, sinceStart);
    // Then warm runs (fonts, styles and plugins loaded) of the empty and the
    // big script, each timed from its own start.
    QElapsedTimer t1;
    t1.start();
    const Figures empty = MeasureOnce(dirEmpty.path(), 0, t1);
    QElapsedTimer t2;
    t2.start();
    const Figures warm = MeasureOnce(dirWarm.path(), nItems, t2);
    QDir::setCurrent(strOldCwd);

    std::printf("platform: %s, items: %d\n", qPrintable(QGuiApplication::platformName()), nItems);
    std::printf("start-up, process start to dialog shown (cold): %8.1f ms  (target < 1000 ms)\n", cold.msShown);
    std::printf("dialog shown, warm, %5d items:                  %8.1f ms\n", nItems, warm.msShown);
    std::printf("dialog shown, warm,     0 items (baseline):      %8.1f ms  ratio %.1f\n", empty.msShown,
                empty.msShown > 0 ? warm.msShown / empty.msShown : 0.0);
    std::printf("write-back at exit, %5d items (cold run):       %8.1f ms  (target < 1000 ms)\n", nItems, cold.msWriteBack);
    std::printf("write-back at exit, %5d items (warm run):       %8.1f ms\n", nItems, warm.msWriteBack);
    std::printf("write-back at exit,     0 items (baseline):      %8.3f ms\n", empty.msWriteBack);
    return 0;
}
