#include "elements.h"

#include "accessible.h"
#include "caption.h"
#include "code_field.h"
#include "colours.h"
#include "drop_down_list.h"
#include "palette.h"
#include "panel.h"
#include "platform.h"
#include "timetable.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>

namespace window {

namespace {

// The zone list makes its drop-down part when it is first opened. Qt's combo box makes it at
// its first font change otherwise, which comes as the list is built, hidden, at start: a
// megabyte, most of the list's memory, for a part seen only on a click.
class ZoneList final : public DropDownList {
public:
    using DropDownList::DropDownList;

    void showPopup() override
    {
        if (!m_dropDownBuilt) {
            m_dropDownBuilt = true;
            QEvent fontChange(QEvent::FontChange);
            QComboBox::changeEvent(&fontChange);
        }
        DropDownList::showPopup();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange && !m_dropDownBuilt)
            QWidget::changeEvent(event); // handed on at the first opening
        else
            QComboBox::changeEvent(event);
    }

private:
    bool m_dropDownBuilt = false;
};

} // namespace

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Every size is in pixels, so that the texts keep to their boxes, which are fixed in pixels,
// whatever default font or font resolution the desktop sets; "default" in the layout is also a
// fixed font, not the desktop's.
QFont FontOf(FontKind kind, const FontChoice &choice)
{
    QFont font(ToQString(choice.family));
    // Spelt out in full, so that a caption inside the panel does not take the panel's font.
    font.setResolveMask(QFont::AllPropertiesResolved);
    font.setBold(kind != FontKind::Default);
    switch (kind) {
    case FontKind::Default:
        font.setPixelSize(choice.regular);
        break;
    case FontKind::Bold825:
        font.setPixelSize(choice.bold825);
        break;
    case FontKind::Bold975:
        font.setPixelSize(choice.bold975);
        break;
    }
    return font;
}

const FontChoice &ChosenFontFamily()
{
    // Glyphs a family lacks (the Arabic tooltips) come from whichever installed font has them.
    // With none of the families installed, fontconfig's nearest sans serif is drawn at the
    // sizes of the widest one.
    static const FontChoice &chosen = []() -> const FontChoice & {
        for (const FontChoice &choice : kFontChoices)
            if (const QString family = ToQString(choice.family);
                QFontDatabase::hasFamily(family) && platform::DrawsFamilyAtItsSizes(family))
                return choice;
        return kFontChoices.back();
    }();
    return chosen;
}

QFont FontOf(FontKind kind)
{
    return FontOf(kind, ChosenFontFamily());
}

namespace {

Qt::Alignment AlignmentOf(Align align)
{
    switch (align) {
    case Align::Left:
        return Qt::AlignLeft;
    case Align::Right:
        return Qt::AlignRight;
    case Align::Centre:
        return Qt::AlignHCenter;
    case Align::NoAlign:
        break;
    }
    return Qt::AlignLeft;
}

QString SwatchName(std::string_view element)
{
    for (const appearance::Swatch &swatch : appearance::kSwatches) {
        if (swatch.element != element)
            continue;
        const auto *entry = appearance::PaletteEntryOfCode(swatch.code);
        const QString kind = swatch.kind == appearance::ColourKind::Back
                                 ? QStringLiteral("Back colour: ")
                                 : QStringLiteral("Text colour: ");
        return kind + ToQString(entry->name);
    }
    return {};
}

// What a screen reader says of an element beyond what the layout gives it: a name where what
// the element shows does not say what it is, and a description in English where its caption
// alone does not say what it does. A description comes before the element's tooltip, which
// stays.
struct SpokenRow {
    Role role;
    std::string_view name, description;
};

// clang-format off
constexpr auto kSpoken = std::to_array<SpokenRow>({
//   role                name         description
    {Role::Form,         "Halvora",   ""},
    {Role::SelectTime,   "",          "Opens the time zone list; pressed again, applies the zone chosen there"},
    {Role::ZoneList,     "Time zone", ""},
    {Role::LastSittings, "",          "Brings back the zone and colours you chose last"},
    {Role::OpenPanel,    "Color",     "Opens the colour panel, for the back and text colours"},
    {Role::Move,         "",          "Move the widget: drag it, or press the arrow keys here (Shift for bigger steps)"},
    {Role::Clock,        "",          "Clock"},
    {Role::Quit,         "",          "Quit Halvora"},
    {Role::ClosePanel,   "",          "Close the colour panel"},
});
// clang-format on

void SetSpokenTexts(QWidget *element, const ElementRow &row)
{
    QString description;
    for (const SpokenRow &spoken : kSpoken) {
        if (spoken.role != row.role)
            continue;
        if (!spoken.name.empty())
            element->setAccessibleName(ToQString(spoken.name));
        description = ToQString(spoken.description);
    }
    if (description.isEmpty())
        return; // the tooltip, if any, is the description
    if (!row.tooltip.empty())
        description += QLatin1Char('\n') + ToQString(row.tooltip);
    element->setAccessibleDescription(description);
}

// Pins the colours an element has now, so that colours chosen later for its container do not
// reach it: a swatch keeps its text colour, the zone list and the hidden fields all of theirs.
void KeepOwnColours(QWidget *element, bool allRoles)
{
    QPalette palette = element->palette();
    if (!allRoles) {
        palette.setColor(QPalette::WindowText, palette.color(QPalette::WindowText));
    } else {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                const auto r = QPalette::ColorRole(role);
                palette.setColor(group, r, palette.color(group, r));
            }
        }
    }
    element->setPalette(palette);
}

} // namespace

