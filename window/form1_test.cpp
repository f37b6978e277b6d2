/*
 * Builds the window in nearly every test, drives it with clicks, raw mouse events and
 * screen-reader presses, and compares geometry, captions, colours, signals and stored settings
 * with what is expected. Where a test has a slot of the same name ending in _data, that slot fills
 * a table and Qt Test runs the test once per row. Tests of running behaviour call load() before
 * show(), the order the window requires; tests of layout and accessible names need neither.
 * ScratchUser is set up before the application object exists and its settings are forgotten before
 * each run, so no test sees what another stored.
 */
#include "caption.h"
#include "code_field.h"
#include "colours.h"
#include "form1.h"
#include "panel.h"
#include "place_keeper.h"
#include "scratch_user.h"
#include "timer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace window;
using appearance::ColourValue;

namespace {

// A few elements converted by hand at 15 twips to a pixel; the layout test checks every row of
// the layout against the window, these check the conversion itself.
struct HandConverted {
    const char *name;
    // Looked up through element() like the name, so "Form1" stands for the window itself and
    // "Frame1" for the panel. The rectangle is relative to this parent.
    const char *parent;
    QRect rect; // logical pixels
};

// clang-format off
const HandConverted kHandConverted[] = {
    {"Label17", "Form1",  {0, 8, 73, 17}},       // from 0, 120, 1095 x 255: widths round down
    {"Label29", "Form1",  {-16, 72, 73, 17}},    // partly left of the window
    {"Label32", "Form1",  {-200, 120, 201, 17}}, // the ticker, wholly left of it at start
    {"Text3",   "Form1",  {496, 120, 25, 19}},
    {"Frame1",  "Form1",  {272, 8, 289, 97}},
    {"Label16", "Frame1", {264, 8, 17, 17}},     // relative to the panel
    {"Label27", "Frame1", {264, 72, 17, 17}},
};
// clang-format on

QColor Resolved(std::uint32_t raw)
{
    return ResolveColour(ColourValue(raw));
}

QString CaptionOf(QWidget *w)
{
    // The casts give null for a widget of another type, so the kind of the element decides which
    // caption is read.
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *panel = qobject_cast<Panel *>(w))
        return panel->caption();
    // The list and the text fields end here. A null string compares equal to an empty one, so
    // their rows in the layout must have an empty caption.
    return {};
}

QPoint CentreInForm(QWidget *element, QWidget *form)
{
    // mapTo() needs the form to be an ancestor of the element, at any depth. It works from
    // geometry alone, so the form need not be shown.
    return element->mapTo(form, element->rect().center());
}

// A mouse event at a point on the screen, sent to a widget as the window system would.
void SendMouse(QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // The local position is worked out at the moment of sending, so it stays right after the
    // window has moved under a fixed screen point. As in Qt's own events, button is the one that
    // changed (none for a move), while held is the state after the event: a press includes its
    // button and a release does not. sendEvent() returns when the event has been handled, so the
    // result can be checked at once.
    QMouseEvent event(type, to->mapFromGlobal(QPointF(global)), global, button, held, {});
    QApplication::sendEvent(to, &event);
}

} // namespace

// Lets the test tables carry these pointers through addColumn and QFETCH. They point into constant
// tables that outlive every test, so nothing is copied or freed.
Q_DECLARE_METATYPE(const ElementRow *)
Q_DECLARE_METATYPE(const HandConverted *)

