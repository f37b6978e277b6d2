#pragma once

#include "fields.h"
#include "layout.h"
#include "palette.h"
#include "timetable.h"

#include <QList>

#include <algorithm>
#include <array>

class QLabel;
class QLineEdit;
class QWidget;

namespace window {

class Caption;
class DropDownList;
class Panel;

// The elements the window's handlers work on, each found once where the window is built.
struct Parts {
    Caption *selectTime = nullptr;
    DropDownList *zoneList = nullptr;
    Caption *lastSittings = nullptr;
    Caption *openPanel = nullptr;
    Caption *move = nullptr;
    Caption *clock = nullptr;
    Caption *quit = nullptr;
    Caption *ticker = nullptr;
    Panel *panel = nullptr;
    Caption *closePanel = nullptr;
    std::array<QLineEdit *, settings::kFields.size()> codeFields{}; // as settings::kFields
    std::array<QLabel *, timetable::kFieldCount> sessionFields{};   // in the timetable's order
    std::array<Caption *, appearance::kSwatches.size()> swatches{}; // as appearance::kSwatches
    QList<QWidget *> backColourTargets, textColourTargets;
};

// Every name that a table of the program gives an element is checked against the layout when
// the program is compiled: a name the layout lacks, or one of the wrong role, stops the build
// at the static_assert of its table below.
namespace check {

constexpr const ElementRow *RowNamed(std::string_view name)
{
    const auto row = std::ranges::find(kLayout, name, &ElementRow::name);
    return row == kLayout.end() ? nullptr : &*row;
}

constexpr bool AllInLayout(const auto &names)
{
    return std::ranges::all_of(names, [](std::string_view name) { return RowNamed(name); });
}

constexpr bool AllOfRole(const auto &names, Role role)
{
    return std::ranges::all_of(names, [role](std::string_view name) {
        const ElementRow *row = RowNamed(name);
        return row && row->role == role;
    });
}

constexpr bool HasOneRow(Role role)
{
    return std::ranges::count(kLayout, role, &ElementRow::role) == 1;
}

} // namespace check

// The row of the one element of a role, and its name.
constexpr const ElementRow &RowOf(Role role)
{
    return *std::ranges::find(kLayout, role, &ElementRow::role);
}

constexpr std::string_view NameOf(Role role)
{
    return RowOf(role).name;
}

namespace check {

constexpr auto kSwatchElements = [] {
    std::array<std::string_view, appearance::kSwatches.size()> names{};
    std::ranges::transform(appearance::kSwatches, names.begin(), &appearance::Swatch::element);
    return names;
}();
constexpr auto kCodeFieldElements = [] {
    std::array<std::string_view, settings::kFields.size()> names{};
    std::ranges::transform(settings::kFields, names.begin(), &settings::FieldRow::element);
    return names;
}();
constexpr auto kCentreElements = [] {
    std::array<std::string_view, timetable::kCentres.size()> names{};
    std::ranges::transform(timetable::kCentres, names.begin(), &timetable::Centre::element);
    return names;
}();

static_assert(AllInLayout(appearance::kBackColourTargets),
              "a back-colour target is not an element of the layout");
static_assert(AllInLayout(appearance::kTextColourTargets),
              "a text-colour target is not an element of the layout");
static_assert(AllOfRole(kSwatchElements, Role::Swatch),
              "a swatch of the palette is not a swatch of the layout");
static_assert(AllOfRole(timetable::kSessionFields, Role::SessionField),
              "a session field of the timetable is not one of the layout");
static_assert(AllOfRole(kCentreElements, Role::CentreName),
              "a centre of the timetable has no name caption in the layout");
static_assert(AllOfRole(kCodeFieldElements, Role::CodeField),
              "a field of the settings is not a code field of the layout");
static_assert(std::ranges::all_of(std::array{Role::Form, Role::SelectTime, Role::ZoneList,
                                             Role::LastSittings, Role::OpenPanel, Role::Move,
                                             Role::Clock, Role::Quit, Role::OpenHeading,
                                             Role::CloseHeading, Role::Ticker, Role::Panel,
                                             Role::ClosePanel, Role::TickerTimer, Role::ClockTimer},
                                  HasOneRow),
              "each of the window's own parts is one row of the layout");

} // namespace check

} // namespace window
