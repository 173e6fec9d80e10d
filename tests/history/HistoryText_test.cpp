// The --history text and JSON over records read back from a real database.
#include "HistoryFixture.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryText.h"
#include "history/PlainLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>

namespace {

using K = EStepKind;
using R = EStepResult;

// Checks the history output from end to end: engine events become records, the records go through
// a database in the temporary state directory, and what is read back is formatted as text or JSON.
// Both formatter tests start from the same two builds, so their expected values come from the
// plans in TwoBuilds. The PlainLog test at the end needs no fixture; it compares raw log strings
// with their cleaned form.
class HistoryTextTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, since it sets up the directory and script that TwoBuilds uses.
        // The expected texts hold UTC hours, so TZ is pinned, and tzset makes the C library read
        // the changed variable.
        HistoryFixture::SetUp();
        m_pTz = std::make_unique<CScopedEnv>("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override
    {
        // The override has to be gone before tzset, or the C library would read UTC again and
        // carry it into later tests.
        m_pTz.reset();
        ::tzset();
    }

    // Two builds an hour apart, read back newest first.
    std::vector<CBuildRecord> TwoBuilds()
    {
        CHistoryDatabase db;
        std::string strError;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in
        // a function that returns a vector.
        EXPECT_TRUE(db.Open(m_strDir, CHistoryDatabase::EMode::ReadWrite, &strError, nullptr)) << strError;
        CBuildRecord first = MakeBuild({{K::PreBuild, "pre-build", R::Succeeded, 0, 10},
                                        {K::Target, "hello", R::Succeeded, 0, 800},
                                        {K::Target, "world", R::Succeeded, 0, 1200}},
                                       false);
        // Fixed times replace those of the recording, so that the expected output can be exact.
        // The span of 2100 ms differs from the 2010 ms of step time, which the text shows as 2.0
        // s.
        first.nStartMs = kStart;
        first.nEndMs = kStart + 2100;
        // The recorder gets no event for "extra"; it is only in the summary's targets, and must
        // still come out as a step that was not run.
        CBuildRecord second = MakeBuild({{K::Target, "hello", R::Succeeded, 0, 700},
                                         {K::Target, "world", R::Failed, 2, 3400},
                                         {K::Target, "extra", R::NotRun, 0, 0, false}},
                                        false, 1500);
        second.nStartMs = kStart + 3600000;
        // 700 + 3400 ms of steps, 1500 ms of waiting for the question and 100 ms more make 5700;
        // the total reported is 4100, without the wait.
        second.nEndMs = second.nStartMs + 5700;
        EXPECT_TRUE(db.Record(&first, &strError)) << strError;
        EXPECT_TRUE(db.Record(&second, &strError)) << strError;
        std::vector<CBuildRecord> builds;
        EXPECT_TRUE(db.LastBuilds(RealScriptPath(m_strScript), 10, &builds, &strError)) << strError;
        return builds;
    }

    static constexpr qint64 kStart = 1798189200000; // 2026-12-25 09:00:00 UTC
    std::unique_ptr<CScopedEnv> m_pTz;
};

} // namespace

TEST_F(HistoryTextTest, TextNewestFirstWithEachTarget)
{
    const std::vector<CBuildRecord> builds = TwoBuilds();
    ASSERT_EQ(builds.size(), 2u);
    // Pre-build has no line and is not among the 2 succeeded, though its 10 ms are in the
    // summary's time.
    EXPECT_EQ(FormatHistoryText(RealScriptPath(m_strScript), builds),
              "2026-12-25 10:00:00  Build failed: 1 succeeded, 1 failed, 0 stopped, 1 not run; total 4.1 s\n"
              "    hello: succeeded, 0.7 s\n"
              "    world: failed (exit code 2), 3.4 s\n"
              "    extra: not run\n"
              "2026-12-25 09:00:00  Build succeeded: 2 succeeded, 0 failed, 0 stopped, 0 not run; total 2.0 s\n"
              "    hello: succeeded, 0.8 s\n"
              "    world: succeeded, 1.2 s\n");
    EXPECT_EQ(FormatHistoryText("/p/Forgekit.ini", {}), "No builds of /p/Forgekit.ini are recorded.\n");
}

