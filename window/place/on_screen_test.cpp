#include "on_screen.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using window::FitOnScreens;
using window::StoredPlace;

const QSize kWindow(563, 140);
const QRect kWide(0, 0, 1920, 1080);
const QRect kSmall(0, 0, 1024, 768);
const QRect kRightOfWide(1920, 0, 1024, 768);
const QRect kLeftOfSmall(-1280, 0, 1280, 1024); // a monitor left of the primary one (Windows)

struct PlaceCase {
    const char *tag;
    QPoint stored;
    QList<QRect> screens;
    std::optional<QPoint> expected; // none: the window system places it
};

// clang-format off
const PlaceCase kPlaceCases[] = {
    {"WhollyOnTheOnlyScreen",     {100, 200},    {kWide},               QPoint(100, 200)},
    {"TouchingTheFarCorner",      {1357, 940},   {kWide},               QPoint(1357, 940)},
    {"AtTheOrigin",               {0, 0},        {kSmall},              QPoint(0, 0)},
    {"OnTheSecondScreen",         {2000, 300},   {kWide, kRightOfWide}, QPoint(2000, 300)},
    // the two screens together show all of it
    {"AcrossTwoScreens",          {1700, 300},   {kWide, kRightOfWide}, QPoint(1700, 300)},
    // partly below the shorter second screen: onto the one it overlaps most
    {"BelowTheShorterScreen",     {2000, 700},   {kWide, kRightOfWide}, QPoint(2000, 628)},
    // the second screen was unplugged
    {"SecondScreenGone",          {2000, 300},   {kWide},               QPoint(1357, 300)},
    {"FarCornerOfALargerScreen",  {1800, 1000},  {kSmall},              QPoint(461, 628)},
    {"PartlyOffTheRight",         {900, 100},    {kSmall},              QPoint(461, 100)},
    {"PartlyOffTheTopAndLeft",    {-50, -20},    {kSmall},              QPoint(0, 0)},
    {"LeftMonitorStillThere",     {-900, 100},   {kLeftOfSmall, kSmall}, QPoint(-900, 100)},
    // negative beyond every screen: no desktop has it, a hand edit does
    {"FarLeftOfEveryScreen",      {-5000, 100},  {kSmall},              std::nullopt},
    {"FarAboveEveryScreen",       {100, -5000},  {kSmall},              std::nullopt},
    {"LeftMonitorGone",           {-900, 100},   {kSmall},              std::nullopt},
    // an edge that only touches a screen shows nothing of the window there
    {"RightEdgeOnTheScreensLeft", {-563, 100},   {kSmall},              std::nullopt},
    {"OneColumnOnTheScreen",      {-562, 100},   {kSmall},              QPoint(0, 100)},
    {"BottomEdgeOnTheScreensTop", {100, -140},   {kSmall},              std::nullopt},
    {"OneRowOnTheScreen",         {100, -139},   {kSmall},              QPoint(100, 0)},
    {"HugeToTheRight",            {99999, 100},  {kSmall},              std::nullopt},
    {"HugeDown",                  {100, 2000000}, {kSmall},             std::nullopt},
    {"BeyondTheRangeByItsWidth",  {32700, 100},  {kSmall},              std::nullopt},
    // the right edge on the farthest coordinate is still in range, one further is not
    {"EndsOnTheFarthestColumn",   {32204, 100},  {kSmall},              QPoint(461, 100)},
    {"EndsOnePastTheFarthest",    {32205, 100},  {kSmall},              std::nullopt},
    {"EndsOnTheFarthestRow",      {100, 32627},  {kSmall},              QPoint(100, 628)},
    {"FarRightButInRange",        {30000, 30000}, {kSmall},             QPoint(461, 628)},
};
// clang-format on

class StoredPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(StoredPlaceTest, LandsWhollyOnAScreenOrNowhere)
{
    const PlaceCase &c = GetParam();
    const std::optional<QPoint> place = StoredPlace(QRect(c.stored, kWindow), c.screens);
    ASSERT_EQ(place.has_value(), c.expected.has_value());
    if (!place)
        return;
    EXPECT_EQ(*place, *c.expected) << "got " << place->x() << "," << place->y();
}

INSTANTIATE_TEST_SUITE_P(Places, StoredPlaceTest, testing::ValuesIn(kPlaceCases),
                         [](const auto &info) { return std::string(info.param.tag); });

TEST(FitOnScreensTest, LargerThanTheScreenShowsItsTopLeft)
{
    EXPECT_EQ(FitOnScreens(QRect(300, 300, 1200, 900), {kSmall}), QPoint(0, 0));
}

TEST(FitOnScreensTest, NoScreensLeavesItWhereItIs)
{
    EXPECT_EQ(FitOnScreens(QRect(QPoint(5000, 5000), kWindow), {}), QPoint(5000, 5000));
}

TEST(FitOnScreensTest, ScreensThatDoNotTouchLeaveNoGapToStandIn)
{
    // two screens with a hole between them: a window over the hole goes onto the nearer one
    const QRect left(0, 0, 800, 600), right(1000, 0, 800, 600);
    EXPECT_EQ(FitOnScreens(QRect(QPoint(500, 100), kWindow), {left, right}), QPoint(237, 100));
}

TEST(FitOnScreensTest, OffEveryScreenGoesToTheClosest)
{
    const QRect left(0, 0, 800, 600), right(1000, 0, 800, 600);
    EXPECT_EQ(FitOnScreens(QRect(QPoint(1900, 900), kWindow), {left, right}), QPoint(1237, 460));
}

} // namespace
