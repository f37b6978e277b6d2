#include "elements.h"

#include "caption.h"
#include "colours.h"
#include "palette.h"
#include "panel.h"
#include "timetable.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace window {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QFont FontOf(FontKind kind)
{
    QFont font = QApplication::font();
    if (kind == FontKind::Default) {
        // Spelt out in full, so that a caption inside the panel does not take the panel's font.
        font.setResolveMask(QFont::AllPropertiesResolved);
        return font;
    }
    // Where the design font is missing, fontconfig picks its nearest sans serif, and glyphs it
    // lacks (the Arabic tooltips) come from whichever installed font has them.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setBold(true);
    font.setPointSizeF(kind == FontKind::Bold825 ? 8.25 : 9.75);
#ifdef Q_OS_WIN
    // Qt asks GDI for a bitmap font's strike by its cell height taken as the character height,
    // so the bitmap MS Sans Serif comes out one strike too big: 16 px for 8.25 pt instead of the
    // 13 px strike GDI itself picks, and the captions overflow their boxes. Its TrueType form,
    // Microsoft Sans Serif, made to the bitmap font's metrics, draws at the intended size; Wine,
    // which lacks it, has Tahoma, as every Windows since 2000 does.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Tahoma")});
    font.setStyleStrategy(QFont::ForceOutline);
#endif
    return font;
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
        auto *list = new QComboBox(container);
        for (const timetable::ZoneEntry &entry : timetable::kZoneList)
            list->addItem(ToQString(entry.text));
        list->setCurrentIndex(-1);
        return list;
    }
    case Kind::TextField: {
        auto *field = new QLineEdit(container);
        field->setAlignment(AlignmentOf(row.align));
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
        if (element != form)
            element->setHidden(!row.shownAtStart);
        m_byName.insert(element->objectName(), element);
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

} // namespace window
