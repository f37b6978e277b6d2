#include "caption.h"
#include "colours.h"
#include "form1.h"
#include "panel.h"
#include "program_icon.h"
#include "scratch_user.h"
#include "timer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace window;
using appearance::ColourValue;

namespace {

enum class Is { Caption, List, Field, Panel };

struct ExpectedElement {
    const char *name;
    Is kind;
    const char *parent;
    QRect rect; // logical pixels
    const char *caption;
    std::optional<std::uint32_t> back, text;
    Qt::Alignment align;
    double pointSize; // 0: the default font of the design
    const char *tooltip;
    bool visible;
};

constexpr std::uint32_t S5 = 0x80000005, S9 = 0x80000009, SD = 0x8000000D;
constexpr auto L = Qt::AlignLeft, C = Qt::AlignHCenter, R = Qt::AlignRight;
constexpr std::nullopt_t no = std::nullopt;

// Every element as the layout puts it, converted by hand at 15 twips to a pixel.
// clang-format off
const ExpectedElement kExpected[] = {
    {"Label17", Is::Caption, "Form1",  {0, 8, 73, 17},    "Select Time",   S5, SD, C, 8.25, "GMT الفرق عن",       true},
    {"Combo1",  Is::List,    "Form1",  {80, 0, 81, 21},   "",              no, no, L, 0,    "",                  false},
    {"Label42", Is::Caption, "Form1",  {160, 8, 81, 17},  "Last Sittings", S9, SD, C, 8.25, "إعداداتك الأخيرة",    true},
    {"Label6",  Is::Caption, "Form1",  {272, 8, 49, 17},  " Color",        S5, SD, L, 8.25, "لون الخط والخلفية",   true},
    {"Label34", Is::Caption, "Form1",  {368, 8, 41, 17},  "Move",          S9, SD, C, 8.25, "إنقر وحرك",           true},
    {"Label31", Is::Caption, "Form1",  {456, 8, 73, 17},  "",              S5, SD, C, 8.25, "",                  true},
    {"Label5",  Is::Caption, "Form1",  {544, 8, 17, 17},  "X",             S5, SD, C, 9.75, "",                  true},
    {"Label1",  Is::Caption, "Form1",  {88, 40, 73, 17},  "New York",      S5, SD, C, 8.25, "",                  true},
    {"Label2",  Is::Caption, "Form1",  {192, 40, 73, 17}, "London",        S5, SD, C, 8.25, "",                  true},
    {"Label4",  Is::Caption, "Form1",  {304, 40, 73, 17}, "Sedny",         S5, SD, C, 8.25, "",                  true},
    {"Label3",  Is::Caption, "Form1",  {416, 40, 73, 17}, "Tokyo",         S5, SD, C, 8.25, "",                  true},
    {"Label29", Is::Caption, "Form1",  {-16, 72, 73, 17}, "Open",          S5, SD, C, 8.25, "",                  true},
    {"Label33", Is::Caption, "Form1",  {96, 72, 57, 17},  "",              S5, SD, C, 8.25, "",                  true},
    {"Label36", Is::Caption, "Form1",  {200, 72, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label38", Is::Caption, "Form1",  {312, 72, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label40", Is::Caption, "Form1",  {424, 72, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label30", Is::Caption, "Form1",  {-16, 96, 73, 17}, "Close",         S5, SD, C, 8.25, "",                  true},
    {"Label35", Is::Caption, "Form1",  {96, 96, 57, 17},  "",              S5, SD, C, 8.25, "",                  true},
    {"Label37", Is::Caption, "Form1",  {200, 96, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label39", Is::Caption, "Form1",  {312, 96, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label41", Is::Caption, "Form1",  {424, 96, 57, 17}, "",              S5, SD, C, 8.25, "",                  true},
    {"Label32", Is::Caption, "Form1",  {-200, 120, 201, 17}, "halvora@example.com ", S5, SD, R, 9.75, "",      true},
    {"Text1",   Is::Field,   "Form1",  {496, 88, 25, 19}, "",              no, no, C, 0,    "",                  false},
    {"Text2",   Is::Field,   "Form1",  {496, 104, 25, 19}, "",             no, no, C, 0,    "",                  false},
    {"Text3",   Is::Field,   "Form1",  {496, 120, 25, 19}, "",             no, no, C, 0,    "",                  false},
    {"Frame1",  Is::Panel,   "Form1",  {272, 8, 289, 97}, "Color",         S5, SD, L, 8.25, "",                  false},
    {"Label16", Is::Caption, "Frame1", {264, 8, 17, 17},  "X",             S5, SD, C, 9.75, "",                  true},
    {"Label18", Is::Caption, "Frame1", {8, 32, 73, 17},   "Back Color",    S9, SD, L, 0,    "",                  true},
    {"Label26", Is::Caption, "Frame1", {72, 32, 17, 17},  "", 0x0000FF, no, L, 0, "", true},
    {"Label25", Is::Caption, "Frame1", {96, 32, 17, 17},  "", 0x808080, no, L, 0, "", true},
    {"Label24", Is::Caption, "Frame1", {120, 32, 17, 17}, "", 0x0080FF, no, L, 0, "", true},
    {"Label23", Is::Caption, "Frame1", {144, 32, 17, 17}, "", 0x00FFFF, no, L, 0, "", true},
    {"Label22", Is::Caption, "Frame1", {168, 32, 17, 17}, "", 0x00FF00, no, L, 0, "", true},
    {"Label21", Is::Caption, "Frame1", {192, 32, 17, 17}, "", 0xFFFF00, no, L, 0, "", true},
    {"Label20", Is::Caption, "Frame1", {216, 32, 17, 17}, "", 0xFF0000, no, L, 0, "", true},
    {"Label19", Is::Caption, "Frame1", {240, 32, 17, 17}, "", 0xFF00FF, no, L, 0, "", true},
    {"Label28", Is::Caption, "Frame1", {264, 32, 17, 17}, "", 0xFFFFFF, no, L, 0, "", true},
    {"Label7",  Is::Caption, "Frame1", {8, 72, 49, 17},   "Text Color",    S9, SD, C, 0,    "",                  true},
    {"Label8",  Is::Caption, "Frame1", {72, 72, 17, 17},  "", 0x0000FF, no, L, 0, "", true},
    {"Label9",  Is::Caption, "Frame1", {96, 72, 17, 17},  "", 0x808080, no, L, 0, "", true},
    {"Label10", Is::Caption, "Frame1", {120, 72, 17, 17}, "", 0x0080FF, no, L, 0, "", true},
    {"Label11", Is::Caption, "Frame1", {144, 72, 17, 17}, "", 0x00FFFF, no, L, 0, "", true},
    {"Label12", Is::Caption, "Frame1", {168, 72, 17, 17}, "", 0x00FF00, no, L, 0, "", true},
    {"Label13", Is::Caption, "Frame1", {192, 72, 17, 17}, "", 0xFFFF00, no, L, 0, "", true},
    {"Label14", Is::Caption, "Frame1", {216, 72, 17, 17}, "", 0xFF0000, no, L, 0, "", true},
    {"Label15", Is::Caption, "Frame1", {240, 72, 17, 17}, "", 0xFF00FF, no, L, 0, "", true},
    {"Label27", Is::Caption, "Frame1", {264, 72, 17, 17}, "", 0xFFFFFF, no, L, 0, "", true},
};
// clang-format on

QColor Resolved(std::uint32_t raw)
{
    return ResolveColour(ColourValue(raw));
}

QString CaptionOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *panel = qobject_cast<Panel *>(w))
        return panel->caption();
    return {};
}

QPoint CentreInForm(QWidget *element, QWidget *form)
{
    return element->mapTo(form, element->rect().center());
}

// A mouse event at a point on the screen, sent to a widget as the window system would.
void SendMouse(QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, to->mapFromGlobal(QPointF(global)), global, button, held, {});
    QApplication::sendEvent(to, &event);
}

} // namespace

Q_DECLARE_METATYPE(const ExpectedElement *)

class Form1Test : public QObject {
    Q_OBJECT

public:
    static void initMain() { ScratchUser::install(); }

private:
    // Shows the form at 100,100, where the tests of "Move" start.
    static void showForFollowedMove(Form1 &form)
    {
        QVERIFY(form.load());
        form.move(100, 100);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

private slots:
    void init() { ScratchUser::forgetSettings(); }
    void cleanup() { QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window leaked"); }

    void windowIsBorderlessToolOfDesignSize()
    {
        Form1 form;
        QCOMPARE(form.size(), QSize(563, 140));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.windowType(), Qt::Tool);
        QCOMPARE(form.palette().color(QPalette::Window), Resolved(S5));
    }

    void layout_data()
    {
        QTest::addColumn<const ExpectedElement *>("expected");
        for (const ExpectedElement &e : kExpected)
            QTest::newRow(e.name) << &e;
    }

    void layout()
    {
        QFETCH(const ExpectedElement *, expected);
        Form1 form;
        QWidget *w = form.element(expected->name);
        QVERIFY2(w, expected->name);
        QCOMPARE(w->objectName(), QString::fromUtf8(expected->name));
        QCOMPARE(w->parentWidget(), form.element(expected->parent));
        QCOMPARE(w->geometry(), expected->rect);
        switch (expected->kind) {
        case Is::Caption:
            QVERIFY(qobject_cast<Caption *>(w));
            QCOMPARE(qobject_cast<QLabel *>(w)->alignment() & Qt::AlignHorizontal_Mask,
                     expected->align);
            break;
        case Is::List:
            QVERIFY(qobject_cast<QComboBox *>(w));
            break;
        case Is::Field:
            QVERIFY(qobject_cast<QLineEdit *>(w));
            QCOMPARE(qobject_cast<QLineEdit *>(w)->alignment() & Qt::AlignHorizontal_Mask,
                     expected->align);
            break;
        case Is::Panel:
            QVERIFY(qobject_cast<Panel *>(w));
            break;
        }
        QCOMPARE(CaptionOf(w), QString::fromUtf8(expected->caption));
        QCOMPARE(w->toolTip(), QString::fromUtf8(expected->tooltip));
        QCOMPARE(w->isVisibleTo(w->parentWidget()), expected->visible);
        if (expected->back) {
            QVERIFY(w->autoFillBackground());
            QCOMPARE(w->palette().color(QPalette::Window), Resolved(*expected->back));
        }
        if (expected->text)
            QCOMPARE(w->palette().color(QPalette::WindowText), Resolved(*expected->text));
        // The two bold sizes of the design font, or its default one: never the desktop's font.
        const FontKind font = expected->pointSize == 8.25   ? FontKind::Bold825
                              : expected->pointSize == 9.75 ? FontKind::Bold975
                                                            : FontKind::Default;
        QCOMPARE(w->font(), FontOf(font));
    }

    void everyElementIsInTheLayout()
    {
        Form1 form;
        const auto labels = form.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 42);
        QCOMPARE(form.findChildren<QLineEdit *>().size(), 3);
        QCOMPARE(form.findChildren<Panel *>().size(), 1);
        QCOMPARE(form.findChildren<Panel *>().first()->findChildren<QLabel *>().size(), 21);
        // 42 captions, the list, three fields, the panel and the two timers
        QCOMPARE(std::size(kExpected) + 2, std::size_t(49));
    }

