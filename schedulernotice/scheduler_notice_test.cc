/*
 * Compares whole strings from LocalQueueUri and NoticeFailureLine, so a change of one byte in the
 * URI or of a word in the message fails here.
 */
#include "schedulernotice/scheduler_notice.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SchedulerNoticeTest, UriEncodesEveryByteOutsideTheUnreservedSet) {
  EXPECT_EQ(LocalQueueUri("office"), "ipp://localhost/printers/office");
  EXPECT_EQ(LocalQueueUri("LT-7100_2.x~y"), "ipp://localhost/printers/LT-7100_2.x~y");
  // The name is taken as raw text, not as already encoded: its "%" becomes %25, and "2F" follows
  // unchanged.
  EXPECT_EQ(LocalQueueUri("a%2Fb"), "ipp://localhost/printers/a%252Fb");
  EXPECT_EQ(LocalQueueUri("a&b:c@d+e"), "ipp://localhost/printers/a%26b%3Ac%40d%2Be");
  // UTF-8 is encoded byte by byte; "r" is no hex digit, so the \xbc escape ends before it.
  EXPECT_EQ(LocalQueueUri("B\xc3\xbcro"), "ipp://localhost/printers/B%C3%BCro");
}

TEST(SchedulerNoticeTest, FailureLineGivesTheCommand) {
  EXPECT_EQ(NoticeFailureLine("office", "/etc/cups/ppd/office.ppd", "Forbidden"),
            "CUPS could not be told that the PPD of office changed (Forbidden); to tell it, "
            "run: lpadmin -p office -P /etc/cups/ppd/office.ppd");
  // A name that a shell would take apart is quoted; the text stays one line.
  EXPECT_EQ(NoticeFailureLine("a&b", "/etc/cups/ppd/a&b.ppd", "line one\nline two"),
            "CUPS could not be told that the PPD of a&b changed (line one line two); to tell "
            "it, run: lpadmin -p 'a&b' -P '/etc/cups/ppd/a&b.ppd'");
}

}  // namespace
