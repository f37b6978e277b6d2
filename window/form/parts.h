#pragma once

#include "fields.h"
#include "layout.h"
#include "palette.h"
#include "timetable.h"

#include <QList>

#include <array>
#include <optional>

class QLabel;
class QWidget;

namespace window {

class Caption;
class CodeField;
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
    std::array<CodeField *, settings::kFields.size()> codeFields{}; // as settings::kFields
    std::array<QLabel *, timetable::kFieldCount> sessionFields{};   // in the timetable's order
    std::array<Caption *, appearance::kSwatches.size()> swatches{}; // as appearance::kSwatches
    QList<QWidget *> backColourTargets, textColourTargets;
};

// Every name that a table of the program gives an element is checked against the layout when
// the program is compiled: a name the layout lacks, or one of the wrong role, stops the build
// at the static_assert of its table below.
// Plain loops, without pointers: the sanitizers' checks of pointers are no constant
// expressions to GCC 12, and the checks below run while the program is compiled.
namespace check {

// The role of the element of that name, or none.
constexpr std::optional<Role> RoleNamed(std::string_view name)
{
    for (const ElementRow &row : kLayout)
        if (row.name == name)
            return row.role;
    return std::nullopt;
}

constexpr bool AllInLayout(const auto &names)
{
    for (const std::string_view name : names)
        if (!RoleNamed(name))
            return false;
    return true;
}

constexpr bool AllOfRole(const auto &names, Role role)
{
    for (const std::string_view name : names)
        if (RoleNamed(name) != role)
            return false;
    return true;
}

constexpr bool HasOneRow(Role role)
{
    int rows = 0;
    for (const ElementRow &row : kLayout)
        rows += row.role == role ? 1 : 0;
    return rows == 1;
}

// The names of the elements that a table of rows gives, in its order.
template <auto &Table, auto Member> constexpr auto NamesOf()
{
    std::array<std::string_view, std::size(Table)> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = Table[i].*Member;
    return names;
}

} // namespace check

// The row of the one element of a role (each is checked below to have one), and its name.
constexpr const ElementRow &RowOf(Role role)
{
    for (const ElementRow &row : kLayout)
        if (row.role == role)
            return row;
    return kLayout.front();
}

constexpr std::string_view NameOf(Role role)
{
    return RowOf(role).name;
}

namespace check {

static_assert(AllInLayout(appearance::kBackColourTargets),
              "a back-colour target is not an element of the layout");
static_assert(AllInLayout(appearance::kTextColourTargets),
              "a text-colour target is not an element of the layout");
static_assert(AllOfRole(NamesOf<appearance::kSwatches, &appearance::Swatch::element>(),
                        Role::Swatch),
              "a swatch of the palette is not a swatch of the layout");
static_assert(AllOfRole(timetable::kSessionFields, Role::SessionField),
              "a session field of the timetable is not one of the layout");
static_assert(AllOfRole(NamesOf<timetable::kCentres, &timetable::Centre::element>(),
                        Role::CentreName),
              "a centre of the timetable has no name caption in the layout");
static_assert(AllOfRole(NamesOf<settings::kFields, &settings::FieldRow::element>(),
                        Role::CodeField),
              "a field of the settings is not a code field of the layout");
static_assert(
    [] {
        for (const Role role :
             {Role::Form, Role::SelectTime, Role::ZoneList, Role::LastSittings, Role::OpenPanel,
              Role::Move, Role::Clock, Role::Quit, Role::OpenHeading, Role::CloseHeading,
              Role::Ticker, Role::Panel, Role::ClosePanel, Role::TickerTimer, Role::ClockTimer})
            if (!HasOneRow(role))
                return false;
        return true;
    }(),
    "each of the window's own parts is one row of the layout");

} // namespace check

} // namespace window
