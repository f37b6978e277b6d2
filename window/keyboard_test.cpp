#include "caption.h"
#include "drop_down_list.h"
#include "form1.h"
#include "scratch_user.h"

#include "timetable.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace window;

namespace {

// The pixels of a caption's top and bottom rows, where the focus mark is drawn and no letter
// reaches: a platform without the design's fonts (Wine's offscreen one) may lay the text out anew
// at each painting, and wider than the caption.
QList<QRgb> Edge(const QWidget *caption)
{
    // grab() is not const, hence the cast; it paints the widget into a pixmap, so the comparison
    // rests on what is really drawn.
    const QImage image = const_cast<QWidget *>(caption)->grab().toImage();
    QList<QRgb> edge;
    for (int x = 0; x < image.width(); ++x)
        edge << image.pixel(x, 0) << image.pixel(x, image.height() - 1);
    // Top and bottom pixels alternate from left to right, two for each column. Two results are
    // equal only when the widths match as well as the colours.
    return edge;
}

// Where on its screen the window starts: in the middle, or 10 px from one of its edges.
enum class Near { Middle, Left, Right, Top, Bottom };

// How the zone list is worked: by keys from "Select Time", by a screen reader's actions alone,
// or shown by a click and then worked by keys.
enum class Way { Keys, ScreenReader, ClickThenKeys };

} // namespace

// The widget worked with the keys alone, on the offscreen platform.
class KeyboardTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so it is the place for what
    // must be set up ahead of QApplication.
    static void initMain() { ScratchUser::install(); }

