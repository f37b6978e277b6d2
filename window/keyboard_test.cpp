/*
 * Drives a Form1 with key and mouse events on the offscreen platform and checks what it signals,
 * where the focus goes and which settings it stores. Qt Test runs init() and cleanup() around each
 * test and each data row, so a form never passes from one row to the next. Most tests begin with
 * showWithKeyboard(), which puts the focus on a known caption; key() then sends to whatever holds
 * the focus, and focusName() and tour() read back where it went. Element names such as "Label42"
 * are those of the layout table.
 */
#include "caption.h"
#include "drop_down_list.h"
#include "form1.h"
#include "scratch_user.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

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
        // A fixed start leaves room for the moves the arrow tests make: 100 - 40 is still 60.
        form->move(100, 100);
        form->show();
        QApplication::setActiveWindow(form.get());
        // QApplication::focusWidget() is null until a window of the application is active, and
        // key() sends its events there.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->caption("Label17")->setFocus(Qt::TabFocusReason);
    }
    // The target is looked up at each call, so a run of calls follows the focus as it moves. Some
    // widget must hold the focus when it is called.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Gives an empty name when nothing has the focus, so a lost focus shows up as a failed
    // comparison and not as a crash.
    QString focusName() const
    {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    // Records the focus after each press; the starting element is not in the result unless the
    // tour comes round to it.
    QStringList tour(int presses, bool forward)
    {
        QStringList seen;
        for (int i = 0; i < presses; ++i) {
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, so going back needs no
            // modifier here.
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
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // The step asked for in pixels: 4 for an arrow alone, 40 with Shift. The last row still
        // says -40, and the test works out where the edge cuts it short.
        QTest::addColumn<QPoint>("by");
        // clang-format off
        QTest::newRow("Right")       << int(Qt::Key_Right) << Qt::KeyboardModifiers() << QPoint(4, 0);
        QTest::newRow("Left")        << int(Qt::Key_Left)  << Qt::KeyboardModifiers() << QPoint(-4, 0);
        QTest::newRow("Up")          << int(Qt::Key_Up)    << Qt::KeyboardModifiers() << QPoint(0, -4);
        QTest::newRow("Shift+Down")  << int(Qt::Key_Down)  << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(0, 40);
        QTest::newRow("Shift+Left: to the edge, no further") << int(Qt::Key_Left)
            << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(-40, 0);
        // clang-format on
    }

    void arrowsOnMoveMoveTheWindowOnItsScreen()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QPoint, by);
        showWithKeyboard();
        const QRect screen = form->screen()->availableGeometry();
        // Only the edge row has -40. Starting 10 pixels from the screen's left side, it may move
        // by 10: with the screen at 0, max(10 - 40, 0) gives 0.
        if (by.x() == -40)
            form->move(screen.left() + 10, 100); // 40 to the left would leave the screen
        const QPoint from = form->pos();
        form->caption("Label34")->setFocus(Qt::TabFocusReason);
        // Written with this-> because the fetched variable key hides the method of the same name.
        this->key(Qt::Key(key), modifiers);
        const QPoint to(std::max(from.x() + by.x(), screen.left()), from.y() + by.y());
        QTRY_COMPARE(form->pos(), to);
        // kept as after a drag, once the presses come to rest
        QTRY_COMPARE(ScratchUser::stored(QStringLiteral("Window/Left")), QString::number(to.x()));
        // Read without waiting, since the check above has already waited for the left side to be
        // stored.
        QCOMPARE(ScratchUser::stored(QStringLiteral("Window/Top")), QString::number(to.y()));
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
        // Hidden at start; it must be visible to take the focus or a press in the row that names
        // it.
        form->element("Combo1")->setVisible(true);
        form->element(focused.toStdString())->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Shift);
        // Makes sure the state to be ended is really there; without this the final check could
        // pass for nothing.
        QVERIFY(KeyboardInUse(form.get()));
        // Null stands for the form itself, pressed at (540, 64). The captions above end at y = 57
        // and those below start at y = 72, so the point lies between them.
        QWidget *target = pressed.isEmpty() ? nullptr : form->element(pressed.toStdString());
        // bare window background between the rows
        const QPoint at = target ? target->mapTo(form.get(), target->rect().center())
                                 : QPoint(540, 64);
        // Sent to the QWindow, so Qt itself finds the widget under the point, as it does for a
        // real press.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
        // Read before the popup is closed, so that closing it cannot affect the answer, and
        // checked only afterwards, so that a failure does not leave the popup open.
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