    void zoneListHoldsTheFifteenZonesWithNoneChosen()
    {
        Form1 form;
        auto *list = form.element<QComboBox>("Combo1");
        QCOMPARE(list->count(), 15);
        QCOMPARE(list->itemText(0), QStringLiteral("GMT: 00.00"));
        QCOMPARE(list->itemText(7), QStringLiteral("GMT: +7"));
        QCOMPARE(list->itemText(14), QStringLiteral("GMT: -7"));
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->currentText(), QString());
    }

    void zoneListMakesItsDropDownAtTheFirstOpeningInItsOwnFont()
    {
        Form1 form;
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *list = form.element<QComboBox>("Combo1");
        // Its drop-down part is made at the first opening, not at start.
        QVERIFY(list->findChildren<QAbstractItemView *>().isEmpty());
        list->show();
        list->showPopup();
        QAbstractItemView *entries = list->view();
        QTRY_VERIFY(entries->isVisible());
        QCOMPARE(entries->window()->font(), list->font());
        QCOMPARE(entries->font(), list->font());
        list->hidePopup();
    }

    void windowedElementsLieAboveEveryCaption()
    {
        Form1 form;
        const QObjectList order = form.children();
        qsizetype lastCaption = -1, firstWindowed = order.size();
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (qobject_cast<Caption *>(order[i]))
                lastCaption = i;
            else if (qobject_cast<QComboBox *>(order[i]) || qobject_cast<QLineEdit *>(order[i]) ||
                     qobject_cast<Panel *>(order[i]))
                firstWindowed = std::min(firstWindowed, i);
        }
        QVERIFY2(lastCaption < firstWindowed, "a caption is stacked above a windowed element");
    }

    void openPanelCoversTheRightHandCaptions_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Label6", "Label34", "Label31", "Label5", "Label4", "Label3",
                                 "Label38", "Label39", "Label40", "Label41"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void openPanelCoversTheRightHandCaptions()
    {
        QFETCH(QString, name);
        Form1 form;
        QWidget *covered = form.element(name.toStdString());
        const QPoint at = CentreInForm(covered, &form);
        QCOMPARE(form.childAt(at), covered);
        form.element("Frame1")->show();
        QWidget *hit = form.childAt(at);
        QVERIFY(hit == form.element("Frame1") || form.element("Frame1")->isAncestorOf(hit));
    }

    void pressAndReleaseRaiseEventsInOrder_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releaseInside");
        QTest::addColumn<QStringList>("events");
        const QStringList withClick{"MouseDown", "MouseUp", "Click"};
        const QStringList withoutClick{"MouseDown", "MouseUp"};
        QTest::newRow("left") << Qt::LeftButton << true << withClick;
        QTest::newRow("right") << Qt::RightButton << true << withoutClick;
        QTest::newRow("middle") << Qt::MiddleButton << true << withoutClick;
        QTest::newRow("left released outside") << Qt::LeftButton << false << withoutClick;
    }

    void pressAndReleaseRaiseEventsInOrder()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releaseInside);
        QFETCH(QStringList, events);
        QWidget parent;
        Caption caption(&parent);
        caption.setGeometry(0, 0, 50, 20);
        QStringList seen;
        connect(&caption, &Caption::mouseDown, &caption, [&](Qt::MouseButton b) {
            QCOMPARE(b, button);
            seen << "MouseDown";
        });
        connect(&caption, &Caption::mouseUp, &caption, [&](Qt::MouseButton b) {
            QCOMPARE(b, button);
            seen << "MouseUp";
        });
        connect(&caption, &Caption::clicked, &caption, [&] { seen << "Click"; });
        QTest::mousePress(&caption, button, {}, QPoint(10, 10));
        QTest::mouseRelease(&caption, button, {}, releaseInside ? QPoint(12, 10) : QPoint(80, 10));
        QCOMPARE(seen, events);
    }

    void loadPutsTheStartValuesLastToFirst()
    {
        Form1 form;
        QStringList order;
        for (const char *name : {"Text1", "Text2", "Text3"}) {
            auto *field = form.element<QLineEdit>(name);
            connect(field, &QLineEdit::textChanged, &form, [&order, name](const QString &text) {
                order << QStringLiteral("%1=%2").arg(name, text);
            });
        }
        QVERIFY(form.load());
        QCOMPARE(order, (QStringList{"Text3=10", "Text2=9", "Text1=1"}));
        QCOMPARE(form.windowOpacity(), 128.0 / 255.0);
        QVERIFY(form.timer1()->isRunning());
        QCOMPARE(form.timer1()->period(), 1);
        QCOMPARE(form.timer3()->period(), 100);
        QVERIFY2(!ScratchUser::storeExists(), "start-up wrote the store");
    }

    void startUpShowsTheDesignLook()
    {
        Form1 form;
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.element<QLabel>("Label31")->text(), QString());
        for (const char *name : {"Label33", "Label35", "Label36", "Label37", "Label38", "Label39",
                                 "Label40", "Label41"})
            QCOMPARE(form.element<QLabel>(name)->text(), QString());
        QVERIFY(form.element("Frame1")->isHidden());
        QVERIFY(form.element("Combo1")->isHidden());
        QCOMPARE(form.element("Label32")->x(), -200);
    }

    void colourPanelShowsAndHides()
    {
        Form1 form;
        QVERIFY(form.load());
        QWidget *panel = form.element("Frame1");
        QTest::mouseClick(form.caption("Label6"), Qt::LeftButton);
        QVERIFY(panel->isVisibleTo(&form));
        QTest::mouseClick(form.caption("Label6"), Qt::LeftButton);
        QVERIFY(panel->isVisibleTo(&form));
        QTest::mouseClick(form.caption("Label16"), Qt::LeftButton);
        QVERIFY(!panel->isVisibleTo(&form));
        QTest::mouseClick(form.caption("Label6"), Qt::RightButton);
        QVERIFY2(!panel->isVisibleTo(&form), "a right click opened the panel");
    }

    void openPanelTakesTheClickMeantForX()
    {
        Form1 form;
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy ended(&form, &Form1::ended);
        form.element("Frame1")->show();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          CentreInForm(form.element("Label5"), &form));
        QCOMPARE(ended.count(), 0);
        form.element("Frame1")->hide();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          CentreInForm(form.element("Label5"), &form));
        QCOMPARE(ended.count(), 1);
    }

    void xEndsAtOnceWritingNothing()
    {
        Form1 form;
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy ended(&form, &Form1::ended);
        QTest::mouseClick(form.caption("Label5"), Qt::LeftButton);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.timer1()->isRunning());
        QVERIFY(!form.timer3()->isRunning());
        QVERIFY(!ScratchUser::storeExists());
        QTest::mouseClick(form.caption("Label5"), Qt::RightButton);
        QCOMPARE(ended.count(), 1);
    }

    void moveEndsWithTheButtonThatStartedItAndIsRemembered()
    {
        Form1 form;
        showForFollowedMove(form);
        if (QTest::currentTestFailed())
            return;
        if (form.windowHandle()->startSystemMove())
            QSKIP("this platform has a move of its own");
        Caption *handle = form.caption("Label34");
        // where the pointer is, as offsets from the press: the handle moves with the window
        const QPoint pressAt = handle->mapToGlobal(QPoint(5, 5));
        const auto moveTo = [&](QPoint by, Qt::MouseButtons held) {
            SendMouse(handle, QEvent::MouseMove, pressAt + by, Qt::NoButton, held);
        };
        const QPoint start = form.pos();
        QTest::mousePress(handle, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(form.pos(), start);
        moveTo(QPoint(20, 10), Qt::RightButton);
        QCOMPARE(form.pos() - start, QPoint(20, 10));
        // a left click while the right button is held neither ends the move nor starts another
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(25, 15));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(25, 15));
        QVERIFY(!ScratchUser::storeContains(QStringLiteral("Window/Left")));
        moveTo(QPoint(40, 30), Qt::RightButton);
        QCOMPARE(form.pos() - start, QPoint(40, 30));
        QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(45, 35));
        const QPoint leftAt = form.pos();
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")), QString::number(leftAt.x()));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")), QString::number(leftAt.y()));
        moveTo(QPoint(90, 70), Qt::NoButton);
        QCOMPARE(form.pos(), leftAt);
    }

    void aMoveWhoseReleaseWentElsewhereEndsAtTheNextPress()
    {
        Form1 form;
        showForFollowedMove(form);
        if (QTest::currentTestFailed())
            return;
        if (form.windowHandle()->startSystemMove())
            QSKIP("this platform has a move of its own");
        Caption *handle = form.caption("Label34");
        const QPoint start = form.pos();
        const QPoint firstPress = handle->mapToGlobal(QPoint(5, 5));
        SendMouse(handle, QEvent::MouseButtonPress, firstPress, Qt::RightButton, Qt::RightButton);
        SendMouse(handle, QEvent::MouseMove, firstPress + QPoint(20, 10), Qt::NoButton,
                  Qt::RightButton);
        QCOMPARE(form.pos() - start, QPoint(20, 10));
        // The right button's release never came; the next press has only the left one down.
        const QPoint secondPress = handle->mapToGlobal(QPoint(5, 5));
        SendMouse(handle, QEvent::MouseButtonPress, secondPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")),
                 QString::number(start.x() + 20));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")),
                 QString::number(start.y() + 10));
        SendMouse(handle, QEvent::MouseMove, secondPress + QPoint(-30, 5), Qt::NoButton,
                  Qt::LeftButton);
        QCOMPARE(form.pos() - start, QPoint(-10, 15));
        SendMouse(handle, QEvent::MouseButtonRelease, secondPress + QPoint(-30, 5), Qt::LeftButton,
                  Qt::NoButton);
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")),
                 QString::number(start.x() - 10));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")),
                 QString::number(start.y() + 15));
    }

    void elementsReadByScreenReaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QAccessible::Role>("role");
        // clang-format off
        QTest::newRow("window, named as the program") << "Form1"   << "Halvora"             << ""                      << QAccessible::Window;
        QTest::newRow("Select Time")                  << "Label17" << "Select Time"         << "GMT الفرق عن"          << QAccessible::Button;
        QTest::newRow("zone list, not by its entry")  << "Combo1"  << "Time zone"           << ""                      << QAccessible::ComboBox;
        QTest::newRow("Move, English then tooltip")   << "Label34" << "Move"                << "Move the widget: drag, or use the arrow keys\nإنقر وحرك" << QAccessible::Button;
        QTest::newRow("clock")                        << "Label31" << ""                    << "Clock"                 << QAccessible::StaticText;
        QTest::newRow("quit X")                       << "Label5"  << "X"                   << "Quit Halvora"          << QAccessible::Button;
        QTest::newRow("panel's X")                    << "Label16" << "X"                   << "Close the colour panel" << QAccessible::Button;
        QTest::newRow("Tokyo")                        << "Label3"  << "Tokyo"               << ""                      << QAccessible::StaticText;
        QTest::newRow("first field: New York opens")  << "Label33" << ""                    << "New York, open"        << QAccessible::StaticText;
        QTest::newRow("Sedny's close field")          << "Label39" << ""                    << "Sedny, close"          << QAccessible::StaticText;
        QTest::newRow("last field: Tokyo closes")     << "Label41" << ""                    << "Tokyo, close"          << QAccessible::StaticText;
        QTest::newRow("colour panel")                 << "Frame1"  << "Color"               << ""                      << QAccessible::Grouping;
        QTest::newRow("orange back swatch")           << "Label24" << "Back colour: orange" << ""                      << QAccessible::Button;
        QTest::newRow("white text swatch")            << "Label27" << "Text colour: white"  << ""                      << QAccessible::Button;
        // clang-format on
    }

    void elementsReadByScreenReaders()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QFETCH(QString, description);
        QFETCH(QAccessible::Role, role);
        Form1 form;
        QAccessibleInterface *face =
            QAccessible::queryAccessibleInterface(form.element(name.toStdString()));
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), accessibleName);
        QCOMPARE(face->text(QAccessible::Description), description);
        QCOMPARE(face->role(), role);
    }

    void screenReaderPressIsAClick()
    {
        Form1 form;
        QVERIFY(form.load());
        QAccessibleInterface *swatch =
            QAccessible::queryAccessibleInterface(form.element("Label24"));
        QVERIFY(swatch && swatch->actionInterface());
        QCOMPARE(swatch->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        swatch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(form.element<QLineEdit>("Text1")->text(), QStringLiteral("3"));
        QAccessibleInterface *tokyo = QAccessible::queryAccessibleInterface(form.element("Label3"));
        QVERIFY(tokyo->actionInterface()->actionNames().isEmpty());
    }

    void timerRunsNoFasterThanTheFloor_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("interval");
        QTest::newRow("stopped") << 0 << false << 0;
        QTest::newRow("1 ms") << 1 << true << 16;
        QTest::newRow("15 ms") << 15 << true << 16;
        QTest::newRow("16 ms") << 16 << true << 16;
        QTest::newRow("100 ms") << 100 << true << 100;
        QTest::newRow("negative") << -5 << false << 0;
    }

    void timerRunsNoFasterThanTheFloor()
    {
        QFETCH(int, requested);
        QFETCH(bool, running);
        QFETCH(int, interval);
        Timer timer(nullptr);
        timer.setPeriod(requested);
        QCOMPARE(timer.isRunning(), running);
        if (running)
            QCOMPARE(timer.effectiveInterval(), interval);
    }

    void suspendedTimerKeepsItsPeriodAndWakesNobody()
    {
        Timer timer(nullptr);
        QSignalSpy fired(&timer, &Timer::fired);
        timer.setPeriod(16);
        timer.setSuspended(true);
        QVERIFY(!timer.isRunning());
        QCOMPARE(timer.period(), 16);
        timer.fireAfter(5); // put off while suspended: nothing to put off
        QVERIFY(!timer.isRunning());
        QTest::qWait(60);
        QCOMPARE(fired.count(), 0);
        timer.setSuspended(false);
        QVERIFY(timer.isRunning());
        QCOMPARE(timer.effectiveInterval(), 16);
    }

    void putOffFiringComesBackToThePeriod()
    {
        Timer timer(nullptr);
        QSignalSpy fired(&timer, &Timer::fired);
        timer.setPeriod(100);
        timer.fireAfter(30);
        QCOMPARE(timer.effectiveInterval(), 30);
        timer.setPeriod(100); // the same period again keeps the put-off firing
        QCOMPARE(timer.effectiveInterval(), 30);
        QTRY_COMPARE(fired.count(), 1);
        QCOMPARE(timer.effectiveInterval(), 100);
        timer.setPeriod(0);
        timer.fireAfter(30);
        QVERIFY(!timer.isRunning());
    }

    void programIconGivesEachDrawnSize_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("given");
        QTest::newRow("a drawn size") << 48 << 48;
        QTest::newRow("the smallest") << 16 << 16;
        QTest::newRow("the largest") << 256 << 256;
        QTest::newRow("between two, from the larger") << 24 << 24;
        QTest::newRow("beyond the largest") << 512 << 256;
    }

    void programIconGivesEachDrawnSize()
    {
        QFETCH(int, asked);
        QFETCH(int, given);
        const QIcon icon =
            ProgramIcon(QStringLiteral(HALVORA_ICON_FOLDER), QStringLiteral("apps/halvora.png"));
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{
                     {128, 128},
                     {16,  16 },
                     {256, 256},
                     {32,  32 },
                     {48,  48 },
                     {64,  64 }
        }));
        const QPixmap picture = icon.pixmap(QSize(asked, asked));
        QCOMPARE(picture.size(), QSize(given, given));
        QVERIFY(picture.toImage().pixelColor(given / 2, given / 2).alpha() > 0);
        if (asked == given && asked != 24) { // a drawn size comes as drawn, not scaled
            const QImage drawn(
                QStringLiteral(HALVORA_ICON_FOLDER "/%1x%1/apps/halvora.png").arg(asked));
            QCOMPARE(picture.toImage(), QPixmap::fromImage(drawn).toImage());
        }
    }

    void paintedTranslucencyDrawsTheContentAtHalfAlpha()
    {
        Form1 form(InstanceLock(), Translucency::ByPainting);
        QVERIFY(form.load());
        QVERIFY(form.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(form.windowOpacity(), 1.0);
        QCOMPARE(form.size(), QSize(563, 140));
        QCOMPARE(form.element("Label17")->mapTo(&form, QPoint(0, 0)), QPoint(0, 8));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shot = form.grab().toImage();
        for (const QPoint at : {QPoint(540, 64), QPoint(36, 10), QPoint(5, 130)})
            QVERIFY2(qAbs(qAlpha(shot.pixel(at)) - 128) <= 1,
                     qPrintable(QStringLiteral("alpha %1 at %2,%3")
                                    .arg(qAlpha(shot.pixel(at)))
                                    .arg(at.x())
                                    .arg(at.y())));
    }

    void systemColoursFollowTheDesktopPalette()
    {
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        dark.setColor(QPalette::HighlightedText, QColor(240, 240, 240));
        dark.setColor(QPalette::Highlight, QColor(40, 90, 200));
        QCOMPARE(ResolveColour(appearance::kWindowBackground, dark), QColor(20, 20, 20));
        QCOMPARE(ResolveColour(appearance::kCaptionText, dark), QColor(240, 240, 240));
        QCOMPARE(ResolveColour(appearance::kHighlight, dark), QColor(40, 90, 200));
        QCOMPARE(ResolveColour(ColourValue(0x0080FF), dark), QColor(255, 128, 0));
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
