#include "ui/MsgOutPut.h"
#include "test_support.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(MsgOutPutAppend, LineBreaksBecomeOneBreakAndNoCarriageReturnShows)
{
    CMsgOutPut pane;
    pane.SetLimitText(1 << 20);
    pane.AppendText("one\r\ntwo\n");
    pane.AppendText("three\r");
    pane.AppendText("\nfour");
    EXPECT_EQ(pane.toPlainText().toStdString(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(pane.GetTextLength(), pane.toPlainText().size());
}

TEST(MsgOutPutAppend, TextBeyondTheLimitIsNotInserted)
{
    CMsgOutPut pane;
    pane.SetLimitText(10);
    pane.AppendText("12345678");
    pane.AppendText("abcdef");
    EXPECT_EQ(pane.toPlainText().toStdString(), "12345678ab");
    pane.AppendText("more");
    EXPECT_EQ(pane.GetTextLength(), 10);
}

TEST(MsgOutPutAppend, AppendGoesToTheEndWhereverTheCaretIs)
{
    CMsgOutPut pane;
    pane.SetLimitText(1000);
    pane.AppendText("abc\ndef");
    QTextCursor c = pane.textCursor();
    c.setPosition(1);
    pane.setTextCursor(c);
    pane.AppendText("!");
    EXPECT_EQ(pane.toPlainText().toStdString(), "abc\ndef!");
}
