// Every text the widget shows, measured in each family it may be drawn in against the box it is
// drawn in: the boxes are fixed, so a text that does not fit is cut.
#include "elements.h"
#include "layout.h"
#include "scratch_user.h"
#include "timetable.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace window;

namespace {

QRect PixelRect(const ElementRow &row)
{
    return QRect(TwipsToPixels(row.left), TwipsToPixels(row.top), TwipsToPixels(row.width),
                 TwipsToPixels(row.height));
}

const ElementRow &RowOf(std::string_view name)
{
    for (const ElementRow &row : kLayout)
        if (row.name == name)
            return row;
    qFatal("no element %s", std::string(name).c_str());
}

// The part of an element that shows: inside its container, and left of any caption built after
// it that overlaps it (the red swatch lies over the end of "Back Color"). The ticker moves, so
// only its own box counts.
QRect Room(const ElementRow &row)
{
    QRect room = PixelRect(row);
    if (row.name == "Label32")
        return room;
    room &= QRect(QPoint(0, 0), PixelRect(RowOf(row.container)).size());
    bool after = false;
    for (const ElementRow &other : kLayout) {
        if (other.name == row.name) {
            after = true;
            continue;
        }
        const QRect box = PixelRect(other);
        if (after && other.kind == Kind::Label && other.container == row.container &&
            box.intersects(room) && box.left() > room.left())
            room.setRight(box.left() - 1);
    }
    return room;
}

// Every text each caption shows at some time.
QStringList TextsOf(const ElementRow &row)
{
    QStringList texts;
    if (!row.caption.empty())
        texts << ToQString(row.caption);
    if (row.name == "Label31")
        texts << QStringLiteral("00:00:00") << QStringLiteral("23:59:58");
    for (std::size_t field = 0; field < timetable::kSessionFields.size(); ++field) {
        if (row.name != timetable::kSessionFields[field])
            continue;
        texts << ToQString(timetable::kPlaceholder);
        for (int code = timetable::kFirstOffsetCode; code <= timetable::kLastOffsetCode; ++code)
            texts << QString::fromStdString(timetable::TimetableForCode(code)[field]);
    }
    return texts;
}

// Where the text's strokes fall, in logical pixels, drawn at `scale` device pixels to one.
QRectF Ink(const QFont &logical, const QString &text, const QRect &box, Qt::Alignment align,
           double scale)
{
    // Device pixels may be fractional: as points at the screen's resolution.
    QFont font = logical;
    font.setPointSizeF(logical.pixelSize() * scale * 72 / QFontMetricsF(logical).fontDpi());
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(text) / scale;
    double x = box.left();
    if (align == Qt::AlignHCenter)
        x += (box.width() - advance) / 2;
    else if (align == Qt::AlignRight)
        x += box.width() - advance;
    const QRectF tight = metrics.tightBoundingRect(text);
    const double baseline = box.top() + metrics.ascent() / scale;
    return QRectF(x + tight.left() / scale, baseline + tight.top() / scale, tight.width() / scale,
                  tight.height() / scale);
}

// Whether the strokes stay inside the room; past its edges they are cut off.
QString Trouble(const QRectF &ink, const QRect &room, bool upright = true)
{
    const double right = room.left() + room.width();
    const double bottom = room.top() + room.height();
    if (ink.left() < room.left() || ink.right() > right ||
        (upright && (ink.top() < room.top() || ink.bottom() > bottom)))
        return QStringLiteral("strokes at x %1..%2, y %3..%4 in a box at x %5..%6, y %7..%8")
            .arg(ink.left(), 0, 'f', 1)
            .arg(ink.right(), 0, 'f', 1)
            .arg(ink.top(), 0, 'f', 1)
            .arg(ink.bottom(), 0, 'f', 1)
            .arg(room.left())
            .arg(right)
            .arg(room.top())
            .arg(bottom);
    return {};
}

Qt::Alignment AlignmentOf(Align align)
{
    return align == Align::Centre  ? Qt::AlignHCenter
           : align == Align::Right ? Qt::AlignRight
                                   : Qt::AlignLeft;
}

} // namespace

class FontsTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { ScratchUser::install(); }

private slots:
    void initTestCase() { ScratchUser::guardAgainstTheNotice(); }
    void textsFitTheirBoxes_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("scale");
        for (std::size_t i = 0; i < kFontChoices.size(); ++i)
            for (const double scale : {1.0, 1.5, 2.0})
                QTest::addRow("%s at %g", std::string(kFontChoices[i].family).c_str(), scale)
                    << int(i) << scale;
    }

    void textsFitTheirBoxes()
    {
        QFETCH(int, choice);
        QFETCH(double, scale);
        const FontChoice &family = kFontChoices[std::size_t(choice)];
        if (!QFontDatabase::hasFamily(ToQString(family.family)))
            QSKIP("the family is not installed");
        QStringList trouble;
        for (const ElementRow &row : kLayout) {
            if (row.kind != Kind::Label)
                continue;
            const QFont font = FontOf(row.font, family);
            for (const QString &text : TextsOf(row)) {
                const QString seen =
                    Trouble(Ink(font, text, PixelRect(row), AlignmentOf(row.align), scale),
                            Room(row), row.align == Align::Left);
                if (!seen.isEmpty())
                    trouble << QStringLiteral("%1 \"%2\": %3").arg(ToQString(row.name), text, seen);
            }
        }
        // The list shows its chosen entry in the field beside its arrow.
        QComboBox list;
        const ElementRow &listRow = RowOf("Combo1");
        list.setFont(FontOf(listRow.font, family));
        list.resize(PixelRect(listRow).size());
        QStyleOptionComboBox option;
        option.initFrom(&list);
        const QRect field =
            list.style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list)
                .adjusted(1, 0, -1, 0);
        // Centred upright in the field, which the style sizes from the font: only its width is
        // fixed.
        for (const timetable::ZoneEntry &entry : timetable::kZoneList) {
            const QString text = ToQString(entry.text);
            const QString seen =
                Trouble(Ink(list.font(), text, field, Qt::AlignLeft, scale), field, false);
            if (!seen.isEmpty())
                trouble << QStringLiteral("Combo1 \"%1\": %2").arg(text, seen);
        }
        QVERIFY2(trouble.isEmpty(), qPrintable(trouble.join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