class Form1Test : public QObject {
    Q_OBJECT

public:
    // Qt Test calls initMain() before it creates the application object, which is why it is static
    // and why this cannot wait for initTestCase().
    static void initMain() { ScratchUser::install(); }

private:
    // Shows the form at 100,100, where the tests of "Move" start.
    static void showForFollowedMove(Form1 &form)
    {
        // A failing QVERIFY returns from this helper only, not from the test that called it.
        // Callers therefore have to ask QTest::currentTestFailed() and return themselves.
        QVERIFY(form.load());
        form.move(100, 100);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

private slots:
    void initTestCase() { ScratchUser::guardAgainstTheNotice(); }
    // Runs before each test and before each row of a table-driven one, so a place or colour stored
    // by one run cannot change the next.
    void init() { ScratchUser::forgetSettings(); }
    // Runs after the test's own objects are destroyed, since the forms live on the stack.
    // topLevelWidgets() lists hidden windows too, so a forgotten one is found even if it was never
    // shown.
    void cleanup() { QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window leaked"); }

    void windowIsBorderlessToolOfDesignSize()
    {
        Form1 form;
        QCOMPARE(form.size(), QSize(563, 140));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.windowType(), Qt::Tool);
        QCOMPARE(form.palette().color(QPalette::Window),
                 Resolved(0x80000005)); // the window background system colour
    }

    void layout_data()
    {
        QTest::addColumn<const ElementRow *>("row");
        // The loop must take each row by reference: its address is kept in the table, and the
        // address of a loop copy would dangle by the time the test runs. The window and the timers
        // are left out because they are not elements placed inside the window.
        for (const ElementRow &row : kLayout)
            if (row.kind != Kind::Window && row.kind != Kind::Timer)
                QTest::newRow(row.name.data()) << &row;
    }

    // Each row of the layout, as the window has built it.
    void layout()
    {
        QFETCH(const ElementRow *, row);
        Form1 form;
        QWidget *w = form.element(row->name);
        QVERIFY2(w, row->name.data());
        QCOMPARE(w->objectName(), ToQString(row->name));
        // Holds for the default translucency, where the form itself is the parent of the outer
        // elements. When the window is painted translucent, another widget holds them.
        QCOMPARE(w->parentWidget(), form.element(row->container));
        // The four values are converted separately. Label17's 0, 120, 1095 and 255 twips become 0,
        // 8, 73 and 17 pixels.
        QCOMPARE(w->geometry(), QRect(TwipsToPixels(row->left), TwipsToPixels(row->top),
                                      TwipsToPixels(row->width), TwipsToPixels(row->height)));
        // Whatever is neither centred nor right-aligned counts as left-aligned.
        const Qt::Alignment align = row->align == Align::Centre  ? Qt::AlignHCenter
                                    : row->align == Align::Right ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        switch (row->kind) {
        case Kind::Label:
            QVERIFY(qobject_cast<Caption *>(w));
            // The mask drops the vertical part of the alignment, which the layout row does not
            // state.
            QCOMPARE(qobject_cast<QLabel *>(w)->alignment() & Qt::AlignHorizontal_Mask, align);
            break;
        case Kind::DropDownList:
            QVERIFY(qobject_cast<QComboBox *>(w));
            break;
        case Kind::TextField:
            QVERIFY(qobject_cast<CodeField *>(w));
            break;
        case Kind::Frame:
            QVERIFY(qobject_cast<Panel *>(w));
            break;
        case Kind::Window:
        case Kind::Timer:
            // layout_data() filters these kinds out, so reaching this means the filter has
            // changed. The switch has no default, so a compiler that checks enumerations can point
            // out a kind added later.
            QFAIL("not an element of the window");
        }
        QCOMPARE(CaptionOf(w), ToQString(row->caption));
        QCOMPARE(w->toolTip(), ToQString(row->tooltip));
        // isVisibleTo() tells whether the element would be seen if its parent were. The form is
        // never shown here, so isVisible() would be false for everything, and the captions inside
        // the hidden panel still count as shown.
        QCOMPARE(w->isVisibleTo(w->parentWidget()), row->shownAtStart);
        if (row->back) {
            // A child widget does not paint its palette's background unless it is told to fill it,
            // so the right colour alone would not prove that it is seen.
            QVERIFY(w->autoFillBackground());
            QCOMPARE(w->palette().color(QPalette::Window), ResolveColour(*row->back));
        }
        if (row->text)
            QCOMPARE(w->palette().color(QPalette::WindowText), ResolveColour(*row->text));
        // The two bold sizes of the design font, or its default one: never the desktop's font.
        QCOMPARE(w->font(), FontOf(row->font));
    }

    void layoutIsConvertedToPixels_data()
    {
        QTest::addColumn<const HandConverted *>("expected");
        for (const HandConverted &e : kHandConverted)
            QTest::newRow(e.name) << &e;
    }

    void layoutIsConvertedToPixels()
    {
        QFETCH(const HandConverted *, expected);
        Form1 form;
        QWidget *w = form.element(expected->name);
        QVERIFY2(w, expected->name);
        QCOMPARE(w->parentWidget(), form.element(expected->parent));
        // The expected numbers are literals. layout() calls TwipsToPixels() for its expected side,
        // so an error in that function would go unnoticed there.
        QCOMPARE(w->geometry(), expected->rect);
    }

    void everyElementIsInTheLayout()
    {
        Form1 form;
        const auto labels = form.findChildren<QLabel *>();
        // findChildren() searches the whole tree, so the 42 include the 21 inside the panel. A
        // label made outside the layout table would raise the count.
        QCOMPARE(labels.size(), 42);
        QCOMPARE(form.findChildren<CodeField *>().size(), 3);
        QCOMPARE(form.findChildren<Panel *>().size(), 1);
        QCOMPARE(form.findChildren<Panel *>().first()->findChildren<QLabel *>().size(), 21);
        // 42 captions, the list, three fields, the panel and the two timers, and the window
        QCOMPARE(kLayout.size(), std::size_t(50));
    }

    void zoneListHoldsTheFifteenZonesWithNoneChosen()
    {
        Form1 form;
        auto *list = form.element<QComboBox>("Combo1");
        QCOMPARE(list->count(), 15);
        QCOMPARE(list->itemText(0), QStringLiteral("GMT: 00.00"));
        QCOMPARE(list->itemText(7), QStringLiteral("GMT: +7"));
        QCOMPARE(list->itemText(14), QStringLiteral("GMT: -7"));
        // A combo box normally makes its first entry current when it is filled, so having none
        // chosen is a state the window must bring about itself.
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
        // The list is hidden after start-up, and its drop-down is placed against it, so it has to
        // be shown before it is opened.
        list->show();
        list->showPopup();
        // view() itself creates the drop-down if there is none. That is why the check above
        // searches for child views instead of calling it, and why this call must come after that
        // check.
        QAbstractItemView *entries = list->view();
        QTRY_VERIFY(entries->isVisible());
        QCOMPARE(entries->window()->font(), list->font());
        QCOMPARE(entries->font(), list->font());
        list->hidePopup();
    }

    void windowedElementsLieAboveEveryCaption()
    {
        Form1 form;
        // Qt keeps sibling widgets in stacking order in this list, the lowest first, so a later
        // index means nearer to the viewer. The list may hold objects that are not widgets; they
        // match neither test below.
        const QObjectList order = form.children();
        // The start values lie outside the list at either end, so each is replaced by the first
        // match found.
        qsizetype lastCaption = -1, firstWindowed = order.size();
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (qobject_cast<Caption *>(order[i]))
                lastCaption = i;
            else if (qobject_cast<QComboBox *>(order[i]) || qobject_cast<CodeField *>(order[i]) ||
                     qobject_cast<Panel *>(order[i]))
                firstWindowed = std::min(firstWindowed, i);
        }
        // If the highest caption lies below the lowest windowed element, every caption lies below
        // every windowed element.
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
        // childAt() skips hidden widgets, so with the panel still hidden the caption itself must
        // be hit. Without this check, the one below could pass at a point that was never on the
        // caption.
        QCOMPARE(form.childAt(at), covered);
        form.element("Frame1")->show();
        QWidget *hit = form.childAt(at);
        // The point may fall on bare panel or on one of the captions inside it; either way the
        // covered caption no longer gets the mouse.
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
        // The release is still reported outside the caption, because the widget that got the press
        // keeps the mouse until the button is up; only the click is dropped.
        QTest::newRow("left released outside") << Qt::LeftButton << false << withoutClick;
    }