TEST_F(HistoryTextTest, JsonParsesToTheRecords)
{
    const std::string strScript = RealScriptPath(m_strScript);
    const std::string strJson = FormatHistoryJson(strScript, TwoBuilds());
    ASSERT_EQ(strJson.back(), '\n');
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(strJson), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = doc.object();
    EXPECT_EQ(root.value("script").toString().toStdString(), strScript);
    const QJsonArray builds = root.value("builds").toArray();
    ASSERT_EQ(builds.size(), 2);
    const QJsonObject newest = builds[0].toObject();
    EXPECT_EQ(newest.value("started").toString(), "2026-12-25T10:00:00.000Z");
    EXPECT_EQ(newest.value("ended").toString(), "2026-12-25T10:00:05.700Z");
    EXPECT_EQ(newest.value("outcome").toString(), "failed");
    // Qt gives 0 for an absent number, so the values expected here are all nonzero: a missing key
    // fails.
    EXPECT_EQ(newest.value("total_ms").toInteger(), 4100);
    EXPECT_EQ(newest.value("succeeded").toInt(), 1);
    EXPECT_EQ(newest.value("failed").toInt(), 1);
    EXPECT_EQ(newest.value("not_run").toInt(), 1);
    EXPECT_EQ(newest.value("question_ms").toInteger(), 1500);
    const QJsonArray steps = newest.value("steps").toArray();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[2].toObject().value("result").toString(), "not run");
    const QJsonObject world = steps[1].toObject();
    EXPECT_EQ(world.value("kind").toString(), "target");
    EXPECT_EQ(world.value("name").toString(), "world");
    EXPECT_EQ(world.value("command").toString(), "sh steps/world.sh %basedir%");
    EXPECT_EQ(world.value("result").toString(), "failed");
    EXPECT_EQ(world.value("exit_code").toInt(), 2);
    // The fixture reports 2 errors and 1 warning for each failed step.
    EXPECT_EQ(world.value("errors").toInt(), 2);
    EXPECT_EQ(world.value("warnings").toInt(), 1);
    EXPECT_EQ(world.value("duration_ms").toInteger(), 3400);
    EXPECT_EQ(builds[1].toObject().value("steps").toArray()[0].toObject().value("kind").toString(), "pre-build");

    const QJsonDocument empty = QJsonDocument::fromJson(QByteArray::fromStdString(FormatHistoryJson(strScript, {})));
    EXPECT_TRUE(empty.object().value("builds").toArray().isEmpty());
}

TEST(PlainLogTest, ControlSequencesOutCarriageReturnsResolved)
{
    // Some literals are split because a hex escape takes every hex digit after it: "\x07a" would
    // be one character. Of text rewritten by carriage returns the last version stays, "\r\n" is a
    // plain line end, a backspace becomes a space, and a sequence cut off by the end is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"plain\nlines\n", "plain\nlines\n"},
        {"\x1b[1;31merror:\x1b[0m x\n", "error: x\n"},
        {"\x1b]8;;file:///a.c\x07" "a.c\x1b]8;;\x1b\\:3\n", "a.c:3\n"},
        {"10%\r50%\r100%\ndone\r\n", "100%\ndone\n"},
        {"a\bb\n", "a b\n"},
        {"\x1b" "7saved\x1b" "8\n", "saved\n"},
        {"\xff\xfe invalid bytes stay\n", "\xff\xfe invalid bytes stay\n"},
        {"cut \x1b[", "cut "},
    };
    for (const auto& [pszRaw, pszPlain] : cases) {
        SCOPED_TRACE(pszRaw);
        EXPECT_EQ(PlainLogText(pszRaw), pszPlain);
    }
}