QWidget *Elements::create(const ElementRow &row, QWidget *container)
{
    switch (row.kind) {
    case Kind::Label: {
        auto *caption = new Caption(container);
        caption->setText(ToQString(row.caption));
        // Captions read from their top edge, as the layout was drawn.
        caption->setAlignment(AlignmentOf(row.align) | Qt::AlignTop);
        const QString swatchName = SwatchName(row.name);
        if (!swatchName.isEmpty())
            caption->setAccessibleName(swatchName);
        return caption;
    }
    case Kind::DropDownList: {
        auto *list = new ZoneList(container);
        for (const timetable::ZoneEntry &entry : timetable::kZoneList)
            list->addItem(ToQString(entry.text));
        list->setCurrentIndex(-1);
        return list;
    }
    case Kind::TextField: {
        auto *field = new CodeField(container);
        HideFromScreenReaders(field);
        return field;
    }
    case Kind::Frame: {
        auto *panel = new Panel(container);
        panel->setCaption(ToQString(row.caption));
        return panel;
    }
    case Kind::Window:
    case Kind::Timer:
        break;
    }
    return nullptr;
}

void Elements::build(QWidget *form)
{
    for (const ElementRow &row : kLayout) {
        QWidget *element = row.kind == Kind::Window ? form : nullptr;
        if (QWidget *container = (*this)[row.container])
            element = create(row, container);
        if (!element)
            continue;
        element->setObjectName(ToQString(row.name));
        const QRect rect(TwipsToPixels(row.left), TwipsToPixels(row.top), TwipsToPixels(row.width),
                         TwipsToPixels(row.height));
        if (element == form)
            form->setFixedSize(rect.size()); // where it opens is the window system's choice
        else
            element->setGeometry(rect);
        element->setFont(FontOf(row.font));
        if (row.back)
            SetBackColour(element, *row.back);
        if (row.text)
            SetTextColour(element, *row.text);
        else
            KeepOwnColours(element, !row.back);
        if (!row.tooltip.empty())
            element->setToolTip(ToQString(row.tooltip));
        SetSpokenTexts(element, row);
        if (element != form)
            element->setHidden(!row.shownAtStart);
        m_byName.insert(element->objectName(), element);
    }
    // A screen reader reads a session field with its centre and its row, as the eye reads it.
    const QString open = get<QLabel>(NameOf(Role::OpenHeading))->text().toLower();
    const QString close = get<QLabel>(NameOf(Role::CloseHeading))->text().toLower();
    for (const timetable::Centre &centre : timetable::kCentres) {
        const QString name = ToQString(centre.caption);
        ReadAsHourOf(get<QLabel>(centre.openField), name + QLatin1Char(' ') + open);
        ReadAsHourOf(get<QLabel>(centre.closeField), name + QLatin1Char(' ') + close);
    }
    // Windowed elements lie above every caption, in the order they were built.
    for (const ElementRow &row : kLayout) {
        if (row.kind == Kind::DropDownList || row.kind == Kind::TextField ||
            row.kind == Kind::Frame)
            (*this)[row.name]->raise();
    }
}

QWidget *Elements::operator[](std::string_view name) const
{
    return m_byName.value(ToQString(name), nullptr);
}

void Elements::Missing(std::string_view name, const char *kind)
{
    qFatal("the window has no element %s that is a %s", qPrintable(ToQString(name)), kind);
}

Parts Elements::parts() const
{
    Parts parts;
    parts.selectTime = get<Caption>(NameOf(Role::SelectTime));
    parts.zoneList = get<DropDownList>(NameOf(Role::ZoneList));
    parts.lastSittings = get<Caption>(NameOf(Role::LastSittings));
    parts.openPanel = get<Caption>(NameOf(Role::OpenPanel));
    parts.move = get<Caption>(NameOf(Role::Move));
    parts.clock = get<Caption>(NameOf(Role::Clock));
    parts.quit = get<Caption>(NameOf(Role::Quit));
    parts.ticker = get<Caption>(NameOf(Role::Ticker));
    parts.panel = get<Panel>(NameOf(Role::Panel));
    parts.closePanel = get<Caption>(NameOf(Role::ClosePanel));
    for (std::size_t i = 0; i < settings::kFields.size(); ++i)
        parts.codeFields[i] = get<CodeField>(settings::kFields[i].element);
    for (std::size_t i = 0; i < timetable::kSessionFields.size(); ++i)
        parts.sessionFields[i] = get<QLabel>(timetable::kSessionFields[i]);
    for (std::size_t i = 0; i < appearance::kSwatches.size(); ++i)
        parts.swatches[i] = get<Caption>(appearance::kSwatches[i].element);
    for (const std::string_view name : appearance::kBackColourTargets)
        parts.backColourTargets << get<QWidget>(name);
    for (const std::string_view name : appearance::kTextColourTargets)
        parts.textColourTargets << get<QWidget>(name);
    return parts;
}

} // namespace window