private:
    // Built afresh by init() and destroyed by cleanup(); valid only between the two.
    std::unique_ptr<Form1> form;

    // The form shown and active, the keyboard in use, the focus on "Select Time".
    void showWithKeyboard()
    {
        QVERIFY(form->load());
        form->move(100, 100);
        form->show();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->caption("Label17")->setFocus(Qt::TabFocusReason);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // The eight session hours as the window shows them, Open then Close, centre by centre.
    QStringList sessionTexts() const
    {
        QStringList texts;
        for (const char *name : {"Label33", "Label35", "Label36", "Label37", "Label38", "Label39",
                                 "Label40", "Label41"})
            texts << form->element<QLabel>(name)->text();
        return texts;
    }
    QString focusName() const
    {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    QStringList tour(int presses, bool forward)
    {
        QStringList seen;
        for (int i = 0; i < presses; ++i) {
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab);
            seen << focusName();
        }
        return seen;
    }

private slots:
    void initTestCase() { ScratchUser::guardAgainstTheNotice(); }
    void init()
    {
        // Clears the settings before the form is made, so what an earlier row stored, such as a
        // window position, cannot reach this one.
        ScratchUser::forgetSettings();
        form = std::make_unique<Form1>();
    }
    void cleanup()
    {
        // The form goes first, since it is a top-level widget itself; whatever is still listed
        // afterwards, shown or hidden, was left behind.
        form.reset();
        QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window leaked");
    }

    void enterAndSpacePressAsAClickDoes_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<QStringList>("events");
        // The order counts too: the list is compared item by item, so "without mouse" has to come
        // after the click.
        const QStringList click{"down", "up", "click", "without mouse"};
        // clang-format off
        QTest::newRow("Return")                << "Label42" << int(Qt::Key_Return) << false << click;
        QTest::newRow("keypad Enter")          << "Label42" << int(Qt::Key_Enter)  << false << click;
        QTest::newRow("Space")                 << "Label42" << int(Qt::Key_Space)  << false << click;
        // An auto-repeated press must give no signal at all; otherwise holding the key would click
        // again and again.
        QTest::newRow("held down: once only")  << "Label42" << int(Qt::Key_Return) << true  << QStringList{};
        QTest::newRow("another key")           << "Label42" << int(Qt::Key_A)      << false << QStringList{};
        QTest::newRow("Move: nothing to click") << "Label34" << int(Qt::Key_Return) << false << QStringList{};
        // clang-format on
    }

    // The form is neither loaded nor shown here. The event goes straight to the caption, so
    // neither an active window nor the focus is needed.
    void enterAndSpacePressAsAClickDoes()
    {
        QFETCH(QString, element);
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(QStringList, events);
        Caption *caption = form->caption(element.toStdString());
        QStringList seen;
        connect(caption, &Caption::mouseDown, this, [&] { seen << "down"; });
        connect(caption, &Caption::mouseUp, this, [&] { seen << "up"; });
        connect(caption, &Caption::pressedWithoutMouse, this, [&] { seen << "without mouse"; });
        // A caption is clickable when something listens to its click: listening to one the
        // window gives no click would make it clickable.
        if (caption->isClickable())
            connect(caption, &Caption::clicked, this, [&] { seen << "click"; });
        // Built by hand because QTest::keyClick has no argument for auto-repeat. Only the press is
        // sent, so down, up and click must all come from it, without waiting for a release.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(caption, &press);
        QCOMPARE(seen, events);
    }

    void tabGoesWhereAClickCanReach_data()
    {
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<bool>("panelShown");
        // The stops after "Label17", in order, ending on "Label17" again: each list is one full
        // circle.
        QTest::addColumn<QStringList>("forward");
        // clang-format off
        QTest::newRow("at start") << false << false << QStringList{
            "Label42", "Label6", "Label34", "Label5", "Label17"};
        // The zone list comes right after "Select Time", as it does in the layout table, so it is
        // the first stop of the tour.
        QTest::newRow("list shown") << true << false << QStringList{
            "Combo1", "Label42", "Label6", "Label34", "Label5", "Label17"};
        // the panel covers " Color", "Move" and the window's "X"
        QTest::newRow("panel shown") << false << true << QStringList{
            "Label42", "Label26", "Label25", "Label24", "Label23", "Label22", "Label21",
            "Label20", "Label19", "Label28", "Label8", "Label9", "Label10", "Label11",
            "Label12", "Label13", "Label14", "Label15", "Label27", "Label16", "Label17"};
        // clang-format on
    }

    void tabGoesWhereAClickCanReach()
    {
        QFETCH(bool, listShown);
        QFETCH(bool, panelShown);
        QFETCH(QStringList, forward);
        showWithKeyboard();
        // The list and the panel are shown directly and not through their captions, so that the
        // focus stays on "Label17", where both tours start.
        form->element("Combo1")->setVisible(listShown);
        form->element("Frame1")->setVisible(panelShown);
        QCOMPARE(tour(int(forward.size()), true), forward);
        // and back the same way
        QStringList backward = forward;
        // Reversed, the circle starts with "Label17", where the focus already is, so that entry
        // moves to the end. At start: 42, 6, 34, 5, 17 turns into 17, 5, 34, 6, 42 and then into
        // 5, 34, 6, 42, 17.
        std::reverse(backward.begin(), backward.end());
        backward.removeFirst();
        backward << "Label17";
        QCOMPARE(tour(int(backward.size()), false), backward);
    }

    void thePanelIsEnteredAndLeftByKeys_data()
    {
        QTest::addColumn<int>("leaveBy");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return on its X") << int(Qt::Key_Return);
    }

    void thePanelIsEnteredAndLeftByKeys()
    {
        QFETCH(int, leaveBy);
        showWithKeyboard();
        form->caption("Label6")->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        QVERIFY(form->element("Frame1")->isVisible());
        // Opening the panel moves the focus inside, to its first swatch, and not to its "X", which
        // comes last in the tab order.
        QCOMPARE(focusName(), QStringLiteral("Label26"));
        // Escape is pressed from the swatch, where the focus landed; Return closes the panel only
        // from its "X", so the focus is put there first.
        if (leaveBy == Qt::Key_Return)
            form->caption("Label16")->setFocus(Qt::TabFocusReason);
        key(Qt::Key(leaveBy));
        QVERIFY(form->element("Frame1")->isHidden());
        // Closing hands the focus back to the caption that opened the panel.
        QCOMPARE(focusName(), QStringLiteral("Label6"));
    }

    void theZoneListIsChosenFromByKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen");
        // Home goes to the first entry and Down to the second, so "GMT: +1" is the second entry.
        // The next row shows that the last one is "GMT: -7": the list does not run from the lowest
        // offset to the highest.
        QTest::newRow("Home, Down, Enter")
            << QList<int>{Qt::Key_Home, Qt::Key_Down, Qt::Key_Return} << "GMT: +1";
        QTest::newRow("End, Enter") << QList<int>{Qt::Key_End, Qt::Key_Return} << "GMT: -7";
        QTest::newRow("Down, Escape: none") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << "";
    }

    void theZoneListIsChosenFromByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        showWithKeyboard();
        auto *list = form->element<DropDownList>("Combo1");
        key(Qt::Key_Return);
        QVERIFY(list->isVisible());
        // Polled, as the list may drop down only after events still waiting have been handled; the
        // keys below are meant for the open list.
        QTRY_VERIFY(list->isDroppedDown());
        for (const int k : keys)
            key(Qt::Key(k));
        QTRY_VERIFY(!list->isDroppedDown());
        QCOMPARE(list->currentText(), chosen);
        QVERIFY(list->isVisible()); // closed as after a pick by the mouse, until "Select Time"
        QCOMPARE(focusName(), QStringLiteral("Label17"));
    }

    void arrowsOnMoveMoveTheWindowOnItsScreen_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("near");
        QTest::addColumn<QPoint>("by"); // before the screen's edges stop it
        const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier);
        const int middle = int(Near::Middle);
        // clang-format off
        QTest::newRow("Right")       << "Label34" << int(Qt::Key_Right) << none  << middle << QPoint(4, 0);
        QTest::newRow("Left")        << "Label34" << int(Qt::Key_Left)  << none  << middle << QPoint(-4, 0);
        QTest::newRow("Up")          << "Label34" << int(Qt::Key_Up)    << none  << middle << QPoint(0, -4);
        QTest::newRow("Down")        << "Label34" << int(Qt::Key_Down)  << none  << middle << QPoint(0, 4);
        QTest::newRow("Shift+Right") << "Label34" << int(Qt::Key_Right) << shift << middle << QPoint(40, 0);
        QTest::newRow("Shift+Left")  << "Label34" << int(Qt::Key_Left)  << shift << middle << QPoint(-40, 0);
        QTest::newRow("Shift+Up")    << "Label34" << int(Qt::Key_Up)    << shift << middle << QPoint(0, -40);
        QTest::newRow("Shift+Down")  << "Label34" << int(Qt::Key_Down)  << shift << middle << QPoint(0, 40);
        QTest::newRow("Shift+Left: to the left edge, no further")
            << "Label34" << int(Qt::Key_Left)  << shift << int(Near::Left)   << QPoint(-40, 0);
        QTest::newRow("Shift+Right: to the right edge, no further")
            << "Label34" << int(Qt::Key_Right) << shift << int(Near::Right)  << QPoint(40, 0);
        QTest::newRow("Shift+Up: to the top edge, no further")
            << "Label34" << int(Qt::Key_Up)    << shift << int(Near::Top)    << QPoint(0, -40);
        QTest::newRow("Shift+Down: to the bottom edge, no further")
            << "Label34" << int(Qt::Key_Down)  << shift << int(Near::Bottom) << QPoint(0, 40);
        // the arrows move the window from "Move" alone
        QTest::newRow("Right on Select Time")   << "Label17" << int(Qt::Key_Right) << none  << middle << QPoint();
        QTest::newRow("Down on Last Sittings")  << "Label42" << int(Qt::Key_Down)  << shift << middle << QPoint();
        QTest::newRow("Left on Color")          << "Label6"  << int(Qt::Key_Left)  << none  << middle << QPoint();
        QTest::newRow("Up on X")                << "Label5"  << int(Qt::Key_Up)    << none  << middle << QPoint();
        // clang-format on
    }

    void arrowsOnMoveMoveTheWindowOnItsScreen()
    {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, near);
        QFETCH(QPoint, by);
        showWithKeyboard();
        const QRect screen = form->screen()->availableGeometry();
        const QSize size = form->frameGeometry().size();
        const QPoint lowest = screen.topLeft();
        const QPoint highest(screen.right() + 1 - size.width(),
                             screen.bottom() + 1 - size.height());
        const QPoint middle = (lowest + highest) / 2;
        switch (Near(near)) {
        case Near::Middle:
            form->move(middle);
            break;
        case Near::Left:
            form->move(lowest.x() + 10, middle.y());
            break;
        case Near::Right:
            form->move(highest.x() - 10, middle.y());
            break;
        case Near::Top:
            form->move(middle.x(), lowest.y() + 10);
            break;
        case Near::Bottom:
            form->move(middle.x(), highest.y() - 10);
            break;
        }
        const QPoint from = form->pos();
        form->caption(focused.toStdString())->setFocus(Qt::TabFocusReason);
        this->key(Qt::Key(key), modifiers);
        QPoint to(std::clamp(from.x() + by.x(), lowest.x(), highest.x()),
                  std::clamp(from.y() + by.y(), lowest.y(), highest.y()));
        if (focused != QLatin1String("Label34")) {
            // What the key did shows beside one step that "Move" surely takes.
            form->caption("Label34")->setFocus(Qt::TabFocusReason);
            this->key(Qt::Key_Right);
            to += QPoint(4, 0);
        }
        QTRY_COMPARE(form->pos(), to);
        // kept as after a drag, once the presses come to rest
        QTRY_COMPARE(ScratchUser::stored(QStringLiteral("Window/Left")), QString::number(to.x()));
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")), QString::number(to.y()));
    }

    // Done with the zone list, by keys or by a screen reader, the focus is back on "Select Time"
    // and nothing is applied yet: the hours stay as the press that opened the list left them,
    // and the store holds no zone. The next press of "Select Time" applies the choice.
    void theZoneListHandsBackToSelectTimeWithoutApplying_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("entry"); // chosen from the open drop-down
        QTest::newRow("keys: the third entry, Enter") << int(Way::Keys) << 2;
        QTest::newRow("keys: the last entry, Enter") << int(Way::Keys) << 14;
        QTest::newRow("screen reader: the third entry's action") << int(Way::ScreenReader) << 2;
        QTest::newRow("shown by a click, then Tab, Alt+Down, Enter")
            << int(Way::ClickThenKeys) << 2;
    }

    void theZoneListHandsBackToSelectTimeWithoutApplying()
    {
        QFETCH(int, way);
        QFETCH(int, entry);
        auto *list = form->element<DropDownList>("Combo1");
        Caption *selectTime = form->caption("Label17");
        const auto press = [&] {
            if (Way(way) == Way::ScreenReader)
                QAccessible::queryAccessibleInterface(selectTime)
                    ->actionInterface()
                    ->doAction(QAccessibleActionInterface::pressAction());
            else
                key(Qt::Key_Return);
        };
        if (Way(way) == Way::ScreenReader) {
            QVERIFY(form->load());
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            SetKeyboardInUse(form.get(), false);
        } else {
            showWithKeyboard();
        }
        if (Way(way) == Way::ClickThenKeys) {
            // The click shows the list and leaves the drop-down to be opened by hand.
            QTest::mouseClick(selectTime, Qt::LeftButton);
            QVERIFY(list->isVisible() && !list->isDroppedDown());
            key(Qt::Key_Tab);
            QCOMPARE(focusName(), QStringLiteral("Combo1"));
            key(Qt::Key_Down, Qt::AltModifier);
        } else {
            press();
        }
        QTRY_VERIFY(list->isDroppedDown());
        const QStringList shown = sessionTexts(); // no zone chosen yet: ":" in each
        if (Way(way) == Way::ScreenReader) {
            // the list's one child is its drop-down, whose children are the entries
            QAccessibleInterface *dropDown = QAccessible::queryAccessibleInterface(list)->child(0);
            QVERIFY(dropDown);
            QAccessibleInterface *entryFace = dropDown->child(entry);
            QVERIFY(entryFace && entryFace->actionInterface());
            entryFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            key(Qt::Key_Home);
            for (int i = 0; i < entry; ++i)
                key(Qt::Key_Down);
            key(Qt::Key_Return);
        }
        QTRY_VERIFY(!list->isDroppedDown());
        QCOMPARE(list->currentIndex(), entry);
        QCOMPARE(focusName(), QStringLiteral("Label17"));
        QCOMPARE(sessionTexts(), shown);
        QVERIFY(!ScratchUser::storeContains(QStringLiteral("Settings/SaveInText3")));

        press();
        const auto code = timetable::OffsetCodeForText(list->itemText(entry).toStdString());
        QVERIFY(code);
        QStringList applied;
        for (const std::string &hour : timetable::TimetableForCode(*code))
            applied << QString::fromStdString(hour);
        QCOMPARE(sessionTexts(), applied);
        QCOMPARE(ScratchUser::stored(QStringLiteral("Settings/SaveInText3")),
                 QString::number(*code));
        QVERIFY(list->isHidden());
    }

    void theFocusMarkShowsOnlyWhileTheKeysAreUsed()
    {
        showWithKeyboard();
        Caption *lastSittings = form->caption("Label42");
        // Taken while the focus is on "Label17", so it shows this caption without a mark.
        const QList<QRgb> plain = Edge(lastSittings);
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("Label42"));
        QVERIFY(lastSittings->showsFocusMark());
        QVERIFY(Edge(lastSittings) != plain);
        // a click elsewhere: the mark goes, the focus stays
        QTest::mouseClick(form->caption("Label1"), Qt::LeftButton);
        QVERIFY(lastSittings->hasFocus());
        QCOMPARE(Edge(lastSittings), plain);
        // and any key brings it back
        key(Qt::Key_Shift);
        // Shift alone moves no focus and presses nothing, so the mark can only have come back
        // because a key was used.
        QVERIFY(lastSittings->showsFocusMark());
    }

    // Pressed as the window system presses it, through the window, wherever the press lands.
    void aPressAnywhereInTheWindowEndsTheKeyboardsUse_data()
    {
        QTest::addColumn<QByteArray>("focused");
        QTest::addColumn<QByteArray>("pressed"); // nothing: the form's bare spot
        QTest::newRow("another caption") << QByteArray("Label42") << QByteArray("Label1");
        QTest::newRow("the bare form") << QByteArray("Label42") << QByteArray();
        QTest::newRow("the zone list it is on") << QByteArray("Combo1") << QByteArray("Combo1");
    }

    void aPressAnywhereInTheWindowEndsTheKeyboardsUse()
    {
        QFETCH(QByteArray, focused);
        QFETCH(QByteArray, pressed);
        showWithKeyboard();
        form->element("Combo1")->setVisible(true);
        form->element(focused.toStdString())->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Shift);
        QVERIFY(KeyboardInUse(form.get()));
        QWidget *target = pressed.isEmpty() ? nullptr : form->element(pressed.toStdString());
        // bare window background between the rows
        const QPoint at =
            target ? target->mapTo(form.get(), target->rect().center()) : QPoint(540, 64);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        const bool inUse = KeyboardInUse(form.get());
        if (auto *list = qobject_cast<DropDownList *>(target))
            list->hidePopup(); // the press opened it
        QVERIFY(!inUse);
    }
};

// The .moc file has to be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