    void pressAndReleaseRaiseEventsInOrder()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releaseInside);
        QFETCH(QStringList, events);
        QWidget parent;
        Caption caption(&parent);
        // With a width of 50, the release at x 12 is inside and the one at x 80 is outside.
        caption.setGeometry(0, 0, 50, 20);
        QStringList seen;
        // A failing QCOMPARE leaves only this handler, before the event is noted, so the
        // comparison at the end of the test fails as well.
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
            auto *field = form.element<CodeField>(name);
            // Connected before load(), or the changes would be missed. The name is captured by
            // value because the loop variable changes, the list by reference because all three
            // handlers add to it.
            connect(field, &CodeField::textChanged, &form, [&order, name](const QString &text) {
                order << QStringLiteral("%1=%2").arg(name, text);
            });
        }
        QVERIFY(form.load());
        // The exact list also shows that each field changed once, with no passing value in
        // between.
        QCOMPARE(order, (QStringList{"Text3=10", "Text2=9", "Text1=1"}));
        // About 0.502. The painted form of translucency is tested for the same 128, as an alpha
        // out of 255.
        QCOMPARE(form.windowOpacity(), 128.0 / 255.0);
        QVERIFY(form.timer1()->isRunning());
        QCOMPARE(form.timer1()->period(), 1);
        QCOMPARE(form.timer3()->period(), 100);
        // Filling the fields at start must not count as the user's choice, or the start values
        // would replace the settings that were stored last.
        QVERIFY2(!ScratchUser::storeExists(), "start-up wrote the store");
    }

    void startUpShowsTheDesignLook()
    {
        Form1 form;
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.element<QLabel>("Label31")->text(), QString());
        // These eight are the session fields, an opening and a closing hour for each city. They
        // stay blank until a zone is applied or restored.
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
        // A second click leaves the panel open: the caption opens it and does not toggle it. The
        // panel's own X, Label16, closes it.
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
        // Clicks the native window rather than the caption, so that Qt finds the widget under the
        // point as it does for a real click. Sent straight to Label5, the click would pass by the
        // panel that covers it. The form must be shown first, as it has no native window before
        // that.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          CentreInForm(form.element("Label5"), &form));
        QCOMPARE(ended.count(), 0);
        form.element("Frame1")->hide();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          CentreInForm(form.element("Label5"), &form));
        // The same click at the same point now reaches the X, so it was the panel that kept it
        // away before.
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
        // The window has not been moved, so there is no place to store on ending.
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
        // True means the platform has taken over the move and the window would not follow the
        // pointer by itself, which is what this test checks.
        if (form.windowHandle()->startSystemMove())
            QSKIP("this platform has a move of its own");
        Caption *handle = form.caption("Label34");
        // where the pointer is, as offsets from the press: the handle moves with the window
        const QPoint pressAt = handle->mapToGlobal(QPoint(5, 5));
        // Points are given on the screen, from the first press. Points local to the handle would
        // shift each time the window follows.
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
        // The place is stored when the move ends, so an entry here would mean that the left
        // button's release had ended it.
        QVERIFY(!ScratchUser::storeContains(QStringLiteral("Window/Left")));
        moveTo(QPoint(40, 30), Qt::RightButton);
        // The distance counts from the right button's press, not from the last event: the window
        // is at 40, 30 and not at 60, 40, and the left click has not become a new starting point.
        QCOMPARE(form.pos() - start, QPoint(40, 30));
        QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(45, 35));
        // Read after the release, so the stored place is compared with where the window really
        // came to rest.
        const QPoint leftAt = form.pos();
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")), QString::number(leftAt.x()));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")), QString::number(leftAt.y()));
        // With the move over, a pointer passing by with no button held must not drag the window
        // along.
        moveTo(QPoint(90, 70), Qt::NoButton);
        QCOMPARE(form.pos(), leftAt);
    }

    // No window manager says when its move ends: the place is stored once it has rested, or
    // at "X" if that comes first.
    void xRightAfterAWindowManagersMoveKeepsTheNewPlace()
    {
        Form1 form;
        showForFollowedMove(form);
        if (QTest::currentTestFailed())
            return;
        auto *keeper = form.findChild<PlaceKeeper *>();
        QVERIFY(keeper);
        // Puts the keeper in the state it has during a window manager's move; the call to move()
        // below then plays the window manager's part.
        keeper->watchSystemMove();
        form.move(form.pos() + QPoint(40, 30));
        const QPoint leftAt = form.pos();
        // Clicked with no wait, before the place can count as rested, so ending has to store it.
        // Without a move, ending writes nothing, as xEndsAtOnceWritingNothing() checks.
        QTest::mouseClick(form.caption("Label5"), Qt::LeftButton);
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")), QString::number(leftAt.x()));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")), QString::number(leftAt.y()));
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
        // Sent by hand because the test has to state exactly which buttons are down, including a
        // release that never arrives.
        SendMouse(handle, QEvent::MouseButtonPress, firstPress, Qt::RightButton, Qt::RightButton);
        SendMouse(handle, QEvent::MouseMove, firstPress + QPoint(20, 10), Qt::NoButton,
                  Qt::RightButton);
        QCOMPARE(form.pos() - start, QPoint(20, 10));
        // The right button's release never came; the next press has only the left one down.
        const QPoint secondPress = handle->mapToGlobal(QPoint(5, 5));
        // Only the left button is reported as held, which shows that the right one is up. The old
        // move must end and be stored, at 20, 10 from the start, before the new one begins.
        SendMouse(handle, QEvent::MouseButtonPress, secondPress, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Left")),
                 QString::number(start.x() + 20));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")),
                 QString::number(start.y() + 10));
        SendMouse(handle, QEvent::MouseMove, secondPress + QPoint(-30, 5), Qt::NoButton,
                  Qt::LeftButton);
        // The new move counts from where the old one ended: 20 - 30 is -10 across and 10 + 5 is 15
        // down.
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
        // The description joins what the button does and its tooltip with a line break. Its first
        // sentence tells the zone in use, which is none in a window just built.
        QTest::newRow("Select Time, the zone in use") << "Label17" << "Select Time"         << "No time zone in use. Opens the time zone list; pressed again, applies the zone chosen there\nGMT الفرق عن" << QAccessible::Button;
        QTest::newRow("zone list, not by its entry")  << "Combo1"  << "Time zone"           << ""                      << QAccessible::ComboBox;
        QTest::newRow("Last Sittings")                << "Label42" << "Last Sittings"       << "Brings back the zone and colours you chose last\nإعداداتك الأخيرة" << QAccessible::Button;
        QTest::newRow("Color, without its blank")     << "Label6"  << "Color"               << "Opens the colour panel, for the back and text colours\nلون الخط والخلفية" << QAccessible::Button;
        QTest::newRow("Move, English then tooltip")   << "Label34" << "Move"                << "Move the widget: drag it, or press the arrow keys here (Shift for bigger steps)\nإنقر وحرك" << QAccessible::Button;
        // The name is the text shown, which is blank before the clock first runs, so the
        // description has to say what the element is.
        QTest::newRow("clock")                        << "Label31" << ""                    << "Clock"                 << QAccessible::StaticText;
        QTest::newRow("quit X")                       << "Label5"  << "X"                   << "Quit Halvora"          << QAccessible::Button;
        QTest::newRow("panel's X")                    << "Label16" << "X"                   << "Close the colour panel" << QAccessible::Button;
        QTest::newRow("Tokyo")                        << "Label3"  << "Tokyo"               << ""                      << QAccessible::StaticText;
        // A blank session field is read as "empty" after its city and whether it is the opening or
        // the closing hour.
        QTest::newRow("first field: New York opens")  << "Label33" << "New York open empty" << ""                      << QAccessible::StaticText;
        QTest::newRow("Sedny's close field")          << "Label39" << "Sedny close empty"   << ""                      << QAccessible::StaticText;
        QTest::newRow("last field: Tokyo closes")     << "Label41" << "Tokyo close empty"   << ""                      << QAccessible::StaticText;
        QTest::newRow("colour panel")                 << "Frame1"  << "Color"               << ""                      << QAccessible::Grouping;
        QTest::newRow("orange back swatch")           << "Label24" << "Back colour: orange" << ""                      << QAccessible::RadioButton;
        QTest::newRow("white text swatch")            << "Label27" << "Text colour: white"  << ""                      << QAccessible::RadioButton;
        // clang-format on
    }

    void elementsReadByScreenReaders()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        QFETCH(QString, description);
        QFETCH(QAccessible::Role, role);
        Form1 form;
        // Qt owns the interface and keeps it in its cache, so the test must not delete it.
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
        // Label24 is the orange back swatch. load() put 1 in Text1, so the 3 can only come from
        // the press.
        QCOMPARE(form.element<CodeField>("Text1")->text(), QStringLiteral("3"));
        QAccessibleInterface *tokyo = QAccessible::queryAccessibleInterface(form.element("Label3"));
        // A caption that is not a command still offers an action interface, but with nothing in it
        // to press.
        QVERIFY(tokyo->actionInterface()->actionNames().isEmpty());
    }

    void paintedTranslucencyDrawsTheContentAtHalfAlpha()
    {
        Form1 form(InstanceLock(), Translucency::ByPainting);
        QVERIFY(form.load());
        QVERIFY(form.testAttribute(Qt::WA_TranslucentBackground));
        // The window must stay fully opaque to the window system. With both ways at work the
        // alphas would multiply, and half of a half leaves about a quarter.
        QCOMPARE(form.windowOpacity(), 1.0);
        QCOMPARE(form.size(), QSize(563, 140));
        // The elements now have another parent than the form, so the place is mapped to the form.
        // It must be the same as in the plain window.
        QCOMPARE(form.element("Label17")->mapTo(&form, QPoint(0, 0)), QPoint(0, 8));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage shot = form.grab().toImage();
        // The points are spread over the window, one of them on Label17, because captions and
        // background both have to come out at half alpha. One step either way is allowed for
        // rounding.
        for (const QPoint at : {QPoint(540, 64), QPoint(36, 10), QPoint(5, 130)})
            QVERIFY2(qAbs(qAlpha(shot.pixel(at)) - 128) <= 1,
                     qPrintable(QStringLiteral("alpha %1 at %2,%3")
                                    .arg(qAlpha(shot.pixel(at)))
                                    .arg(at.x())
                                    .arg(at.y())));
    }

    void systemColoursFollowTheDesktopPalette()
    {
        // The palette is passed in, so the result does not depend on the desktop running the test.
        // The three colours differ, so a role taken for another would show.
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        dark.setColor(QPalette::HighlightedText, QColor(240, 240, 240));
        dark.setColor(QPalette::Highlight, QColor(40, 90, 200));
        QCOMPARE(ResolveColour(appearance::kWindowBackground, dark), QColor(20, 20, 20));
        QCOMPARE(ResolveColour(appearance::kCaptionText, dark), QColor(240, 240, 240));
        QCOMPARE(ResolveColour(appearance::kHighlight, dark), QColor(40, 90, 200));
        // A plain colour ignores the palette. Red is in the lowest byte: 0x0080FF has FF for red,
        // 80 for green and 00 for blue, which gives 255, 128, 0.
        QCOMPARE(ResolveColour(ColourValue(0x0080FF), dark), QColor(255, 128, 0));
    }
};

// Supplies main(), which creates the application and runs the private slots. The generated code is
// included below because the class is declared in this source file and not in a header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
