/*
 * Checks the timing of connection stages with made-up times, so nothing waits and the results do
 * not depend on the machine. A recorder is reset to a start, mark() works out a stage's distance
 * from the start and from the last stored entry, and append() stores it. Because the two steps are
 * separate, a mark that is not appended does not affect the next one.
 */
#include "app/connection_stage_timing.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brannox {
namespace {

// Below 1000 ms the text stays in milliseconds; from there on it is seconds with one decimal,
// rounded, so 1049 gives 1.0 and 1050 gives 1.1. There is no larger unit: an hour is 3600.0.
TEST(StageDurationTest, Format) {
    const std::pair<std::chrono::milliseconds, const char*> rows[] = {
        {0ms, "0 мс"},      {999ms, "999 мс"}, {1000ms, "1.0 с"},
        {1049ms, "1.0 с"},  {1050ms, "1.1 с"}, {12345ms, "12.3 с"},
        {9999ms, "10.0 с"}, {4200ms, "4.2 с"}, {3600000ms, "3600.0 с"},
    };
    for (const auto& [duration, text] : rows) {
        EXPECT_EQ(formatStageDuration(duration), QString::fromUtf8(text)) << duration.count();
    }
}

TEST(StageRecorderTest, ReportLineMeasuresFromPreviousAndStart) {
    const QDateTime start = QDateTime::currentDateTime();
    ConnectionStageRecorder recorder;
    recorder.reset(start);
    recorder.append(recorder.mark(QStringLiteral("получение токена"), start.addMSecs(3350)));
    // 4200 - 3350 = 850 ms since the appended stage, and 4200 ms in all.
    const auto timing = recorder.mark(QStringLiteral("запуск подключения"), start.addMSecs(4200));
    EXPECT_EQ(timing.reportLine(), QStringLiteral("запуск подключения: +850 мс (всего 4.2 с)"));
}

TEST(StageRecorderTest, ExactlyOneSecondAfterThePreviousShowsOnePointZero) {
    const QDateTime start = QDateTime::currentDateTime();
    ConnectionStageRecorder recorder;
    recorder.reset(start);
    recorder.append(recorder.mark(QStringLiteral("a"), start.addMSecs(10)));
    // 1010 - 10 is exactly 1000 ms, the first value shown in seconds.
    EXPECT_EQ(recorder.mark(QStringLiteral("b"), start.addMSecs(1010)).reportLine(),
              QStringLiteral("b: +1.0 с (всего 1.0 с)"));
    // The mark above was not appended, so this one also counts from "a": 1009 - 10 = 999 ms.
    EXPECT_EQ(recorder.mark(QStringLiteral("b"), start.addMSecs(1009)).reportLine(),
              QStringLiteral("b: +999 мс (всего 1.0 с)"));
}

// Without a reset the first mark takes its own time as the start, so both distances are zero and
// not undefined.
TEST(StageRecorderTest, FirstMarkWithoutResetStartsTheTimings) {
    const QDateTime now = QDateTime::currentDateTime();
    ConnectionStageRecorder recorder;
    const auto timing = recorder.mark(QStringLiteral("a"), now);
    EXPECT_EQ(timing.sinceStart, 0ms);
    EXPECT_EQ(timing.sincePrevious, 0ms);
    ASSERT_TRUE(recorder.start().has_value());
    EXPECT_EQ(*recorder.start(), now);
}

TEST(StageRecorderTest, KeepsOnlyTheNewestEighteenAndCountsFromThePress) {
    const QDateTime start = QDateTime::currentDateTime();
    ConnectionStageRecorder recorder;
    recorder.reset(start);
    for (int i = 1; i <= 25; ++i) {
        recorder.append(recorder.mark(QString::number(i), start.addMSecs(i * 100)));
    }
    // 25 stages less the 18 kept drops the first seven, so "8" is now the oldest. The start is
    // held apart from the entries, which is why the last still shows 25 * 100 = 2500 ms.
    ASSERT_EQ(recorder.entries().size(), 18);
    EXPECT_EQ(recorder.entries().first().stage, QStringLiteral("8"));
    EXPECT_EQ(recorder.entries().last().stage, QStringLiteral("25"));
    EXPECT_EQ(recorder.entries().last().sinceStart, 2500ms);
    EXPECT_EQ(recorder.entries().last().sincePrevious, 100ms);
}

TEST(StageRecorderTest, ResetClearsTheEntries) {
    const QDateTime start = QDateTime::currentDateTime();
    ConnectionStageRecorder recorder;
    recorder.append(recorder.mark(QStringLiteral("a"), start));
    recorder.reset(start.addSecs(5));
    EXPECT_TRUE(recorder.entries().isEmpty());
    // Counted from the new start at 5 s. The old start would give 6000 ms.
    EXPECT_EQ(recorder.mark(QStringLiteral("b"), start.addSecs(6)).sinceStart, 1000ms);
}

} // namespace
} // namespace brannox
