#include "ticker.h"

#include <gtest/gtest.h>

#include <ostream>

using window::DevicePixelsOf;
using window::StepsToNextShown;
using window::TickerPosition;
using window::UncoveredSides;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", "
         << rect.height() << ")";
}
QT_END_NAMESPACE

namespace {

constexpr int kCaption = 201; // the ticker's caption, in logical pixels
constexpr int kRow = 563;     // its row, the form's width

// The position the steps from the start take to `left`: past the wrap for a place left of
// the start.
TickerPosition At(float left)
{
    const auto steps =
        static_cast<long long>((left - TickerPosition::kStart) / TickerPosition::kStep);
    TickerPosition position;
    position.advanceBy(steps < 0 ? steps + TickerPosition::kCycle : steps);
    return position;
}

struct SleepCase {
    const char *name;
    float left;
    int rowWidth;
    long long steps;
};

class SleepUntilShown : public testing::TestWithParam<SleepCase> {};

TEST_P(SleepUntilShown, WakesForTheStepThatShowsTheCaption)
{
    const SleepCase &c = GetParam();
    const TickerPosition at = At(c.left);
    ASSERT_EQ(at.left(), c.left);
    EXPECT_EQ(StepsToNextShown(at, kCaption, c.rowWidth), c.steps);
}

// -3000 twips is -200 px, the first place where the caption's last column is inside the row;
// -3020 is -201 px, wholly left of it. A step is 20 twips; the wrap takes 8380 to -8520.
INSTANTIATE_TEST_SUITE_P(
    Ticker, SleepUntilShown,
    testing::Values(SleepCase{"in_view", 1000.0f, kRow, 1},
                    SleepCase{"first_column_in_at_the_left_edge", -3000.0f, kRow, 1},
                    SleepCase{"one_step_before_the_left_edge", -3020.0f, kRow, 1},
                    SleepCase{"just_wrapped", TickerPosition::kRestart, kRow, 276},
                    SleepCase{"last_place_before_the_wrap", 8380.0f, kRow, 1},
                    // Out at the right of a narrow row, it sleeps across the wrap: 345 steps
                    // to it, 276 from it.
                    SleepCase{"across_the_wrap", 1500.0f, 100, 345 + 276},
                    SleepCase{"still_in_a_narrow_row", 1480.0f, 100, 1}),
    [](const testing::TestParamInfo<SleepCase> &info) { return info.param.name; });

struct SidesCase {
    const char *name;
    QRect from, to;
    QRect left, right;
};

class Uncovered : public testing::TestWithParam<SidesCase> {};

TEST_P(Uncovered, IsTheOldPlaceOutsideTheNewOne)
{
    const SidesCase &c = GetParam();
    const auto sides = UncoveredSides(c.from, c.to);
    EXPECT_EQ(sides[0], c.left);
    EXPECT_EQ(sides[1], c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Ticker, Uncovered,
    testing::Values(
        SidesCase{"one_step_right", QRect(10, 0, 201, 17), QRect(11, 0, 201, 17),
                  QRect(10, 0, 1, 17), QRect()},
        SidesCase{"two_steps_right", QRect(10, 0, 201, 17), QRect(12, 0, 201, 17),
                  QRect(10, 0, 2, 17), QRect()},
        SidesCase{"leftwards", QRect(10, 0, 201, 17), QRect(8, 0, 201, 17), QRect(),
                  QRect(209, 0, 2, 17)},
        SidesCase{"not_moved", QRect(10, 0, 201, 17), QRect(10, 0, 201, 17), QRect(), QRect()},
        SidesCase{"jump_wider_than_the_strip", QRect(10, 0, 201, 17), QRect(400, 0, 201, 17),
                  QRect(10, 0, 201, 17), QRect()},
        // The old place already cut to the row: entering at the left edge uncovers nothing.
        SidesCase{"left_edge", QRect(0, 0, 5, 17), QRect(-195, 0, 201, 17), QRect(), QRect()},
        // The wrap: from the right edge, cut to the row, to far left of it.
        SidesCase{"wrap", QRect(559, 0, 4, 17), QRect(-568, 0, 201, 17), QRect(),
                  QRect(559, 0, 4, 17)},
        SidesCase{"nothing_shown_before", QRect(), QRect(0, 0, 201, 17), QRect(), QRect()},
        // At scale 2 on the window: the row 123 px down, a step of one logical pixel.
        SidesCase{"scale_2", QRect(20, 246, 402, 34), QRect(22, 246, 402, 34),
                  QRect(20, 246, 2, 34), QRect()}),
    [](const testing::TestParamInfo<SidesCase> &info) { return info.param.name; });

struct SpansCase {
    const char *name;
    QRect a, b;
    QRect first, second;
};

class Spans : public testing::TestWithParam<SpansCase> {};

TEST_P(Spans, JoinWhereTheyMeet)
{
    const SpansCase &c = GetParam();
    const auto spans = window::JoinedSpans(c.a, c.b);
    EXPECT_EQ(spans[0], c.first);
    EXPECT_EQ(spans[1], c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Ticker, Spans,
    testing::Values(
        SpansCase{"a_step", QRect(10, 0, 201, 17), QRect(11, 0, 201, 17), QRect(10, 0, 202, 17),
                  QRect()},
        SpansCase{"touching", QRect(10, 0, 201, 17), QRect(211, 0, 201, 17), QRect(10, 0, 402, 17),
                  QRect()},
        SpansCase{"jump_wider_than_the_strip", QRect(10, 0, 201, 17), QRect(212, 0, 201, 17),
                  QRect(10, 0, 201, 17), QRect(212, 0, 201, 17)},
        SpansCase{"nothing_before", QRect(), QRect(0, 0, 5, 17), QRect(0, 0, 5, 17), QRect()},
        SpansCase{"nothing_now", QRect(0, 0, 5, 17), QRect(), QRect(0, 0, 5, 17), QRect()}),
    [](const testing::TestParamInfo<SpansCase> &info) { return info.param.name; });

struct DeviceCase {
    const char *name;
    QRect logical;
    qreal scale;
    QRect device;
};

class OnDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(OnDevice, RoundsEachEdgeAsQtFillsIt)
{
    const DeviceCase &c = GetParam();
    EXPECT_EQ(DevicePixelsOf(c.logical, c.scale), c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Ticker, OnDevice,
    testing::Values(DeviceCase{"scale_1", QRect(-5, 123, 201, 17), 1.0, QRect(-5, 123, 201, 17)},
                    DeviceCase{"scale_2", QRect(-5, 123, 201, 17), 2.0, QRect(-10, 246, 402, 34)},
                    // 1.5, 303 and 25.5 round up; the width is what lies between the edges.
                    DeviceCase{"scale_1_5_odd", QRect(1, 0, 201, 17), 1.5, QRect(2, 0, 301, 26)},
                    DeviceCase{"scale_1_5_even", QRect(2, 0, 201, 17), 1.5, QRect(3, 0, 302, 26)},
                    DeviceCase{"scale_1_25", QRect(3, 123, 1, 17), 1.25, QRect(4, 154, 1, 21)},
                    // Halves up left of the window too, where the picture slides in from.
                    DeviceCase{"scale_1_5_negative", QRect(-3, 0, 2, 1), 1.5, QRect(-4, 0, 3, 2)}),
    [](const testing::TestParamInfo<DeviceCase> &info) { return info.param.name; });

// Rectangles that meet in logical pixels meet on the device: a fill beside the picture leaves
// no column unpainted and paints none twice.
TEST(OnDevice, NeighboursStillMeet)
{
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0}) {
        for (int x = -20; x < 20; ++x) {
            const QRect left = DevicePixelsOf(QRect(x - 3, 0, 3, 17), scale);
            const QRect right = DevicePixelsOf(QRect(x, 0, 201, 17), scale);
            EXPECT_EQ(left.right() + 1, right.left()) << "scale " << scale << ", x " << x;
        }
    }
}

} // namespace
