// Start-up with a 5,000-item script and the write-back of the ticks at exit,
// measured in-process against the real dialog: from the top of main() (the
// QApplication is made inside the measured span) until the dialog's window is
// shown, and the time the dialog takes to go away. The same run with an
// empty script is the baseline; the ratios show what the items cost.
// Memory: the resident set the dialog adds by its first paint, and the peak
// of the process while it opens (reset before each run), each less the
// resident set before the dialog was made.
//
// Usage: bench_startup [ITEMS]   (offscreen unless QT_QPA_PLATFORM is set)
//        bench_startup 100000    the large-script figures
#include "ui/MainDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    double mbAdded = 0;  // resident set after the first paint, less before
    double mbPeak = 0;   // peak resident set while opening, less before
};

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); 0 when unknown.
double StatusMiB(const char* pszField)
{
    std::FILE* pFile = std::fopen("/proc/self/status", "r");
    if (!pFile)
        return 0;
    char szLine[256];
    double mb = 0;
    const size_t nField = std::strlen(pszField);
    while (std::fgets(szLine, sizeof szLine, pFile)) {
        if (std::strncmp(szLine, pszField, nField) == 0 && szLine[nField] == ':') {
            mb = std::atof(szLine + nField + 1) / 1024.0;
            break;
        }
    }
    std::fclose(pFile);
    return mb;
}

// Starts a new peak: the kernel sets the high-water mark to the present size.
void ResetPeak()
{
    if (std::FILE* pFile = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", pFile);
        std::fclose(pFile);
    }
}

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
    ResetPeak();
    const double mbBefore = StatusMiB("VmRSS");
    CMainDlg dlg;
    dlg.show();
    while (dlg.windowHandle() == nullptr || !dlg.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    figures.msShown = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
    figures.mbAdded = StatusMiB("VmRSS") - mbBefore;
    figures.mbPeak = StatusMiB("VmHWM") - mbBefore;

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
    std::printf("memory added by first paint, %6d items (cold): %8.1f MiB  peak %8.1f MiB  (target <= 150 MB at 100,000)\n",
                nItems, cold.mbAdded, cold.mbPeak);
    std::printf("memory added by first paint, %6d items (warm): %8.1f MiB  peak %8.1f MiB\n", nItems, warm.mbAdded,
                warm.mbPeak);
    std::printf("memory added by first paint,      0 items:        %8.1f MiB  peak %8.1f MiB (baseline)\n", empty.mbAdded,
                empty.mbPeak);
    std::printf("per item (cold, less baseline): %.0f bytes resident, %.0f bytes peak; one record holds %zu bytes\n",
                nItems > 0 ? (cold.mbAdded - empty.mbAdded) * 1048576.0 / nItems : 0.0,
                nItems > 0 ? (cold.mbPeak - empty.mbPeak) * 1048576.0 / nItems : 0.0, sizeof(BUILDITEM));
    return 0;
}
